// Paths and reasons as the system spells them.
#pragma once

#include <string>

namespace settings {

// `name` in `directory` ("" is the working directory), joined with the system's own
// separator: "out/Settings_....BIN", on Windows "out\Settings_....BIN". The folder keeps
// the user's own spelling.
std::string JoinPath(const std::string& directory, const std::string& name);

// Why a file operation failed, for people: "No space left on device", ...
std::string SystemErrorText(int errorCode);

// The same, or `fallback` when there is no error code to tell the reason.
std::string SystemErrorText(int errorCode, const char* fallback);

}  // namespace settings
