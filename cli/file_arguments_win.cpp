#include "file_arguments.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "windows_paths.h"

namespace {

bool ExistsAsTyped(const std::string& path) {
    return GetFileAttributesW(settings::WideSystemPath(path).data()) != INVALID_FILE_ATTRIBUTES;
}

// Where the folder part of `path` ends: after its last '\', '/' or drive colon.
size_t NameStart(const std::string& path) {
    size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? 0 : separator + 1;
}

bool HasWildcard(const std::string& path) {
    size_t from = std::max(settings::SystemPrefixLength(path), NameStart(path));
    return path.find_first_of("*?", from) != std::string::npos;
}

// What "copy" and "del" take for a pattern: files only, and none that Windows hides.
bool IsListedFile(const WIN32_FIND_DATAW& found) {
    const DWORD kSkipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (found.dwFileAttributes & kSkipped) == 0;
}

std::vector<std::string> Matches(const std::string& pattern) {
    std::vector<settings::WideText> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(settings::WideSystemPath(pattern).data(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return {};
    }
    do {
        if (IsListedFile(found)) {
            names.emplace_back(found.cFileName, found.cFileName + wcslen(found.cFileName) + 1);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The order NTFS lists a folder in, whatever the file system below reports.
    std::sort(names.begin(), names.end(),
              [](const settings::WideText& a, const settings::WideText& b) {
                  return CompareStringOrdinal(a.data(), -1, b.data(), -1, TRUE) == CSTR_LESS_THAN;
              });
    std::string folder = pattern.substr(0, NameStart(pattern));
    std::vector<std::string> paths;
    for (const settings::WideText& name : names) {
        paths.push_back(folder + settings::ProcessTextFromWide(name.data()));
    }
    return paths;
}

}  // namespace

std::vector<FileArgument> ExpandFileArguments(const std::vector<std::string>& typed) {
    std::vector<FileArgument> arguments;
    for (const std::string& given : typed) {
        std::string path = SystemSpelledPath(given);
        if (HasWildcard(path) && !ExistsAsTyped(path)) {
            arguments.push_back({path, Matches(path)});
        } else {
            arguments.push_back({path, {path}});
        }
    }
    return arguments;
}

std::string SystemSpelledPath(const std::string& path) {
    if (settings::SystemPrefixLength(path) != 0) {
        return path;
    }
    // '/' is never part of a multibyte character, in UTF-8 or in any ANSI code page.
    std::string spelled = path;
    std::replace(spelled.begin(), spelled.end(), '/', '\\');
    return spelled;
}

bool IsSystemHelpSwitch(const char* arg) {
    return arg[0] == '/' && arg[1] == '?' && arg[2] == '\0';
}
