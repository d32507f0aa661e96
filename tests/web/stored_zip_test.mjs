// The page's ZIP writer (web/stored_zip.js) outside the browser: its archives read back in
// unzip and Python's zipfile, and its plan of the headers at the real limits of the ZIP
// format (sizes and offsets from 4 GiB on, 65,535 entries and more), where the ZIP64
// fields must take over.
//
//   node --test tests/web/stored_zip_test.mjs
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import vm from 'node:vm';

import {CheckZip} from './zip_reading.mjs';

const StoredZip = vm.runInThisContext(
    fs.readFileSync(new URL('../../web/stored_zip.js', import.meta.url), 'utf8') + '\n;StoredZip');
const kGiB = 1024 * 1024 * 1024;
const kMax32 = 0xFFFFFFFF;
const kDate = new Date(2026, 2, 4, 5, 6, 8);

let workDir;

before(() => {
    workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'settings-zip-'));
});

after(() => {
    fs.rmSync(workDir, {recursive: true, force: true});
});

// The archive `parts` (PlanZip's) as a file whose entries' bytes are left as holes: it
// takes no disk for them, and a reader that does not read the entries' bytes finds every
// header where the plan put it. Returns the entries' offsets and the file's size.
function WriteSparseArchive(file, parts, sizes) {
    const fd = fs.openSync(file, 'w');
    const offsets = [];
    let at = 0;
    for (const [index, part] of parts.entries()) {
        if (typeof part === 'number') {
            at += sizes[part];
            continue;
        }
        // An entry's local header comes right before its bytes.
        if (typeof parts[index + 1] === 'number') {
            offsets[parts[index + 1]] = at;
        }
        fs.writeSync(fd, part, 0, part.length, at);
        at += part.length;
    }
    fs.ftruncateSync(fd, at);
    fs.closeSync(fd);
    return {offsets, size: at};
}

// What Python's zipfile makes of the archive `file` without reading the entries' bytes:
// the number of entries, and the name, size, CRC-32 and header offset of those at
// `indexes`, and whether their directory record has a ZIP64 field; each entry is opened,
// which reads and compares its local header.
function ReadDirectory(file, indexes) {
    const script = `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    infos = archive.infolist()
    picked = []
    for index in json.loads(sys.argv[2]):
        info = infos[index]
        with archive.open(info) as entry:
            pass
        picked.append({"name": info.filename, "size": info.file_size, "crc": info.CRC,
                       "offset": info.header_offset, "stored": info.compress_type == 0,
                       "zip64": info.extra[:2] == b"\\x01\\x00"})
    print(json.dumps({"count": len(infos), "entries": picked}))`;
    return JSON.parse(execFileSync('python3', ['-c', script, file, JSON.stringify(indexes)],
                                  {encoding: 'utf8', maxBuffer: 1 << 26}));
}

// Whether the archive that ends with `tail` (its last 42 bytes or more) has a ZIP64 end
// record: its locator lies right before the plain end record, whose count and offset
// then hold the marks 0xFFFF and 0xFFFFFFFF.
function HasZip64End(tail) {
    const bytes = Buffer.from(tail);
    const end = bytes.length - 22;
    assert.equal(bytes.readUInt32LE(end), 0x06054B50, 'the end record comes last');
    const zip64 = bytes.readUInt32LE(end - 20) === 0x07064B50;
    if (zip64) {
        assert.deepEqual([bytes.readUInt16LE(end + 10), bytes.readUInt32LE(end + 16)], [0xFFFF, kMax32],
                         'the end record\'s count and offset after a ZIP64 end record');
    }
    return zip64;
}

test('archives of ordinary entries read back in unzip and Python\'s zipfile', async () => {
    const random = crypto.randomBytes(200003);
    const contents = [random, Buffer.alloc(0), Buffer.from('ünïcode'), Buffer.concat([random.subarray(0, 16), random])];
    const blobs = [
        new Blob([random]),
        new Blob([]),
        new Blob([contents[2]]),
        // Made as the page makes a converted file: bytes and slices of another Blob.
        new Blob([random.subarray(0, 16), new Blob([random]).slice(0, 100000), new Blob([random]).slice(100000)]),
    ];
    const names = ['Settings_2C050000_2026-03-04_05.06.07.998.BIN', 'empty.BIN', 'ünïcode.BIN', 'parts.BIN'];
    const entries = names.map((name, index) => ({name, blob: blobs[index], date: kDate}));
    const zip = await StoredZip.MakeZip(entries);
    const file = path.join(workDir, 'ordinary.zip');
    fs.writeFileSync(file, Buffer.from(await zip.arrayBuffer()));
    CheckZip(file, names, contents);
    // Nothing here calls for ZIP64: the end record holds the numbers itself.
    const bytes = fs.readFileSync(file);
    assert.equal(bytes.readUInt32LE(bytes.length - 22), 0x06054B50, 'a plain end record last');
    assert.equal(bytes.readUInt32LE(bytes.length - 6), bytes.length - 22 - bytes.readUInt32LE(bytes.length - 10),
                 'where the directory starts');
});

// Each case: entries of these sizes (their bytes never made), and whether the end record
// must hand over to ZIP64. A size of 4 GiB - 1 is the mark itself, so it needs ZIP64 too;
// an entry or a directory that starts at 4 GiB or later needs it for its offset.
const kLargeCases = [
    {name: 'an archive just under 4 GiB fits 32 bits', sizes: [kMax32 - 200], zip64: false},
    {name: 'one entry of 4 GiB - 2 bytes, its directory past 4 GiB', sizes: [kMax32 - 1], zip64: true},
    {name: 'one entry of 4 GiB - 1 byte', sizes: [kMax32], zip64: true},
    {name: 'entries of 5 GiB, 3 GiB and 1 byte', sizes: [5 * kGiB, 3 * kGiB, 1], zip64: true},
    {name: 'small entries after 4 GiB', sizes: [2 * kGiB, 2 * kGiB, 10, 0, 20], zip64: true},
];

for (const {name, sizes, zip64} of kLargeCases) {
    test(`sizes and offsets at 4 GiB: ${name}`, () => {
        const entries = sizes.map((size, index) => ({
            name: `Settings_${index}.BIN`, size, crc: (0x9E3779B9 * (index + 1)) >>> 0, date: kDate,
        }));
        const parts = StoredZip.PlanZip(entries);
        const file = path.join(workDir, 'large.zip');
        const {offsets} = WriteSparseArchive(file, parts, sizes);
        const read = ReadDirectory(file, entries.map((entry, index) => index));
        fs.rmSync(file);
        assert.equal(read.count, entries.length);
        // A size or offset of 4 GiB - 1 or more is only in the ZIP64 field: its 32-bit
        // field holds the mark, which a reader must not take for the number.
        assert.deepEqual(read.entries, entries.map((entry, index) => ({
            name: entry.name, size: entry.size, crc: entry.crc, offset: offsets[index], stored: true,
            zip64: entry.size >= kMax32 || offsets[index] >= kMax32,
        })));
        assert.equal(HasZip64End(Buffer.concat(parts.slice(-2))), zip64, 'a ZIP64 end record');
    });
}

// Around the 16-bit count of the end record: 65,535 is its mark, so from that many entries
// on only the ZIP64 end record holds the number.
for (const count of [65534, 65535, 70000]) {
    test(`${count} entries`, async () => {
        // One-byte entries, a digit each; the ten CRC-32s are taken once, as the page
        // passes on those it knows.
        const digits = [...Array(10).keys()].map((digit) => new Blob([String(digit)]));
        const crcs = await Promise.all(digits.map((blob) => StoredZip.BlobCrc32(blob)));
        const entries = [];
        for (let index = 0; index < count; index++) {
            entries.push({name: `${index}.BIN`, blob: digits[index % 10], date: kDate, crc: crcs[index % 10]});
        }
        const zip = await StoredZip.MakeZip(entries);
        const file = path.join(workDir, `count-${count}.zip`);
        fs.writeFileSync(file, Buffer.from(await zip.arrayBuffer()));
        execFileSync('unzip', ['-tqq', file]);
        const last = count - 1;
        const read = ReadDirectory(file, [0, last]);
        assert.equal(read.count, count);
        assert.deepEqual(read.entries.map((entry) => [entry.name, entry.size]), [['0.BIN', 1], [`${last}.BIN`, 1]]);
        const bytes = fs.readFileSync(file);
        assert.equal(HasZip64End(bytes), count >= 0xFFFF, 'a ZIP64 end record');
        if (count < 0xFFFF) {
            assert.equal(bytes.readUInt16LE(bytes.length - 12), count, 'the end record\'s count');
        }
        fs.rmSync(file);
    });
}
