// The dialog program as it would be without its protection: the usual search for DLLs,
// in which the program's own folder comes first. Only the planted-DLL test links it, to
// show that the plants it uses are taken where nothing stops them.
#include "system_libraries.h"

void RestrictDllSearchToSystemFolder() {}

FARPROC SystemFunctionAddress(const char* library, const char* function) {
    HMODULE module = LoadLibraryA(library);
    return module ? GetProcAddress(module, function) : nullptr;
}
