// Paths as Windows' wide file functions take them. The program's own strings are in the
// process's code page: UTF-8 where the manifest is honoured, the system's ANSI code page
// on older Windows. The narrow functions stop at MAX_PATH (260 characters); the wide ones
// go on to about 32,000 once a path carries the "\\?\" prefix, so every file operation
// of the converter goes through here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace settings {

// UTF-16 text ending in a NUL. Not std::wstring: the C++ library's ready-made copy of it
// would add a tenth to the size of settings-convert.exe.
using WideText = std::vector<wchar_t>;

// Text in the process's code page as UTF-16, and back. A character the code page cannot
// hold comes back as '?', never as a look-alike that might name another file.
WideText WideFromProcessText(const std::string& text);
std::string ProcessTextFromWide(const wchar_t* text);

// `path` for the wide file functions: as it is while its full form is short, and as that
// full form behind "\\?\" ("\\?\UNC\" for a network share) once it would pass what the
// narrow functions allow, so that a long folder works wherever the file system takes it.
// A path that already starts with "\\?\" or "\\.\" is the system's own and kept as it is.
WideText WideSystemPath(const std::string& path);

// 4 when `path` starts with "\\?\" or "\\.\" (whose '?' is no wildcard), else 0.
size_t SystemPrefixLength(const std::string& path);

}  // namespace settings
