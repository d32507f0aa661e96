// What the tests hand the layout probe's WriteLayout in the program's memory.
#pragma once

#include <cstdint>

struct LayoutRequest {
    uint64_t dialog;  // the main dialog's HWND
    char path[1024];  // where to write the layout, a Windows path in the program's code page
};
