#include "case_steps.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "check.h"
#include "resource.h"
#include "screen_pixels.h"
#include "test_files.h"

const char kChooserTitle[] = "Quimel SettingsConverter";
const char kCheckCaption[] = "Open settings-file";
const char kConvertCaption[] = "Convert settings-file";
const char kNotValidText[] = "ERROR:\n\nNot a valid settings-file !";
const char kCannotReadText[] = "ERROR:\n\nCannot read the settings-file !";
const char kCannotWriteText[] = "ERROR:\n\nCannot write the converted settings-file !";

namespace {

constexpr int kChooserFileName = 0x47C;   // cmb13
constexpr int kMessageBoxText = 0xFFFF;
constexpr int kMessageBoxIcon = 0x440;

}  // namespace

HWND ChooserFileNameEdit(HWND chooser) {
    HWND box = GetDlgItem(chooser, kChooserFileName);
    for (int depth = 0; box && depth < 3; depth++) {
        char name[64] = "";
        GetClassNameA(box, name, sizeof(name));
        if (lstrcmpiA(name, "Edit") == 0) {
            return box;
        }
        HWND child = FindWindowExA(box, nullptr, nullptr, nullptr);
        box = child;
    }
    return nullptr;
}

HWND OpenChooser(AppSession& app) {
    app.ClickItem(IDC_BROWSE);
    HWND chooser = app.WaitForWindow(kChooserTitle);
    Check(chooser != nullptr, "\">>\" opens the chooser");
    if (chooser) {
        app.Settle();
    }
    return chooser;
}

bool PressInChooser(AppSession& app, HWND chooser, const std::string& fileName, int buttonId) {
    HWND edit = ChooserFileNameEdit(chooser);
    if (!Check(edit != nullptr, "the chooser has a file-name box")) {
        return false;
    }
    app.SetText(edit, fileName);
    app.Click(GetDlgItem(chooser, buttonId));
    return app.Settle();
}

bool CloseChooserWith(AppSession& app, HWND chooser, int buttonId) {
    app.Click(GetDlgItem(chooser, buttonId));
    if (!Check(app.WaitUntilGone(chooser), "the chooser closes")) {
        return false;
    }
    return app.Settle();
}

bool BrowseAndCancel(AppSession& app) {
    HWND chooser = OpenChooser(app);
    return chooser && CloseChooserWith(app, chooser, IDCANCEL);
}

bool BrowseAndPick(AppSession& app, const std::string& path) {
    HWND chooser = OpenChooser(app);
    if (!chooser) {
        return false;
    }
    if (!PressInChooser(app, chooser, path, IDOK)) {
        return false;
    }
    if (!Check(app.WaitUntilGone(chooser), "the chooser closes on Open")) {
        CloseChooserWith(app, chooser, IDCANCEL);
        return false;
    }
    return app.Settle();
}

namespace {

// A Windows program cannot be an X client, so the harness (ui_test_harness.sh) does what
// needs the X display: it takes KIND.request from the case's directory, one argument a
// line, carries it out and answers with the exit status in KIND.status.
bool AskHarness(const std::string& caseDir, const std::string& kind, const std::string& request,
                const std::string& what) {
    std::string requestPath = JoinPath(caseDir, kind + ".request");
    std::string statusPath = JoinPath(caseDir, kind + ".status");
    DeleteFileW(Wide(statusPath).c_str());
    // Written aside and renamed, so the harness never reads half a request.
    if (!WriteFileBytes(requestPath + ".tmp", request) ||
        !MoveFileW(Wide(requestPath + ".tmp").c_str(), Wide(requestPath).c_str())) {
        return Check(false, what + ": the request is written");
    }
    std::string status;
    DWORD start = GetTickCount();
    while (!ReadFileBytes(statusPath, &status)) {
        if (GetTickCount() - start > 2 * kWaitMs) {
            return Check(false, what + ": the harness carries it out (no answer)");
        }
        Sleep(20);
    }
    DeleteFileW(Wide(statusPath).c_str());
    if (status != "0\n") {
        std::string log;
        ReadFileBytes(JoinPath(caseDir, kind + ".log"), &log);
        return Check(false, what + ": " + Printable(log));
    }
    return true;
}

// Where Wine keeps the X window of a top-level window; readable from any process.
uintptr_t XWindowOf(HWND window) {
    return reinterpret_cast<uintptr_t>(GetPropA(window, "__wine_x11_whole_window"));
}

}  // namespace

// The harness drags the files with xdnd-drop (xdnd_drop.c) through the XDND protocol. Wine's
// X11 driver turns the drop into a WM_DROPFILES with a drop handle of the program's own,
// exactly as a Linux file manager's drop.
bool DropFiles(AppSession& app, const std::string& caseDir, const std::vector<std::string>& paths) {
    uintptr_t xWindow = XWindowOf(app.Dialog());
    if (!Check(xWindow != 0, "the dialog has an X window to drop onto")) {
        return false;
    }
    RECT field;
    GetWindowRect(app.Item(IDC_SETTINGS_PATH), &field);
    std::string request = std::to_string(xWindow) + "\n" +
                          std::to_string((field.left + field.right) / 2) + "\n" +
                          std::to_string((field.top + field.bottom) / 2) + "\n";
    for (const std::string& path : paths) {
        request += UnixPath(path) + "\n";
    }
    return AskHarness(caseDir, "drop", request, "the drop is taken") && app.Settle();
}

namespace {

// Waits until the control holds at least `length` UTF-16 units: key events reach the
// program's queue only once Wine has read them from the X server, and a posted message
// goes before them.
bool WaitForTextLength(AppSession& app, int itemId, size_t length) {
    DWORD start = GetTickCount();
    while (Wide(app.ItemText(itemId)).size() < length) {
        if (GetTickCount() - start >= kWaitMs) {
            return false;
        }
        Sleep(20);
    }
    return true;
}

}  // namespace

// The harness types with xdotool: key presses and releases on the X server, which Wine's X11
// driver turns into WM_KEYDOWN, WM_CHAR and WM_KEYUP in the program's own message queue.
// A run of ASCII is typed at once; a character of another script goes alone, on a key the
// harness maps to it, once the character before it has arrived.
bool TypeKeys(AppSession& app, const std::string& caseDir, int itemId, const std::string& text) {
    uintptr_t xWindow = XWindowOf(app.Dialog());
    if (!Check(xWindow != 0, "the dialog has an X window to type into")) {
        return false;
    }
    app.FocusItem(itemId);
    if (!app.Settle()) {
        return false;
    }
    std::wstring wide = Wide(text);
    size_t expected = Wide(app.ItemText(itemId)).size();
    for (size_t at = 0; at < wide.size();) {
        size_t end = at;
        std::string kind = "type";
        std::string argument;
        if (wide[at] < 0x80) {
            while (end < wide.size() && wide[end] < 0x80) {
                end++;
            }
            argument = Utf8(wide.substr(at, end - at));
        } else {
            end = at + 1;
            char keysym[16];
            snprintf(keysym, sizeof(keysym), "U%04X", static_cast<unsigned>(wide[at]));
            kind = "key";
            argument = keysym;
        }
        expected += end - at;
        std::string request = std::to_string(xWindow) + "\n" + argument + "\n";
        if (!AskHarness(caseDir, kind, request, "the keys are typed")) {
            return false;
        }
        if (!WaitForTextLength(app, itemId, expected)) {
            return Check(false, "the typed characters arrive: \"" + argument + "\" after \"" +
                                    app.ItemText(itemId) + "\"");
        }
        at = end;
    }
    return app.Settle();
}

bool TypeAndAccept(AppSession& app, const std::string& path) {
    app.SetItemText(IDC_SETTINGS_PATH, path);
    return BrowseAndCancel(app) && app.IsItemEnabled(IDC_CONVERT);
}

void CheckErrorBox(AppSession& app, const std::string& caption, const std::string& text,
                   const std::string& what) {
    HWND box = app.WaitForWindow(caption);
    if (!Check(box != nullptr, what + ": a box captioned \"" + caption + "\" appears")) {
        CheckNoOtherWindow(app, what);
        return;
    }
    CheckText(app.Text(GetDlgItem(box, kMessageBoxText)), text, what + ": box text");
    Check(GetWindow(box, GW_OWNER) == app.Dialog(), what + ": the box is owned by the dialog");
    HICON errorIcon = LoadIconA(nullptr, IDI_HAND);
    Check(WaitUntilIconShownIn(GetDlgItem(box, kMessageBoxIcon), errorIcon,
                               GetSystemMetrics(SM_CXICON), kWaitMs),
          what + ": the box shows the error icon");
    int buttons = 0;
    HWND ok = nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[64] = "";
        GetClassNameA(child, name, sizeof(name));
        if (lstrcmpiA(name, "Button") == 0 && IsWindowVisible(child)) {
            buttons++;
            ok = child;
        }
    }
    Check(buttons == 1 && GetDlgCtrlID(ok) == IDOK && app.Text(ok) == "OK",
          what + ": the box has one button, OK");
    app.Click(GetDlgItem(box, IDOK));
    Check(app.WaitUntilGone(box) && app.Settle(), what + ": OK closes the box");
}

void CheckNoOtherWindow(AppSession& app, const std::string& what) {
    std::vector<HWND> others = app.OtherDialogs();
    std::string titles;
    for (HWND window : others) {
        titles += " \"" + Printable(app.Text(window)) + "\"";
    }
    Check(others.empty(), what + ": no box or chooser is open" +
                              (titles.empty() ? "" : " (found" + titles + ")"));
}

void ConvertAndCheckOutput(AppSession& app, const std::string& directory,
                           const std::string& source, const std::string& what) {
    if (!Check(app.IsItemEnabled(IDC_CONVERT), what + ": \"Convert\" is enabled to press")) {
        return;
    }
    std::vector<std::string> filesBefore = ListFiles(directory);
    // The name's time is taken during the press, so it must lie within these bounds; a
    // local-time name is hours away under the zone the tests run in.
    int64_t before = UtcNowMs();
    app.ClickItem(IDC_CONVERT);
    bool settled = app.Settle();
    int64_t after = UtcNowMs();
    Check(settled, what + ": the conversion finishes");
    CheckNoOtherWindow(app, what);

    std::vector<std::string> filesAfter = ListFiles(directory);
    std::vector<std::string> outputs;
    for (const std::string& name : filesAfter) {
        if (std::find(filesBefore.begin(), filesBefore.end(), name) == filesBefore.end()) {
            outputs.push_back(name);
        }
    }
    if (!Check(outputs.size() == 1 && filesAfter.size() == filesBefore.size() + 1,
               what + ": exactly one new file appears in " + directory)) {
        return;
    }
    int64_t stamp = OutputNameTimeMs(outputs[0]);
    Check(stamp >= before && stamp <= after,
          what + ": " + outputs[0] + " is named after the UTC time of the conversion");
    std::string written;
    bool read = ReadFileBytes(JoinPath(directory, outputs[0]), &written);
    Check(read && written == ExpectedConversion(source),
          what + ": it holds the converted bytes (" + std::to_string(written.size()) + " bytes)");
    CheckText(app.ItemText(IDC_SETTINGS_PATH), "", what + ": the path field is emptied");
    Check(!app.IsItemEnabled(IDC_CONVERT), what + ": \"Convert\" is disabled again");
    // Pressing "Convert" focused it; a disabled button must not keep the keyboard's focus.
    Check(app.FocusedWindow() == app.Item(IDC_SETTINGS_PATH),
          what + ": the focus is back in the path field");
}

void CheckNoOutput(const std::string& directory, size_t others, const std::string& what) {
    size_t found = ListFiles(directory).size();
    Check(found == others, what + ": no file is written to " + directory + " (" +
                               std::to_string(found) + " there, " + std::to_string(others) +
                               " expected)");
}
