// Preloaded into the tool by file_systems.sh: renameat2 fails as where the system has no
// such call (macOS, the BSDs), so the tool publishes its named temporary file by link and
// unlink on any file system. Only so does that fallback meet a taken name outside a race:
// where renameat2 exists, Linux answers a taken name with EEXIST itself, before it asks
// the file system, so the fallback runs only when the name was free a moment before.
#include <cerrno>

extern "C" int renameat2(int, const char*, int, const char*, unsigned int) {
    errno = ENOSYS;
    return -1;
}
