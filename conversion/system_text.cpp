/*
 * Builds output paths and turns error codes into readable reasons, with one code spelled the same
 * on every C library.
 */
#include "system_text.h"

#include <cerrno>
#include <cstring>

#include "platform_files.h"

namespace settings {

std::string JoinPath(const std::string& directory, const std::string& name) {
    // An empty directory gives the bare name, and a directory already ending in a separator gets
    // no second one.
    if (directory.empty() || EndsFolderPart(directory.back())) {
        return directory + name;
    }
    return directory + PathSeparator() + name;
}

std::string SystemErrorText(int errorCode) {
    // The one reason C libraries spell differently (Microsoft's: "Filename too long").
    if (errorCode == ENAMETOOLONG) {
        return "File name too long";
    }
    const char* text = std::strerror(errorCode);
    return text ? text : "unknown error";
}

std::string SystemErrorText(int errorCode, const char* fallback) {
    // A code of 0 gives the fallback text rather than strerror's text for 0.
    return errorCode != 0 ? SystemErrorText(errorCode) : fallback;
}

}  // namespace settings
