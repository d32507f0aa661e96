// Writing the converted file on POSIX systems, behind platform_files.h. On Linux it starts
// as an unnamed O_TMPFILE file, linked into place with linkat, which fails when the name
// exists; elsewhere, or where the file system has no unnamed files, as a named temporary
// file, renamed with RENAME_NOREPLACE or linked and unlinked.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/statfs.h>
#include <sys/utsname.h>
#endif

#include "platform_files.h"

namespace settings {

namespace {

std::string DirectoryOrWorking(const std::string& directory) {
    return directory.empty() ? "." : directory;
}

#if defined(__linux__) && defined(O_TMPFILE)

bool IsUnnamedUnsupported(int errorCode) {
    // Kernels before 3.11 say EISDIR; file systems without unnamed files EOPNOTSUPP.
    return errorCode == EOPNOTSUPP || errorCode == EISDIR || errorCode == EINVAL;
}

#endif

#if defined(__linux__)

// syncfs answers a failed write of any file on the file system only from Linux 5.8 on;
// before, it answered 0 whatever happened.
bool SyncfsReportsFailures() {
    struct utsname system;
    int major = 0, minor = 0;
    return uname(&system) == 0 && sscanf(system.release, "%d.%d", &major, &minor) == 2 &&
           (major > 5 || (major == 5 && minor >= 8));
}

enum class WholeFlush {
    Unknown,         // each file is flushed by itself
    Syncfs,          // syncfs writes everything and flushes the disk's write cache
    SyncfsAndCache,  // syncfs writes everything; the cache needs an fsync (FAT file systems)
};

// What syncfs does on the file system of `directory`. A FUSE file system's stops at the
// kernel and never reaches the disk below, and a network file system's answers for the
// server only in part: each file there is flushed by itself, as fsync does reach them.
WholeFlush WholeFlushOf(int directory) {
    struct statfs about;
    if (fstatfs(directory, &about) != 0) {
        return WholeFlush::Unknown;
    }
    switch (static_cast<unsigned long>(about.f_type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0xF2F52010:  // f2fs
        case 0x01021994:  // tmpfs: nothing to reach
            return WholeFlush::Syncfs;
        case 0x4D44:      // vfat, msdos
        case 0x2011BAB0:  // exfat
            return WholeFlush::SyncfsAndCache;
        default:
            return WholeFlush::Unknown;
    }
}

#endif

}  // namespace

int CreateUnnamedFile(const std::string& directory, int* descriptor) {
    *descriptor = -1;
#if defined(__linux__) && defined(O_TMPFILE)
    int fd = open(DirectoryOrWorking(directory).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        return IsUnnamedUnsupported(errno) ? 0 : errno;
    }
    *descriptor = fd;
#else
    (void)directory;
#endif
    return 0;
}

int CreateNewTemporaryFile(const std::string& path, int* descriptor) {
    *descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (*descriptor < 0) {
        return errno;
    }
    // The lock marks the file in use. Another run's clean-up that opened it in the moment
    // before holds the lock itself, or already removed the name: it is that run's to remove.
    // flock rather than fcntl's locks: it belongs to this open file, not to the process,
    // and FUSE file systems without locks of their own still keep it among the processes
    // of this machine.
    bool takenAway = false;
    if (flock(*descriptor, LOCK_EX | LOCK_NB) == 0) {
        struct stat about;
        takenAway = fstat(*descriptor, &about) == 0 && about.st_nlink == 0;
    } else {
        // A file system without locks cannot mark the file, but no clean-up can lock and
        // remove it there either.
        takenAway = errno == EWOULDBLOCK;
    }
    if (takenAway) {
        close(*descriptor);
        *descriptor = -1;
        return EBUSY;
    }
    return 0;
}

int WriteSome(int descriptor, const unsigned char* data, size_t size, size_t* written) {
    *written = 0;
    ssize_t count;
    do {
        count = write(descriptor, data, size);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        return errno;
    }
    if (count == 0) {
        return EIO;
    }
    *written = static_cast<size_t>(count);
    return 0;
}

int FlushDescriptor(int descriptor) {
    return fsync(descriptor) == 0 ? 0 : errno;
}

int LinkUnnamedFile(int descriptor, const std::string& path) {
#if defined(__linux__) && defined(O_TMPFILE)
    if (linkat(descriptor, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    if (errno == EEXIST) {
        return EEXIST;
    }
    // Before Linux 6.10 AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; the /proc path does the
    // same for anyone.
    std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
#else
    // CreateUnnamedFile makes no unnamed file here.
    (void)descriptor;
    (void)path;
    return EINVAL;
#endif
}

int RenameTemporaryFile(const std::string& from, const std::string& to, bool /*durable*/) {
    // The descriptor stays open: FlushPublishedFile flushes through it under the new name.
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

int FlushPublishedFile(int descriptor, const std::string& /*path*/) {
    return FlushDescriptor(descriptor);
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

int OpenFileSystem(const std::string& directory, int* handle) {
    *handle = -1;
#if defined(__linux__)
    int fd = open(DirectoryOrWorking(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return 0;  // each file is flushed by itself, and a folder that is not there fails it
    }
    if (!SyncfsReportsFailures() || WholeFlushOf(fd) == WholeFlush::Unknown) {
        close(fd);
        return 0;
    }
    *handle = fd;
#else
    (void)directory;
#endif
    return 0;
}

size_t OpenFileLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > 65536) {
        return 0;
    }
    return static_cast<size_t>(limit.rlim_cur);
}

int FlushFileSystem(int handle) {
#if defined(__linux__)
    if (syncfs(handle) != 0) {
        return errno;
    }
    if (WholeFlushOf(handle) != WholeFlush::SyncfsAndCache) {
        return 0;
    }
    // The folder's fsync flushes the disk's write cache, which a FAT file system's syncfs
    // leaves out.
    return fsync(handle) == 0 ? 0 : errno;
#else
    (void)handle;
    return ENOSYS;  // not met: OpenFileSystem gives no handle here
#endif
}

int RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

int ListDirectory(const std::string& directory, std::vector<std::string>* names) {
    names->clear();
    DIR* listing = opendir(DirectoryOrWorking(directory).c_str());
    if (!listing) {
        return errno;
    }
    while (const struct dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names->push_back(name);
        }
    }
    closedir(listing);
    return 0;
}

int RemoveUnusedTemporaryFile(const std::string& path) {
    // For writing where allowed: NFS makes flock a lock of fcntl's, which an exclusive lock
    // takes only on a file open for writing. Nothing is written.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = open(path.c_str(), O_RDWR | kFlags);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY)) {
        fd = open(path.c_str(), O_RDONLY | kFlags);
    }
    if (fd < 0) {
        return errno;
    }
    // Removed only while this process holds the lock its writer would hold, and only if
    // the name still leads to the file locked.
    int error = 0;
    struct stat opened, named;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? EBUSY : errno;
    } else if (fstat(fd, &opened) != 0 || lstat(path.c_str(), &named) != 0) {
        error = errno;
    } else if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
               opened.st_ino != named.st_ino) {
        error = EBUSY;
    } else if (unlink(path.c_str()) != 0) {
        error = errno;
    }
    close(fd);
    return error;
}

char TemporaryNamePrefix() {
    return '.';
}

uint64_t CurrentProcessId() {
    return static_cast<uint64_t>(getpid());
}

}  // namespace settings
