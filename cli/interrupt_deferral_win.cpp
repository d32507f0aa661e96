#include "interrupt_deferral.h"

#include <windows.h>

#include <csignal>
#include <cstdio>

namespace {

using SignalHandler = void (*)(int);

// Windows has no signal mask: the C runtime calls the handler (from another thread, for
// a console event), so the handler only notes the signal for later.
volatile std::sig_atomic_t gDeferredSignal = 0;

// The handlers from before the deferral; one deferral at a time, so one pair.
SignalHandler gPreviousInterrupt = SIG_DFL;
SignalHandler gPreviousBreak = SIG_DFL;

// Closing the console, logging off and shutting down come as console events the C runtime
// makes no signal of; Windows ends the process once the handlers return. While a deferral
// holds, the handler does not return: the deferral ends the process itself when it goes.
enum : LONG { kIdle, kDeferring, kDeferringClosed };
volatile LONG gConsoleState = kIdle;
// What Windows ends a process with when its console is closed.
constexpr UINT kClosedExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT

void NoteSignal(int signalNumber) {
    gDeferredSignal = signalNumber;
    // The runtime resets a handler to the default once it has run.
    std::signal(signalNumber, NoteSignal);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
        return FALSE;  // Ctrl-C and Ctrl-Break: the C runtime's handler makes signals of them
    }
    if (InterlockedCompareExchange(&gConsoleState, kDeferringClosed, kDeferring) != kDeferring) {
        return FALSE;  // between two files: end now
    }
    Sleep(INFINITE);
    return FALSE;
}

}  // namespace

// Windows has no SIGXFSZ: no signal ends the program for a file's size.
void IgnoreFileSizeSignal() {}

InterruptDeferral::InterruptDeferral() {
    static bool consoleHandlerSet = false;
    if (!consoleHandlerSet) {
        // Registered after the C runtime's, so asked first.
        consoleHandlerSet = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
    }
    gPreviousInterrupt = std::signal(SIGINT, NoteSignal);
    gPreviousBreak = std::signal(SIGBREAK, NoteSignal);
    InterlockedExchange(&gConsoleState, kDeferring);
}

InterruptDeferral::~InterruptDeferral() {
    if (InterlockedExchange(&gConsoleState, kIdle) == kDeferringClosed) {
        fflush(stdout);
        fflush(stderr);
        ExitProcess(kClosedExitCode);
    }
    std::signal(SIGINT, gPreviousInterrupt);
    std::signal(SIGBREAK, gPreviousBreak);
    int deferred = gDeferredSignal;
    gDeferredSignal = 0;
    if (deferred != 0) {
        std::raise(deferred);
    }
}
