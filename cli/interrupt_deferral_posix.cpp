#include "interrupt_deferral.h"

#include <signal.h>

namespace {

// The mask from before the deferral; one deferral at a time, so one saved mask.
sigset_t gPreviousMask;

}  // namespace

void IgnoreFileSizeSignal() {
    signal(SIGXFSZ, SIG_IGN);
}

InterruptDeferral::InterruptDeferral() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    sigaddset(&ending, SIGQUIT);
    sigprocmask(SIG_BLOCK, &ending, &gPreviousMask);
}

InterruptDeferral::~InterruptDeferral() {
    sigprocmask(SIG_SETMASK, &gPreviousMask, nullptr);
}
