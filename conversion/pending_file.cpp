#include "pending_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform_files.h"
#include "system_text.h"

namespace settings {

namespace {

// Each attempt takes a fresh name; the bound only keeps a file system that answers EEXIST
// to every name from being asked forever.
constexpr int kMaxTemporaryNameAttempts = 100;

int ClosePendingDescriptor(PendingFile* file) {
    int descriptor = file->descriptor;
    file->descriptor = -1;
    return descriptor >= 0 ? CloseDescriptor(descriptor) : 0;
}

// A fresh temporary name in `directory`, tried again while names are taken or another
// run's clean-up took the new file away before it was marked in use.
int CreateNamedPendingFile(const std::string& directory, PendingFile* file) {
    int error = EEXIST;
    for (int attempt = 0; attempt < kMaxTemporaryNameAttempts && (error == EEXIST || error == EBUSY);
         attempt++) {
        std::string path = JoinPath(directory, MakeTemporaryFileName(NextTemporaryFileUniquifier()));
        error = CreateNewTemporaryFile(path, &file->descriptor);
        if (error == 0) {
            file->temporaryPath = path;
        }
    }
    return error;
}

}  // namespace

std::string MakeTemporaryFileName(uint64_t uniquifier) {
    char name[48];
    snprintf(name, sizeof name, "%csettings-convert-%016llx.tmp", TemporaryNamePrefix(),
             static_cast<unsigned long long>(uniquifier));
    return name;
}

bool IsTemporaryFileName(const std::string& name) {
    static const char kStem[] = "settings-convert-";
    constexpr size_t kStemLength = sizeof kStem - 1;
    constexpr size_t kHexDigits = 16;
    static const char kExtension[] = ".tmp";
    if (name.size() != 1 + kStemLength + kHexDigits + sizeof kExtension - 1 ||
        name[0] != TemporaryNamePrefix() || name.compare(1, kStemLength, kStem) != 0 ||
        name.compare(1 + kStemLength + kHexDigits, std::string::npos, kExtension) != 0) {
        return false;
    }
    for (size_t i = 1 + kStemLength; i < 1 + kStemLength + kHexDigits; i++) {
        char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

void RemoveLeftoverTemporaryFiles(const std::string& directory) {
    std::vector<std::string> names;
    if (ListDirectory(directory, &names) != 0) {
        return;  // the conversion itself then says what is wrong with the folder
    }
    for (const std::string& name : names) {
        if (IsTemporaryFileName(name)) {
            // In use, gone meanwhile or not ours to remove: left as it is.
            RemoveUnusedTemporaryFile(JoinPath(directory, name));
        }
    }
}

uint64_t NextTemporaryFileUniquifier() {
    static std::atomic<uint32_t> gCounter{0};
    uint64_t now = static_cast<uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    // Two processes, or two attempts of one, differ in pid or counter; the clock keeps a
    // name left by an earlier run with the same pid from being met again and again.
    return (CurrentProcessId() << 40) ^ (now << 12) ^ gCounter++;
}

int CreatePendingFile(const std::string& directory, bool allowUnnamed, PendingFile* file) {
    *file = PendingFile{};
    if (allowUnnamed) {
        int error = CreateUnnamedFile(directory, &file->descriptor);
        if (error != 0 || file->descriptor >= 0) {
            return error;
        }
    }
    return CreateNamedPendingFile(directory, file);
}

int WritePendingFile(PendingFile* file, const unsigned char* data, size_t size) {
    while (size > 0) {
        size_t written = 0;
        int error = WriteSome(file->descriptor, data, size, &written);
        if (error != 0) {
            return error;
        }
        if (written == 0) {
            return EIO;  // not met: WriteSome answers the system's own reason instead
        }
        data += written;
        size -= written;
    }
    return 0;
}

int FlushPendingFile(PendingFile* file) {
    return FlushDescriptor(file->descriptor);
}

int PublishPendingFile(PendingFile* file, const std::string& path, bool durable) {
    if (file->temporaryPath.empty()) {
        return LinkUnnamedFile(file->descriptor, path);
    }
    int error = RenameTemporaryFile(file->temporaryPath, path, durable);
    if (error == 0) {
        file->temporaryPath.clear();
    }
    return error;
}

int ClosePublishedFile(PendingFile* file, const std::string& path, bool flush) {
    int error = flush ? FlushPublishedFile(file->descriptor, path) : 0;
    // A close can be the first to report a failed write (network file systems).
    int closeError = ClosePendingDescriptor(file);
    return error != 0 ? error : closeError;
}

void DiscardPendingFile(PendingFile* file) {
    ClosePendingDescriptor(file);
    if (!file->temporaryPath.empty()) {
        RemoveFile(file->temporaryPath);
        file->temporaryPath.clear();
    }
}

}  // namespace settings
