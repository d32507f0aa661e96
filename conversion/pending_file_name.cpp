#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "file_access.h"
#include "pending_file.h"

#ifdef _WIN32
#include <process.h>
#define SETTINGS_PROCESS_ID _getpid
#else
#include <unistd.h>
#define SETTINGS_PROCESS_ID getpid
#endif

namespace settings {

namespace {

// Only reached when a hundred fresh names in a row are taken.
constexpr int kMaxTemporaryNameAttempts = 100;

}  // namespace

std::string MakeTemporaryFileName(uint64_t uniquifier) {
#ifdef _WIN32
    // Windows hides it by its attribute; a leading dot would also make Wine report it
    // hidden, and so keep a missing attribute from showing in the tests.
    const char* prefix = "~";
#else
    const char* prefix = ".";
#endif
    char name[48];
    snprintf(name, sizeof name, "%ssettings-convert-%016llx.tmp", prefix,
             static_cast<unsigned long long>(uniquifier));
    return name;
}

uint64_t NextTemporaryFileUniquifier() {
    static std::atomic<uint32_t> gCounter{0};
    uint64_t now = static_cast<uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    uint64_t process = static_cast<uint64_t>(SETTINGS_PROCESS_ID());
    // Two processes, or two attempts of one, differ in pid or counter; the clock keeps a
    // name left by an earlier run with the same pid from being met again and again.
    return (process << 40) ^ (now << 12) ^ gCounter++;
}

int CreateNamedPendingFile(const std::string& directory, int (*createExclusive)(const char* path),
                           PendingFile* file) {
    for (int attempt = 0; attempt < kMaxTemporaryNameAttempts; attempt++) {
        std::string path = JoinPath(directory, MakeTemporaryFileName(NextTemporaryFileUniquifier()));
        int fd = createExclusive(path.c_str());
        if (fd >= 0) {
            file->descriptor = fd;
            file->temporaryPath = path;
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

}  // namespace settings
