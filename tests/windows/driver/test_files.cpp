/*
 * Builds settings-file contents for the tests and passes names and paths between UTF-8 strings and
 * the wide Win32 calls. Every path goes through Wide before reaching _wfopen or a ...W function,
 * and names found on disk come back through Utf8. WindowsPath and UnixPath convert between Wine's
 * Z: drive and Unix paths. OutputNameTimeMs turns a converted file's name back into UTC
 * milliseconds, for comparison with UtcNowMs.
 */
#include "test_files.h"

#include <cstdio>

#include "../../lib/test_files.h"

const char kOutputPrefix[] = "Settings_2C050000_";

namespace {

// The 100-nanosecond intervals from the FILETIME epoch of 1601 to the Unix epoch of 1970.
constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;

int64_t FileTimeToUnixMs(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    // Subtracting the epoch and dividing by 10000 turns 100 ns units into milliseconds since 1970.
    return (static_cast<int64_t>(value.QuadPart) - kUnixEpochIn100ns) / 10000;
}

}  // namespace

std::string MakeSettingsBytes(size_t size, const unsigned char (&signature)[4], int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i++) {
        // With seed 0, bytes 0 and 1 are 1 and 32; each step of seed shifts every byte by 17,
        // modulo 256.
        bytes[i] = static_cast<char>((i * 31 + i / 251 + seed * 17 + 1) & 0xFF);
    }
    // The signature goes only into offsets that exist, so a file shorter than 10 bytes gets part
    // of it or none.
    for (size_t i = 0; i < 4 && 6 + i < size; i++) {
        bytes[6 + i] = static_cast<char>(signature[i]);
    }
    return bytes;
}

std::string MakeConvertibleBytes(int seed) {
    const unsigned char kSource[4] = {0x2C, 0x01, 0x00, 0x00};
    return MakeSettingsBytes(kConvertibleSize, kSource, seed);
}

std::string ExpectedConversion(const std::string& source) {
    settings_test::Bytes expected =
        settings_test::ExpectedConversion(settings_test::Bytes(source.begin(), source.end()));
    return std::string(expected.begin(), expected.end());
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    FILE* file = _wfopen(Wide(path).c_str(), L"wb");
    if (!file) {
        return false;
    }
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // A failing fclose also fails the write, since buffered bytes may not have reached the file.
    return fclose(file) == 0 && written;
}

bool ReadFileBytes(const std::string& path, std::string* bytes) {
    FILE* file = _wfopen(Wide(path).c_str(), L"rb");
    if (!file) {
        return false;
    }
    // *bytes is cleared only once the file has opened; when the open fails it is left as it was.
    bytes->clear();
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) {
        bytes->append(chunk, got);
    }
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

std::vector<std::string> ListFiles(const std::string& directory) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(JoinPath(directory, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        std::string name = Utf8(found.cFileName);
        // The pattern also yields the . and .. entries, which are skipped; the rest come in the
        // order FindNextFileW gives.
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool MakeDirectory(const std::string& path) {
    // A name that already exists counts as success, so calling this twice is harmless.
    return CreateDirectoryW(Wide(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    // An empty directory gives "\name", rooted at the current drive.
    if (!directory.empty() && directory.back() == '\\') {
        return directory + name;
    }
    return directory + "\\" + name;
}

std::string WindowsPath(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return path;
    }
    std::string converted = "Z:" + path;
    for (char& c : converted) {
        if (c == '/') {
            c = '\\';
        }
    }
    return converted;
}

std::string UnixPath(const std::string& windowsPath) {
    if (windowsPath.compare(0, 3, "Z:\\") != 0 && windowsPath.compare(0, 3, "z:\\") != 0) {
        return windowsPath;
    }
    // Dropping the two drive characters keeps the leading backslash: "Z:\tmp\x" becomes "\tmp\x"
    // and then "/tmp/x".
    std::string converted = windowsPath.substr(2);
    for (char& c : converted) {
        if (c == '\\') {
            c = '/';
        }
    }
    return converted;
}

std::wstring Wide(const std::string& utf8) {
    int length = static_cast<int>(utf8.size());
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    // Empty input gives size 0, so the second call is skipped and the result is empty.
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &wide[0], size);
    }
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    int length = static_cast<int>(wide.size());
    int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &utf8[0], size, nullptr, nullptr);
    }
    return utf8;
}

int64_t UtcNowMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return FileTimeToUnixMs(now);
}

int64_t OutputNameTimeMs(const std::string& name) {
    const std::string prefix = kOutputPrefix;
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return -1;
    }
    SYSTEMTIME time = {};
    int year, month, day, hour, minute, second, millisecond;
    char end[8] = "";
    int consumed = 0;
    // After the prefix there must be exactly 27 characters: 23 of date and time, then ".BIN". %n
    // must also land at the end, so names with single-digit fields or trailing text are refused.
    if (sscanf(name.c_str() + prefix.size(), "%4d-%2d-%2d_%2d.%2d.%2d.%3d%4s%n", &year, &month,
               &day, &hour, &minute, &second, &millisecond, end, &consumed) != 8 ||
        std::string(end) != ".BIN" || name.size() != prefix.size() + 27 ||
        static_cast<size_t>(consumed) != name.size() - prefix.size()) {
        return -1;
    }
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    time.wMilliseconds = static_cast<WORD>(millisecond);
    FILETIME fileTime;
    // The fields are taken as UTC; values SystemTimeToFileTime refuses, such as month 13, give -1.
    if (!SystemTimeToFileTime(&time, &fileTime)) {
        return -1;
    }
    return FileTimeToUnixMs(fileTime);
}
