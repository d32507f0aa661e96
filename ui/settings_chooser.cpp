#include "settings_chooser.h"

#include <commdlg.h>

#include <cstddef>
#include <vector>

#include "resource.h"
#include "system_libraries.h"

namespace {

// Room for any path the chooser can return, far beyond MAX_PATH: up to 32767 UTF-16
// units, each of which takes up to three bytes in UTF-8, the code page of the "A"
// functions under the manifest. A path that did not fit would make the chooser fail as if
// cancelled.
constexpr DWORD kFileNameCapacity = 3 * 32768;

static_assert(sizeof(void*) != 4 || offsetof(OPENFILENAMEA, pvReserved) == 76,
              "the 32-bit program hands the chooser the 76-byte request");

const char kSettingsFilter[] = "BIN file (*.bin)\0*.bin\0All files (*.*)\0*.*\0";
const char kNoChooserText[] = "ERROR:\n\nWindows' file chooser cannot be opened !";

using GetOpenFileNameFunction = BOOL(WINAPI*)(OPENFILENAMEA*);

}  // namespace

int ChooseSettingsFile(HWND dialog, int browseButtonId) {
    // Loaded here rather than imported, so that the chooser's DLLs, and theirs, come from
    // the system folder only.
    auto getOpenFileName =
        SystemFunction<GetOpenFileNameFunction>("comdlg32.dll", "GetOpenFileNameA");
    if (!getOpenFileName) {
        MessageBoxA(dialog, kNoChooserText, "Quimel SettingsConverter", MB_OK | MB_ICONERROR);
        return 1;
    }
    std::vector<char> fileName(kFileNameCapacity, '\0');

    OPENFILENAMEA request = {};
    // The layout without the later extension fields: the chooser of every Windows version
    // accepts it, and the constant is right for each pointer size.
    request.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    request.hwndOwner = dialog;
    request.lpstrFilter = browseButtonId == IDC_BROWSE ? kSettingsFilter : nullptr;
    request.nFilterIndex = 1;
    request.lpstrFile = fileName.data();
    request.nMaxFile = kFileNameCapacity;
    request.lpstrTitle = "Quimel SettingsConverter";
    // OFN_NOCHANGEDIR: converted files go to the directory the program started in, so
    // browsing must not move the working directory.
    request.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;

    if (getOpenFileName(&request)) {
        SetDlgItemTextA(dialog, browseButtonId - 1, fileName.data());
    }
    return 1;
}
