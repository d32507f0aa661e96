// The web page in a real browser (Debian's chromium, headless): files go in through the
// page's file chooser and by drops, the downloads are compared byte for byte with what
// settings-convert writes for the same sources, and the page must make no request.
//
//   SETTINGS_PAGE=build/web/settings-converter.html \
//   SETTINGS_CONVERT=build/native/cli/settings-convert node --test tests/web/page_test.mjs
//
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

import {CaptureDownloads, ChooseFiles, DropFiles, LaunchBrowser, OpenFileChooser, OpenPage,
        WaitForResults} from './browser.mjs';

const pagePath = path.resolve(process.env.SETTINGS_PAGE || 'build/web/settings-converter.html');
const convertPath = path.resolve(process.env.SETTINGS_CONVERT || 'build/native/cli/settings-convert');
const pageUrl = pathToFileURL(pagePath).href;
const kNamePattern = /^Settings_2C050000_(\d{4})-(\d\d)-(\d\d)_(\d\d)\.(\d\d)\.(\d\d)\.(\d{3})\.BIN$/;

let workDir;
let browser;
let caseCount = 0;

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
    const prefix = `${source}: not a valid settings-file: `;
    assert.ok(run.stderr.startsWith(prefix), run.stderr);
    return run.stderr.slice(prefix.length).trimEnd();
}

function StampOfName(name) {
    const m = kNamePattern.exec(name);
    assert.ok(m, `${name} is not a converted file's name`);
    const [year, month, day, hour, minute, second, milli] = m.slice(1).map(Number);
    return Date.UTC(year, month - 1, day, hour, minute, second, milli);
}

// Checks that each valid source gave the line "<name>: saved as <download>" and a
// download holding exactly what settings-convert writes; returns the download names.
function CheckConverted(lines, downloadDir, sources) {
    const names = [];
    for (const [index, source] of sources.entries()) {
        const m = /^(.*): saved as (.*)$/.exec(lines[index]);
        assert.ok(m, `line ${index}: ${lines[index]}`);
        assert.equal(m[1], path.basename(source));
        const saved = fs.readFileSync(path.join(downloadDir, m[2]));
        const expected = ConvertWithTool(source);
        assert.ok(saved.equals(expected),
                  `${m[2]} (${saved.length} bytes) differs from settings-convert's ${expected.length}`);
        names.push(m[2]);
    }
    return names;
}

// A page with downloads going into a folder of its own; closing it checks that the page
// made no request but for itself and reported no script error.
async function NewSession(url = pageUrl) {
    const downloadDir = NewDir(`downloads-${++caseCount}`);
    const downloads = await CaptureDownloads(browser, downloadDir);
    const opened = await OpenPage(browser, url);
    return {
        ...opened,
        downloadDir,
        downloads,
        async close() {
            await opened.page.close();
            await downloads.close();
            assert.deepEqual(opened.requests, [url], 'requests made');
            assert.deepEqual(opened.problems, [], 'script errors');
        },
    };
}

before(async () => {
    workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'settings-web-'));
    browser = await LaunchBrowser(workDir);
});

after(async () => {
    if (browser) {
        await browser.close();
    }
    fs.rmSync(workDir, {recursive: true, force: true});
});

describe('converting', () => {
    test('valid files chosen through the file input download what settings-convert writes', async () => {
        const dir = NewDir('valid');
        const sources = [
            WriteSource(dir, 'smallest.bin', 8026),
            WriteSource(dir, 'one-more.bin', 8027),
            WriteSource(dir, 'larger.bin', 8026 + 70001),
            WriteSource(dir, 'name with spaces, ünïcode.set', 40000),
        ];
        const session = await NewSession();
        const startedAt = Date.now();
        await ChooseFiles(session.page, sources);
        const lines = await WaitForResults(session.page, sources.length);
        const finishedAt = Date.now();
        assert.equal(lines.length, sources.length);
        await session.downloads.waitFor(sources.length);
        const names = CheckConverted(lines, session.downloadDir, sources);
        assert.deepEqual(session.downloads.finished, names, 'downloads in the order of the files');
        assert.equal(new Set(names).size, names.length, 'every name differs');
        for (const name of names) {
            // UTC, not the browser's local time (Asia/Kathmandu, UTC+05:45).
            const stamp = StampOfName(name);
            assert.ok(stamp >= startedAt - 5 && stamp <= finishedAt + names.length,
                      `${name} is not the UTC time of the conversion`);
        }
        await session.close();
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
        // The valid file last: when its download is done, any download of a refused file
        // before it would have started.
        const valid = WriteSource(dir, 'valid.bin', 8100);
        const session = await NewSession();
        await ChooseFiles(session.page, [...refused, valid]);
        const lines = await WaitForResults(session.page, refused.length + 1);
        for (const [index, source] of refused.entries()) {
            assert.equal(lines[index],
                         `${path.basename(source)}: Not a valid settings-file ! — ${ToolReason(source)}`);
        }
        await session.downloads.waitFor(1);
        CheckConverted(lines.slice(refused.length), session.downloadDir, [valid]);
        assert.equal(session.downloads.started().length, 1, 'downloads started');
        assert.deepEqual(fs.readdirSync(session.downloadDir).length, 1);
        await session.close();
    });

    test('files dropped onto the page convert like chosen ones; a dropped folder cannot be read',
         async () => {
        const dir = NewDir('drop');
        const first = WriteSource(dir, 'first.bin', 8026);
        const wrong = WriteSource(dir, 'wrong.bin', 8026, [0x2C, 0x02, 0x00, 0x00]);
        const second = WriteSource(dir, 'second.bin', 123457);
        const folder = NewDir('folder');
        const session = await NewSession();
        // Dropped on the results heading, far from the drop zone: anywhere on the page.
        const box = await (await session.page.$('#results-heading')).boundingBox();
        await DropFiles(session.page, [first, wrong, second, folder], box.x + 5, box.y + 5);
        const lines = await WaitForResults(session.page, 4);
        assert.equal(lines.length, 4);
        assert.equal(lines[1], `wrong.bin: Not a valid settings-file ! — ${ToolReason(wrong)}`);
        assert.match(lines[3], new RegExp(`^${path.basename(folder)}: Cannot read the settings-file ! — \\S`));
        await session.downloads.waitFor(2);
        CheckConverted([lines[0], lines[2]], session.downloadDir, [first, second]);
        assert.equal(session.downloads.started().length, 2);
        // The page is still the page: the browser did not open a dropped file instead.
        assert.equal(session.page.url(), pageUrl);
        await session.close();
    });

    test('files converted within one millisecond get different names', async () => {
        const dir = NewDir('same-ms');
        const sources = [1, 2, 3].map((n) => WriteSource(dir, `same-${n}.bin`, 8026 + n));
        const session = await NewSession();
        // The browser's clock stands still at 2026-03-04 05:06:07.998 UTC, so every file
        // is converted "in the same millisecond"; the names move on past a second.
        await session.page.evaluate(() => {
            Date.now = () => Date.UTC(2026, 2, 4, 5, 6, 7, 998);
        });
        await ChooseFiles(session.page, sources);
        const lines = await WaitForResults(session.page, 3);
        await session.downloads.waitFor(3);
        const names = CheckConverted(lines, session.downloadDir, sources);
        assert.deepEqual(names, [
            'Settings_2C050000_2026-03-04_05.06.07.998.BIN',
            'Settings_2C050000_2026-03-04_05.06.07.999.BIN',
            'Settings_2C050000_2026-03-04_05.06.08.000.BIN',
        ]);
        // A second choice of the same file is converted again, under a new name.
        await ChooseFiles(session.page, [sources[0]]);
        const more = await WaitForResults(session.page, 4);
        assert.equal(more[3], 'same-1.bin: saved as Settings_2C050000_2026-03-04_05.06.08.001.BIN');
        await session.downloads.waitFor(4);
        await session.close();
    });
});

describe('no request', () => {
    test('the page is one file under 150 KB that refers to nothing outside itself', () => {
        const html = fs.readFileSync(pagePath, 'utf8');
        assert.ok(html.length <= 150 * 1024, `${html.length} bytes`);
        assert.doesNotMatch(html, /<(script|link|img|iframe)\b[^>]*\b(src|href)="(?!data:)/i);
        assert.match(html, /http-equiv="Content-Security-Policy" content="default-src 'none';/);
    });

    test('its Content-Security-Policy refuses every kind of request the page could make', async () => {
        const session = await NewSession();
        const outcome = await session.page.evaluate(async () => {
            const refused = [];
            document.addEventListener('securitypolicyviolation', (e) => refused.push(e.effectiveDirective));
            const tries = [
                fetch('http://127.0.0.1:9/settings').then(() => 'fetch done', () => 'fetch refused'),
                new Promise((resolve) => {
                    const image = new Image();
                    image.onload = () => resolve('image loaded');
                    image.onerror = () => resolve('image refused');
                    image.src = 'http://127.0.0.1:9/i.png';
                }),
                new Promise((resolve) => {
                    const script = document.createElement('script');
                    script.onload = () => resolve('script loaded');
                    script.onerror = () => resolve('script refused');
                    script.src = 'http://127.0.0.1:9/s.js';
                    document.body.append(script);
                }),
                new Promise((resolve) => {
                    try {
                        const socket = new WebSocket('ws://127.0.0.1:9/');
                        socket.onerror = () => resolve('websocket refused');
                    } catch (e) {
                        resolve('websocket refused');
                    }
                }),
            ];
            const results = await Promise.all(tries);
            await new Promise((resolve) => setTimeout(resolve, 100));
            return {results, refused};
        });
        assert.deepEqual(outcome.results,
                         ['fetch refused', 'image refused', 'script refused', 'websocket refused']);
        assert.deepEqual(outcome.refused.sort(), ['connect-src', 'connect-src', 'img-src', 'script-src-elem']);
        // The browser's own complaints about them are no script errors of the page.
        assert.ok(session.problems.every((text) => /Content Security Policy/.test(text)), session.problems);
        session.problems.length = 0;
        await session.close();
    });

    test('it works the same from a static web server and asks it for nothing but itself', async () => {
        const html = fs.readFileSync(pagePath);
        const served = [];
        const server = http.createServer((request, response) => {
            served.push(request.url);
            if (request.url === '/settings-converter.html') {
                response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'});
                response.end(html);
            } else {
                response.writeHead(404);
                response.end();
            }
        });
        await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
        try {
            const url = `http://127.0.0.1:${server.address().port}/settings-converter.html`;
            const source = WriteSource(NewDir('served'), 'served.bin', 9000);
            const session = await NewSession(url);
            await ChooseFiles(session.page, [source]);
            const lines = await WaitForResults(session.page, 1);
            await session.downloads.waitFor(1);
            CheckConverted(lines, session.downloadDir, [source]);
            await session.close();
            assert.deepEqual(served, ['/settings-converter.html']);
        } finally {
            server.close();
        }
    });
});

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

describe('for people', () => {
    test('keyboard alone: Tab reaches the button with a visible focus, Enter opens the chooser',
         async () => {
        const session = await NewSession();
        const {page} = session;
        await page.keyboard.press('Tab');
        const focused = await page.evaluate(() => {
            const element = document.activeElement;
            const style = getComputedStyle(element);
            return {id: element.id, outline: style.outlineStyle, width: parseFloat(style.outlineWidth),
                    visible: element.matches(':focus-visible')};
        });
        assert.deepEqual(focused, {id: 'choose', outline: 'solid', width: 3, visible: true});
        const source = WriteSource(NewDir('keyboard'), 'keyboard.bin', 8026);
        const chooser = await OpenFileChooser(page, () => page.keyboard.press('Enter'));
        assert.ok(chooser.isMultiple(), 'several files at once');
        await chooser.accept([source]);
        const lines = await WaitForResults(page, 1);
        await session.downloads.waitFor(1);
        CheckConverted(lines, session.downloadDir, [source]);
        // Results are announced, and the control and the list are named.
        const labels = await page.evaluate(() => ({
            live: document.getElementById('results').getAttribute('aria-live'),
            button: document.getElementById('choose').textContent,
            list: document.getElementById(
                document.getElementById('results').getAttribute('aria-labelledby')).textContent,
            lang: document.documentElement.lang,
        }));
        assert.deepEqual(labels, {live: 'polite', button: 'Choose settings files…', list: 'Results',
                                  lang: 'en'});
        await session.close();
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
                const session = await NewSession();
                const {page} = session;
                await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
                await page.setViewport({width, height: width < 600 ? 640 : 560});
                await page.evaluate(() => {
                    Date.now = () => Date.UTC(2026, 11, 12, 9, 5, 3, 7);
                });
                await ChooseFiles(page, sources);
                await WaitForResults(page, 2);
                await session.downloads.waitFor(1);
                const looks = await page.evaluate(() => {
                    const colour = (selector, what = 'color') =>
                        getComputedStyle(document.querySelector(selector))[what];
                    return {
                        overflow: document.documentElement.scrollWidth - window.innerWidth,
                        background: colour('body', 'backgroundColor'),
                        text: colour('body'),
                        muted: colour('.status'),
                        good: colour('.converted strong'),
                        bad: colour('.failed strong'),
                        panel: colour('.drop-zone', 'backgroundColor'),
                        button: colour('#choose'),
                        buttonBackground: colour('#choose', 'backgroundColor'),
                    };
                });
                const where = `${scheme}, ${width} px`;
                assert.equal(looks.overflow, 0, `${where}: wider than the window`);
                assert.equal(looks.background === 'rgb(255, 255, 255)', scheme === 'light', where);
                for (const [name, colour] of Object.entries({text: looks.text, good: looks.good, bad: looks.bad})) {
                    assert.ok(Contrast(colour, looks.background) >= 4.5, `${where}: ${name} contrast`);
                }
                assert.ok(Contrast(looks.muted, looks.panel) >= 4.5, `${where}: status contrast`);
                assert.ok(Contrast(looks.button, looks.buttonBackground) >= 4.5, `${where}: button contrast`);
                if (shots) {
                    fs.mkdirSync(shots, {recursive: true});
                    await page.screenshot({path: path.join(shots, `web-page-${scheme}-${width}.png`), fullPage: true});
                }
                await session.close();
            }
        }
    });
});
