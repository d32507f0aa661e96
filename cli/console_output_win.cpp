#include "console_output.h"

#include <windows.h>

#include <io.h>

#include <algorithm>

#include "windows_paths.h"

namespace {

// Older consoles refuse a single write beyond 64 KiB; a line is far shorter anyway.
constexpr size_t kMaxConsoleChunk = 8192;

// The console behind `stream`, or nothing when it goes into a pipe or a file.
HANDLE ConsoleOf(FILE* stream) {
    int descriptor = _fileno(stream);
    HANDLE handle = descriptor >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))
                                    : INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    bool console = handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
    return console ? handle : nullptr;
}

}  // namespace

bool WriteText(FILE* stream, const std::string& text) {
    HANDLE console = ConsoleOf(stream);
    if (!console) {
        return fputs(text.c_str(), stream) >= 0;
    }
    // Whatever the stream still holds goes first, so that the order stays as written.
    fflush(stream);
    settings::WideText wide = settings::WideFromProcessText(text);
    size_t length = wide.size() - 1;  // without the NUL
    for (size_t at = 0; at < length;) {
        DWORD chunk = static_cast<DWORD>(std::min(length - at, kMaxConsoleChunk));
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + at, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        at += written;
    }
    return true;
}
