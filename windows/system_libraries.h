// Windows' own DLLs, taken only from the system folder. People start the programs straight
// from their Downloads folder, where a web page may have left a DLL named like one of
// Windows': the folder a program starts from comes first in the usual search for DLLs.
#pragma once

#include <windows.h>

// From here on every DLL the process loads by name, Windows' own late loads included (the
// file chooser loads several), is searched for in the system folder only. The first thing
// each program does.
void RestrictDllSearchToSystemFolder();

// A function of one of Windows' DLLs, which comes with its own dependencies from the
// system folder only; nullptr when the DLL or the function is missing.
FARPROC SystemFunctionAddress(const char* library, const char* function);

template <typename Function>
Function SystemFunction(const char* library, const char* function) {
    // Through the generic function type, which converts to any other without a warning.
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(SystemFunctionAddress(library, function)));
}
