// The widening itself, on a dialog of the test's own whose label is far too narrow: the
// dialog program's own template never makes a control reach its neighbour.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "text_fit.h"
#include "text_fit_test.h"

namespace {

// Every control of the test dialog, so Layout captures the whole state before and after.
const int kIds[] = {IDC_FIT_LONG_LABEL, IDC_FIT_FIELD, IDC_FIT_ROW_BUTTON, IDC_FIT_SHORT_LABEL,
                    IDC_FIT_OTHER_ROW};

// Returns TRUE only for WM_INITDIALOG, letting the dialog set its default focus, and leaves every
// other message to default handling.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

RECT RectInDialog(HWND dialog, int id) {
    RECT rect;
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    // The RECT's two POINTs are mapped from screen coordinates to the dialog's client coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::map<int, RECT> Layout(HWND dialog) {
    std::map<int, RECT> rects;
    for (int id : kIds) {
        rects[id] = RectInDialog(dialog, id);
    }
    return rects;
}

LONG TextWidth(HWND control) {
    char text[256] = "";
    // The text is read up to 255 characters and measured in the control's own font, the one the
    // label draws with.
    int length = GetWindowTextA(control, text, sizeof(text));
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(dc, text, length, &extent);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return extent.cx;
}

LONG Width(const RECT& rect) {
    return rect.right - rect.left;
}

bool SameRect(const RECT& a, const RECT& b) {
    return EqualRect(&a, &b) != FALSE;
}

}  // namespace

TEST(TextFit, grown_label_pushes_its_row_and_the_dialog) {
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_TEXT_FIT_TEST),
                                     nullptr, PlainDialogProc, 0);
    ASSERT_NE(dialog, nullptr) << "the test's dialog cannot be made: error " << GetLastError();
    std::map<int, RECT> before = Layout(dialog);
    RECT frameBefore;
    GetWindowRect(dialog, &frameBefore);
    HWND label = GetDlgItem(dialog, IDC_FIT_LONG_LABEL);
    LONG needed = TextWidth(label);
    ASSERT_GT(needed, Width(before[IDC_FIT_LONG_LABEL])) << "the label must start too narrow";

    FitControlsToText(dialog);
    std::map<int, RECT> after = Layout(dialog);
    RECT frameAfter;
    GetWindowRect(dialog, &frameAfter);

    RECT client;
    GetClientRect(label, &client);
    // The label's client area must be at least as wide as its measured text.
    EXPECT_GE(client.right, needed) << "the label is as wide as its text";
    LONG growth = Width(after[IDC_FIT_LONG_LABEL]) - Width(before[IDC_FIT_LONG_LABEL]);
    // growth is the widening of the label alone; the field and the button are expected to shift by
    // exactly that.
    EXPECT_EQ(after[IDC_FIT_LONG_LABEL].left, before[IDC_FIT_LONG_LABEL].left) << "it grows rightwards";
    // Its neighbour, and what lies beyond it on the row, move by as much, keeping their gaps.
    for (int id : {IDC_FIT_FIELD, IDC_FIT_ROW_BUTTON}) {
        RECT moved = before[id];
        OffsetRect(&moved, growth, 0);
        EXPECT_TRUE(SameRect(after[id], moved)) << "control " << id << " moves right by " << growth;
    }
    for (int id : {IDC_FIT_SHORT_LABEL, IDC_FIT_OTHER_ROW}) {
        EXPECT_TRUE(SameRect(after[id], before[id])) << "control " << id << " on the other row stays";
    }
    // The dialog keeps its margin right of the row that now reaches furthest.
    LONG reach = after[IDC_FIT_ROW_BUTTON].right - before[IDC_FIT_OTHER_ROW].right;
    // For example, if the button ends at 240 after the push and the other row at 220, the dialog
    // must be 20 pixels wider. reach uses the other row's rectangle from before, which the loop
    // above checked is unchanged.
    ASSERT_GT(reach, 0) << "the row must be pushed past the other row for this test";
    EXPECT_EQ(Width(frameAfter), Width(frameBefore) + reach) << "the dialog grows by " << reach;
    RECT overlap;
    // The grown label must not overlap the field it pushed.
    EXPECT_FALSE(IntersectRect(&overlap, &after[IDC_FIT_LONG_LABEL], &after[IDC_FIT_FIELD]));
    DestroyWindow(dialog);
}
