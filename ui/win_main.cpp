// Quimel SettingsConverter: a dialog that converts a Channel-Settings file.

#include <windows.h>

#include "main_dialog.h"
#include "resource.h"
#include "system_libraries.h"

HINSTANCE gInstance = nullptr;

namespace {

constexpr int kExitFailure = 1;

HWND gMainDialog = nullptr;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    RestrictDllSearchToSystemFolder();
    gInstance = instance;
    gMainDialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr,
                                     MainDialogProc, 0);
    if (!gMainDialog) {
        // Nothing could ever post the quit message: leave rather than wait for it.
        return kExitFailure;
    }
    // The dialog is the whole program, so the show command the system passes is not used.
    ShowWindow(gMainDialog, SW_SHOW);

    // The one wide place of the dialog: a typed character reaches the path field through
    // this loop, and the narrow calls carry it in the ANSI code page, not the manifest's
    // UTF-8, so that a key outside it arrives as '?' (measured under Wine 8: Cyrillic,
    // Greek and Chinese keys all did). The wide calls pass it on as the keyboard made it.
    MSG message;
    for (;;) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            return static_cast<int>(message.wParam);
        }
        if (got == -1) {
            return kExitFailure;
        }
        if (!IsDialogMessageW(gMainDialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}
