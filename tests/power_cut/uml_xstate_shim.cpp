// Preloaded into linux.uml (LD_PRELOAD) so that Debian's User-mode Linux 6.1 runs on hosts
// whose XSAVE area is larger than that kernel knows (AMX tiles: 11008 bytes against its
// 2696). It restores a process's FPU state with PTRACE_SETREGSET NT_X86_XSTATE and a
// buffer of its own size, which the host refuses unless the size is exactly the host's
// (EFAULT), so the first user process dies and the guest panics. Here the short buffer
// is laid over the process's whole current state and that is set instead: the part the
// old kernel does not know (AMX) is left as the host process has it, which guest programs
// never use.
#include <cstring>

#include <dlfcn.h>
#include <elf.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstdarg>

namespace {

using PtraceFunction = long (*)(int, pid_t, void*, void*);

PtraceFunction RealPtrace() {
    static PtraceFunction real = reinterpret_cast<PtraceFunction>(dlsym(RTLD_NEXT, "ptrace"));
    return real;
}

}  // namespace

extern "C" long ptrace(enum __ptrace_request request, ...) {
    va_list args;
    va_start(args, request);
    pid_t pid = va_arg(args, pid_t);
    void* addr = va_arg(args, void*);
    void* data = va_arg(args, void*);
    va_end(args);

    PtraceFunction real = RealPtrace();
    if (request == PTRACE_SETREGSET && reinterpret_cast<long>(addr) == NT_X86_XSTATE) {
        const iovec* given = static_cast<const iovec*>(data);
        // The tracer is one thread, and the largest XSAVE area today is about 11 KB.
        alignas(64) static unsigned char whole[64 * 1024];
        iovec current = {whole, sizeof whole};
        if (real(PTRACE_GETREGSET, pid, addr, &current) == 0 && current.iov_len > given->iov_len) {
            std::memcpy(whole, given->iov_base, given->iov_len);
            return real(request, pid, addr, &current);
        }
    }
    return real(request, pid, addr, data);
}
