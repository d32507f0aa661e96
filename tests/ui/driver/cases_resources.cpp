// The resources inside the built program: exactly the dialog template, the icon the
// program is drawn from and the manifest, and nothing else.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cases.h"
#include "check.h"
#include "resource.h"

namespace {

// Reads little-endian 16-bit words from a resource. A read past size sets failed, returns 0 and
// leaves at unchanged. failed stays set, so one final check covers every read before it.
struct Reader {
    const unsigned char* data;
    size_t size;
    size_t at = 0;
    bool failed = false;

    unsigned Word() {
        if (at + 2 > size) {
            failed = true;
            return 0;
        }
        // The low byte comes first: the bytes 0x65 0x00 give 101.
        unsigned value = data[at] | (data[at + 1] << 8);
        at += 2;
        return value;
    }
    unsigned long Dword() {
        // The low word is read first, so the bytes 00 00 01 50 give 0x50010000.
        unsigned long low = Word();
        return low | (static_cast<unsigned long>(Word()) << 16);
    }
    // Sign-extends: 0xFFFF becomes -1, as dialog coordinates may be negative.
    int Short() { return static_cast<short>(Word()); }
    // A UTF-16 string, shown as ASCII; an ordinal (0xFFFF, n) becomes "#n".
    std::string StringOrOrdinal() {
        unsigned first = Word();
        if (first == 0xFFFF) {
            return "#" + std::to_string(Word());
        }
        std::string text;
        // Reading stops at the terminating zero word or at the first failed read, so a truncated
        // string cannot loop forever.
        for (unsigned c = first; c != 0 && !failed; c = Word()) {
            text += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return text;
    }
    // Rounds up to the next multiple of 4 from the resource's start, for example 13 to 16; 16
    // stays 16.
    void AlignDword() { at = (at + 3) & ~static_cast<size_t>(3); }
};

// One control as it should appear in the template, in the template's order. That order is the tab
// order, which is why the loop compares ids position by position.
struct ExpectedControl {
    unsigned long style;
    int x, y, cx, cy;
    int id;
    const char* windowClass;  // predefined classes as atoms: #128 button, #129 edit, #130 static
    const char* text;
};

// Child and visible (0x50000000) plus each control's own styles.
const ExpectedControl kControls[] = {
    {0x50020000, 10, 14, 54, 8, IDC_CHANNEL_LABEL, "#130", "Channel-Settings"},  // SS_LEFT, WS_GROUP
    {0x50810080, 69, 10, 198, 14, IDC_SETTINGS_PATH, "#129", ""},  // border, tab stop, ES_AUTOHSCROLL
    {0x50010040, 273, 9, 18, 14, IDC_BROWSE, "#128", ">>"},       // tab stop, BS_ICON
    {0x50010000, 183, 33, 51, 14, IDC_CONVERT, "#128", "Convert"},
    {0x50010000, 240, 33, 51, 14, IDC_CANCEL_BUTTON, "#128", "Cancel"},
};

// Collects names from the Enum callbacks. A set ignores duplicates and order, so each comparison
// checks only which names exist.
struct Found {
    std::set<std::string> entries;
};

std::string Name(LPCSTR name) {
    // Numeric ids become "#n" (MAKEINTRESOURCE(101) gives "#101"), so numeric and string names can
    // share one set.
    return IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name;
}

BOOL CALLBACK AddName(HMODULE, LPCSTR, LPSTR name, LONG_PTR context) {
    reinterpret_cast<Found*>(context)->entries.insert(Name(name));
    // Returning TRUE lets the enumeration go on to the next name.
    return TRUE;
}

BOOL CALLBACK AddType(HMODULE, LPSTR type, LONG_PTR context) {
    reinterpret_cast<Found*>(context)->entries.insert(Name(type));
    return TRUE;
}

bool LoadResourceBytes(HMODULE module, LPCSTR type, LPCSTR name, Reader* reader) {
    HRSRC found = FindResourceA(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    // Any failure along the chain (not found, not loaded, not locked) gives false, and the reader
    // is left untouched. The data stays inside the loaded module, so each reader is valid only
    // until FreeLibrary.
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        return false;
    }
    reader->data = static_cast<const unsigned char*>(data);
    reader->size = SizeofResource(module, found);
    return true;
}

std::string Hex(unsigned long value) {
    char text[16];
    // Eight hex digits with leading zeros, so that 0x50010000 and a shorter value compare as text,
    // and a mismatch prints both values in full.
    snprintf(text, sizeof(text), "0x%08lX", value);
    return text;
}

void CheckDialogTemplate(HMODULE module) {
    Reader t{};
    if (!Check(LoadResourceBytes(module, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(IDD_MAIN), &t),
               "dialog 101 is in the program")) {
        return;
    }
    // The fixed header is read field by field in template order: style, extended style, control
    // count, then position and size.
    unsigned long style = t.Dword();
    unsigned long exStyle = t.Dword();
    unsigned count = t.Word();
    int x = t.Short(), y = t.Short(), cx = t.Short(), cy = t.Short();
    CheckText(Hex(style), "0x80C808C0", "dialog style");
    CheckText(Hex(exStyle), "0x00000000", "dialog extended style");
    Check(x == 0 && y == 0 && cx == 298 && cy == 58,
          "dialog at 0,0, 298 x 58: " + std::to_string(x) + "," + std::to_string(y) + ", " +
              std::to_string(cx) + " x " + std::to_string(cy));
    // An empty string here means the template holds a plain zero word, that is, no menu and the
    // default dialog class.
    CheckText(t.StringOrOrdinal(), "", "dialog menu");
    CheckText(t.StringOrOrdinal(), "", "dialog class");
    CheckText(t.StringOrOrdinal(), "Quimel SettingsConverter 1.00", "dialog caption");
    Check(t.Word() == 8, "dialog font size 8");
    CheckText(t.StringOrOrdinal(), "MS Sans Serif", "dialog font");
    // The control loop below assumes exactly the five entries of kControls, so with any other
    // count it would read the wrong bytes as controls.
    if (!Check(count == 5, "dialog has 5 controls: " + std::to_string(count))) {
        return;
    }
    for (const ExpectedControl& expected : kControls) {
        // Each control's entry begins on a 4-byte boundary after the previous string data.
        t.AlignDword();
        unsigned long itemStyle = t.Dword();
        unsigned long itemExStyle = t.Dword();
        int ix = t.Short(), iy = t.Short(), icx = t.Short(), icy = t.Short();
        int id = static_cast<int>(t.Word());
        std::string windowClass = t.StringOrOrdinal();
        std::string text = t.StringOrOrdinal();
        // A word giving the size of the control's creation data. Those bytes are skipped so that
        // the next control is found.
        unsigned extra = t.Word();
        t.at += extra;
        std::string name = "control " + std::to_string(expected.id);
        Check(id == expected.id, name + " in its place in the tab order (found " +
                                     std::to_string(id) + ")");
        CheckText(Hex(itemStyle), Hex(expected.style), name + " style");
        CheckText(Hex(itemExStyle), "0x00000000", name + " extended style");
        Check(ix == expected.x && iy == expected.y && icx == expected.cx && icy == expected.cy,
              name + " position and size");
        CheckText(windowClass, expected.windowClass, name + " class");
        CheckText(text, expected.text, name + " text");
    }
    // A single check catches a truncated template, whichever read first ran past the end.
    Check(!t.failed && t.at <= t.size, "dialog template read within its size");
}

// The elements of an XML text, in order, without their namespaces' prefixes.
std::vector<std::string> ElementNames(const std::string& xml) {
    std::vector<std::string> names;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        // Skips processing instructions, closing tags, comments and declarations, so each element
        // is counted once, by its opening tag.
        if (at + 1 < xml.size() && (xml[at + 1] == '?' || xml[at + 1] == '/' || xml[at + 1] == '!')) {
            continue;
        }
        // The name ends at whitespace, '/' or '>', so both <a x="1"> and <b/> give just the name.
        size_t end = xml.find_first_of(" \t\r\n/>", at + 1);
        names.push_back(xml.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
    }
    return names;
}

// What Windows reads before the program starts: UTF-8 as the code page of the "A"
// functions, asInvoker (no UAC file virtualisation), and no other setting, so that neither
// Common Controls 6 nor DPI awareness changes the dialog's look.
void CheckManifest(HMODULE module) {
    Found manifests;
    EnumResourceNamesA(module, MAKEINTRESOURCEA(24), AddName,
                       reinterpret_cast<LONG_PTR>(&manifests));
    // The manifest must be the only name under type 24, with id 1.
    Check(manifests.entries == std::set<std::string>{"#1"}, "the only manifest is 1");
    Reader manifest{};
    if (!Check(LoadResourceBytes(module, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1), &manifest),
               "manifest 1 is in the program")) {
        return;
    }
    std::string text(reinterpret_cast<const char*>(manifest.data), manifest.size);
    // These are exact substring matches, so a different attribute order, different quoting or
    // different spacing fails even if the meaning is the same.
    Check(text.find("<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/"
                    "WindowsSettings\">UTF-8</activeCodePage>") != std::string::npos,
          "the manifest declares the UTF-8 code page");
    Check(text.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>") !=
              std::string::npos,
          "the manifest declares asInvoker");
    const std::vector<std::string> kElements = {
        "assembly", "trustInfo", "security", "requestedPrivileges", "requestedExecutionLevel",
        "application", "windowsSettings", "activeCodePage"};
    std::vector<std::string> found = ElementNames(text);
    std::string list;
    for (const std::string& name : found) {
        list += " " + name;
    }
    // The list is compared in full and in order, so an extra, missing, repeated or moved element
    // fails the check.
    Check(found == kElements, "the manifest holds nothing else:" + list);
}

void CheckBrowseIcon(HMODULE module) {
    Reader group{};
    if (!Check(LoadResourceBytes(module, MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(IDI_BROWSE),
                                 &group),
               "icon group 113 is in the program")) {
        return;
    }
    // The group header is a reserved word, a type word and an image count. The single entry after
    // it starts with one byte each for width and height.
    group.Word();
    unsigned type = group.Word();
    unsigned count = group.Word();
    Check(type == 1 && count == 1, "icon group 113 holds exactly one image");
    unsigned width = group.data[group.at];
    unsigned height = group.data[group.at + 1];
    // Steps over width, height, colour count and the reserved byte.
    group.at += 4;
    group.Word();  // planes
    unsigned bits = group.Word();
    group.Dword();  // bytes
    unsigned imageId = group.Word();
    Check(width == 16 && height == 16 && bits == 8, "the image is 16 x 16 with 8 bits per pixel");

    Reader image{};
    if (!Check(LoadResourceBytes(module, MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(imageId), &image),
               "the icon image is in the program")) {
        return;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, image.data, sizeof(header));
    // An icon bitmap records twice its height (16 becomes 32) because the colour pixels and the
    // mask are stacked in one image.
    Check(header.biWidth == 16 && header.biHeight == 32 && header.biBitCount == 8 &&
              header.biCompression == BI_RGB,
          "the image's bitmap is 16 x 16, 8 bits, with a mask");
    // A biClrUsed of zero means a full palette, which is 256 entries at 8 bits.
    size_t paletteEntries = header.biClrUsed ? header.biClrUsed : 256;
    const RGBQUAD* palette = reinterpret_cast<const RGBQUAD*>(image.data + header.biSize);
    const unsigned char* colour = image.data + header.biSize + paletteEntries * sizeof(RGBQUAD);
    // The colour rows take 16 bytes each, one per pixel, which is already a multiple of 4.
    const unsigned char* mask = colour + 16 * 16;
    // Mask rows are one bit per pixel, so 16 pixels need 2 bytes, padded to 4 bytes per row; the
    // whole mask is therefore 64 bytes.
    if (!Check(mask + 16 * 4 <= image.data + image.size, "the image holds pixels and mask")) {
        return;
    }
    std::set<unsigned long> used;
    int transparent = 0;
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            // The most significant bit comes first: x = 0 is bit 7 of the row's byte 0, and x = 9
            // is bit 6 of byte 1. A set bit marks the pixel as transparent.
            bool clear = (mask[y * 4 + x / 8] >> (7 - x % 8)) & 1;
            if (clear) {
                transparent++;
                continue;
            }
            const RGBQUAD& c = palette[colour[y * 16 + x]];
            // Packs the colour as 0xRRGGBB, so that palette entries compare with kFourColours. Row
            // order does not matter, since only the set is compared.
            used.insert((c.rgbRed << 16) | (c.rgbGreen << 8) | c.rgbBlue);
        }
    }
    const std::set<unsigned long> kFourColours = {0x000000, 0x808000, 0xFFFF00, 0xFFFFFF};
    Check(used == kFourColours, "the icon uses black, olive, yellow and white, and no other colour");
    // At least one pixel is transparent and at least one is drawn: the mask is neither empty nor
    // full.
    Check(transparent > 0 && transparent < 256, "the icon's mask leaves its background clear");
}

}  // namespace

void RunResourcesCase(const CaseContext& context) {
    // Loaded as a data file, the module's resources can be read without running any of its code.
    HMODULE module = LoadLibraryExA(context.program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!Check(module != nullptr, "the program loads as a data file")) {
        return;
    }
    Found types;
    EnumResourceTypesA(module, AddType, reinterpret_cast<LONG_PTR>(&types));
    // RT_ICON, RT_DIALOG, RT_GROUP_ICON, RT_MANIFEST: no version block or string table.
    Check(types.entries == std::set<std::string>{"#3", "#5", "#14", "#24"},
          "resource types are exactly icon, dialog, icon group and manifest");
    Found dialogs;
    EnumResourceNamesA(module, MAKEINTRESOURCEA(5), AddName, reinterpret_cast<LONG_PTR>(&dialogs));
    Check(dialogs.entries == std::set<std::string>{"#101"}, "the only dialog is 101");
    Found groups;
    EnumResourceNamesA(module, MAKEINTRESOURCEA(14), AddName, reinterpret_cast<LONG_PTR>(&groups));
    Check(groups.entries == std::set<std::string>{"#113"}, "the only icon group is 113");
    CheckDialogTemplate(module);
    CheckBrowseIcon(module);
    CheckManifest(module);
    // Every reader above points into the module, so freeing it comes last.
    FreeLibrary(module);
}
