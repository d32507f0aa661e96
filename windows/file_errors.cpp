#include "file_errors.h"

#include <cerrno>
#include <vector>

#include "windows_paths.h"

namespace settings {

namespace {

// The longest name NTFS, FAT32, exFAT, ReFS and UDF take, in UTF-16 units. (Asking the
// volume costs a message on stderr under Wine, whose drive Z: keeps no volume details.)
constexpr size_t kMaxNameLength = 255;

// `path` without its last part: "a\b\c" -> "a\b", "C:\a" -> "C:\", "\a" -> "\"; empty
// when it has no folder part or is a root already.
std::string FolderOf(const std::string& path) {
    size_t end = path.find_last_not_of("\\/");
    size_t cut = end == std::string::npos ? end : path.find_last_of("\\/", end);
    if (cut == std::string::npos) {
        return std::string();
    }
    size_t keep = path.find_last_not_of("\\/", cut);
    if (keep == std::string::npos || path[keep] == ':') {
        return path.substr(0, cut + 1);  // a root keeps its separator
    }
    return path.substr(0, keep + 1);
}

// The folders `path` lies in, nearest first, up to its root; for a relative path the last
// is the working directory, "".
std::vector<std::string> FoldersOf(const std::string& path) {
    std::vector<std::string> folders;
    for (std::string folder = FolderOf(path); !folder.empty(); folder = FolderOf(folder)) {
        folders.push_back(folder);
    }
    bool relative = !(path.size() >= 1 && (path[0] == '\\' || path[0] == '/')) &&
                    !(path.size() >= 2 && path[1] == ':');
    if (relative) {
        folders.push_back(std::string());
    }
    return folders;
}

bool Attributes(const std::string& path, DWORD* attributes) {
    *attributes = GetFileAttributesW(WideSystemPath(path.empty() ? "." : path).data());
    return *attributes != INVALID_FILE_ATTRIBUTES;
}

// True when the nearest folder of `path` that exists is a file: the path runs through a
// file as if it were a folder.
bool RunsThroughFile(const std::string& path) {
    for (const std::string& folder : FoldersOf(path)) {
        DWORD attributes;
        if (Attributes(folder, &attributes)) {
            return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        }
    }
    return false;
}

// True when a folder of `path` answers while the path itself failed with a general
// failure: the file system got the request, and what it could not take was the path's
// length (Wine gives this for a path past the limit of the Unix file system below). A
// device that fails fails for its folders too.
bool FolderAnswers(const std::string& path) {
    for (const std::string& folder : FoldersOf(path)) {
        DWORD attributes;
        if (Attributes(folder, &attributes)) {
            return true;
        }
        if (GetLastError() != ERROR_GEN_FAILURE) {
            return false;
        }
    }
    return false;
}

// True when a part of `path` is longer than a name may be: such a name cannot exist, so
// "not found" is no reason.
bool HasOverlongName(const std::string& path) {
    WideText wide = WideFromProcessText(path);
    size_t length = 0;
    for (size_t i = 0; i + 1 < wide.size(); i++) {
        bool separator = wide[i] == L'\\' || wide[i] == L'/';
        length = separator ? 0 : length + 1;
        if (length > kMaxNameLength) {
            return true;
        }
    }
    return false;
}

}  // namespace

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
        case ERROR_BUFFER_OVERFLOW:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

int PathFailureErrno(const std::string& path, DWORD error, int given) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:  // some calls answer a file used as a folder so
            if (HasOverlongName(path)) {
                return ENAMETOOLONG;
            }
            return RunsThroughFile(path) ? ENOTDIR : given;
        case ERROR_INVALID_NAME:
            return HasOverlongName(path) ? ENAMETOOLONG : given;
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return ENAMETOOLONG;
        case ERROR_GEN_FAILURE:
            return FolderAnswers(path) ? ENAMETOOLONG : given;
        default:
            return given;
    }
}

}  // namespace settings
