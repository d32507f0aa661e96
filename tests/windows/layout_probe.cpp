// Loaded into the running dialog program by the tests, it measures the dialog's controls
// from inside: fonts and device contexts belong to their process, so a text's extent in
// a control's own font can only be taken there. WriteLayout runs on a thread the tests
// start in the program and writes one line per control:
//
//   dpi DPI client WIDTH HEIGHT
//   control ID CLASS STYLE LEFT TOP RIGHT BOTTOM CLIENT_WIDTH CLIENT_HEIGHT TEXT_WIDTH
//           TEXT_HEIGHT FONT_HEIGHT ICON_WIDTH ICON_HEIGHT
//
// Rectangles are in the dialog's client coordinates, sizes in pixels; the text's extent
// is GetTextExtentPoint32A of the control's text in the font it draws with (WM_GETFONT).
#include <windows.h>

#include <cstdio>
#include <vector>

#include "layout_probe.h"

namespace {

struct Extent {
    SIZE text = {0, 0};
    LONG fontHeight = 0;
};

Extent MeasureText(HWND control) {
    Extent extent;
    int length = GetWindowTextLengthA(control);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    length = GetWindowTextA(control, text.data(), static_cast<int>(text.size()));
    HDC dc = GetDC(control);
    if (!dc) {
        return extent;
    }
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    if (length > 0) {
        GetTextExtentPoint32A(dc, text.data(), length, &extent.text);
    }
    TEXTMETRICA metrics;
    if (GetTextMetricsA(dc, &metrics)) {
        extent.fontHeight = metrics.tmHeight;
    }
    if (old) {
        SelectObject(dc, old);
    }
    ReleaseDC(control, dc);
    return extent;
}

SIZE IconSize(HWND control) {
    SIZE size = {0, 0};
    HICON icon = reinterpret_cast<HICON>(SendMessageA(control, BM_GETIMAGE, IMAGE_ICON, 0));
    ICONINFO info;
    if (!icon || !GetIconInfo(icon, &info)) {
        return size;
    }
    BITMAP bitmap;
    if (GetObjectA(info.hbmMask, sizeof(bitmap), &bitmap)) {
        size.cx = bitmap.bmWidth;
        // A monochrome icon's mask holds its AND and XOR halves one above the other.
        size.cy = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
    }
    DeleteObject(info.hbmMask);
    if (info.hbmColor) {
        DeleteObject(info.hbmColor);
    }
    return size;
}

}  // namespace

extern "C" __declspec(dllexport) DWORD WINAPI WriteLayout(void* parameter) {
    const LayoutRequest* request = static_cast<const LayoutRequest*>(parameter);
    HWND dialog = reinterpret_cast<HWND>(request->dialog);
    FILE* out = fopen(request->path, "w");
    if (!out) {
        return 1;
    }
    HDC screen = GetDC(nullptr);
    RECT client;
    GetClientRect(dialog, &client);
    fprintf(out, "dpi %d client %ld %ld\n", GetDeviceCaps(screen, LOGPIXELSY), client.right,
            client.bottom);
    ReleaseDC(nullptr, screen);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[64] = "";
        GetClassNameA(child, className, sizeof(className));
        RECT rect, inner;
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        GetClientRect(child, &inner);
        Extent extent = MeasureText(child);
        SIZE icon = IconSize(child);
        fprintf(out, "control %d %s %08lx %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld\n",
                GetDlgCtrlID(child), className,
                static_cast<unsigned long>(GetWindowLongA(child, GWL_STYLE)), rect.left, rect.top,
                rect.right, rect.bottom, inner.right, inner.bottom, extent.text.cx,
                extent.text.cy, extent.fontHeight, icon.cx, icon.cy);
    }
    return fclose(out) == 0 ? 0 : 1;
}
