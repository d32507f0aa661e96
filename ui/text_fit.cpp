#include "text_fit.h"

#include <string>
#include <vector>

namespace {

struct Control {
    HWND window;
    RECT rect;  // in the dialog's client coordinates
};

bool HasClass(HWND window, const char* name) {
    char className[32] = "";
    GetClassNameA(window, className, sizeof(className));
    return lstrcmpiA(className, name) == 0;
}

// The pixels a control needs beside its text's width on each side, or -1 for a control
// whose text is not drawn as one line of its own width (fields, icons, frames).
int TextMargin(HWND window) {
    LONG style = GetWindowLongA(window, GWL_STYLE);
    if (HasClass(window, "Static")) {
        switch (style & SS_TYPEMASK) {
            case SS_LEFT:
            case SS_CENTER:
            case SS_RIGHT:
            case SS_SIMPLE:
            case SS_LEFTNOWORDWRAP:
                return 0;
            default:
                return -1;
        }
    }
    if (HasClass(window, "Button") && (style & (BS_ICON | BS_BITMAP)) == 0) {
        LONG type = style & BS_TYPEMASK;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
            // The button's raised edge, and the focus rectangle a pixel inside it.
            return GetSystemMetrics(SM_CXEDGE) + 1;
        }
    }
    return -1;
}

// The width the control's text takes drawn on one line in the control's own font.
int TextWidth(HWND window) {
    int length = GetWindowTextLengthA(window);
    if (length <= 0) {
        return 0;
    }
    std::vector<char> text(static_cast<size_t>(length) + 1);
    length = GetWindowTextA(window, text.data(), length + 1);
    HDC dc = GetDC(window);
    if (!dc) {
        return 0;
    }
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    UINT flags = DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS;
    if (HasClass(window, "Static") && (GetWindowLongA(window, GWL_STYLE) & SS_NOPREFIX)) {
        flags |= DT_NOPREFIX;
    }
    RECT needed = {0, 0, 0, 0};
    DrawTextA(dc, text.data(), length, &needed, flags);
    if (oldFont) {
        SelectObject(dc, oldFont);
    }
    ReleaseDC(window, dc);
    return needed.right - needed.left;
}

std::vector<Control> ListControls(HWND dialog) {
    std::vector<Control> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        Control control = {child, {}};
        GetWindowRect(child, &control.rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&control.rect), 2);
        controls.push_back(control);
    }
    return controls;
}

bool ShareARow(const RECT& a, const RECT& b) {
    return a.top < b.bottom && b.top < a.bottom;
}

LONG RightmostEdge(const std::vector<Control>& controls) {
    LONG right = 0;
    for (const Control& control : controls) {
        right = control.rect.right > right ? control.rect.right : right;
    }
    return right;
}

void MoveControl(const Control& control) {
    SetWindowPos(control.window, nullptr, control.rect.left, control.rect.top,
                 control.rect.right - control.rect.left, control.rect.bottom - control.rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Widens controls[index] by `growth`; its neighbours to the right move along only when
// they would otherwise be overlapped, and then all of them, keeping their gaps.
void Widen(std::vector<Control>& controls, size_t index, LONG growth) {
    Control& grown = controls[index];
    LONG oldRight = grown.rect.right;
    grown.rect.right += growth;
    MoveControl(grown);
    bool overlaps = false;
    for (const Control& other : controls) {
        overlaps |= &other != &grown && ShareARow(other.rect, grown.rect) &&
                    other.rect.left >= oldRight && other.rect.left < grown.rect.right;
    }
    if (!overlaps) {
        return;
    }
    for (Control& other : controls) {
        if (&other != &grown && ShareARow(other.rect, grown.rect) && other.rect.left >= oldRight) {
            OffsetRect(&other.rect, growth, 0);
            MoveControl(other);
        }
    }
}

}  // namespace

void FitControlsToText(HWND dialog) {
    std::vector<Control> controls = ListControls(dialog);
    LONG rightmost = RightmostEdge(controls);
    for (size_t i = 0; i < controls.size(); i++) {
        int margin = TextMargin(controls[i].window);
        if (margin < 0) {
            continue;
        }
        RECT client;
        GetClientRect(controls[i].window, &client);
        LONG growth = TextWidth(controls[i].window) + 2 * margin - client.right;
        if (growth > 0) {
            Widen(controls, i, growth);
        }
    }
    // A row pushed past the others keeps the dialog's right margin, and the dialog its
    // centre.
    LONG widening = RightmostEdge(controls) - rightmost;
    if (widening > 0) {
        RECT frame;
        GetWindowRect(dialog, &frame);
        SetWindowPos(dialog, nullptr, frame.left - widening / 2, frame.top,
                     frame.right - frame.left + widening, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
