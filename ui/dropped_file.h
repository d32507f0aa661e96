// A file dragged onto the dialog, from Explorer or any other program that drops files.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

// Lets files be dropped onto `window`.
void AcceptDroppedFiles(HWND window);

// The first file of a drop, in the code page of the program's "A" functions; the others
// are ignored. Ends the drop: `drop` is freed and must not be used again. Empty when the
// drop holds no file.
std::string TakeFirstDroppedFile(HDROP drop);
