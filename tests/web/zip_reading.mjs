// Reading back the ZIP archives the page makes, with tools of their own: unzip and
// Python's zipfile.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';

export function Sha256(bytes) {
    return crypto.createHash('sha256').update(bytes).digest('hex');
}

// What Python's zipfile reads from the archive `file` (checking every CRC-32 as it reads),
// after unzip found it sound: each entry's name, size, method, stored CRC-32, the CRC-32
// and SHA-256 of its bytes.
export function ReadZip(file) {
    execFileSync('unzip', ['-tqq', file]);
    const script = `
import hashlib, json, sys, zipfile, zlib
with zipfile.ZipFile(sys.argv[1]) as archive:
    entries = []
    for info in archive.infolist():
        data = archive.read(info)
        entries.append({"name": info.filename, "size": info.file_size, "stored": info.compress_type == 0,
                        "crc": info.CRC, "computed": zlib.crc32(data), "sha256": hashlib.sha256(data).hexdigest()})
    print(json.dumps(entries))`;
    return JSON.parse(execFileSync('python3', ['-c', script, file], {encoding: 'utf8'}));
}

// Checks that the archive `file` holds `names` in this order, stored, each with the bytes
// of `expected` of the same index.
export function CheckZip(file, names, expected) {
    const entries = ReadZip(file);
    assert.deepEqual(entries.map((entry) => entry.name), names, 'entries of the ZIP');
    for (const [index, entry] of entries.entries()) {
        assert.deepEqual({size: entry.size, stored: entry.stored, crc: entry.crc, sha256: entry.sha256},
                         {size: expected[index].length, stored: true, crc: entry.computed,
                          sha256: Sha256(expected[index])}, entry.name);
    }
}
