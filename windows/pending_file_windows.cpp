// The pending output file on Windows: a named temporary file, hidden while it is
// written, made visible and then renamed with MoveFileExW, which never replaces an
// existing file without MOVEFILE_REPLACE_EXISTING. Every path goes through
// WideSystemPath, so a long folder works as far as the file system allows and a failure
// there still removes the temporary file. The file is a C runtime descriptor, and every
// failure an errno value, so that the messages read the same as everywhere else.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <string>

#include "file_access.h"
#include "pending_file.h"
#include "windows_paths.h"

namespace settings {

namespace {

// WriteFile counts in DWORD; one call never carries more than this.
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
    SetFileAttributesW(WideSystemPath(path).data(),
                       hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL);
}

int CreateExclusive(const char* path) {
    return _wopen(WideSystemPath(path).data(),
                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

HANDLE SystemHandle(const PendingFile* file) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(file->descriptor));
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
    // Straight to the system: the C runtime's _write turns a write the disk cut short into
    // EINVAL (Wine) or a short count with no reason at all (msvcrt), where GetLastError
    // still says ERROR_DISK_FULL.
    HANDLE handle = SystemHandle(file);
    if (handle == INVALID_HANDLE_VALUE) {
        return EBADF;
    }
    while (size > 0) {
        DWORD chunk = static_cast<DWORD>(size < kMaxWriteChunk ? size : kMaxWriteChunk);
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr)) {
            return ErrnoFromWindowsError(GetLastError());
        }
        if (written == 0) {
            return ENOSPC;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

int FlushPendingFile(PendingFile* file) {
    HANDLE handle = SystemHandle(file);
    if (handle == INVALID_HANDLE_VALUE) {
        return EBADF;
    }
    return FlushFileBuffers(handle) ? 0 : ErrnoFromWindowsError(GetLastError());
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
    if (!MoveFileExW(WideSystemPath(file->temporaryPath).data(), WideSystemPath(path).data(),
                     flags)) {
        return ErrnoFromWindowsError(GetLastError());
    }
    file->temporaryPath.clear();
    return 0;
}

int FinishPublishedFile(PendingFile* /*file*/, const std::string& /*directory*/,
                        const std::string& path, bool durable) {
    if (!durable) {
        return 0;
    }
    // NTFS journals the name, and the rename asked for write-through; the file's data was
    // flushed before it. A flush under the final name as well costs almost nothing and
    // answers what some file systems need elsewhere (FAT on a memory stick among them).
    // Opening it with every sharing mode cannot disturb anyone; when something still keeps
    // it from being opened (a virus scanner, say), the earlier flush has to do.
    HANDLE handle = CreateFileW(WideSystemPath(path).data(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int error = FlushFileBuffers(handle) ? 0 : ErrnoFromWindowsError(GetLastError());
    CloseHandle(handle);
    if (error != 0) {
        DeleteFileW(WideSystemPath(path).data());
    }
    return error;
}

void DiscardPendingFile(PendingFile* file) {
    CloseDescriptor(file);
    if (!file->temporaryPath.empty()) {
        DeleteFileW(WideSystemPath(file->temporaryPath).data());
        file->temporaryPath.clear();
    }
}

}  // namespace settings
