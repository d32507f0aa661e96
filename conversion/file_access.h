// The few file operations the converter needs that the C++ standard library cannot do
// portably: open a source read-only, learn its true size from the open file, and read it
// through a descriptor without a stream's second buffer.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

namespace settings {

// Opens an existing regular file for reading only. On success returns a binary
// descriptor and sets *size from the open file (64-bit). On failure returns -1 and
// sets *problem to a short description ("No such file or directory", ...).
// Directories, pipes and devices are refused without blocking.
int OpenSourceFile(const std::string& path, uint64_t* size, std::string* problem);

// Reads until `size` bytes are in `buffer` or the file ends; *got says how many came.
// Returns 0 or the errno value of a failed read.
int ReadSourceFile(int descriptor, unsigned char* buffer, size_t size, size_t* got);

void CloseSourceFile(int descriptor);

// Each system's own, in file_access_posix.cpp and in windows/:

// Opens an existing file of any kind for reading only, binary and not inherited by child
// processes. Returns the descriptor, or -1 with errno set.
int OpenForReading(const std::string& path);

// `name` in `directory` ("" is the working directory), joined with the system's own
// separator: "out/Settings_....BIN", on Windows "out\Settings_....BIN".
std::string JoinPath(const std::string& directory, const std::string& name);

std::string SystemErrorText(int errorCode);

}  // namespace settings
