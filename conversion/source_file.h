// The source file, read through a descriptor without a stream's second buffer: opened
// read-only, its true size taken from the open file.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace settings
