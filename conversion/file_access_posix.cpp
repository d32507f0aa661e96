// The POSIX side of file_access.h; Windows' is in windows/.
#include <fcntl.h>

#include "file_access.h"

namespace settings {

int OpenForReading(const std::string& path) {
    // O_NONBLOCK keeps a FIFO without writer from blocking the open; file_access.cpp clears
    // it again once the file is known to be a regular file.
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/') {
        return directory + name;
    }
    return directory + "/" + name;
}

}  // namespace settings
