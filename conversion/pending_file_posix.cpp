// The pending output file on POSIX systems. On Linux it is an unnamed O_TMPFILE file,
// linked into place with linkat, which fails when the name exists; elsewhere, or where
// the file system has no unnamed files, a named temporary file, renamed with
// RENAME_NOREPLACE or linked and unlinked.
#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "file_access.h"
#include "pending_file.h"

namespace settings {

namespace {

std::string DirectoryOrWorking(const std::string& directory) {
    return directory.empty() ? "." : directory;
}

int CreateExclusive(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
}

int CloseDescriptor(PendingFile* file) {
    int fd = file->descriptor;
    file->descriptor = -1;
    // After a failed close the descriptor is gone all the same (Linux, POSIX 2024).
    return fd >= 0 && close(fd) != 0 && errno != EINTR ? errno : 0;
}

#if defined(__linux__) && defined(O_TMPFILE)

bool IsUnnamedUnsupported(int errorCode) {
    // Kernels before 3.11 say EISDIR; file systems without unnamed files EOPNOTSUPP.
    return errorCode == EOPNOTSUPP || errorCode == EISDIR || errorCode == EINVAL;
}

int LinkUnnamed(int fd, const std::string& path) {
    if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    if (errno == EEXIST) {
        return EEXIST;
    }
    // Before Linux 6.10 AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; the /proc path does the
    // same for anyone.
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
}

#endif

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return errno;
    }
#endif
    // A moment with two names for one file is harmless: the temporary one never looks
    // like a converted file, and the final one holds the whole file already.
    if (link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    unlink(from.c_str());
    return 0;
}

int SyncDirectory(const std::string& directory) {
    int fd = open(DirectoryOrWorking(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    // Some file systems cannot sync a directory at all; that is no failure of ours.
    return error == EINVAL || error == EROFS ? 0 : error;
}

}  // namespace

int CreatePendingFile(const std::string& directory, bool allowUnnamed, PendingFile* file) {
    *file = PendingFile{};
#if defined(__linux__) && defined(O_TMPFILE)
    if (allowUnnamed) {
        int fd = open(DirectoryOrWorking(directory).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file->descriptor = fd;
            return 0;
        }
        if (!IsUnnamedUnsupported(errno)) {
            return errno;
        }
    }
#else
    (void)allowUnnamed;
#endif
    return CreateNamedPendingFile(directory, CreateExclusive, file);
}

int WritePendingFile(PendingFile* file, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t written = write(file->descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            return EIO;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

int FlushPendingFile(PendingFile* file) {
    return fsync(file->descriptor) == 0 ? 0 : errno;
}

int PublishPendingFile(PendingFile* file, const std::string& path, bool /*durable*/) {
    // The descriptor stays open: FinishPublishedFile flushes through it under the new name.
#if defined(__linux__) && defined(O_TMPFILE)
    if (file->temporaryPath.empty()) {
        return LinkUnnamed(file->descriptor, path);
    }
#endif
    int error = RenameWithoutReplacing(file->temporaryPath, path);
    if (error == 0) {
        file->temporaryPath.clear();
    }
    return error;
}

int FinishPublishedFile(PendingFile* file, const std::string& directory, const std::string& path,
                        bool durable) {
    int error = 0;
    if (durable && fsync(file->descriptor) != 0) {
        error = errno;
    }
    // A close can be the first to report a failed write (network file systems).
    int closeError = CloseDescriptor(file);
    if (error == 0) {
        error = closeError;
    }
    if (error == 0 && durable) {
        error = SyncDirectory(directory);
    }
    if (error != 0) {
        unlink(path.c_str());
    }
    return error;
}

void DiscardPendingFile(PendingFile* file) {
    CloseDescriptor(file);
    if (!file->temporaryPath.empty()) {
        unlink(file->temporaryPath.c_str());
        file->temporaryPath.clear();
    }
}

}  // namespace settings
