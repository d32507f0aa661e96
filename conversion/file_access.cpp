/*
 * Opens a source file, rejects anything but a regular file, reads it into the caller's buffer and
 * closes it, through one private stat, read and close helper per system. OpenSourceFile gives the
 * descriptor and size, or -1 with a reason; ReadSourceFile and CloseSourceFile then use that
 * descriptor.
 */
#include "file_access.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace settings {

namespace {

#ifdef _WIN32

bool StatOpenFile(int fd, uint64_t* size, bool* isRegular, bool* isDirectory) {
    struct _stat64 info;
    if (_fstat64(fd, &info) != 0) {
        return false;
    }
    *isRegular = (info.st_mode & _S_IFMT) == _S_IFREG;
    *isDirectory = (info.st_mode & _S_IFMT) == _S_IFDIR;
    *size = info.st_size < 0 ? 0 : static_cast<uint64_t>(info.st_size);
    return true;
}

// _read counts in unsigned int; the caller's buffer is far smaller.
int ReadSome(int fd, unsigned char* buffer, size_t size) {
    // 1 << 30 is 1 GiB, within both unsigned int and the int result; a larger request is read in 1
    // GiB parts by ReadSourceFile's loop.
    constexpr size_t kMaxChunk = 1u << 30;
    return _read(fd, buffer, static_cast<unsigned int>(size < kMaxChunk ? size : kMaxChunk));
}

void CloseDescriptor(int fd) {
    _close(fd);
}

#else

bool StatOpenFile(int fd, uint64_t* size, bool* isRegular, bool* isDirectory) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        return false;
    }
    *isRegular = S_ISREG(info.st_mode);
    *isDirectory = S_ISDIR(info.st_mode);
    *size = info.st_size < 0 ? 0 : static_cast<uint64_t>(info.st_size);
    // Only a regular file gets O_NONBLOCK cleared, and a failing fcntl is ignored; other kinds are
    // closed by OpenSourceFile anyway.
    if (*isRegular) {
        int flags = fcntl(fd, F_GETFL);
        if (flags != -1) {
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
    }
    return true;
}

ssize_t ReadSome(int fd, unsigned char* buffer, size_t size) {
    ssize_t got;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

void CloseDescriptor(int fd) {
    close(fd);
}

#endif

}  // namespace

int OpenSourceFile(const std::string& path, uint64_t* size, std::string* problem) {
    *size = 0;
    int fd = OpenForReading(path);
    if (fd < 0) {
        *problem = SystemErrorText(errno);
        return -1;
    }
    bool isRegular = false;
    bool isDirectory = false;
    if (!StatOpenFile(fd, size, &isRegular, &isDirectory)) {
        *problem = SystemErrorText(errno);
        CloseDescriptor(fd);
        return -1;
    }
    if (!isRegular) {
        *problem = isDirectory ? "it is a directory" : "it is not a regular file";
        *size = 0;
        CloseDescriptor(fd);
        return -1;
    }
    return fd;
}

int ReadSourceFile(int descriptor, unsigned char* buffer, size_t size, size_t* got) {
    *got = 0;
    while (*got < size) {
        auto count = ReadSome(descriptor, buffer + *got, size - *got);
        if (count < 0) {
            // EIO is returned when the failed read left errno at 0; *got keeps the bytes read
            // before it.
            return errno != 0 ? errno : EIO;
        }
        // End of file: a 60-byte file read into a 100-byte buffer returns 0 with *got at 60.
        if (count == 0) {
            break;
        }
        *got += static_cast<size_t>(count);
    }
    return 0;
}

void CloseSourceFile(int descriptor) {
    if (descriptor >= 0) {
        CloseDescriptor(descriptor);
    }
}

std::string SystemErrorText(int errorCode) {
    const char* text = std::strerror(errorCode);
    return text ? text : "unknown error";
}

}  // namespace settings
