// Reading a source on Windows, behind platform_files.h: the C runtime's descriptor, opened
// from the wide path (any length) and with the same errno values as every other system.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "file_errors.h"
#include "platform_files.h"
#include "windows_paths.h"

namespace settings {

namespace {

// The C runtime refuses to open a folder ("Permission denied"); the system opens it as a
// folder when asked to, and then it is said what it is, as on every other system.
int OpenDirectory(const std::string& path, int* descriptor, FileKind* kind, uint64_t* size) {
    HANDLE handle = CreateFileW(WideSystemPath(path).data(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return EACCES;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (fd < 0) {
        CloseHandle(handle);
        return EACCES;
    }
    *descriptor = fd;
    *kind = FileKind::Directory;
    *size = 0;
    return 0;
}

}  // namespace

int OpenForReading(const std::string& path, int* descriptor, FileKind* kind, uint64_t* size) {
    *descriptor = -1;
    int fd = _wopen(WideSystemPath(path).data(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        int error = errno;
        DWORD windowsError = _doserrno;
        DWORD attributes = GetFileAttributesW(WideSystemPath(path).data());
        if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return OpenDirectory(path, descriptor, kind, size);
        }
        return PathFailureErrno(path, windowsError, error);
    }
    struct _stat64 info;
    if (_fstat64(fd, &info) != 0) {
        int error = errno;
        _close(fd);
        return error;
    }
    unsigned type = info.st_mode & _S_IFMT;
    *kind = type == _S_IFREG ? FileKind::Regular
            : type == _S_IFDIR ? FileKind::Directory
                               : FileKind::Other;
    *size = info.st_size < 0 ? 0 : static_cast<uint64_t>(info.st_size);
    *descriptor = fd;
    return 0;
}

int ReadSome(int descriptor, unsigned char* buffer, size_t size, size_t* got) {
    *got = 0;
    // _read counts in unsigned int; the caller's buffer is far smaller.
    constexpr size_t kMaxChunk = 1u << 30;
    int count = _read(descriptor, buffer, static_cast<unsigned int>(size < kMaxChunk ? size : kMaxChunk));
    if (count < 0) {
        return errno != 0 ? errno : EIO;
    }
    *got = static_cast<size_t>(count);
    return 0;
}

int CloseDescriptor(int descriptor) {
    return _close(descriptor) == 0 ? 0 : errno;
}

}  // namespace settings
