// Reading a source on Windows, behind platform_files.h: the C runtime's descriptor, opened
// from the wide path (any length) and with the same errno values as every other system.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <windows.h>

#include <cerrno>

#include "platform_files.h"
#include "windows_paths.h"

namespace settings {

int OpenForReading(const std::string& path, int* descriptor, FileKind* kind, uint64_t* size) {
    *descriptor = -1;
    WideText widePath = WideSystemPath(path);
    int fd = _wopen(widePath.data(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        int error = errno;
        // A folder cannot be opened as a file here ("Permission denied"): it is a folder
        // that is refused, as everywhere else, with nothing open.
        DWORD attributes = GetFileAttributesW(widePath.data());
        if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            *kind = FileKind::Directory;
            return 0;
        }
        return error;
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
