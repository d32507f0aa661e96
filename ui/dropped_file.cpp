#include "dropped_file.h"

#include <vector>

#include "system_libraries.h"

namespace {

// The drop block holds UTF-16 names. They go wherever the "A" functions take paths, so
// they are converted to the process's code page: UTF-8 where the manifest is honoured,
// so that every name arrives whole; on older Windows the system's code page, the one the
// chooser and the path field use there too. UTF-8 would be wrong there: those functions
// would read its bytes as the system's code page and name another file.
std::string ToProcessCodePage(const std::wstring& name) {
    UINT codePage = GetACP();
    // No best fit: "Ｓettings.bin" must not turn into an existing "Settings.bin". A name
    // the code page cannot hold then keeps a '?' and cannot be read, which the check
    // reports. UTF-8 takes no such flag.
    DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int length = static_cast<int>(name.size());
    int size = WideCharToMultiByte(codePage, flags, name.data(), length, nullptr, 0, nullptr,
                                   nullptr);
    if (size <= 0) {
        return std::string();
    }
    std::string converted(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, flags, name.data(), length, &converted[0], size, nullptr,
                        nullptr);
    return converted;
}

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
    std::wstring name;
    if (dragQueryFile(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        UINT length = dragQueryFile(drop, 0, nullptr, 0);
        std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
        UINT copied = dragQueryFile(drop, 0, buffer.data(), length + 1);
        name.assign(buffer.data(), copied);
    }
    dragFinish(drop);
    return ToProcessCodePage(name);
}
