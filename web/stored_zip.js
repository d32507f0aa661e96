// A ZIP archive of stored (uncompressed) entries, made as a Blob whose parts are the
// entries' own Blobs and the few bytes of the headers between them. A Blob made of other
// Blobs refers to them, so an entry that is itself made of slices of a file on disk is
// never copied into memory: the browser reads it from the file while it saves the
// archive. A streaming ZIP library would hand the page the archive's bytes instead, and a
// page that may make no request and run no worker has nowhere to send them but into a
// new Blob in memory. The one pass over each entry's bytes is the CRC-32 the headers need.
//
// Windows Explorer, macOS Archive Utility and unzip read it; ZIP64 fields are written
// where a size, an offset or the number of entries needs them.
'use strict';

const StoredZip = (function () {
    const kMax16 = 0xFFFF;
    const kMax32 = 0xFFFFFFFF;

    // Eight tables of 256: the CRC-32 (polynomial 0xEDB88320) taken eight bytes at a step.
    const kCrcTables = (function () {
        const tables = new Uint32Array(8 * 256);
        for (let n = 0; n < 256; n++) {
            let c = n;
            for (let k = 0; k < 8; k++) {
                c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
            }
            tables[n] = c;
        }
        for (let n = 0; n < 256; n++) {
            let c = tables[n];
            for (let t = 1; t < 8; t++) {
                c = tables[c & 0xFF] ^ (c >>> 8);
                tables[t * 256 + n] = c;
            }
        }
        return tables;
    })();

    // Goes on with the CRC `crc` (not yet inverted at the end) over `bytes`.
    function UpdateCrc32(crc, bytes) {
        const t = kCrcTables;
        const end = bytes.length;
        let i = 0;
        for (; i + 8 <= end; i += 8) {
            const low = crc ^ (bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24));
            crc = t[1792 + (low & 0xFF)] ^ t[1536 + ((low >>> 8) & 0xFF)] ^
                  t[1280 + ((low >>> 16) & 0xFF)] ^ t[1024 + (low >>> 24)] ^
                  t[768 + bytes[i + 4]] ^ t[512 + bytes[i + 5]] ^ t[256 + bytes[i + 6]] ^ t[bytes[i + 7]];
        }
        for (; i < end; i++) {
            crc = t[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
        }
        return crc;
    }

    // The CRC-32 of a Blob, read piece by piece into one buffer used again and again
    // where the browser can, so that a large entry leaves no trail of pieces behind for
    // the garbage collector.
    async function BlobCrc32(blob) {
        let crc = kMax32;
        let reader = null;
        try {
            reader = blob.stream().getReader({mode: 'byob'});
        } catch {
            // A browser whose Blob streams hand out pieces of their own.
        }
        if (reader) {
            let buffer = new ArrayBuffer(1 << 20);
            for (;;) {
                const {done, value} = await reader.read(new Uint8Array(buffer));
                if (done) {
                    break;
                }
                crc = UpdateCrc32(crc, value);
                buffer = value.buffer;
            }
        } else {
            reader = blob.stream().getReader();
            for (;;) {
                const {done, value} = await reader.read();
                if (done) {
                    break;
                }
                crc = UpdateCrc32(crc, value);
            }
        }
        return (crc ^ kMax32) >>> 0;
    }

    // Little-endian fields, written one after the other.
    class Fields {
        constructor(size) {
            this.bytes = new Uint8Array(size);
            this.view = new DataView(this.bytes.buffer);
            this.at = 0;
        }
        u16(value) {
            this.view.setUint16(this.at, value, true);
            this.at += 2;
            return this;
        }
        u32(value) {
            this.view.setUint32(this.at, value >>> 0, true);
            this.at += 4;
            return this;
        }
        // Sizes and offsets are exact in a double up to 2^53.
        u64(value) {
            this.view.setUint32(this.at, value % 0x100000000, true);
            this.view.setUint32(this.at + 4, Math.floor(value / 0x100000000), true);
            this.at += 8;
            return this;
        }
        raw(bytes) {
            this.bytes.set(bytes, this.at);
            this.at += bytes.length;
            return this;
        }
    }

    // MS-DOS time and date, in the local time the archive tools show them in.
    function DosTime(date) {
        const year = Math.min(Math.max(date.getFullYear(), 1980), 2107);
        return {
            time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
            date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
        };
    }

    const kUtf8Name = 0x0800;
    const kVersionStored = 20;  // 2.0: stored entries and folders
    const kVersionZip64 = 45;  // 4.5: ZIP64 fields

    // The archive's layout for entries whose name, size, CRC-32 and time are known
    // ({name, size, crc, date}): its parts in order, each the bytes of a header or the
    // index of the entry whose bytes go there. It reads nothing, so that what the
    // limits call for (sizes and offsets from 4 GiB on, 65,535 entries and more) can be
    // planned, and checked, without that many bytes.
    function PlanZip(entries) {
        const parts = [];
        const central = [];
        let offset = 0;
        for (const [index, entry] of entries.entries()) {
            const name = new TextEncoder().encode(entry.name);
            const flags = /^[\x20-\x7E]*$/.test(entry.name) ? 0 : kUtf8Name;
            const size = entry.size;
            const {time, date} = DosTime(entry.date);
            const bigSize = size >= kMax32;
            const bigOffset = offset >= kMax32;
            const version = bigSize || bigOffset ? kVersionZip64 : kVersionStored;

            const local = new Fields(30 + name.length + (bigSize ? 20 : 0));
            local.u32(0x04034B50).u16(version).u16(flags).u16(0).u16(time).u16(date).u32(entry.crc)
                 .u32(bigSize ? kMax32 : size).u32(bigSize ? kMax32 : size)
                 .u16(name.length).u16(bigSize ? 20 : 0).raw(name);
            if (bigSize) {
                local.u16(0x0001).u16(16).u64(size).u64(size);
            }
            parts.push(local.bytes, index);

            const extraSize = (bigSize ? 16 : 0) + (bigOffset ? 8 : 0);
            const extra = extraSize ? 4 + extraSize : 0;
            const record = new Fields(46 + name.length + extra);
            record.u32(0x02014B50).u16(version).u16(version).u16(flags).u16(0).u16(time).u16(date)
                  .u32(entry.crc).u32(bigSize ? kMax32 : size).u32(bigSize ? kMax32 : size)
                  .u16(name.length).u16(extra).u16(0).u16(0).u16(0).u32(0)
                  .u32(bigOffset ? kMax32 : offset).raw(name);
            if (extra) {
                record.u16(0x0001).u16(extraSize);
                if (bigSize) {
                    record.u64(size).u64(size);
                }
                if (bigOffset) {
                    record.u64(offset);
                }
            }
            central.push(record.bytes);
            offset += local.bytes.length + size;
        }

        const directoryOffset = offset;
        const directorySize = central.reduce((sum, record) => sum + record.length, 0);
        const count = entries.length;
        parts.push(...central);
        const bigDirectory = count >= kMax16 || directorySize >= kMax32 || directoryOffset >= kMax32;
        if (bigDirectory) {
            const end64Offset = directoryOffset + directorySize;
            parts.push(new Fields(56 + 20)
                .u32(0x06064B50).u64(44).u16(kVersionZip64).u16(kVersionZip64).u32(0).u32(0)
                .u64(count).u64(count).u64(directorySize).u64(directoryOffset)
                .u32(0x07064B50).u32(0).u64(end64Offset).u32(1).bytes);
        }
        parts.push(new Fields(22)
            .u32(0x06054B50).u16(0).u16(0)
            .u16(bigDirectory ? kMax16 : count).u16(bigDirectory ? kMax16 : count)
            .u32(bigDirectory ? kMax32 : directorySize).u32(bigDirectory ? kMax32 : directoryOffset)
            .u16(0).bytes);
        return parts;
    }

    // Makes the archive of `entries` ({name, blob, date, crc?}); an entry's `crc`, when
    // known from an earlier archive, saves reading it again.
    async function MakeZip(entries) {
        for (const entry of entries) {
            if (entry.crc === undefined) {
                entry.crc = await BlobCrc32(entry.blob);
            }
        }
        const planned = entries.map(({name, blob, date, crc}) => ({name, size: blob.size, date, crc}));
        const parts = PlanZip(planned).map((part) => typeof part === 'number' ? entries[part].blob : part);
        return new Blob(parts, {type: 'application/zip'});
    }

    return {MakeZip, PlanZip, BlobCrc32};
})();
