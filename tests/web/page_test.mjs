// The web page in real browsers: the same cases in every engine of browser.mjs (chromium,
// firefox, webkit). Files go in through the page's button and by drops, the downloads found
// on disk are compared byte for byte with what settings-convert writes for the same
// sources, and the page must make no request.
//
//   SETTINGS_PAGE=build/web/settings-converter.html \
//   SETTINGS_CONVERT=build/native/cli/settings-convert node --test tests/web/page_test.mjs
//
// SETTINGS_WEB_ENGINES=chromium,firefox,webkit chooses the engines (all three by default);
// SETTINGS_WEB_SHOTS=DIR also saves the screenshots of the layout test into DIR.
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {LaunchEngine, kEngineNames} from './browser.mjs';
import {CheckZip} from './zip_reading.mjs';

const pagePath = path.resolve(process.env.SETTINGS_PAGE || 'build/web/settings-converter.html');
const convertPath = path.resolve(process.env.SETTINGS_CONVERT || 'build/native/cli/settings-convert');
const engineNames = (process.env.SETTINGS_WEB_ENGINES || kEngineNames.join(',')).split(',');
const pageUrl = pathToFileURL(pagePath).href;
const axeSource = fs.readFileSync(new URL('./node_modules/axe-core/axe.min.js', import.meta.url), 'utf8');
const kNamePattern = /^Settings_2C050000_(\d{4})-(\d\d)-(\d\d)_(\d\d)\.(\d\d)\.(\d\d)\.(\d{3})\.BIN$/;

let workDir;

function NewDir(prefix) {
    return fs.mkdtempSync(path.join(workDir, prefix + '-'));
}

// A settings file of `size` bytes, random throughout, with `signature` at bytes 6..9 when
// the file is long enough to hold it.
function WriteSource(dir, name, size, signature = [0x2C, 0x01, 0x00, 0x00]) {
    const bytes = crypto.randomBytes(size);
    for (let i = 0; i < signature.length && 6 + i < size; i++) {
        bytes[6 + i] = signature[i];
    }
    const file = path.join(dir, name);
    fs.writeFileSync(file, bytes);
    return file;
}

// What settings-convert writes for `source`.
function ConvertWithTool(source) {
    const outDir = NewDir('tool');
    const printed = execFileSync(convertPath, ['--output-dir', outDir, source], {encoding: 'utf8'});
    const bytes = fs.readFileSync(printed.trim());
    fs.rmSync(outDir, {recursive: true});
    return bytes;
}

// Why `settings-convert --check` refuses `source`, as it says it.
function ToolReason(source) {
    const run = spawnSync(convertPath, ['--check', source], {encoding: 'utf8'});
    assert.equal(run.status, 1, `settings-convert --check ${source}: ${run.stdout}${run.stderr}`);
    const prefix = `settings-convert: ${source}: not a valid settings-file: `;
    assert.ok(run.stderr.startsWith(prefix), run.stderr);
    return run.stderr.slice(prefix.length).trimEnd();
}

function StampOfName(name) {
    const m = kNamePattern.exec(name);
    assert.ok(m, `${name} is not a converted file's name`);
    const [year, month, day, hour, minute, second, milli] = m.slice(1).map(Number);
    return Date.UTC(year, month - 1, day, hour, minute, second, milli);
}

// The lines of the latest batch (the page puts them above the lines before, in the order
// given): each line's words, the name its Save button is for, and the mark beside it.
function ResultLines(page) {
    return page.evaluate(() => Array.from(document.querySelectorAll('#results li:not([data-test-old])'), (item) => {
        const button = item.querySelector('button.save');
        const mark = item.querySelector('.mark');
        const words = Array.from(item.childNodes).filter((node) => node !== button && node !== mark);
        return {
            text: words.map((node) => node.textContent).join('').trim(),
            save: button ? button.getAttribute('aria-label').replace(/^Save /, '') : null,
            mark: mark ? mark.textContent : null,
        };
    }));
}

function StatusText(page) {
    return page.evaluate(() => document.getElementById('status').textContent);
}

// Gives the page `paths` through its button (clicked, or `key` pressed on it); the lines
// shown before are marked, so that WaitForResults waits for the new batch's.
async function Choose(page, paths, key = null) {
    await page.evaluate(() => {
        document.querySelectorAll('#results li').forEach((item) => item.setAttribute('data-test-old', ''));
    });
    return page.chooseFiles(paths, key);
}

// Waits until the page has dealt with the whole new batch (the status no longer says it
// is converting) and shows its `count` lines.
async function WaitForResults(page, count) {
    await page.waitFor((n) => document.querySelectorAll('#results li:not([data-test-old])').length >= n &&
                              !document.getElementById('status').textContent.startsWith('Converting'),
                       30000, count);
    return ResultLines(page);
}

// Checks that each valid source got the line "<name>: converted to <download>" with a
// Save button for that name, and returns the names.
function ConvertedNames(lines, sources) {
    assert.equal(lines.length, sources.length, JSON.stringify(lines));
    return sources.map((source, index) => {
        const m = /^(.*): converted to (.*)$/.exec(lines[index].text);
        assert.ok(m, `line ${index}: ${lines[index].text}`);
        assert.equal(m[1], path.basename(source));
        assert.match(m[2], kNamePattern);
        assert.equal(lines[index].save, m[2], `line ${index}'s Save button`);
        return m[2];
    });
}

// Checks that the engine's download folder holds exactly `names`, each with what
// settings-convert writes for the source of the same index.
async function CheckDownloads(engine, names, sources, timeoutMs = 30000) {
    const found = await engine.downloads.waitFor(names.length, timeoutMs);
    assert.deepEqual(found, names.slice().sort(), 'files on disk');
    for (const [index, name] of names.entries()) {
        const saved = engine.downloads.read(name);
        const expected = ConvertWithTool(sources[index]);
        assert.ok(saved.equals(expected),
                  `${name} (${saved.length} bytes) differs from settings-convert's ${expected.length}`);
    }
}

// Presses Save on the given lines (1 = the first), each once the file of the one before is
// on disk, as a person would. WebKit may drop a download clicked within some tens of
// milliseconds of another one (measured with back-to-back WebDriver clicks: 2 of 48 lost;
// none of 48 with 50 ms more between the clicks), faster than anyone clicks two buttons.
async function SaveLines(page, engine, lineNumbers) {
    const already = engine.downloads.names().length;
    for (const [index, line] of lineNumbers.entries()) {
        await page.click(`#results li:nth-child(${line}) button.save`);
        await engine.downloads.waitFor(already + index + 1);
    }
}

// axe-core's findings on the page as shown: "rule: where" for each violation.
function AxeViolations(page) {
    return page.runSource(axeSource, 'axe.run(document, {resultTypes: ["violations"]}).then((r) => ' +
                          'r.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", ")))');
}

// Nothing appears in the download folder for a while.
async function CheckNoDownload(engine, why) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.deepEqual(engine.downloads.names(), [], why);
}

// Closing a page checks that it made no request but for itself (where the engine lets the
// test see requests) and had no script error.
// The test of the Content-Security-Policy has the server it aims at as its witness instead:
// the browser reports the refused attempts as requests.
async function ClosePage(engine, page, url = pageUrl, checkRequests = true) {
    const errors = await page.scriptErrors();
    const requests = page.requests;
    await page.close();
    assert.deepEqual(errors, [], 'script errors');
    if (engine.seesRequests && checkRequests) {
        assert.deepEqual(requests.filter((request) => request !== url && !request.startsWith('data:')), [],
                         'requests made');
    }
}

// A local web server that answers `routes` (path -> [type, body]) and records every request.
async function StartServer(routes) {
    const requests = [];
    const server = http.createServer((request, response) => {
        requests.push(request.url);
        const route = routes[request.url];
        if (route) {
            response.writeHead(200, {'Content-Type': route[0]});
            response.end(route[1]);
        } else {
            response.writeHead(404);
            response.end();
        }
    });
    // A WebSocket handshake is a request as well.
    server.on('upgrade', (request, socket) => {
        requests.push(`upgrade ${request.url}`);
        socket.destroy();
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return {
        requests,
        origin: `http://127.0.0.1:${server.address().port}`,
        // Browsers keep idle connections open; they must not hold the test up.
        close: () => new Promise((resolve) => {
            server.close(resolve);
            server.closeAllConnections();
        }),
    };
}

// Relative luminance contrast of two "rgb(r, g, b)" colours.
function Contrast(first, second) {
    const luminance = (css) => {
        const [r, g, b] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((v) => {
            const c = v / 255;
            return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const [a, b] = [luminance(first), luminance(second)].sort((x, y) => y - x);
    return (a + 0.05) / (b + 0.05);
}

before(() => {
    workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'settings-web-'));
});

after(() => {
    fs.rmSync(workDir, {recursive: true, force: true});
});

test('the page is one file under 150 KB that refers to nothing outside itself', () => {
    const html = fs.readFileSync(pagePath, 'utf8');
    assert.ok(html.length <= 150 * 1024, `${html.length} bytes`);
    assert.doesNotMatch(html, /<(script|link|img|iframe)\b[^>]*\b(src|href)="(?!data:)/i);
    assert.match(html, /http-equiv="Content-Security-Policy" content="default-src 'none';/);
    // What a search engine shows under the page's title.
    assert.match(html, /<meta name="description" content="Converts Channel-Settings files [^"]{40,}">/);
});

for (const engineName of engineNames) {
    describe(engineName, () => {
        let engine;

        before(async () => {
            engine = await LaunchEngine(engineName, NewDir(engineName));
        });

        after(async () => {
            if (engine) {
                await engine.close();
            }
        });

        test('one file chosen through the button is saved at once, marked, and again by its Save button', async () => {
            const dir = NewDir('one');
            const sources = [WriteSource(dir, 'name with spaces, ünïcode.set', 8026 + 70001)];
            const page = await engine.open(pageUrl);
            const startedAt = Date.now();
            await Choose(page, sources);
            const lines = await WaitForResults(page, 1);
            const finishedAt = Date.now();
            const names = ConvertedNames(lines, sources);
            // UTC, not the browser's local time (Asia/Kathmandu, UTC+05:45).
            const stamp = StampOfName(names[0]);
            assert.ok(stamp >= startedAt - 5 && stamp <= finishedAt, `${names[0]} is not the UTC time of the conversion`);
            assert.match(await StatusText(page), /^Your browser was asked to save the converted file\./);
            await CheckDownloads(engine, names, sources);
            assert.equal((await ResultLines(page))[0].mark, 'saved');
            engine.downloads.clear();
            await SaveLines(page, engine, [1]);
            await CheckDownloads(engine, names, sources);
            await ClosePage(engine, page);
        });

        test('several files chosen at once: none is started by the page, each Save button saves its own',
             async () => {
            const dir = NewDir('several');
            const sources = [
                WriteSource(dir, 'smallest.bin', 8026),
                WriteSource(dir, 'one-more.bin', 8027),
                WriteSource(dir, 'larger.bin', 8026 + 70001),
                WriteSource(dir, 'ünïcode.set', 40000),
                WriteSource(dir, 'five.bin', 9000),
                WriteSource(dir, 'six.bin', 8026 + 24760),
                WriteSource(dir, 'seven.bin', 123457),
                WriteSource(dir, 'eight.bin', 8030),
            ];
            const page = await engine.open(pageUrl);
            const startedAt = Date.now();
            await Choose(page, sources);
            const lines = await WaitForResults(page, sources.length);
            const finishedAt = Date.now();
            const names = ConvertedNames(lines, sources);
            assert.equal(new Set(names).size, names.length, 'every name differs');
            for (const name of names) {
                const stamp = StampOfName(name);
                assert.ok(stamp >= startedAt - 5 && stamp <= finishedAt + names.length,
                          `${name} is not the UTC time of the conversion`);
            }
            assert.equal(await StatusText(page),
                         '8 files converted: Save all keeps them all at once, Save on a line keeps one.');
            await CheckNoDownload(engine, 'downloads started without a click');
            await SaveLines(page, engine, sources.map((source, index) => index + 1));
            await CheckDownloads(engine, names, sources);
            await ClosePage(engine, page);
        });

        test('files that cannot be converted get the reasons of settings-convert --check and no download',
             async () => {
            const dir = NewDir('invalid');
            const refused = [
                WriteSource(dir, 'empty.bin', 0),
                WriteSource(dir, 'seven.bin', 7),
                WriteSource(dir, 'fifteen.bin', 15),
                WriteSource(dir, 'one-short.bin', 8025),
                WriteSource(dir, 'converted.bin', 8026 + 24760, [0x2C, 0x05, 0x00, 0x00]),
                WriteSource(dir, 'last-byte.bin', 8026, [0x2C, 0x01, 0x00, 0x01]),
                WriteSource(dir, 'zeros.bin', 9000, [0x00, 0x00, 0x00, 0x00]),
                WriteSource(dir, 'swapped.bin', 8026, [0x01, 0x2C, 0x00, 0x00]),
            ];
            const page = await engine.open(pageUrl);
            await Choose(page, refused);
            let lines = await WaitForResults(page, refused.length);
            for (const [index, source] of refused.entries()) {
                assert.deepEqual(lines[index], {
                    text: `${path.basename(source)}: Not a valid settings-file ! — ${ToolReason(source)}`,
                    save: null,
                    mark: null,
                });
            }
            assert.equal(await StatusText(page), 'None of the files could be converted.');
            await CheckNoDownload(engine, 'downloads of refused files');
            // With one valid file among them, that one alone is saved.
            const valid = WriteSource(dir, 'valid.bin', 8100);
            await Choose(page, [refused[4], valid, refused[0]]);
            lines = await WaitForResults(page, 3);
            assert.equal(lines.length, 3);
            assert.equal(await page.evaluate(() => document.querySelectorAll('#results li').length),
                         refused.length + 3, 'the new batch is added above the lines of the one before');
            assert.equal(lines[0].save, null);
            assert.equal(lines[2].save, null);
            const names = ConvertedNames([lines[1]], [valid]);
            await CheckDownloads(engine, names, [valid]);
            await ClosePage(engine, page);
        });

        test('a file that fails while it is read gets "Cannot read" and the rest of the batch goes on',
             async () => {
            const dir = NewDir('fails');
            const sources = [WriteSource(dir, 'breaks.bin', 9000), WriteSource(dir, 'fine.bin', 9001)];
            const page = await engine.open(pageUrl);
            // The body of the first file cannot be cut out of it.
            await page.evaluate(() => {
                const slice = Blob.prototype.slice;
                Blob.prototype.slice = function (...args) {
                    if (this.name === 'breaks.bin' && args[0] > 0) {
                        throw new Error('the disk went away');
                    }
                    return slice.apply(this, args);
                };
            });
            await Choose(page, sources);
            const lines = await WaitForResults(page, 2);
            assert.deepEqual(lines[0], {text: 'breaks.bin: Cannot read the settings-file ! — the disk went away',
                                        save: null, mark: null});
            await CheckDownloads(engine, ConvertedNames([lines[1]], [sources[1]]), [sources[1]]);
            await ClosePage(engine, page);
        });

        test('files dropped onto the page convert like chosen ones; a dropped folder cannot be read',
             async () => {
            const dir = NewDir('drop');
            const first = WriteSource(dir, 'first.bin', 8026);
            const wrong = WriteSource(dir, 'wrong.bin', 8026, [0x2C, 0x02, 0x00, 0x00]);
            const second = WriteSource(dir, 'second.bin', 123457);
            const dropped = [first, wrong, second];
            // Only a trusted drop (the browser's own, from the desktop) can carry a folder.
            if (engine.trustedDrop) {
                dropped.push(NewDir('folder'));
            }
            const page = await engine.open(pageUrl);
            // Dropped on the results heading, far from the drop zone: anywhere on the page.
            const taken = await page.dropFiles(dropped, '#results-heading');
            assert.deepEqual(taken, {dragover: true, drop: true}, 'the page takes the drop');
            const lines = await WaitForResults(page, dropped.length);
            assert.equal(lines.length, dropped.length);
            assert.equal(lines[1].text, `wrong.bin: Not a valid settings-file ! — ${ToolReason(wrong)}`);
            if (engine.trustedDrop) {
                assert.match(lines[3].text,
                             new RegExp(`^${path.basename(dropped[3])}: Cannot read the settings-file ! — \\S`));
                assert.equal(lines[3].save, null);
            }
            const names = ConvertedNames([lines[0], lines[2]], [first, second]);
            await CheckNoDownload(engine, 'downloads started without a click');
            await SaveLines(page, engine, [1, 3]);
            await CheckDownloads(engine, names, [first, second]);
            // The page is still the page: the browser did not open a dropped file instead.
            assert.equal(await page.url(), pageUrl);
            await ClosePage(engine, page);
        });

        test('files converted within one millisecond get different names; choosing again converts again',
             async () => {
            const dir = NewDir('same-ms');
            const sources = [1, 2, 3].map((n) => WriteSource(dir, `same-${n}.bin`, 8026 + n));
            const page = await engine.open(pageUrl);
            // The browser's clock stands still at 2026-03-04 05:06:07.998 UTC, so every file
            // is converted "in the same millisecond"; the names move on past a second.
            await page.evaluate(() => {
                Date.now = () => Date.UTC(2026, 2, 4, 5, 6, 7, 998);
            });
            await Choose(page, sources);
            const lines = await WaitForResults(page, 3);
            assert.deepEqual(ConvertedNames(lines, sources), [
                'Settings_2C050000_2026-03-04_05.06.07.998.BIN',
                'Settings_2C050000_2026-03-04_05.06.07.999.BIN',
                'Settings_2C050000_2026-03-04_05.06.08.000.BIN',
            ]);
            // A second choice of the same file is converted again, under a new name, and
            // its line goes above the lines of the first batch.
            await Choose(page, [sources[0]]);
            assert.deepEqual(ConvertedNames(await WaitForResults(page, 1), [sources[0]]),
                             ['Settings_2C050000_2026-03-04_05.06.08.001.BIN']);
            await CheckDownloads(engine, ['Settings_2C050000_2026-03-04_05.06.08.001.BIN'], [sources[0]]);
            await ClosePage(engine, page);
        });

        test('its Content-Security-Policy refuses every kind of request the page could make', async () => {
            const server = await StartServer({'/s.js': ['text/javascript', 'window.testLoaded = true;']});
            try {
                const page = await engine.open(pageUrl);
                const outcome = await page.evaluate(async (origin) => {
                    const refused = [];
                    document.addEventListener('securitypolicyviolation', (e) => refused.push(e.effectiveDirective));
                    const tries = [
                        fetch(`${origin}/settings`).then(() => 'fetch done', () => 'fetch refused'),
                        new Promise((resolve) => {
                            const image = new Image();
                            image.onload = () => resolve('image loaded');
                            image.onerror = () => resolve('image refused');
                            image.src = `${origin}/i.png`;
                        }),
                        new Promise((resolve) => {
                            const script = document.createElement('script');
                            script.onload = () => resolve('script loaded');
                            script.onerror = () => resolve('script refused');
                            script.src = `${origin}/s.js`;
                            document.body.append(script);
                        }),
                        new Promise((resolve) => {
                            try {
                                const socket = new WebSocket(`${origin.replace('http', 'ws')}/socket`);
                                socket.onopen = () => resolve('websocket open');
                                socket.onerror = () => resolve('websocket refused');
                            } catch (e) {
                                resolve('websocket refused');
                            }
                        }),
                        Promise.resolve().then(() => {
                            try {
                                return navigator.sendBeacon(`${origin}/beacon`, 'x') ? 'beacon queued' : 'beacon refused';
                            } catch (e) {
                                return 'beacon refused';
                            }
                        }),
                    ];
                    const results = await Promise.all(tries);
                    await new Promise((resolve) => setTimeout(resolve, 300));
                    return {results, refused, loaded: window.testLoaded === true};
                }, server.origin);
                // A beacon the browser queued would reach the server: give it the time.
                await new Promise((resolve) => setTimeout(resolve, 500));
                assert.deepEqual(server.requests, [], 'requests that reached the server');
                assert.deepEqual(outcome.results.slice(0, 4),
                                 ['fetch refused', 'image refused', 'script refused', 'websocket refused']);
                assert.equal(outcome.loaded, false);
                const directives = outcome.refused.map((d) => d.replace(/^script-src-elem$/, 'script-src')).sort();
                assert.deepEqual(directives.filter((d) => d !== 'connect-src'), ['img-src', 'script-src'],
                                 outcome.refused.join(' '));
                assert.ok(directives.filter((d) => d === 'connect-src').length >= 2, outcome.refused.join(' '));
                // The browser's own complaints about them are no script errors of the page.
                if (page.problems) {
                    page.problems.splice(0, page.problems.length,
                                         ...page.problems.filter((text) => !/Content.Security.Policy/i.test(text)));
                }
                await ClosePage(engine, page, pageUrl, false);
            } finally {
                await server.close();
            }
        });

        test('it works the same from a static web server and asks it for nothing but itself', async () => {
            const server = await StartServer({
                '/settings-converter.html': ['text/html; charset=utf-8', fs.readFileSync(pagePath)],
            });
            try {
                const url = `${server.origin}/settings-converter.html`;
                const source = WriteSource(NewDir('served'), 'served.bin', 9000);
                const page = await engine.open(url);
                await Choose(page, [source]);
                const lines = await WaitForResults(page, 1);
                await CheckDownloads(engine, ConvertedNames(lines, [source]), [source]);
                await ClosePage(engine, page, url);
                assert.deepEqual(server.requests, ['/settings-converter.html']);
            } finally {
                await server.close();
            }
        });

        test('keyboard alone: Tab and Enter choose files, then Tab reaches Save all and each Save, Enter and Space press them', async () => {
            const page = await engine.open(pageUrl);
            const focus = () => page.evaluate(() => {
                const element = document.activeElement;
                const style = getComputedStyle(element);
                return {id: element.id || element.className, outline: style.outlineStyle,
                        width: parseFloat(style.outlineWidth), visible: element.matches(':focus-visible')};
            });
            await page.press('Tab');
            assert.deepEqual(await focus(), {id: 'choose', outline: 'solid', width: 3, visible: true});
            const dir = NewDir('keyboard');
            const sources = [WriteSource(dir, 'keyboard-1.bin', 8026), WriteSource(dir, 'keyboard-2.bin', 9026)];
            const chooser = await Choose(page, sources, 'Enter');
            assert.ok(chooser.multiple, 'several files at once');
            const names = ConvertedNames(await WaitForResults(page, 2), sources);
            // The buttons for the whole list first; saving into a folder only where the
            // browser can give the page one.
            const canPickFolder = await page.evaluate(() => typeof showDirectoryPicker === 'function');
            for (const id of [...(canPickFolder ? ['save-folder'] : []), 'save-zip', 'clear']) {
                await page.press('Tab');
                assert.deepEqual(await focus(), {id, outline: 'solid', width: 3, visible: true});
            }
            for (const [line, key] of ['Enter', 'Space'].entries()) {
                await page.press('Tab');
                assert.deepEqual(await focus(), {id: 'save', outline: 'solid', width: 3, visible: true});
                assert.deepEqual(await page.evaluate(() => [document.activeElement.tagName,
                                                            document.activeElement.getAttribute('aria-label')]),
                                 ['BUTTON', `Save ${names[line]}`]);
                await page.press(key);
                await engine.downloads.waitFor(line + 1);
            }
            assert.deepEqual((await ResultLines(page)).map((line) => line.mark), ['saved', 'saved']);
            await CheckDownloads(engine, names, sources);
            // Results and the status are announced, and the control and the list are named.
            const labels = await page.evaluate(() => ({
                live: document.getElementById('results').getAttribute('aria-live'),
                status: document.getElementById('status').getAttribute('role'),
                button: document.getElementById('choose').textContent,
                list: document.getElementById(
                    document.getElementById('results').getAttribute('aria-labelledby')).textContent,
                lang: document.documentElement.lang,
            }));
            assert.deepEqual(labels, {live: 'polite', status: 'status', button: 'Choose settings files…',
                                      list: 'Results', lang: 'en'});
            await ClosePage(engine, page);
        });

        test('new files are added above the list; Save all as ZIP saves every converted file in one ZIP; Clear',
             async () => {
            const dir = NewDir('zip');
            const first = [
                WriteSource(dir, 'a.bin', 8026),
                WriteSource(dir, 'wrong.bin', 9000, [0x2C, 0x02, 0x00, 0x00]),
                WriteSource(dir, 'b.bin', 8026 + 70001),
            ];
            const second = [WriteSource(dir, 'c.bin', 123457)];
            const page = await engine.open(pageUrl);
            const enabled = () => page.evaluate(() => ['save-folder', 'save-zip', 'clear'].map((id) => {
                const button = document.getElementById(id);
                return button.hidden ? 'hidden' : !button.disabled;
            }));
            const folder = await page.evaluate(() => typeof showDirectoryPicker === 'function' ? false : 'hidden');
            assert.deepEqual(await enabled(), [folder, false, false], 'nothing to save or clear yet');
            await Choose(page, first);
            const firstNames = ConvertedNames([...(await WaitForResults(page, 3))].filter((l) => l.save),
                                              [first[0], first[2]]);
            await Choose(page, second);
            const secondNames = ConvertedNames(await WaitForResults(page, 1), second);
            // The lone file of the second choice was saved at once.
            await engine.downloads.waitFor(1);
            const all = await page.evaluate(() => Array.from(document.querySelectorAll('#results li'),
                                                             (item) => item.querySelector('.source').textContent));
            assert.deepEqual(all, ['c.bin: ', 'a.bin: ', 'wrong.bin: ', 'b.bin: '], 'newest batch first');
            assert.deepEqual(await enabled(), [folder === 'hidden' ? 'hidden' : true, true, true]);
            assert.deepEqual(await AxeViolations(page), [], 'axe-core');

            engine.downloads.clear();
            await page.click('#save-zip');
            const [zipName] = await engine.downloads.waitFor(1);
            assert.match(zipName, /^Settings_2C050000_\d{4}-\d\d-\d\d_\d\d\.\d\d\.\d\d\.\d{3}\.zip$/);
            assert.equal(await StatusText(page), `Your browser was asked to save ${zipName}, a ZIP of 3 files.`);
            // In the order they were converted.
            CheckZip(path.join(engine.downloads.directory, zipName), [...firstNames, ...secondNames],
                     [first[0], first[2], second[0]].map(ConvertWithTool));
            assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#results .mark'),
                                                                  (mark) => mark.textContent)),
                             ['saved in the ZIP', 'saved in the ZIP', 'saved in the ZIP']);

            await page.click('#clear');
            await page.waitFor(() => document.querySelectorAll('#results li').length === 0);
            assert.equal(await StatusText(page), 'The list is empty.');
            assert.deepEqual(await enabled(), [folder, false, false]);
            await ClosePage(engine, page);
        });

        test('50 Saves pressed without a pause give 50 files, each line marked',
             async () => {
            const dir = NewDir('fifty');
            const sources = Array.from({length: 50}, (_, n) => WriteSource(dir, `file-${n + 1}.bin`, 8026 + n));
            const page = await engine.open(pageUrl);
            await Choose(page, sources);
            const names = ConvertedNames(await WaitForResults(page, sources.length), sources);
            for (let line = 1; line <= sources.length; line++) {
                await page.click(`#results li:nth-child(${line}) button.save`);
            }
            // The page starts them 0.4 s apart: 20 s.
            await CheckDownloads(engine, names, sources, 120000);
            assert.deepEqual(new Set((await ResultLines(page)).map((line) => line.mark)), new Set(['saved']));
            await ClosePage(engine, page);
        });

        test('the status and the buttons for the list stay in sight over a long list, never over a Save brought into view',
             async () => {
            // No download here: MiniBrowser's list of downloads takes room from its page.
            const dir = NewDir('long');
            const sources = Array.from({length: 30}, (_, n) => WriteSource(dir, `long-${n + 1}.bin`, 8026 + n));
            const page = await engine.open(pageUrl);
            await Choose(page, sources);
            await WaitForResults(page, sources.length);
            const sight = await page.evaluate(async () => {
                scrollTo(0, document.documentElement.scrollHeight);
                await new Promise((resolve) => setTimeout(resolve, 200));
                const box = document.getElementById('status').getBoundingClientRect();
                return {scrolled: scrollY > innerHeight, top: box.top >= 0, bottom: box.bottom <= innerHeight};
            });
            assert.deepEqual(sight, {scrolled: true, top: true, bottom: true});
            // A Save brought into view from below, aligned to the top of the window as a
            // browser may do for the focus, comes to rest below the bar, not under it.
            const below = await page.evaluate(async () => {
                const first = document.querySelector('#results li:first-child button.save');
                first.scrollIntoView();
                first.focus();
                await new Promise((resolve) => setTimeout(resolve, 200));
                return first.getBoundingClientRect().top - document.querySelector('.bar').getBoundingClientRect().bottom;
            });
            assert.ok(below >= 0, `the first Save is ${-below} px under the bar`);
            await ClosePage(engine, page);
        });

        test('Save all to a folder writes every converted file, never over a file there; refusals',
             {skip: engineName !== 'chromium' && 'only Chromium lets a page write into a folder'}, async (t) => {
            const dir = NewDir('folder');
            const sources = [1, 2, 3].map((n) => WriteSource(dir, `folder-${n}.bin`, 8026 + 1000 * n));
            // The origin-private file system needs an origin: the page comes from a server.
            const server = await StartServer({
                '/settings-converter.html': ['text/html; charset=utf-8', fs.readFileSync(pagePath)],
            });
            t.after(() => server.close());
            const url = `${server.origin}/settings-converter.html`;
            const page = await engine.open(url);
            // The origin-private file system's folder stands in for the one the user picks,
            // so the page's own writing runs; a file is there under the second file's name.
            await page.evaluate(async () => {
                Date.now = () => Date.UTC(2026, 2, 4, 5, 6, 7, 998);
                const root = await navigator.storage.getDirectory();
                for await (const name of root.keys()) {
                    await root.removeEntry(name, {recursive: true});
                }
                const taken = await root.getFileHandle('Settings_2C050000_2026-03-04_05.06.07.999.BIN', {create: true});
                const writable = await taken.createWritable();
                await writable.write('there before');
                await writable.close();
                window.showDirectoryPicker = async () => root;
            });
            const folderFiles = () => page.evaluate(async () => {
                const root = await navigator.storage.getDirectory();
                const files = {};
                for await (const [name, handle] of root.entries()) {
                    const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
                    files[name] = btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));
                }
                return files;
            });
            await Choose(page, sources);
            await WaitForResults(page, 3);
            await page.click('#save-folder');
            await page.waitFor(() => / written /.test(document.getElementById('status').textContent));
            assert.equal(await StatusText(page), '3 files written into the chosen folder.');
            const name = (ms) => `Settings_2C050000_2026-03-04_05.06.${ms}.BIN`;
            let files = await folderFiles();
            const expected = {
                [name('07.998')]: ConvertWithTool(sources[0]),
                [name('07.999')]: Buffer.from('there before'),
                [name('08.000')]: ConvertWithTool(sources[1]),
                [name('08.001')]: ConvertWithTool(sources[2]),
            };
            assert.deepEqual(Object.keys(files).sort(), Object.keys(expected).sort());
            for (const [file, bytes] of Object.entries(expected)) {
                assert.ok(Buffer.from(files[file], 'base64').equals(bytes), `${file} in the folder`);
            }
            assert.deepEqual((await ResultLines(page)).map((line) => line.mark), [
                'saved in the chosen folder',
                `saved in the chosen folder as ${name('08.000')}`,
                `saved in the chosen folder as ${name('08.001')}`,
            ]);
            await CheckNoDownload(engine, 'downloads besides the folder');

            // The picker closed without a folder: nothing saved. The browser refused the
            // page a folder: the ZIP instead.
            await page.evaluate(() => {
                window.showDirectoryPicker = async () => {
                    throw new DOMException('The user aborted a request.', 'AbortError');
                };
            });
            await page.click('#save-folder');
            await page.waitFor(() => /^No folder/.test(document.getElementById('status').textContent));
            await CheckNoDownload(engine, 'downloads when no folder was chosen');
            await page.evaluate(() => {
                window.showDirectoryPicker = async () => {
                    throw new DOMException('Not allowed here.', 'SecurityError');
                };
            });
            await page.click('#save-folder');
            const [zipName] = await engine.downloads.waitFor(1);
            engine.downloads.clear();
            assert.match(zipName, /\.zip$/);

            // A source gone since it was converted: the others are written, it is named,
            // and nothing is left under the name it was to get.
            fs.rmSync(sources[1]);
            await page.evaluate(() => {
                window.showDirectoryPicker = () => navigator.storage.getDirectory();
            });
            await page.click('#save-folder');
            await page.waitFor(() => / written /.test(document.getElementById('status').textContent) &&
                                     !document.getElementById('save-folder').disabled);
            assert.match(await StatusText(page), new RegExp(
                `^2 files written into the chosen folder\\. 1 could not be written: ${name('07.999')} \\(.+\\)\\.$`));
            files = await folderFiles();
            assert.deepEqual(Object.keys(files).sort(), [...Object.keys(expected), name('08.002'), name('08.003')].sort());
            assert.ok(Buffer.from(files[name('08.002')], 'base64').equals(expected[name('07.998')]));
            assert.ok(Buffer.from(files[name('08.003')], 'base64').equals(expected[name('08.001')]));
            assert.equal((await ResultLines(page))[1].mark, 'not saved');
            await ClosePage(engine, page, url);
        });

        test('readable from 320 px to a desktop, in light and dark', async () => {
            const dir = NewDir('layout');
            const sources = [
                WriteSource(dir, 'Channel-Settings-of-the-living-room-receiver-before-the-update.bin', 8026),
                WriteSource(dir, 'already.bin', 8026, [0x2C, 0x05, 0x00, 0x00]),
            ];
            const shots = process.env.SETTINGS_WEB_SHOTS;
            for (const scheme of ['light', 'dark']) {
                for (const width of [320, 1024]) {
                    const where = `${scheme}, ${width} px`;
                    const page = await engine.open(pageUrl, {scheme, width, height: width < 600 ? 640 : 560});
                    await page.evaluate(() => {
                        Date.now = () => Date.UTC(2026, 11, 12, 9, 5, 3, 7);
                    });
                    await Choose(page, sources);
                    await WaitForResults(page, 2);
                    await engine.downloads.waitFor(1);
                    const looks = await page.evaluate(() => {
                        const colour = (selector, what = 'color') =>
                            getComputedStyle(document.querySelector(selector))[what];
                        const root = document.documentElement;
                        return {
                            width: root.clientWidth,
                            overflow: root.scrollWidth - root.clientWidth,
                            dark: matchMedia('(prefers-color-scheme: dark)').matches,
                            background: colour('body', 'backgroundColor'),
                            text: colour('body'),
                            muted: colour('.status'),
                            good: colour('.converted strong'),
                            bad: colour('.failed strong'),
                            save: colour('.save'),
                            bar: colour('.bar', 'backgroundColor'),
                            mark: colour('.mark'),
                            // Pieces that must not break: the parts of a name between its
                            // underscores, a signature in a reason.
                            broken: Array.from(document.querySelectorAll('#results .whole'))
                                .filter((piece) => piece.getClientRects().length !== 1)
                                .map((piece) => piece.textContent),
                            wholes: document.querySelectorAll('#results .whole').length,
                            button: colour('#choose'),
                            buttonBackground: colour('#choose', 'backgroundColor'),
                        };
                    });
                    // Less a classic scrollbar where the engine draws one.
                    assert.ok(looks.width <= width && looks.width >= width - 20, `${where}: ${looks.width} px wide`);
                    assert.equal(looks.overflow, 0, `${where}: wider than the window`);
                    assert.equal(looks.dark, scheme === 'dark', where);
                    assert.equal(looks.background === 'rgb(255, 255, 255)', scheme === 'light', where);
                    for (const name of ['text', 'good', 'bad', 'save']) {
                        assert.ok(Contrast(looks[name], looks.background) >= 4.5, `${where}: ${name} contrast`);
                    }
                    assert.equal(looks.bar, looks.background, `${where}: the status bar hides what scrolls under it`);
                    assert.ok(Contrast(looks.muted, looks.bar) >= 4.5, `${where}: status contrast`);
                    assert.ok(Contrast(looks.mark, looks.background) >= 4.5, `${where}: mark contrast`);
                    // Four pieces of the name, the signature of the reason.
                    assert.equal(looks.wholes, 5, where);
                    assert.deepEqual(looks.broken, [], `${where}: broken inside a piece`);
                    assert.ok(Contrast(looks.button, looks.buttonBackground) >= 4.5, `${where}: button contrast`);
                    if (shots) {
                        fs.mkdirSync(shots, {recursive: true});
                        const prefix = engineName === 'chromium' ? '' : `${engineName}-`;
                        await page.screenshot(path.join(shots, `${prefix}web-page-${scheme}-${width}.png`));
                    }
                    await ClosePage(engine, page);
                }
            }
        });
    });
}
