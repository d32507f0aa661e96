/*
 * Drives the converter program from outside, for window-level tests. Start launches it and polls
 * until its main dialog shows. Every other lookup works off that dialog, the process id or the
 * main thread id, so Start must succeed first. Messages that would wait for a reply go through
 * SendMessageTimeout bounded by kWaitMs, so a hung program fails the test instead of blocking it.
 * Input is posted, and Settle acts as the barrier that makes sure posted messages have been
 * handled. The destructor ends a program the test left running and closes its handles.
 */
#include "app_session.h"

#include <cstdio>

#include "resource.h"
#include "test_files.h"

// FindMainDialog matches this caption exactly, so it must equal the program's own title, version
// included.
const char kMainCaption[] = "Quimel SettingsConverter " SETTINGS_PROJECT_VERSION;

namespace {

constexpr DWORD kPollMs = 20;
// The window class Windows gives standard dialogs and message boxes.
const char kDialogClass[] = "#32770";

struct ThreadWindows {
    std::vector<HWND> windows;
};

// EnumThreadWindows callback; returning TRUE keeps the enumeration going, so every window is
// collected.
BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
    reinterpret_cast<ThreadWindows*>(context)->windows.push_back(window);
    return TRUE;
}

// The buffer starts empty, so a failed GetClassNameA yields "", which matches no class.
std::string ClassOf(HWND window) {
    char name[256] = "";
    GetClassNameA(window, name, sizeof(name));
    return name;
}

}  // namespace

AppSession::AppSession(const std::string& program, const std::string& workDir)
    : program(program), workDir(workDir) {}

AppSession::~AppSession() {
    if (process.hProcess) {
        if (IsRunning()) {
            printf("  note: ending the program the test left running\n");
            TerminateProcess(process.hProcess, 255);
            // Waits up to kWaitMs so the process has really ended before its handles are closed.
            WaitForSingleObject(process.hProcess, kWaitMs);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

bool AppSession::Start() {
    std::wstring commandLine = L"\"" + Wide(program) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    // Wine's own diagnostics of the program (no display driver, say) reach the test's
    // output, so that a start that fails says why; the driver keeps its quiet setting.
    char quiet[256] = "";
    // The child takes its environment at CreateProcessW, so the variable is changed only around
    // that call. Afterwards it is restored, or deleted through nullptr if it was unset.
    bool hadQuiet = GetEnvironmentVariableA("WINEDEBUG", quiet, sizeof(quiet)) > 0;
    SetEnvironmentVariableA("WINEDEBUG", "-all,err+winediag");
    BOOL started = CreateProcessW(Wide(program).c_str(), &commandLine[0], nullptr, nullptr,
                                  FALSE, 0, nullptr, Wide(workDir).c_str(), &startup, &process);
    // Read before SetEnvironmentVariableA, which may overwrite the last error.
    DWORD startError = GetLastError();
    SetEnvironmentVariableA("WINEDEBUG", hadQuiet ? quiet : nullptr);
    if (!started) {
        printf("  cannot start %s in %s: error %lu\n", program.c_str(), workDir.c_str(),
               startError);
        // Cleared so that IsRunning and the destructor see no process.
        process = {};
        return false;
    }
    DWORD start = GetTickCount();
    // Polls every 20 ms for up to 30000 ms. The unsigned subtraction stays correct when
    // GetTickCount wraps.
    while (GetTickCount() - start < 2 * kWaitMs) {
        dialog = FindMainDialog();
        if (dialog && IsWindowVisible(dialog)) {
            return Settle();
        }
        // A program that has already exited fails the start at once instead of running out the
        // clock.
        if (!IsRunning()) {
            DWORD exitCode = 0;
            GetExitCodeProcess(process.hProcess, &exitCode);
            printf("  the program ended before showing its dialog, with exit code %lu (what Wine "
                   "said of it, if anything, is in this output)\n", exitCode);
            return false;
        }
        Sleep(kPollMs);
    }
    printf("  the dialog did not appear within %lu ms\n", 2 * kWaitMs);
    return false;
}

HWND AppSession::FindMainDialog() const {
    HWND window = nullptr;
    // Passing the previous hit walks every top-level window with this class and caption. Only the
    // one owned by the started process is taken, since another running copy would show the same
    // caption.
    while ((window = FindWindowExA(nullptr, window, kDialogClass, kMainCaption)) != nullptr) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        if (processId == process.dwProcessId) {
            return window;
        }
    }
    return nullptr;
}

HWND AppSession::Item(int id) const {
    return GetDlgItem(dialog, id);
}

// Wide, then UTF-8: the text exactly as the window holds it, whatever code page either
// program has.
std::string AppSession::Text(HWND window) const {
    DWORD_PTR length = 0;
    // On a timeout the placeholder text makes the comparison fail visibly. The buffer has room for
    // length plus the terminator, and is cut back to what WM_GETTEXT reports it copied.
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kWaitMs, &length)) {
        return "<no answer>";
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]),
                        SMTO_NORMAL, kWaitMs, &copied);
    text.resize(copied);
    return Utf8(text);
}

void AppSession::SetText(HWND window, const std::string& text) {
    std::wstring wide = Wide(text);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                        SMTO_NORMAL, kWaitMs, &result);
}

bool AppSession::IsItemEnabled(int id) const {
    return IsWindowEnabled(Item(id)) != FALSE;
}

HWND AppSession::FocusedWindow() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    // Focus is kept per thread, so it is asked of the program's main thread.
    if (!GetGUIThreadInfo(process.dwThreadId, &info)) {
        return nullptr;
    }
    return info.hwndFocus;
}

void AppSession::Click(HWND button) {
    PostMessageA(button, BM_CLICK, 0, 0);
}

void AppSession::PostKey(HWND target, UINT virtualKey) {
    UINT scanCode = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
    // Repeat count 1 in the low bits and the scan code from bit 16. The key-up adds bit 30 (the
    // key was down) and bit 31 (it is being released). For example, scan code 0x1C gives
    // 0x001C0001 down and 0xC01C0001 up.
    LPARAM down = 1 | (static_cast<LPARAM>(scanCode) << 16);
    LPARAM up = down | (1u << 30) | (1u << 31);
    PostMessageA(target, WM_KEYDOWN, virtualKey, down);
    PostMessageA(target, WM_KEYUP, virtualKey, up);
}

void AppSession::FocusItem(int id) {
    // With lParam TRUE, wParam is the control to focus. Posting queues it in order behind earlier
    // posted input.
    PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE);
}

bool AppSession::Settle() {
    // The edit control's "modified" flag is the marker: nothing in the program reads it,
    // and a posted message that sets it is handled only after everything posted before.
    HWND edit = Item(IDC_SETTINGS_PATH);
    DWORD_PTR modified = 0;
    // Clearing the flag by send runs synchronously and also shows that the program answers at all.
    // A modal loop still dispatches posted messages, so the flag also turns up while a message box
    // is open.
    if (!SendMessageTimeoutA(edit, EM_SETMODIFY, FALSE, 0, SMTO_NORMAL, kWaitMs, &modified)) {
        printf("  the program does not answer\n");
        return false;
    }
    PostMessageA(edit, EM_SETMODIFY, TRUE, 0);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kWaitMs) {
        if (!SendMessageTimeoutA(edit, EM_GETMODIFY, 0, 0, SMTO_NORMAL, kWaitMs, &modified)) {
            break;
        }
        if (modified) {
            return true;
        }
        Sleep(kPollMs);
    }
    printf("  the program did not settle\n");
    return false;
}

std::vector<HWND> AppSession::OtherDialogs() const {
    ThreadWindows found;
    // Only windows of the program's main thread, the thread the main dialog and its message boxes
    // run on.
    EnumThreadWindows(process.dwThreadId, CollectWindow, reinterpret_cast<LPARAM>(&found));
    std::vector<HWND> dialogs;
    for (HWND window : found.windows) {
        // Hidden ones count too: a message box is shown only once its modal loop idles.
        if (window != dialog && ClassOf(window) == kDialogClass) {
            dialogs.push_back(window);
        }
    }
    return dialogs;
}

HWND AppSession::WaitForWindow(const std::string& caption, DWORD timeoutMs) const {
    DWORD start = GetTickCount();
    // A do-while, so even a zero timeout checks once.
    do {
        for (HWND window : OtherDialogs()) {
            if (IsWindowVisible(window) && Text(window) == caption) {
                return window;
            }
        }
        Sleep(kPollMs);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

bool AppSession::WaitUntilGone(HWND window, DWORD timeoutMs) const {
    DWORD start = GetTickCount();
    while (IsWindow(window)) {
        if (GetTickCount() - start >= timeoutMs) {
            return false;
        }
        Sleep(kPollMs);
    }
    return true;
}

bool AppSession::IsRunning() const {
    // A zero-timeout wait that times out means the process has not ended yet.
    return process.hProcess && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
}

bool AppSession::WaitForExit(DWORD timeoutMs, DWORD* exitCode) {
    // *exitCode is written only when the process ended within timeoutMs.
    if (!process.hProcess || WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        return false;
    }
    return GetExitCodeProcess(process.hProcess, exitCode) != FALSE;
}
