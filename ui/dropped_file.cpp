#include "dropped_file.h"

#include <vector>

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

}  // namespace

std::string TakeFirstDroppedFile(HDROP drop) {
    std::wstring name;
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
        UINT copied = DragQueryFileW(drop, 0, buffer.data(), length + 1);
        name.assign(buffer.data(), copied);
    }
    DragFinish(drop);
    return ToProcessCodePage(name);
}
