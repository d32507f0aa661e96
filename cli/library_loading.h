// Libraries a program loads by name must come from the system, never from the folder it
// was started from (on Windows a Downloads folder, where a web page may have left a DLL
// named like one of Windows').
#pragma once

// The tool's first step, before anything could load a library: on Windows every DLL
// loaded by name is then taken from the system folder only. Elsewhere the loader looks
// in the program's folder only where the program was built to ask it, which this one
// is not, so there is nothing to do.
void ProtectLibraryLoading();
