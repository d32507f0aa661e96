#include "signal_guard.h"

#include <csignal>

void IgnoreFileSizeSignal() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

#ifdef _WIN32

#include <windows.h>

namespace {

// Windows has no signal mask: the C runtime calls the handler (from another thread, for
// a console event), so the handler only notes the signal for later.
volatile std::sig_atomic_t gDeferredSignal = 0;
volatile LONG gDeferrals = 0;
void (*volatile gInterruptCleanup)() = nullptr;

void RunInterruptCleanup() {
    void (*cleanup)() = gInterruptCleanup;
    if (cleanup) {
        cleanup();
    }
}

// The C runtime's own console handler turns Ctrl-C and Ctrl-Break into signals; this one
// only notices the events that end the program at once. Its answer leaves the decision
// to the C runtime's handler and the system's.
BOOL WINAPI CleanUpBeforeConsoleEnd(DWORD event) {
    bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (!interrupt || gDeferrals == 0) {
        RunInterruptCleanup();
    }
    return FALSE;
}

void NoteSignal(int signalNumber) {
    gDeferredSignal = signalNumber;
    // The runtime resets a handler to the default once it has run.
    std::signal(signalNumber, NoteSignal);
}

}  // namespace

void SetInterruptCleanup(void (*cleanup)()) {
    gInterruptCleanup = cleanup;
    SetConsoleCtrlHandler(CleanUpBeforeConsoleEnd, TRUE);
}

// The count goes up only once the signals are held back, and down before they are let
// go, so a console event that sees it at zero would indeed end the program.
InterruptDeferral::InterruptDeferral()
    : previousInterrupt(std::signal(SIGINT, NoteSignal)),
      previousBreak(std::signal(SIGBREAK, NoteSignal)) {
    InterlockedIncrement(&gDeferrals);
}

InterruptDeferral::~InterruptDeferral() {
    InterlockedDecrement(&gDeferrals);
    std::signal(SIGINT, previousInterrupt);
    std::signal(SIGBREAK, previousBreak);
    int deferred = gDeferredSignal;
    gDeferredSignal = 0;
    if (deferred != 0) {
        RunInterruptCleanup();
        std::raise(deferred);
    }
}

#else

InterruptDeferral::InterruptDeferral() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    sigaddset(&ending, SIGQUIT);
    sigprocmask(SIG_BLOCK, &ending, &previousMask);
}

InterruptDeferral::~InterruptDeferral() {
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

#endif
