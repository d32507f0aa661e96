/*
 * Tells whether an icon is on screen inside a window by comparing pixels. PaintPixels gives each
 * drawing a 32-bit top-down memory bitmap and copies its pixels out. DrawIconOn uses it to render
 * the icon over a solid colour. IsIconShownIn uses it once to copy the window's screen area and
 * twice to render the icon, on black and on white, then slides the icon over the copy.
 * WaitUntilIconShownIn repeats that check until it holds or time runs out.
 */
#include "screen_pixels.h"

#include <vector>

namespace {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<DWORD> data;  // 0x00RRGGBB, top row first
    // Masks off the unused top byte, so pixels compare by colour alone; x and y must lie inside
    // width and height.
    DWORD At(int x, int y) const { return data[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

// Runs `paint` on a 32-bit top-down bitmap of the given size and returns its pixels; none
// when `paint` fails.
template <typename Paint>
Pixels PaintPixels(int width, int height, Paint paint) {
    Pixels pixels;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row 0 of `bits` is the top row, as At expects.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (memory && bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (paint(memory, screen)) {
            // GDI may batch drawing; flushing makes the bits hold it before they are copied.
            GdiFlush();
            pixels.width = width;
            pixels.height = height;
            const DWORD* first = static_cast<const DWORD*>(bits);
            pixels.data.assign(first, first + static_cast<size_t>(width) * height);
        }
        // The bitmap is deselected first, because DeleteObject cannot delete a bitmap still
        // selected into a DC.
        SelectObject(memory, old);
    }
    if (bitmap) {
        DeleteObject(bitmap);
    }
    if (memory) {
        DeleteDC(memory);
    }
    ReleaseDC(nullptr, screen);
    return pixels;
}

Pixels DrawIconOn(HICON icon, int size, COLORREF background) {
    return PaintPixels(size, size, [&](HDC memory, HDC) {
        HBRUSH brush = CreateSolidBrush(background);
        RECT all = {0, 0, size, size};
        FillRect(memory, &all, brush);
        DeleteObject(brush);
        return DrawIconEx(memory, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL) != FALSE;
    });
}

}  // namespace

std::vector<DWORD> DrawIconPixels(HICON icon, int size, COLORREF background) {
    return DrawIconOn(icon, size, background).data;
}

bool IsIconShownIn(HWND window, HICON icon, int size) {
    RECT area;
    if (!icon || !GetWindowRect(window, &area)) {
        return false;
    }
    int width = area.right - area.left;
    int height = area.bottom - area.top;
    if (width < size || height < size) {
        return false;
    }
    Pixels screen = PaintPixels(width, height, [&](HDC memory, HDC screenDc) {
        return BitBlt(memory, 0, 0, width, height, screenDc, area.left, area.top, SRCCOPY) !=
               FALSE;
    });
    // A pixel that comes out the same on black and on white is an opaque pixel of the icon.
    Pixels onBlack = DrawIconOn(icon, size, RGB(0, 0, 0));
    Pixels onWhite = DrawIconOn(icon, size, RGB(255, 255, 255));
    if (screen.data.empty() || onBlack.data.empty() || onWhite.data.empty()) {
        return false;
    }
    // Every position where the icon fits whole is tried; a 32-pixel icon in a 100 by 50 window
    // gives 69 by 19 positions.
    for (int top = 0; top + size <= height; top++) {
        for (int left = 0; left + size <= width; left++) {
            bool matches = true;
            int compared = 0;
            for (int y = 0; y < size && matches; y++) {
                for (int x = 0; x < size && matches; x++) {
                    if (onBlack.At(x, y) != onWhite.At(x, y)) {
                        continue;
                    }
                    compared++;
                    matches = screen.At(left + x, top + y) == onBlack.At(x, y);
                }
            }
            // An icon with no opaque pixel never counts as shown, since nothing was compared.
            if (matches && compared > 0) {
                return true;
            }
        }
    }
    return false;
}

bool WaitUntilIconShownIn(HWND window, HICON icon, int size, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!IsIconShownIn(window, icon, size)) {
        // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap.
        if (GetTickCount() - start >= timeoutMs) {
            return false;
        }
        Sleep(50);
    }
    return true;
}
