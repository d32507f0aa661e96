#include "windows_paths.h"

#include <windows.h>

#include <cwchar>

#include "platform_files.h"

namespace settings {

namespace {

// Directories stop 12 characters short of MAX_PATH (room for an 8.3 name), files at
// MAX_PATH with its terminator: from here on a path takes the long form.
constexpr size_t kLongPathFrom = MAX_PATH - 12;

bool StartsWith(const WideText& text, const wchar_t* prefix) {
    return wcsncmp(text.data(), prefix, wcslen(prefix)) == 0;
}

// `prefix` followed by `text` from its character `from` on.
WideText Prefixed(const wchar_t* prefix, const WideText& text, size_t from) {
    WideText joined(prefix, prefix + wcslen(prefix));
    joined.insert(joined.end(), text.begin() + static_cast<std::ptrdiff_t>(from), text.end());
    return joined;
}

}  // namespace

WideText WideFromProcessText(const std::string& text) {
    int length = static_cast<int>(text.size());
    int size = text.empty() ? 0 : MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    WideText wide(static_cast<size_t>(size > 0 ? size : 0) + 1, L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), size);
    }
    return wide;
}

std::string ProcessTextFromWide(const wchar_t* text) {
    // No best fit: "Ｓettings.bin" must not turn into an existing "Settings.bin". UTF-8
    // takes no such flag, and holds every character anyway.
    DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int size = WideCharToMultiByte(CP_ACP, flags, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return std::string();
    }
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, flags, text, -1, &narrow[0], size, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(size) - 1);
    return narrow;
}

size_t SystemPrefixLength(const std::string& path) {
    bool prefixed = path.size() >= 4 && path[0] == '\\' && path[1] == '\\' &&
                    (path[2] == '?' || path[2] == '.') && path[3] == '\\';
    return prefixed ? 4 : 0;
}

WideText WideSystemPath(const std::string& path) {
    WideText wide = WideFromProcessText(path);
    if (wide.size() == 1 || SystemPrefixLength(path) != 0) {
        return wide;
    }
    // The full path decides, not what was typed: a short relative name in a long working
    // directory is long too.
    DWORD size = GetFullPathNameW(wide.data(), 0, nullptr, nullptr);
    if (size == 0) {
        return wide;
    }
    WideText full(size, L'\0');
    DWORD length = GetFullPathNameW(wide.data(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return wide;
    }
    full.resize(static_cast<size_t>(length) + 1);
    if (length < kLongPathFrom || StartsWith(full, L"\\\\.\\") || StartsWith(full, L"\\\\?\\")) {
        return wide;
    }
    if (StartsWith(full, L"\\\\")) {
        return Prefixed(L"\\\\?\\UNC\\", full, 2);
    }
    return Prefixed(L"\\\\?\\", full, 0);
}

char PathSeparator() {
    // A "\\?\" path needs a backslash before the name, and every Windows program takes one.
    return '\\';
}

bool EndsFolderPart(char c) {
    return c == '\\' || c == '/' || c == ':';
}

}  // namespace settings
