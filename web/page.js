// The page's own script: reads each chosen or dropped file's first bytes and size, asks
// the converter core (WebAssembly, conversion/ compiled by emscripten) whether and how to
// convert it, and offers the converted copy as a download assembled from slices of the
// source, so that even a very large file is never copied into the page's memory.
//
// Browsers honour the downloads a user starts with a click, but not every download a
// script starts: WebKit drops some of several started in quick succession, and no browser
// tells the page whether a download happened. So every converted file gets a Save link of
// its own on its result line, which stays valid while the line is shown, and the page
// starts a download by itself only when a batch gave exactly one converted file.
'use strict';

(function () {
    const kNotValid = 'Not a valid settings-file !';
    const kCannotRead = 'Cannot read the settings-file !';

    const chooseButton = document.getElementById('choose');
    const fileInput = document.getElementById('file-input');
    const statusLine = document.getElementById('status');
    const results = document.getElementById('results');

    // Files are handled one at a time, in the order they were given.
    let queue = Promise.resolve();
    // The blob: addresses the Save links of the shown results point to.
    let offeredUrls = [];
    // A download clicked just before its line went away may not have read its address yet;
    // the blob refers to the source file and a few kilobytes, so keeping it longer is cheap.
    const kReleaseDelayMs = 60000;

    function DecodeBase64(text) {
        const binary = atob(text.trim());
        const bytes = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; i++) {
            bytes[i] = binary.charCodeAt(i);
        }
        return bytes;
    }

    function ProblemText(error) {
        return error && error.message ? error.message : String(error);
    }

    function AddResult(fileName, outcome, detail, failed) {
        const item = document.createElement('li');
        item.className = failed ? 'failed' : 'converted';
        const source = document.createElement('span');
        source.className = 'source';
        source.textContent = fileName + ': ';
        const what = document.createElement('strong');
        what.textContent = outcome;
        item.append(source, what);
        if (detail) {
            item.append(' ' + detail);
        }
        results.append(item);
        return item;
    }

    // A line for a converted file: its name and a link that saves it. The words say only
    // what the page knows: the file was converted; whether the browser saved it, only the
    // browser knows.
    function AddConverted(fileName, blob, name) {
        const item = AddResult(fileName, 'converted to', name, false);
        const url = URL.createObjectURL(blob);
        offeredUrls.push(url);
        const link = document.createElement('a');
        link.className = 'save';
        link.href = url;
        link.download = name;
        link.textContent = 'Save';
        link.setAttribute('aria-label', 'Save ' + name);
        item.append(' ', link);
        return link;
    }

    // A new batch replaces the results; the addresses of the old lines are released.
    function ClearResults() {
        const released = offeredUrls;
        offeredUrls = [];
        results.replaceChildren();
        if (released.length > 0) {
            setTimeout(() => released.forEach((url) => URL.revokeObjectURL(url)), kReleaseDelayMs);
        }
    }

    function SetStatus(text) {
        statusLine.textContent = text;
    }

    // Adds the file's result line; returns its Save link when it was converted.
    async function ConvertFile(core, file) {
        const headerSize = core._HeaderSize();
        const splitOffset = core._SplitOffset();
        let head;
        try {
            head = new Uint8Array(await file.slice(0, headerSize).arrayBuffer());
        } catch (error) {
            AddResult(file.name, kCannotRead, '— ' + ProblemText(error), true);
            return null;
        }
        const headerAddress = core._HeaderBuffer();
        core.HEAPU8.set(head, headerAddress);
        const reason = core.UTF8ToString(core._DescribeSource(head.length, file.size));
        if (reason) {
            AddResult(file.name, kNotValid, '— ' + reason, true);
            return null;
        }
        core._ConvertHeader();
        const header = core.HEAPU8.slice(headerAddress, headerAddress + headerSize);
        const name = core.UTF8ToString(core._NextOutputName(Date.now()));
        const converted = new Blob(
            [header, file.slice(headerSize, splitOffset), core.insertedBlock, file.slice(splitOffset)],
            {type: 'application/octet-stream'});
        return AddConverted(file.name, converted, name);
    }

    function ConvertFiles(corePromise, files) {
        const list = Array.from(files);
        queue = queue.then(async () => {
            const core = await corePromise;
            if (!core) {
                return;
            }
            ClearResults();
            SetStatus(list.length === 1 ? 'Converting 1 file…' : `Converting ${list.length} files…`);
            const saveLinks = [];
            for (const file of list) {
                let link = null;
                try {
                    link = await ConvertFile(core, file);
                } catch (error) {
                    // Whatever went wrong with one file, the others, and later batches, go on.
                    AddResult(file.name, kCannotRead, '— ' + ProblemText(error), true);
                }
                if (link) {
                    saveLinks.push(link);
                }
            }
            if (saveLinks.length === 1) {
                // A lone download started by the page is one no browser was seen to drop;
                // the link stays for a browser that asks first or refuses.
                saveLinks[0].click();
                SetStatus('Your browser was asked to save the converted file. ' +
                          'If it is not among your downloads, press Save.');
            } else if (saveLinks.length > 1) {
                SetStatus(`${saveLinks.length} files converted: press Save on each line to keep its copy.`);
            } else {
                SetStatus(list.length === 1 ? 'The file could not be converted.'
                                            : 'None of the files could be converted.');
            }
        });
        return queue;
    }

    async function StartCore() {
        try {
            const wasmBinary = DecodeBase64(document.getElementById('core-wasm').textContent);
            const core = await LoadSettingsCore({wasmBinary: wasmBinary});
            core.insertedBlock = new Blob([new Uint8Array(core._InsertedBlockSize())]);
            chooseButton.disabled = false;
            statusLine.textContent = 'Ready.';
            return core;
        } catch (error) {
            statusLine.textContent = 'The converter cannot start in this browser: ' + ProblemText(error);
            statusLine.classList.add('failed');
            return null;
        }
    }

    const corePromise = StartCore();

    chooseButton.addEventListener('click', () => fileInput.click());
    fileInput.addEventListener('change', () => {
        const files = Array.from(fileInput.files);
        // Choosing the same file again must start a new conversion.
        fileInput.value = '';
        ConvertFiles(corePromise, files);
    });

    // Files may be dropped anywhere on the page; anything else dropped is ignored.
    let dragDepth = 0;
    function CarriesFiles(event) {
        return event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
    }
    window.addEventListener('dragenter', (event) => {
        if (CarriesFiles(event)) {
            dragDepth++;
            document.body.classList.add('dragging');
        }
    });
    window.addEventListener('dragleave', (event) => {
        if (CarriesFiles(event) && --dragDepth <= 0) {
            dragDepth = 0;
            document.body.classList.remove('dragging');
        }
    });
    window.addEventListener('dragover', (event) => {
        if (CarriesFiles(event)) {
            event.preventDefault();
            event.dataTransfer.dropEffect = 'copy';
        }
    });
    window.addEventListener('drop', (event) => {
        dragDepth = 0;
        document.body.classList.remove('dragging');
        if (!CarriesFiles(event)) {
            return;
        }
        // Never let the browser open the dropped file in place of the page.
        event.preventDefault();
        ConvertFiles(corePromise, event.dataTransfer.files);
    });
})();
