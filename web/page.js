// The page's own script: reads each chosen or dropped file's first bytes and size, asks
// the converter core (WebAssembly, conversion/ compiled by emscripten) whether and how to
// convert it, and keeps the converted copy as a Blob assembled from slices of the source,
// so that even a very large file is never copied into the page's memory. The copies are
// saved one by one (Save), all at once into a folder the user picks where the browser
// lets a page write into one, or all at once as one ZIP (StoredZip, stored_zip.js).
//
// Browsers drop downloads a page starts in quick succession, real clicks or not
// (Chromium those less than about 100 ms apart, WebKit several started in one task), and
// no browser tells the page whether a download happened. So every download the page
// starts waits its turn in one queue, a fixed gap after the one before.
'use strict';

(function () {
    const kNotValid = 'Not a valid settings-file !';
    const kCannotRead = 'Cannot read the settings-file !';
    // Four times the gap below which Chromium was seen to drop downloads.
    const kDownloadGapMs = 400;
    // A download started just now may not have read its address yet; the blob refers to
    // the source file and a few kilobytes, so keeping it longer is cheap.
    const kReleaseDelayMs = 60000;

    const chooseButton = document.getElementById('choose');
    const fileInput = document.getElementById('file-input');
    const statusLine = document.getElementById('status');
    const results = document.getElementById('results');
    const folderButton = document.getElementById('save-folder');
    const zipButton = document.getElementById('save-zip');
    const clearButton = document.getElementById('clear');

    // Where the browser lets the page write into a folder the user picks (Chromium, Edge).
    const canPickFolder = typeof window.showDirectoryPicker === 'function';

    // Files are handled one at a time, in the order they were given.
    let queue = Promise.resolve();
    // The converted files of the list: {item, blob, name, stamp, date, crc?, mark, waiting}.
    let converted = [];
    // Save all is under way.
    let savingAll = false;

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

    function Sleep(ms) {
        return new Promise((resolve) => setTimeout(resolve, ms));
    }

    function SetStatus(text, failed = false) {
        statusLine.textContent = text;
        statusLine.classList.toggle('failed', failed);
    }

    function UpdateButtons() {
        const any = converted.length > 0;
        folderButton.hidden = !canPickFolder;
        folderButton.disabled = !any || savingAll;
        zipButton.disabled = !any || savingAll;
        clearButton.disabled = results.childElementCount === 0;
    }

    // --- downloads ------------------------------------------------------------------------

    let downloads = Promise.resolve();
    let lastDownloadAt = -Infinity;

    // Asks the browser to save `blob` as `name` once the downloads asked for before it have
    // had their gap; `started` is called when it is handed over.
    function QueueDownload(blob, name, started) {
        downloads = downloads.then(async () => {
            const wait = lastDownloadAt + kDownloadGapMs - performance.now();
            if (wait > 0) {
                await Sleep(wait);
            }
            const url = URL.createObjectURL(blob);
            const link = document.createElement('a');
            link.href = url;
            link.download = name;
            link.hidden = true;
            document.body.append(link);
            link.click();
            link.remove();
            lastDownloadAt = performance.now();
            setTimeout(() => URL.revokeObjectURL(url), kReleaseDelayMs);
            started();
        });
    }

    function Mark(entry, text) {
        entry.mark.textContent = text;
    }

    // One line's Save: a press while its file waits in the queue adds nothing.
    function SaveOne(entry) {
        if (entry.waiting) {
            return;
        }
        entry.waiting = true;
        Mark(entry, 'waiting…');
        QueueDownload(entry.blob, entry.name, () => {
            entry.waiting = false;
            Mark(entry, 'saved');
        });
    }

    // --- the list -------------------------------------------------------------------------

    // Text that may wrap only where `breakAfter` matches: each piece is kept whole.
    function AppendPieces(parent, text, pieces) {
        let at = 0;
        for (const match of text.matchAll(pieces)) {
            parent.append(text.slice(at, match.index));
            const whole = document.createElement('span');
            whole.className = 'whole';
            whole.textContent = match[0];
            parent.append(whole);
            at = match.index + match[0].length;
        }
        parent.append(text.slice(at));
    }

    // A converted file's name wraps after an underscore, never inside the date or time.
    function NameElement(name) {
        const element = document.createElement('span');
        element.className = 'name';
        name.split(/(?<=_)/).forEach((piece, index) => {
            if (index > 0) {
                element.append(document.createElement('wbr'));
            }
            const whole = document.createElement('span');
            whole.className = 'whole';
            whole.textContent = piece;
            element.append(whole);
        });
        return element;
    }

    // Lines of a batch go above the lines of the batches before, in the order given.
    let insertBefore = null;

    function AddResult(fileName, outcome, failed) {
        const item = document.createElement('li');
        item.className = failed ? 'failed' : 'converted';
        const source = document.createElement('span');
        source.className = 'source';
        source.textContent = fileName + ': ';
        const what = document.createElement('strong');
        what.textContent = outcome;
        item.append(source, what);
        results.insertBefore(item, insertBefore);
        return item;
    }

    function AddFailed(fileName, outcome, reason) {
        const item = AddResult(fileName, outcome, true);
        // A signature, "2C 01 00 00", stays on one line.
        item.append(' — ');
        AppendPieces(item, reason, /[0-9A-F]{2}(?: [0-9A-F]{2})+/g);
    }

    // A line for a converted file: its name, a button that saves it, and a mark that says
    // the file was handed to the browser. Whether the browser saved it, only it knows.
    function AddConverted(fileName, blob, name, stamp) {
        const item = AddResult(fileName, 'converted to', false);
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'save';
        button.textContent = 'Save';
        button.setAttribute('aria-label', 'Save ' + name);
        const mark = document.createElement('span');
        mark.className = 'mark';
        item.append(' ', NameElement(name), ' ', button, ' ', mark);
        const entry = {item, blob, name, stamp, date: new Date(stamp), mark, waiting: false};
        button.addEventListener('click', () => SaveOne(entry));
        converted.push(entry);
        return entry;
    }

    function ClearResults() {
        converted = [];
        results.replaceChildren();
        insertBefore = null;
        UpdateButtons();
        SetStatus('The list is empty.');
    }

    // --- converting -----------------------------------------------------------------------

    // Adds the file's result line; returns its entry when it was converted.
    async function ConvertFile(core, file) {
        const headerSize = core._HeaderSize();
        const splitOffset = core._SplitOffset();
        let head;
        try {
            head = new Uint8Array(await file.slice(0, headerSize).arrayBuffer());
        } catch (error) {
            AddFailed(file.name, kCannotRead, ProblemText(error));
            return null;
        }
        const headerAddress = core._HeaderBuffer();
        core.HEAPU8.set(head, headerAddress);
        const reason = core.UTF8ToString(core._DescribeSource(head.length, file.size));
        if (reason) {
            AddFailed(file.name, kNotValid, reason);
            return null;
        }
        core._ConvertHeader();
        const header = core.HEAPU8.slice(headerAddress, headerAddress + headerSize);
        const name = core.UTF8ToString(core._NextOutputName(Date.now()));
        const stamp = core._LastOutputStamp();
        const blob = new Blob(
            [header, file.slice(headerSize, splitOffset), core.insertedBlock, file.slice(splitOffset)],
            {type: 'application/octet-stream'});
        return AddConverted(file.name, blob, name, stamp);
    }

    function ConvertFiles(corePromise, files) {
        const list = Array.from(files);
        queue = queue.then(async () => {
            const core = await corePromise;
            if (!core) {
                return;
            }
            SetStatus(list.length === 1 ? 'Converting 1 file…' : `Converting ${list.length} files…`);
            insertBefore = results.firstChild;
            const done = [];
            for (const file of list) {
                try {
                    const entry = await ConvertFile(core, file);
                    if (entry) {
                        done.push(entry);
                    }
                } catch (error) {
                    // Whatever went wrong with one file, the others, and later batches, go on.
                    AddFailed(file.name, kCannotRead, ProblemText(error));
                }
            }
            insertBefore = null;
            UpdateButtons();
            if (done.length === 1) {
                // A lone file is saved at once; its button stays for a browser that asks
                // first or refuses.
                SaveOne(done[0]);
                SetStatus('Your browser was asked to save the converted file. ' +
                          'If it is not among your downloads, press Save.');
            } else if (done.length > 1) {
                SetStatus(`${done.length} files converted: Save all keeps them all at once, ` +
                          'Save on a line keeps one.');
            } else {
                SetStatus(list.length === 1 ? 'The file could not be converted.'
                                            : 'None of the files could be converted.');
            }
        });
        return queue;
    }

    // --- Save all -------------------------------------------------------------------------

    function Plural(count, one) {
        return count === 1 ? `1 ${one}` : `${count} ${one}s`;
    }

    // Runs `save` for the files of the list with the Save all buttons off meanwhile.
    async function SaveAll(save) {
        if (savingAll || converted.length === 0) {
            return;
        }
        savingAll = true;
        UpdateButtons();
        try {
            await save(converted.slice());
        } catch (error) {
            SetStatus('Nothing was saved: ' + ProblemText(error), true);
        } finally {
            savingAll = false;
            UpdateButtons();
        }
    }

    // One ZIP download holding every converted file under its own name.
    async function SaveZip(corePromise, entries) {
        const core = await corePromise;
        SetStatus(`Putting ${Plural(entries.length, 'file')} into a ZIP…`);
        const zip = await StoredZip.MakeZip(entries);
        // Named as a file converted now would be, with the ZIP's extension.
        const name = core.UTF8ToString(core._OutputNameAt(Date.now())).replace(/\.BIN$/, '.zip');
        await new Promise((resolve) => QueueDownload(zip, name, resolve));
        entries.forEach((entry) => Mark(entry, 'saved in the ZIP'));
        SetStatus(`Your browser was asked to save ${name}, a ZIP of ${Plural(entries.length, 'file')}.`);
    }

    // Whether `folder` holds anything called `name`.
    async function Taken(folder, name) {
        try {
            await folder.getFileHandle(name);
            return true;
        } catch (error) {
            if (error.name === 'NotFoundError') {
                return false;
            }
            if (error.name === 'TypeMismatchError') {
                return true;  // a folder of that name
            }
            throw error;
        }
    }

    // Writes `entry` into `folder` under its name or, where that is taken, under the name
    // of the next free millisecond, by the core's rule, as the programs do; returns the
    // name written.
    async function WriteInto(core, folder, entry) {
        let stamp = entry.stamp;
        let name = entry.name;
        // Every stamp from the entry's own to `stamp` was found taken.
        while (await Taken(folder, name)) {
            stamp = core._NextFreeStamp(entry.stamp, entry.stamp, stamp);
            name = core.UTF8ToString(core._OutputNameAt(stamp));
        }
        const file = await folder.getFileHandle(name, {create: true});
        try {
            // The browser writes into a file of its own beside it and puts that in place
            // when the stream is closed, complete.
            const writable = await file.createWritable();
            await entry.blob.stream().pipeTo(writable);
        } catch (error) {
            // Not even an empty file is left of a copy that failed.
            await folder.removeEntry(name).catch(() => {});
            throw error;
        }
        return name;
    }

    async function SaveIntoFolder(corePromise, entries) {
        const core = await corePromise;
        let folder;
        try {
            folder = await window.showDirectoryPicker({id: 'settings', mode: 'readwrite', startIn: 'downloads'});
        } catch (error) {
            if (error.name === 'AbortError') {
                SetStatus('No folder was chosen, so nothing was saved. Save all as ZIP needs no folder.');
                return;
            }
            // The browser would not let the page have a folder: the ZIP is the other way.
            SetStatus(`The browser gave no folder (${ProblemText(error)}): saving a ZIP instead.`);
            await SaveZip(corePromise, entries);
            return;
        }
        const where = folder.name ? `"${folder.name}"` : 'the chosen folder';
        const failed = [];
        let written = 0;
        for (const [index, entry] of entries.entries()) {
            SetStatus(`Writing ${index + 1} of ${entries.length} into ${where}…`);
            try {
                const name = await WriteInto(core, folder, entry);
                Mark(entry, name === entry.name ? `saved in ${where}` : `saved in ${where} as ${name}`);
                written++;
            } catch (error) {
                Mark(entry, 'not saved');
                failed.push(`${entry.name} (${ProblemText(error)})`);
            }
        }
        let text = `${Plural(written, 'file')} written into ${where}.`;
        if (failed.length > 0) {
            text += ` ${failed.length} could not be written: ${failed.join('; ')}.`;
        }
        SetStatus(text, failed.length > 0);
    }

    // --- start ----------------------------------------------------------------------------

    async function StartCore() {
        try {
            const wasmBinary = DecodeBase64(document.getElementById('core-wasm').textContent);
            const core = await LoadSettingsCore({wasmBinary: wasmBinary});
            core.insertedBlock = new Blob([new Uint8Array(core._InsertedBlockSize())]);
            chooseButton.disabled = false;
            SetStatus('Ready.');
            return core;
        } catch (error) {
            SetStatus('The converter cannot start in this browser: ' + ProblemText(error), true);
            return null;
        }
    }

    const corePromise = StartCore();
    UpdateButtons();

    // Whatever the browser scrolls into view, a Save a key moved to included, stops below
    // the bar that stays at the top, not under it.
    const bar = document.querySelector('.bar');
    new ResizeObserver(() => {
        document.documentElement.style.scrollPaddingTop = `${bar.offsetHeight + 8}px`;
    }).observe(bar);

    chooseButton.addEventListener('click', () => fileInput.click());
    fileInput.addEventListener('change', () => {
        const files = Array.from(fileInput.files);
        // Choosing the same file again must start a new conversion.
        fileInput.value = '';
        ConvertFiles(corePromise, files);
    });
    zipButton.addEventListener('click', () => SaveAll((entries) => SaveZip(corePromise, entries)));
    folderButton.addEventListener('click', () => SaveAll((entries) => SaveIntoFolder(corePromise, entries)));
    clearButton.addEventListener('click', () => {
        queue = queue.then(ClearResults);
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
