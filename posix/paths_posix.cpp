// Paths on POSIX systems, behind platform_files.h.
#include "platform_files.h"

namespace settings {

char PathSeparator() {
    return '/';
}

bool EndsFolderPart(char c) {
    return c == '/';
}

}  // namespace settings
