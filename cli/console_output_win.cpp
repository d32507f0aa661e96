#include "console_output.h"

#include <windows.h>

#include <cstdlib>

#include "signal_guard.h"

namespace {

// The console's code page is shared with the shell that started the tool and with
// whatever runs after it, so it must be put back exactly once, whichever way the tool ends.
volatile LONG gRestorePending = 0;
UINT gConsoleCodePage = 0;

bool IsConsole(DWORD standardHandle) {
    HANDLE handle = GetStdHandle(standardHandle);
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void RestoreConsoleCodePage() {
    if (InterlockedExchange(&gRestorePending, 0) != 0) {
        SetConsoleOutputCP(gConsoleCodePage);
    }
}

}  // namespace

void ShowProcessCodePageInConsole() {
    if (!IsConsole(STD_OUTPUT_HANDLE) && !IsConsole(STD_ERROR_HANDLE)) {
        return;
    }
    // UTF-8 where the manifest is honoured; on older Windows the system's ANSI code page,
    // which is what file names then arrive in.
    UINT textCodePage = GetACP();
    UINT consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage == 0 || consoleCodePage == textCodePage) {
        return;
    }
    gConsoleCodePage = consoleCodePage;
    if (!SetConsoleOutputCP(textCodePage)) {
        return;  // names may show garbled, but they are still written as they are
    }
    gRestorePending = 1;
    atexit(RestoreConsoleCodePage);
    SetInterruptCleanup(RestoreConsoleCodePage);
}
