#include "system_libraries.h"

#include <cstring>

namespace {

// Set once SetDefaultDllDirectories has confined the search, where Windows has it (Windows
// 8 and later; Windows 7 with update KB2533623).
bool gSearchConfined = false;

}  // namespace

void RestrictDllSearchToSystemFolder() {
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories && setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        gSearchConfined = true;
        return;
    }
    // Older systems can at least drop the working folder from the search; the DLLs this
    // program loads itself still come from the system folder (below).
    SetDllDirectoryA("");
}

FARPROC SystemFunctionAddress(const char* library, const char* function) {
    HMODULE module = nullptr;
    if (gSearchConfined) {
        module = LoadLibraryExA(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    } else {
        // By its full path, with the search for its dependencies starting in the system
        // folder rather than in the program's.
        char path[MAX_PATH];
        UINT length = GetSystemDirectoryA(path, MAX_PATH);
        size_t nameLength = strlen(library);
        if (length == 0 || length + 1 + nameLength >= MAX_PATH) {
            return nullptr;
        }
        path[length] = '\\';
        memcpy(path + length + 1, library, nameLength + 1);
        module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    // Kept loaded for the rest of the run, like a DLL the program imports.
    return module ? GetProcAddress(module, function) : nullptr;
}
