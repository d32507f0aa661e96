// The dialog at every usual display scaling: each control's text whole inside it, and
// no two controls over each other.
#include <windows.h>

#include <string>

#include "app_session.h"
#include "cases.h"
#include "check.h"
#include "dialog_layout.h"
#include "resource.h"
#include "test_files.h"

namespace {

// Where Wine and Windows take the display's dpi from, read by each program as it starts.
const char kDesktopKey[] = "Control Panel\\Desktop";
const char kDpiValue[] = "LogPixels";
constexpr int kControlCount = 5;
// A push button's text keeps clear of its raised edge.
constexpr LONG kButtonEdge = 2;

std::string FontsDirectory(const char* name) {
    char windows[MAX_PATH] = "";
    UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    return JoinPath(std::string(windows, length < MAX_PATH ? length : 0), name);
}

// Moves every font file of the prefix from `from` to `to`; Wine lists the fonts anew in
// each program it starts.
bool MoveFonts(const std::string& from, const std::string& to) {
    bool moved = MakeDirectory(to);
    for (const std::string& name : ListFiles(from)) {
        moved &= MoveFileA(JoinPath(from, name).c_str(), JoinPath(to, name).c_str()) != FALSE;
    }
    return moved;
}

// The prefix holds Wine's own copies of Windows' fonts, "MS Sans Serif" among them; a
// prefix without them, as a user's own usually is, draws the dialog in a TrueType font that
// Wine picks in their place, whose widths grow with the dpi differently. Moving them out
// and back is idempotent.
bool UseWindowsFonts(bool use) {
    std::string fonts = FontsDirectory("Fonts");
    std::string hidden = FontsDirectory("Fonts.hidden");
    return use ? MoveFonts(hidden, fonts) : MoveFonts(fonts, hidden);
}

bool SetDisplayDpi(int dpi) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    DWORD value = static_cast<DWORD>(dpi);
    bool set = RegSetValueExA(key, kDpiValue, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value),
                              sizeof(value)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

void ForgetDisplayDpi() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, kDpiValue);
        RegCloseKey(key);
    }
}

std::string SizeText(SIZE size) {
    return std::to_string(size.cx) + "x" + std::to_string(size.cy) + " px";
}

// What a control shows, and the room it needs around it; false for one that shows no
// text of its own width.
bool ShownContent(const ControlLayout& control, SIZE* content, LONG* edge) {
    DWORD type = control.style & 0x0F;  // SS_TYPEMASK's and BS_TYPEMASK's low bits
    if (control.className == "Static" && (type == SS_LEFT || type == SS_CENTER ||
                                          type == SS_RIGHT || type == SS_SIMPLE ||
                                          type == SS_LEFTNOWORDWRAP)) {
        *content = control.text;
        *edge = 0;
        return true;
    }
    if (control.className == "Button" && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)) {
        *content = (control.style & BS_ICON) ? control.icon : control.text;
        *edge = kButtonEdge;
        return true;
    }
    if (control.className == "Edit") {
        *content = {0, control.fontHeight};
        *edge = 0;
        return true;
    }
    return false;
}

void CheckLayout(const AppSession& app, const DialogLayout& layout, int dpi, const std::string& at) {
    Check(layout.dpi == dpi, at + "the program sees " + std::to_string(layout.dpi) + " dpi");
    Check(layout.controls.size() == kControlCount,
          at + std::to_string(layout.controls.size()) + " controls measured");
    for (size_t i = 0; i < layout.controls.size(); i++) {
        const ControlLayout& control = layout.controls[i];
        std::string name = "control " + std::to_string(control.id) + " \"" +
                           app.ItemText(control.id) + "\"";
        SIZE content;
        LONG edge;
        Check(ShownContent(control, &content, &edge), at + name + " is a control this test knows");
        if (ShownContent(control, &content, &edge)) {
            Check(content.cx > 0 || control.className == "Edit", at + name + " shows something");
            Check(content.cx + 2 * edge <= control.client.cx &&
                      content.cy + 2 * edge <= control.client.cy,
                  at + name + ": " + SizeText(content) + " fits inside " + SizeText(control.client));
        }
        const RECT& rect = control.rect;
        Check(rect.left >= 0 && rect.top >= 0 && rect.right <= layout.client.cx &&
                  rect.bottom <= layout.client.cy,
              at + name + " lies inside the dialog");
        for (size_t j = i + 1; j < layout.controls.size(); j++) {
            RECT overlap;
            Check(!IntersectRect(&overlap, &rect, &layout.controls[j].rect),
                  at + name + " and control " + std::to_string(layout.controls[j].id) + " do not overlap");
        }
    }
}

}  // namespace

void RunTextFitsCase(const CaseContext& context, bool windowsFonts, int dpi) {
    std::string at = std::string(windowsFonts ? "in Windows' fonts" : "in Wine's substitutes") +
                     " at " + std::to_string(dpi) + " dpi: ";
    if (!Check(UseWindowsFonts(windowsFonts), at + "the fonts are in place") ||
        !Check(SetDisplayDpi(dpi), at + "the display's dpi is set")) {
        return;
    }
    AppSession app(context.program, context.caseDir);
    DialogLayout layout;
    if (Check(app.Start(), at + "the dialog appears") &&
        Check(MeasureDialogLayout(app, context.caseDir, &layout), at + "the layout is measured")) {
        CheckLayout(app, layout, dpi, at);
    }
    app.ClickItem(IDC_CANCEL_BUTTON);
    DWORD exitCode = 0;
    Check(app.WaitForExit(kWaitMs, &exitCode), at + "\"Cancel\" ends the program");
}

bool RestoreFontsAndDpi() {
    ForgetDisplayDpi();
    return UseWindowsFonts(true);
}
