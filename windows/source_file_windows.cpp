// Windows' way of opening a source file, behind the portable declaration in file_access.h.
#include <fcntl.h>
#include <io.h>

#include "file_access.h"
#include "windows_paths.h"

namespace settings {

int OpenForReading(const std::string& path) {
    // The C runtime's descriptor, opened from the wide path: any length, and the same
    // errno values as every other system.
    return _wopen(WideSystemPath(path).data(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

}  // namespace settings
