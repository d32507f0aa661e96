// Why a file operation failed on Windows, as the errno value every other system gives for
// the same case, so that the messages read the same everywhere. Windows' own answer is
// kept wherever it is the real reason; where it misleads, the path says more: a folder
// part that is a file ("Not a directory", where Windows answers "not found"), and a name
// longer than the file system takes ("File name too long", where Windows, or Wine with a
// path its Unix file system refuses, answers "not found" or a general failure).
#pragma once

#include <windows.h>

#include <string>

namespace settings {

// The errno value the C runtime gives for the same Win32 error.
int ErrnoFromWindowsError(DWORD error);

// Why an operation on `path` failed: `error` is the Win32 error, `given` the errno value
// of the failed call (ErrnoFromWindowsError's for a Win32 call, the C runtime's errno for
// one of its own), which is answered where nothing tells otherwise.
int PathFailureErrno(const std::string& path, DWORD error, int given);

}  // namespace settings
