// A Windows console shows a program's bytes in its own output code page, often an old
// OEM one, not in the code page the program's text is in (UTF-8 under the manifest), so
// a file name outside ASCII would come out garbled.
#pragma once

#ifdef _WIN32
// While the tool runs, the console it writes to (if any) shows text in the process's
// code page; the console's own code page comes back when the tool ends, normally or by
// an interrupt. Output into a pipe or a file is left as it is.
void ShowProcessCodePageInConsole();
#else
// Terminals elsewhere take the bytes as they are.
inline void ShowProcessCodePageInConsole() {}
#endif
