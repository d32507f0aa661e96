#include "dropped_file.h"

#include <vector>

#include "system_libraries.h"
#include "windows_paths.h"

namespace {

using DragQueryFileFunction = UINT(WINAPI*)(HDROP, UINT, LPWSTR, UINT);
using DragFinishFunction = void(WINAPI*)(HDROP);
using DragAcceptFilesFunction = void(WINAPI*)(HWND, BOOL);

}  // namespace

void AcceptDroppedFiles(HWND window) {
    auto dragAcceptFiles =
        SystemFunction<DragAcceptFilesFunction>("shell32.dll", "DragAcceptFiles");
    if (dragAcceptFiles) {
        dragAcceptFiles(window, TRUE);
    }
}

std::string TakeFirstDroppedFile(HDROP drop) {
    // Drops only arrive once AcceptDroppedFiles has loaded the shell's DLL.
    auto dragQueryFile = SystemFunction<DragQueryFileFunction>("shell32.dll", "DragQueryFileW");
    auto dragFinish = SystemFunction<DragFinishFunction>("shell32.dll", "DragFinish");
    if (!dragQueryFile || !dragFinish) {
        return std::string();
    }
    // The drop holds UTF-16 names; they go wherever the "A" functions take paths, so they
    // take the process's code page, as the chooser and the path field do. A name the code
    // page cannot hold keeps a '?' and cannot be read, which the check reports.
    std::string name;
    if (dragQueryFile(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        UINT length = dragQueryFile(drop, 0, nullptr, 0);
        std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
        dragQueryFile(drop, 0, buffer.data(), length + 1);
        name = settings::ProcessTextFromWide(buffer.data());
    }
    dragFinish(drop);
    return name;
}
