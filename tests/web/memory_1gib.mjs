// Measures the browser's memory while the page converts a 1 GiB settings file: the
// proportional set size (PSS, from /proc/PID/smaps_rollup, sampled every 50 ms) of every
// chromium process and the page's JavaScript heap (DevTools Runtime.getHeapUsage), before
// and during the conversion and its download, then while Save all saves the list (that
// file and a small one) as one ZIP; then checks the download and the ZIP's entries
// against settings-convert's output. Too slow and too large for every test run:
//
//   node tests/web/memory_1gib.mjs [PAGE [SETTINGS_CONVERT]]
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {LaunchEngine} from './browser.mjs';

const kSize = 1024 ** 3;
const kMiB = 1024 * 1024;
const pagePath = path.resolve(process.argv[2] || 'build/web/settings-converter.html');
const convertPath = path.resolve(process.argv[3] || 'build/native/cli/settings-convert');

function ProcessTree(rootPid) {
    const parents = new Map();
    for (const entry of fs.readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) {
            continue;
        }
        try {
            const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
            parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
        } catch {
            // gone meanwhile
        }
    }
    const tree = [rootPid];
    for (let i = 0; i < tree.length; i++) {
        for (const [pid, parent] of parents) {
            if (parent === tree[i]) {
                tree.push(pid);
            }
        }
    }
    return tree;
}

// Memory of each process of the browser, by its --type (browser, renderer, ...).
function ResidentByKind(rootPid) {
    const byKind = {};
    for (const pid of ProcessTree(rootPid)) {
        try {
            // Proportional set size: pages shared between the processes count once.
            const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
            const kiB = Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] || 0);
            const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
            const kind = /--type=([\w-]+)/.exec(command)?.[1] || 'browser';
            const name = kind === 'utility' ? /--utility-sub-type=([\w.]+)/.exec(command)?.[1] || kind : kind;
            byKind[name] = (byKind[name] || 0) + kiB * 1024;
        } catch {
            // gone meanwhile
        }
    }
    return byKind;
}

function Total(byKind) {
    return Object.values(byKind).reduce((a, b) => a + b, 0);
}

function Sha256(file) {
    const hash = crypto.createHash('sha256');
    const fd = fs.openSync(file, 'r');
    const buffer = Buffer.alloc(8 * kMiB);
    let got;
    while ((got = fs.readSync(fd, buffer, 0, buffer.length, null)) > 0) {
        hash.update(buffer.subarray(0, got));
    }
    fs.closeSync(fd);
    return hash.digest('hex');
}

const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'settings-web-1gib-'));
try {
    // 1 GiB: random header and random 1 MiB stretches around the split, the rest zeros.
    const source = path.join(workDir, 'one-gibibyte.bin');
    const fd = fs.openSync(source, 'w');
    for (let offset = 0; offset < kSize; offset += 64 * kMiB) {
        const block = crypto.randomBytes(kMiB);
        if (offset === 0) {
            block.set([0x2C, 0x01, 0x00, 0x00], 6);
        }
        fs.writeSync(fd, block, 0, block.length, offset);
    }
    fs.ftruncateSync(fd, kSize);
    fs.closeSync(fd);

    const engine = await LaunchEngine('chromium', workDir);
    const page = await engine.open(pathToFileURL(pagePath).href);
    const rootPid = engine.browsers.any.process().pid;
    const devtools = await page.page.createCDPSession();
    const heap = async () => (await devtools.send('Runtime.getHeapUsage')).usedSize;

    await new Promise((resolve) => setTimeout(resolve, 1000));
    const before = ResidentByKind(rootPid);
    const heapBefore = await heap();
    let peak = {total: Total(before), byKind: {...before}, heap: heapBefore};
    let sampling = true;
    const sampler = (async () => {
        while (sampling) {
            const now = ResidentByKind(rootPid);
            const heapNow = await heap();
            peak.total = Math.max(peak.total, Total(now));
            for (const [kind, bytes] of Object.entries(now)) {
                peak.byKind[kind] = Math.max(peak.byKind[kind] || 0, bytes);
            }
            peak.heap = Math.max(peak.heap, heapNow);
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
    })();
    const mib = (bytes) => (bytes / kMiB).toFixed(1) + ' MiB';
    const report = (what, seconds, from, fromHeap) => {
        console.log(`${what}: ${seconds.toFixed(1)} s; all chromium processes, PSS: ${mib(Total(from))} before, ` +
                    `peak ${mib(peak.total)} (+${mib(peak.total - Total(from))})`);
        for (const kind of Object.keys(peak.byKind).sort()) {
            console.log(`  ${kind}: ${mib(from[kind] || 0)} before, peak ${mib(peak.byKind[kind])}`);
        }
        console.log(`  page's JavaScript heap: ${mib(fromHeap)} before, peak ${mib(peak.heap)}`);
        return peak.total - Total(from);
    };

    // One file: the page saves it by itself.
    const started = Date.now();
    await page.chooseFiles([source]);
    await page.waitFor(() => document.querySelectorAll('#results li').length === 1, 60000);
    const [name] = await engine.downloads.waitFor(1, 600000);
    const line = await page.evaluate(() => document.querySelector('#results li').textContent);
    report(`1 GiB source: "${line}", its download`, (Date.now() - started) / 1000, before, heapBefore);
    const saved = path.join(engine.downloads.directory, name);
    assert.equal(line, `one-gibibyte.bin: converted to ${name} Save saved`);
    assert.equal(fs.statSync(saved).size, kSize + 24760);
    const toolDir = fs.mkdtempSync(path.join(workDir, 'tool-'));
    const toolOutput = execFileSync(convertPath, ['--output-dir', toolDir, source], {encoding: 'utf8'}).trim();
    assert.equal(Sha256(saved), Sha256(toolOutput), 'the download differs from settings-convert\'s output');
    console.log("the download is identical to settings-convert's output");

    // Save all as ZIP: the 1 GiB file and a small one (saved at once as well).
    const small = path.join(workDir, 'small.bin');
    const smallBytes = crypto.randomBytes(9000);
    smallBytes.set([0x2C, 0x01, 0x00, 0x00], 6);
    fs.writeFileSync(small, smallBytes);
    await page.chooseFiles([small]);
    await engine.downloads.waitFor(2, 60000);
    engine.downloads.clear();
    const zipBefore = ResidentByKind(rootPid);
    const zipHeapBefore = await heap();
    peak = {total: Total(zipBefore), byKind: {...zipBefore}, heap: zipHeapBefore};
    const zipStarted = Date.now();
    await page.click('#save-zip');
    const [zipName] = await engine.downloads.waitFor(1, 600000);
    const growth = report(`Save all as ZIP, ${zipName}`, (Date.now() - zipStarted) / 1000, zipBefore, zipHeapBefore);
    sampling = false;
    await sampler;
    await engine.close();

    // Python's zipfile checks each entry's CRC-32 as it reads it.
    const entries = JSON.parse(execFileSync('python3', ['-c', `
import hashlib, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    out = []
    for info in archive.infolist():
        digest = hashlib.sha256()
        with archive.open(info) as entry:
            for block in iter(lambda: entry.read(1 << 23), b""):
                digest.update(block)
        out.append([info.filename, info.file_size, digest.hexdigest()])
    print(json.dumps(out))`, path.join(engine.downloads.directory, zipName)], {encoding: 'utf8'}));
    const smallOutput = execFileSync(convertPath, ['--output-dir', toolDir, small], {encoding: 'utf8'}).trim();
    assert.deepEqual(entries.map((entry) => entry.slice(1)),
                     [[kSize + 24760, Sha256(toolOutput)], [9000 + 24760, Sha256(smallOutput)]]);
    assert.equal(entries[0][0], name);
    console.log("the ZIP holds both files, identical to settings-convert's output");
    assert.ok(growth < 64 * kMiB, `the browser grew by ${mib(growth)} while it saved the ZIP`);
} finally {
    fs.rmSync(workDir, {recursive: true, force: true});
}
