/*
 * Opens a source file read-only, refuses anything but a regular file, and reads until a buffer
 * fills or the file ends. CloseSourceFile accepts the -1 of a failed open.
 */
#include "source_file.h"

#include "platform_files.h"
#include "system_text.h"

namespace settings {

int OpenSourceFile(const std::string& path, uint64_t* size, std::string* problem) {
    *size = 0;
    int descriptor = -1;
    FileKind kind = FileKind::Other;
    uint64_t openedSize = 0;
    int error = OpenForReading(path, &descriptor, &kind, &openedSize);
    if (error != 0) {
        *problem = SystemErrorText(error);
        return -1;
    }
    if (kind != FileKind::Regular) {
        *problem = kind == FileKind::Directory ? "it is a directory" : "it is not a regular file";
        CloseDescriptor(descriptor);
        return -1;
    }
    *size = openedSize;
    return descriptor;
}

// ReadSome may deliver fewer bytes than asked, so this loops. A count of 0 is end of file and
// returns 0 with *got short; an error returns at once, with *got holding what arrived.
int ReadSourceFile(int descriptor, unsigned char* buffer, size_t size, size_t* got) {
    *got = 0;
    while (*got < size) {
        size_t count = 0;
        int error = ReadSome(descriptor, buffer + *got, size - *got, &count);
        if (error != 0) {
            return error;
        }
        if (count == 0) {
            break;
        }
        *got += count;
    }
    return 0;
}

void CloseSourceFile(int descriptor) {
    if (descriptor >= 0) {
        CloseDescriptor(descriptor);
    }
}

}  // namespace settings
