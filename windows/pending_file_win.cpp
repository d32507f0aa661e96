// Writing the converted file on Windows, behind platform_files.h: a named temporary file,
// hidden while it is written, made visible and then renamed, still open, with MoveFileExW,
// which never replaces an existing file without MOVEFILE_REPLACE_EXISTING. Every path goes through
// WideSystemPath, so a long folder works as far as the file system allows and a failure
// there still removes the temporary file.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "file_errors.h"
#include "platform_files.h"
#include "windows_paths.h"

namespace settings {

namespace {

// WriteFile counts in DWORD; one call never carries more than this.
constexpr size_t kMaxWriteChunk = 1u << 30;

void SetHidden(const std::string& path, bool hidden) {
    // Only how the file is shown depends on it: a file system that keeps no attributes
    // still gets a correct, if visible, temporary file.
    SetFileAttributesW(WideSystemPath(path).data(),
                       hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL);
}

HANDLE SystemHandle(int descriptor) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

}  // namespace

int CreateUnnamedFile(const std::string& /*directory*/, int* descriptor) {
    // Every file on Windows has a name: the core makes a hidden temporary one instead.
    *descriptor = -1;
    return 0;
}

int CreateNewTemporaryFile(const std::string& path, int* descriptor) {
    // Shares deletion, so that the file can be renamed while it is open, and nothing else
    // needs to: another run's clean-up opens a file only with no sharing at all, which
    // fails while this handle holds it. Not inherited by child processes.
    HANDLE handle = CreateFileW(WideSystemPath(path).data(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        *descriptor = -1;
        return PathFailureErrno(path, error, ErrnoFromWindowsError(error));
    }
    *descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (*descriptor < 0) {
        CloseHandle(handle);
        RemoveFile(path);
        return EMFILE;
    }
    SetHidden(path, true);
    return 0;
}

int WriteSome(int descriptor, const unsigned char* data, size_t size, size_t* written) {
    *written = 0;
    // Straight to the system: the C runtime's _write turns a write the disk cut short into
    // EINVAL (Wine) or a short count with no reason at all (msvcrt), where GetLastError
    // still says ERROR_DISK_FULL.
    HANDLE handle = SystemHandle(descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        return EBADF;
    }
    DWORD chunk = static_cast<DWORD>(size < kMaxWriteChunk ? size : kMaxWriteChunk);
    DWORD count = 0;
    if (!WriteFile(handle, data, chunk, &count, nullptr)) {
        return ErrnoFromWindowsError(GetLastError());
    }
    if (count == 0) {
        return ENOSPC;
    }
    *written = static_cast<size_t>(count);
    return 0;
}

int FlushDescriptor(int descriptor) {
    HANDLE handle = SystemHandle(descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        return EBADF;
    }
    return FlushFileBuffers(handle) ? 0 : ErrnoFromWindowsError(GetLastError());
}

int LinkUnnamedFile(int /*descriptor*/, const std::string& /*path*/) {
    // CreateUnnamedFile makes no unnamed file here.
    return EINVAL;
}

int RenameTemporaryFile(const std::string& from, const std::string& to, bool durable) {
    // Renamed open: the descriptor shares deletion (CreateNewTemporaryFile). Made visible
    // before it takes its name, so that a crash in between leaves a visible temporary file
    // rather than a converted file the user cannot see.
    SetHidden(from, false);
    DWORD flags = durable ? MOVEFILE_WRITE_THROUGH : 0;
    if (!MoveFileExW(WideSystemPath(from).data(), WideSystemPath(to).data(), flags)) {
        DWORD error = GetLastError();
        return PathFailureErrno(to, error, ErrnoFromWindowsError(error));
    }
    return 0;
}

int FlushPublishedFile(int descriptor, const std::string& /*path*/) {
    // NTFS journals the name, and the rename asked for write-through; the file's data was
    // flushed before it. A flush under the final name as well costs almost nothing and
    // answers what some file systems need elsewhere (FAT on a memory stick among them).
    return FlushDescriptor(descriptor);
}

int SyncDirectory(const std::string& /*directory*/) {
    // The name was written through by the rename; Windows keeps names durable without a
    // flush of their folder.
    return 0;
}

int OpenFileSystem(const std::string& /*directory*/, int* handle) {
    // Flushing a whole volume (FlushFileBuffers on the volume) needs administrator rights:
    // a batch's files are flushed one by one, as a single file is.
    *handle = -1;
    return 0;
}

size_t OpenFileLimit() {
    return 0;  // the C runtime's 2,048 descriptors; a batch is flushed file by file anyway
}

int FlushFileSystem(int /*handle*/) {
    return ENOSYS;  // not met: OpenFileSystem gives no handle here
}

int RemoveFile(const std::string& path) {
    return DeleteFileW(WideSystemPath(path).data()) ? 0 : ErrnoFromWindowsError(GetLastError());
}

int ListDirectory(const std::string& directory, std::vector<std::string>* names) {
    names->clear();
    std::string pattern = directory;
    if (!pattern.empty() && !EndsFolderPart(pattern.back())) {
        pattern += PathSeparator();
    }
    pattern += '*';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WideSystemPath(pattern).data(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : ErrnoFromWindowsError(error);
    }
    do {
        std::string name = ProcessTextFromWide(found.cFileName);
        if (name != "." && name != "..") {
            names->push_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return 0;
}

int RemoveUnusedTemporaryFile(const std::string& path) {
    // Opened with no sharing at all, which fails while its writer has it open, and removed
    // as this handle closes. A link of that name is removed itself, not what it leads to.
    HANDLE handle = CreateFileW(WideSystemPath(path).data(), DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_SHARING_VIOLATION ? EBUSY : ErrnoFromWindowsError(error);
    }
    CloseHandle(handle);
    return 0;
}

char TemporaryNamePrefix() {
    // Windows hides it by its attribute; a leading dot would also make Wine report it
    // hidden, and so keep a missing attribute from showing in the tests.
    return '~';
}

uint64_t CurrentProcessId() {
    return static_cast<uint64_t>(_getpid());
}

}  // namespace settings
