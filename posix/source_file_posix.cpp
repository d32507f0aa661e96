// Reading a source on POSIX systems, behind platform_files.h.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform_files.h"

namespace settings {

int OpenForReading(const std::string& path, int* descriptor, FileKind* kind, uint64_t* size) {
    *descriptor = -1;
    // O_NONBLOCK keeps a FIFO without writer from blocking the open; a regular file is
    // read blocking again below.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        int error = errno;
        close(fd);
        return error;
    }
    *kind = S_ISREG(info.st_mode)   ? FileKind::Regular
            : S_ISDIR(info.st_mode) ? FileKind::Directory
                                    : FileKind::Other;
    *size = info.st_size < 0 ? 0 : static_cast<uint64_t>(info.st_size);
    if (*kind == FileKind::Regular) {
        int flags = fcntl(fd, F_GETFL);
        if (flags != -1) {
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
    }
    *descriptor = fd;
    return 0;
}

int ReadSome(int descriptor, unsigned char* buffer, size_t size, size_t* got) {
    *got = 0;
    ssize_t count;
    do {
        count = read(descriptor, buffer, size);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        return errno != 0 ? errno : EIO;
    }
    *got = static_cast<size_t>(count);
    return 0;
}

int CloseDescriptor(int descriptor) {
    // After a failed close the descriptor is gone all the same (Linux, POSIX 2024).
    return close(descriptor) != 0 && errno != EINTR ? errno : 0;
}

}  // namespace settings
