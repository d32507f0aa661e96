// The pending output file on Windows: a named temporary file, hidden while it is
// written, made visible and then renamed with MoveFileExA, which never replaces an
// existing file without MOVEFILE_REPLACE_EXISTING. Reading and writing go through the C
// runtime's descriptors, so that failures carry the same errno texts as everywhere else.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <string>

#include "file_access.h"
#include "pending_file.h"

namespace settings {

namespace {

// _write counts in unsigned int; one call never carries more than this.
constexpr size_t kMaxWriteChunk = 1u << 30;

// The errno value the C runtime would give for the same Win32 failure.
int ErrnoFromWindowsError(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

void SetHidden(const std::string& path, bool hidden) {
    // Only how the file is shown depends on it: a file system that keeps no attributes
    // still gets a correct, if visible, temporary file.
    SetFileAttributesA(path.c_str(), hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL);
}

int CreateExclusive(const char* path) {
    return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

int CloseDescriptor(PendingFile* file) {
    int fd = file->descriptor;
    file->descriptor = -1;
    return fd >= 0 && _close(fd) != 0 ? errno : 0;
}

}  // namespace

int CreatePendingFile(const std::string& directory, bool /*allowUnnamed*/, PendingFile* file) {
    *file = PendingFile{};
    int error = CreateNamedPendingFile(directory, CreateExclusive, file);
    if (error == 0) {
        SetHidden(file->temporaryPath, true);
    }
    return error;
}

int WritePendingFile(PendingFile* file, const unsigned char* data, size_t size) {
    while (size > 0) {
        unsigned int chunk = static_cast<unsigned int>(size < kMaxWriteChunk ? size : kMaxWriteChunk);
        int written = _write(file->descriptor, data, chunk);
        if (written < 0) {
            return errno;
        }
        if (written == 0) {
            // msvcrt reports a full disk as a short write without an error.
            return ENOSPC;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

int FlushPendingFile(PendingFile* file) {
    // _commit is FlushFileBuffers on the descriptor's handle.
    return _commit(file->descriptor) == 0 ? 0 : errno;
}

int PublishPendingFile(PendingFile* file, const std::string& path, bool durable) {
    // The C runtime opens files without FILE_SHARE_DELETE: it must be closed to be renamed.
    int error = CloseDescriptor(file);
    if (error != 0) {
        return error;
    }
    // Made visible before it takes its name, so that a crash in between leaves a visible
    // temporary file rather than a converted file the user cannot see.
    SetHidden(file->temporaryPath, false);
    DWORD flags = durable ? MOVEFILE_WRITE_THROUGH : 0;
    if (!MoveFileExA(file->temporaryPath.c_str(), path.c_str(), flags)) {
        return ErrnoFromWindowsError(GetLastError());
    }
    file->temporaryPath.clear();
    file->published = true;
    return 0;
}

void DiscardPendingFile(PendingFile* file) {
    CloseDescriptor(file);
    if (!file->temporaryPath.empty()) {
        _unlink(file->temporaryPath.c_str());
        file->temporaryPath.clear();
    }
}

int SyncDirectory(const std::string& /*directory*/) {
    // NTFS journals its names, and the rename above asked for write-through.
    return 0;
}

}  // namespace settings
