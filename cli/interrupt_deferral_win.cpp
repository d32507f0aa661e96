#include "interrupt_deferral.h"

#include <csignal>

namespace {

using SignalHandler = void (*)(int);

// Windows has no signal mask: the C runtime calls the handler (from another thread, for
// a console event), so the handler only notes the signal for later.
volatile std::sig_atomic_t gDeferredSignal = 0;

// The handlers from before the deferral; one deferral at a time, so one pair.
SignalHandler gPreviousInterrupt = SIG_DFL;
SignalHandler gPreviousBreak = SIG_DFL;

void NoteSignal(int signalNumber) {
    gDeferredSignal = signalNumber;
    // The runtime resets a handler to the default once it has run.
    std::signal(signalNumber, NoteSignal);
}

}  // namespace

// Windows has no SIGXFSZ: no signal ends the program for a file's size.
void IgnoreFileSizeSignal() {}

InterruptDeferral::InterruptDeferral() {
    gPreviousInterrupt = std::signal(SIGINT, NoteSignal);
    gPreviousBreak = std::signal(SIGBREAK, NoteSignal);
}

InterruptDeferral::~InterruptDeferral() {
    std::signal(SIGINT, gPreviousInterrupt);
    std::signal(SIGBREAK, gPreviousBreak);
    int deferred = gDeferredSignal;
    gDeferredSignal = 0;
    if (deferred != 0) {
        std::raise(deferred);
    }
}
