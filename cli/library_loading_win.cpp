/*
 * Hands the first step to the system-folder-only DLL search restriction.
 */
#include "library_loading.h"

#include "system_libraries.h"

void ProtectLibraryLoading() {
    RestrictDllSearchToSystemFolder();
}
