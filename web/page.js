// The page's own script: reads each chosen or dropped file's first bytes and size, asks
// the converter core (WebAssembly, conversion/ compiled by emscripten) whether and how to
// convert it, and saves the converted copy as a download assembled from slices of the
// source, so that even a very large file is never copied into the page's memory.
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
    }

    function SaveDownload(blob, name) {
        const url = URL.createObjectURL(blob);
        const link = document.createElement('a');
        link.href = url;
        link.download = name;
        link.hidden = true;
        document.body.append(link);
        link.click();
        link.remove();
        // The browser resolves the address when the download starts; the blob itself
        // refers to the source file, so keeping it a while costs no memory.
        setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    async function ConvertFile(core, file) {
        const headerSize = core._HeaderSize();
        const splitOffset = core._SplitOffset();
        let head;
        try {
            head = new Uint8Array(await file.slice(0, headerSize).arrayBuffer());
        } catch (error) {
            AddResult(file.name, kCannotRead, '— ' + ProblemText(error), true);
            return;
        }
        const headerAddress = core._HeaderBuffer();
        core.HEAPU8.set(head, headerAddress);
        const reason = core.UTF8ToString(core._DescribeSource(head.length, file.size));
        if (reason) {
            AddResult(file.name, kNotValid, '— ' + reason, true);
            return;
        }
        core._ConvertHeader();
        const header = core.HEAPU8.slice(headerAddress, headerAddress + headerSize);
        const name = core.UTF8ToString(core._NextOutputName(Date.now()));
        const converted = new Blob(
            [header, file.slice(headerSize, splitOffset), core.insertedBlock, file.slice(splitOffset)],
            {type: 'application/octet-stream'});
        SaveDownload(converted, name);
        AddResult(file.name, 'saved as', name, false);
    }

    function ConvertFiles(corePromise, files) {
        const list = Array.from(files);
        queue = queue.then(async () => {
            const core = await corePromise;
            if (!core) {
                return;
            }
            for (const file of list) {
                await ConvertFile(core, file);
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
