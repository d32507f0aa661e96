/*
 * Nothing needs restricting on this system, so this does nothing.
 */
#include "library_loading.h"

void ProtectLibraryLoading() {}
