// The page's way into the converter core. The page hands over a file's first bytes and
// its size; the rules, the reasons, the converted header and the output name all come
// from conversion/, so the page and settings-convert cannot drift apart. The body of a
// file never passes through here: the page assembles the download from slices of the
// source file.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "settings_layout.h"
#include "utc_clock.h"

namespace {

settings::SettingsHeader gHeader;
std::string gText;
// The stamp of the last name handed out. Every stamp up to it counts as taken, so that the
// page never gives a name twice, even when the clock goes back: a file converted within
// the same millisecond as the one before it gets the next millisecond, by the rule
// settings-convert and the dialog name their files by.
settings::UtcMilliseconds gLastStamp = -1;

}  // namespace

extern "C" {

// The layout's offsets, so the page cuts the source where the core says.
EMSCRIPTEN_KEEPALIVE int HeaderSize() {
    return static_cast<int>(settings::kHeaderSize);
}
EMSCRIPTEN_KEEPALIVE int SplitOffset() {
    return static_cast<int>(settings::kSplitOffset);
}
EMSCRIPTEN_KEEPALIVE int InsertedBlockSize() {
    return static_cast<int>(settings::kInsertedBlockSize);
}

// Where the page puts a file's first bytes (at most 16) before asking about them.
EMSCRIPTEN_KEEPALIVE unsigned char* HeaderBuffer() {
    return gHeader.bytes;
}

// Why the file whose first `headerBytesRead` bytes are in HeaderBuffer() and which holds
// `size` bytes cannot be converted; an empty string when it can. `size` is a double
// because that is what a browser's File.size is; it is exact up to 2^53.
EMSCRIPTEN_KEEPALIVE const char* DescribeSource(int headerBytesRead, double size) {
    size_t got = static_cast<size_t>(std::clamp(headerBytesRead, 0, int{settings::kHeaderSize}));
    // Whatever was not read stays zero, as in the command-line tool.
    std::memset(gHeader.bytes + got, 0, settings::kHeaderSize - got);
    uint64_t bytes = size > 0 ? static_cast<uint64_t>(size) : 0;
    if (got == settings::kHeaderSize && settings::IsConvertibleSource(gHeader, bytes)) {
        gText.clear();
    } else {
        gText = settings::DescribeUnconvertibleSource(gHeader, got, bytes);
    }
    return gText.c_str();
}

// Turns the header in HeaderBuffer() into the converted file's header, in place.
EMSCRIPTEN_KEEPALIVE void ConvertHeader() {
    gHeader = settings::MakeTargetHeader(gHeader);
}

// The name of a file converted at `milliseconds` since 1970, for a name that was taken
// where the page saves into a folder and moves on to a later millisecond.
EMSCRIPTEN_KEEPALIVE const char* OutputNameAt(double milliseconds) {
    gText = settings::MakeOutputFileName(
        settings::UtcTimeFromMilliseconds(static_cast<settings::UtcMilliseconds>(milliseconds)));
    return gText.c_str();
}

// The name for the next converted file, from the browser's clock in milliseconds since
// 1970 (Date.now()); never the same name twice in one page.
EMSCRIPTEN_KEEPALIVE const char* NextOutputName(double nowMilliseconds) {
    settings::TakenStamps taken{std::numeric_limits<settings::UtcMilliseconds>::min(), gLastStamp};
    gLastStamp = settings::NextFreeStamp(static_cast<settings::UtcMilliseconds>(nowMilliseconds), taken);
    return OutputNameAt(static_cast<double>(gLastStamp));
}

// The core's NextFreeStamp for the page's own naming: the stamp to try for a file
// converted at `nowMilliseconds` when the names of every stamp from `takenFirst` to
// `takenLast` were found taken (in a folder the page saves into).
EMSCRIPTEN_KEEPALIVE double NextFreeStamp(double nowMilliseconds, double takenFirst, double takenLast) {
    settings::TakenStamps taken{static_cast<settings::UtcMilliseconds>(takenFirst),
                                static_cast<settings::UtcMilliseconds>(takenLast)};
    return static_cast<double>(
        settings::NextFreeStamp(static_cast<settings::UtcMilliseconds>(nowMilliseconds), taken));
}

// The milliseconds since 1970 of the name NextOutputName gave last.
EMSCRIPTEN_KEEPALIVE double LastOutputStamp() {
    return static_cast<double>(gLastStamp);
}

}  // extern "C"
