// Text for people, written so that it shows whole wherever it goes. A Windows console
// decodes a program's bytes with a code page of its own (an old OEM one, or under Wine
// the ANSI one), not the one the program's text is in (UTF-8 under the manifest), so
// that a file name outside ASCII would come out garbled; its wide output takes UTF-16
// and shows every name as it is, on every Windows, without touching the console's code
// page, which belongs to the shell and to whatever runs after the tool. Terminals
// elsewhere take the bytes as they are.
#pragma once

#include <cstdio>
#include <string>

// Writes `text`, in the process's code page, to `stream`: on Windows as UTF-16 when the
// stream is a console, otherwise as the bytes it is. False when it could not be written.
bool WriteText(FILE* stream, const std::string& text);
