#include "windows_paths.h"

#include <windows.h>

#include "file_access.h"

namespace settings {

namespace {

// Directories stop 12 characters short of MAX_PATH (room for an 8.3 name), files at
// MAX_PATH with its terminator: from here on a path takes the long form.
constexpr size_t kLongPathFrom = MAX_PATH - 12;

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

}  // namespace

std::wstring WideFromProcessText(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    int length = static_cast<int>(text.size());
    int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (size <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), length, &wide[0], size);
    return wide;
}

std::string ProcessTextFromWide(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    // No best fit: "Ｓettings.bin" must not turn into an existing "Settings.bin". UTF-8
    // takes no such flag, and holds every character anyway.
    DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int length = static_cast<int>(text.size());
    int size = WideCharToMultiByte(CP_ACP, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return std::string();
    }
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, flags, text.data(), length, &narrow[0], size, nullptr, nullptr);
    return narrow;
}

size_t SystemPrefixLength(const std::string& path) {
    bool prefixed = path.size() >= 4 && (path[0] == '\\' && path[1] == '\\') &&
                    (path[2] == '?' || path[2] == '.') && path[3] == '\\';
    return prefixed ? 4 : 0;
}

std::wstring WideSystemPath(const std::string& path) {
    std::wstring wide = WideFromProcessText(path);
    if (wide.empty() || SystemPrefixLength(path) != 0) {
        return wide;
    }
    // The full path decides, not what was typed: a short relative name in a long working
    // directory is long too.
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return wide;
    }
    std::wstring full(size, L'\0');
    DWORD length = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size) {
        return wide;
    }
    full.resize(length);
    if (full.size() < kLongPathFrom || StartsWith(full, L"\\\\.\\") ||
        StartsWith(full, L"\\\\?\\")) {
        return wide;
    }
    if (StartsWith(full, L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) {
        return name;
    }
    // The user's own spelling of the folder is kept; the name follows a backslash, which
    // a "\\?\" path needs and which every Windows program takes.
    char last = directory.back();
    bool hasSeparator = last == '\\' || last == '/' || last == ':';
    return hasSeparator ? directory + name : directory + "\\" + name;
}

}  // namespace settings
