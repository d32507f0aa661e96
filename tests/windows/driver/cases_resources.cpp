// The resources inside the built programs: the dialog template and the icon on its browse
// button exactly as they always were, the programs' own icon first in line (what Explorer,
// the taskbar and Alt+Tab show), the version block with the CMake project's version and
// the manifest; nothing else.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cases.h"
#include "check.h"
#include "resource.h"
#include "screen_pixels.h"
#include "test_files.h"

namespace {

// A little-endian cursor over a resource's bytes: Word never reads past `size`, but sets `failed`
// and returns 0, so parsing goes on and the check at the end reports it.
struct Reader {
    const unsigned char* data;
    size_t size;
    size_t at = 0;
    bool failed = false;

    // Low byte first: bytes 0x34, 0x12 give 0x1234.
    unsigned Word() {
        if (at + 2 > size) {
            failed = true;
            return 0;
        }
        unsigned value = data[at] | (data[at + 1] << 8);
        at += 2;
        return value;
    }
    unsigned long Dword() {
        // The low word is stored first: 0x80C808C0 lies in the file as C0 08 C8 80.
        unsigned long low = Word();
        return low | (static_cast<unsigned long>(Word()) << 16);
    }
    // Sign-extends the word, so 0xFFFF reads as -1, as the template's signed coordinates need.
    int Short() { return static_cast<short>(Word()); }
    // A UTF-16 string, shown as ASCII; an ordinal (0xFFFF, n) becomes "#n".
    std::string StringOrOrdinal() {
        // The first word picks the form: 0xFFFF for an ordinal, 0 for an empty string, anything
        // else as the string's first character.
        unsigned first = Word();
        if (first == 0xFFFF) {
            return "#" + std::to_string(Word());
        }
        std::string text;
        // Reads up to and including the terminating 0, which leaves `at` on the field after the
        // string; a read past the end also ends the loop.
        for (unsigned c = first; c != 0 && !failed; c = Word()) {
            text += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return text;
    }
    // Rounds `at` up to a multiple of 4: 13 becomes 16, 16 stays 16.
    void AlignDword() { at = (at + 3) & ~static_cast<size_t>(3); }
};

// One control as CheckDialogTemplate must find it, listed in kControls in template order, which is
// also the tab order.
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

// Names collected into a set, so the order they are enumerated in is ignored and duplicates count
// once.
struct Found {
    std::set<std::string> entries;
};

std::string Name(LPCSTR name) {
    // An integer ID becomes "#n" and a string name stays as it is, so types and names compare as
    // text, for example RT_DIALOG as "#5".
    return IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name;
}

BOOL CALLBACK AddName(HMODULE, LPCSTR, LPSTR name, LONG_PTR context) {
    // Used by EnumResourceNamesA; returning TRUE keeps the enumeration going over every name.
    reinterpret_cast<Found*>(context)->entries.insert(Name(name));
    return TRUE;
}

// Names in the order of the resource directory, the order Explorer reads them in.
BOOL CALLBACK AppendName(HMODULE, LPCSTR, LPSTR name, LONG_PTR context) {
    // Unlike AddName this keeps the order and every entry, which the icon group check needs.
    reinterpret_cast<std::vector<std::string>*>(context)->push_back(Name(name));
    return TRUE;
}

BOOL CALLBACK AddType(HMODULE, LPSTR type, LONG_PTR context) {
    // The same for resource types, for EnumResourceTypesA.
    reinterpret_cast<Found*>(context)->entries.insert(Name(type));
    return TRUE;
}

// Find, load, lock: if any step yields null it returns false and leaves the reader untouched.
bool LoadResourceBytes(HMODULE module, LPCSTR type, LPCSTR name, Reader* reader) {
    HRSRC found = FindResourceA(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        return false;
    }
    reader->data = static_cast<const unsigned char*>(data);
    // `size` bounds the reader's Word reads.
    reader->size = SizeofResource(module, found);
    return true;
}

// Always 8 hex digits with a 0x prefix, so a style that differs shows all of its bits in the
// failure message.
std::string Hex(unsigned long value) {
    char text[16];
    snprintf(text, sizeof(text), "0x%08lX", value);
    return text;
}

// Reads the dialog template field by field in the order it is stored; every read moves `at`, so
// the checks must follow that order.
void CheckDialogTemplate(HMODULE module) {
    Reader t{};
    if (!Check(LoadResourceBytes(module, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(IDD_MAIN), &t),
               "dialog 101 is in the program")) {
        return;
    }
    // Header: style, extended style, number of controls, then position and size as signed words.
    unsigned long style = t.Dword();
    unsigned long exStyle = t.Dword();
    unsigned count = t.Word();
    int x = t.Short(), y = t.Short(), cx = t.Short(), cy = t.Short();
    CheckText(Hex(style), "0x80C808C0", "dialog style");
    CheckText(Hex(exStyle), "0x00000000", "dialog extended style");
    Check(x == 0 && y == 0 && cx == 298 && cy == 58,
          "dialog at 0,0, 298 x 58: " + std::to_string(x) + "," + std::to_string(y) + ", " +
              std::to_string(cx) + " x " + std::to_string(cy));
    // Menu and class are each an empty string, a single 0 word, when the dialog has neither.
    CheckText(t.StringOrOrdinal(), "", "dialog menu");
    CheckText(t.StringOrOrdinal(), "", "dialog class");
    CheckText(t.StringOrOrdinal(), "Quimel SettingsConverter " SETTINGS_PROJECT_VERSION,
              "dialog caption");
    // The font size comes after the caption, followed by the font's name.
    Check(t.Word() == 8, "dialog font size 8");
    CheckText(t.StringOrOrdinal(), "MS Sans Serif", "dialog font");
    // The controls are read only when there are exactly 5, since the loop reads one entry for each
    // of kControls.
    if (!Check(count == 5, "dialog has 5 controls: " + std::to_string(count))) {
        return;
    }
    for (const ExpectedControl& expected : kControls) {
        // Each control entry starts on a 4-byte boundary.
        t.AlignDword();
        unsigned long itemStyle = t.Dword();
        unsigned long itemExStyle = t.Dword();
        int ix = t.Short(), iy = t.Short(), icx = t.Short(), icy = t.Short();
        int id = static_cast<int>(t.Word());
        std::string windowClass = t.StringOrOrdinal();
        std::string text = t.StringOrOrdinal();
        // The word gives the number of creation-data bytes, which are skipped to reach the next
        // entry.
        unsigned extra = t.Word();
        t.at += extra;
        std::string name = "control " + std::to_string(expected.id);
        // IDs are compared in template order, so a control that moved in the order fails here even
        // if all of its fields match.
        Check(id == expected.id, name + " in its place in the tab order (found " +
                                     std::to_string(id) + ")");
        CheckText(Hex(itemStyle), Hex(expected.style), name + " style");
        CheckText(Hex(itemExStyle), "0x00000000", name + " extended style");
        Check(ix == expected.x && iy == expected.y && icx == expected.cx && icy == expected.cy,
              name + " position and size");
        CheckText(windowClass, expected.windowClass, name + " class");
        CheckText(text, expected.text, name + " text");
    }
    // `failed` catches reads past the end; `at <= size` catches skips past it by AlignDword or the
    // creation data.
    Check(!t.failed && t.at <= t.size, "dialog template read within its size");
}

// The elements of an XML text, in order, without their namespaces' prefixes.
std::vector<std::string> ElementNames(const std::string& xml) {
    // Each opening or self-closing tag gives one name, in the order of the text.
    std::vector<std::string> names;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        // Skips the XML declaration, closing tags and comments, so each element is named once.
        if (at + 1 < xml.size() && (xml[at + 1] == '?' || xml[at + 1] == '/' || xml[at + 1] == '!')) {
            continue;
        }
        // The name ends at whitespace, '/' or '>': "<requestedExecutionLevel level=..." gives
        // "requestedExecutionLevel"; a tag that never ends takes the rest of the text.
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
    // Exactly one manifest resource (type 24), with ID 1.
    Check(manifests.entries == std::set<std::string>{"#1"}, "the only manifest is 1");
    Reader manifest{};
    if (!Check(LoadResourceBytes(module, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1), &manifest),
               "manifest 1 is in the program")) {
        return;
    }
    // The bytes are taken as they are stored.
    std::string text(reinterpret_cast<const char*>(manifest.data), manifest.size);
    Check(text.find("<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/"
                    "WindowsSettings\">UTF-8</activeCodePage>") != std::string::npos,
          "the manifest declares the UTF-8 code page");
    Check(text.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>") !=
              std::string::npos,
          "the manifest declares asInvoker");
    // Compared in order, so an extra, missing or reordered element fails; nesting is not compared.
    const std::vector<std::string> kElements = {
        "assembly", "trustInfo", "security", "requestedPrivileges", "requestedExecutionLevel",
        "application", "windowsSettings", "activeCodePage"};
    std::vector<std::string> found = ElementNames(text);
    std::string list;
    for (const std::string& name : found) {
        list += " " + name;
    }
    Check(found == kElements, "the manifest holds nothing else:" + list);
}

void CheckBrowseIcon(HMODULE module) {
    Reader group{};
    if (!Check(LoadResourceBytes(module, MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(IDI_BROWSE),
                                 &group),
               "icon group 113 is in the program")) {
        return;
    }
    // Group header: a reserved word, the type (1 for icons) and the number of entries.
    group.Word();
    unsigned type = group.Word();
    unsigned count = group.Word();
    Check(type == 1 && count == 1, "icon group 113 holds exactly one image");
    // Width and height are single bytes; `at += 4` also skips the colour count and the reserved
    // byte.
    unsigned width = group.data[group.at];
    unsigned height = group.data[group.at + 1];
    group.at += 4;
    group.Word();  // planes
    unsigned bits = group.Word();
    group.Dword();  // bytes
    // The entry ends with the ID of the RT_ICON resource that holds the image.
    unsigned imageId = group.Word();
    Check(width == 16 && height == 16 && bits == 8, "the image is 16 x 16 with 8 bits per pixel");

    Reader image{};
    if (!Check(LoadResourceBytes(module, MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(imageId), &image),
               "the icon image is in the program")) {
        return;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, image.data, sizeof(header));
    // The bitmap's height is twice the icon's, because the colour rows and the mask rows are
    // stacked in one bitmap.
    Check(header.biWidth == 16 && header.biHeight == 32 && header.biBitCount == 8 &&
              header.biCompression == BI_RGB,
          "the image's bitmap is 16 x 16, 8 bits, with a mask");
    // biClrUsed of 0 means the full palette, 256 entries for 8 bits.
    size_t paletteEntries = header.biClrUsed ? header.biClrUsed : 256;
    const RGBQUAD* palette = reinterpret_cast<const RGBQUAD*>(image.data + header.biSize);
    const unsigned char* colour = image.data + header.biSize + paletteEntries * sizeof(RGBQUAD);
    // A row of 16 one-byte pixels is already a multiple of 4 bytes, so the colour rows take 16 *
    // 16 = 256 bytes.
    const unsigned char* mask = colour + 16 * 16;
    // The mask has 16 bits per row, padded to 4 bytes, so it needs 64 bytes after the colour rows.
    if (!Check(mask + 16 * 4 <= image.data + image.size, "the image holds pixels and mask")) {
        return;
    }
    std::set<unsigned long> used;
    int transparent = 0;
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            // x = 9 reads byte 1 of the row, bit 6; a set bit marks a transparent pixel, whose
            // colour is ignored.
            bool clear = (mask[y * 4 + x / 8] >> (7 - x % 8)) & 1;
            if (clear) {
                transparent++;
                continue;
            }
            const RGBQUAD& c = palette[colour[y * 16 + x]];
            // Colours are packed as 0xRRGGBB to match kFourColours; the bitmap's rows run
            // bottom-up, which does not matter to a set.
            used.insert((c.rgbRed << 16) | (c.rgbGreen << 8) | c.rgbBlue);
        }
    }
    const std::set<unsigned long> kFourColours = {0x000000, 0x808000, 0xFFFF00, 0xFFFFFF};
    Check(used == kFourColours, "the icon uses black, olive, yellow and white, and no other colour");
    // Between 1 and 255 clear pixels: the icon has a clear background and something drawn on it.
    Check(transparent > 0 && transparent < 256, "the icon's mask leaves its background clear");
}

// The programs' icon: 16, 32 and 48 pixels as 32-bit bitmaps with alpha and mask, and
// 256 as a PNG, in one group.
void CheckProgramIcon(HMODULE module, const std::string& what) {
    Reader group{};
    if (!Check(LoadResourceBytes(module, MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(IDI_PROGRAM),
                                 &group),
               what + ": icon group 100 is in the program")) {
        return;
    }
    group.Word();
    unsigned type = group.Word();
    unsigned count = group.Word();
    // Stops here because the loop reads exactly 4 entries.
    if (!Check(type == 1 && count == 4, what + ": icon group 100 holds 4 images")) {
        return;
    }
    // The group's entries must be in this order, smallest first.
    const unsigned kSizes[] = {16, 32, 48, 256};
    for (unsigned size : kSizes) {
        std::string name = what + ": the " + std::to_string(size) + " px image";
        // A width or height byte of 0 stands for 256.
        unsigned width = group.data[group.at] ? group.data[group.at] : 256;
        unsigned height = group.data[group.at + 1] ? group.data[group.at + 1] : 256;
        group.at += 4;
        group.Word();  // planes
        unsigned bits = group.Word();
        group.Dword();  // bytes
        unsigned imageId = group.Word();
        Check(width == size && height == size && bits == 32,
              name + " is listed as " + std::to_string(width) + " x " + std::to_string(height) +
                  " with " + std::to_string(bits) + " bits");
        Reader image{};
        if (!Check(LoadResourceBytes(module, MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(imageId), &image),
                   name + " is in the program")) {
            continue;
        }
        if (size == 256) {
            // A PNG: its signature, then IHDR with width and height, big-endian.
            bool png = image.size > 24 && std::memcmp(image.data, "\x89PNG\r\n\x1a\n", 8) == 0 &&
                       std::memcmp(image.data + 12, "IHDR", 4) == 0;
            // The width lies at bytes 16 to 19: after the 8-byte signature, the 4-byte chunk
            // length and "IHDR".
            unsigned long pngWidth = png ? (image.data[16] << 24 | image.data[17] << 16 |
                                            image.data[18] << 8 | image.data[19])
                                         : 0;
            Check(png && pngWidth == 256, name + " is a PNG of 256 x 256");
            continue;
        }
        BITMAPINFOHEADER header;
        std::memcpy(&header, image.data, sizeof(header));
        // Header, 4 bytes per pixel, then mask rows padded to 4 bytes: 16 px gives 40 + 1024 + 64
        // = 1128, 48 px gives 40 + 9216 + 384 = 9640.
        size_t expected = sizeof(header) + size * size * 4 + size * ((size + 31) / 32 * 4);
        Check(header.biWidth == static_cast<LONG>(size) &&
                  header.biHeight == static_cast<LONG>(2 * size) && header.biBitCount == 32 &&
                  header.biCompression == BI_RGB && image.size == expected,
              name + " is a 32-bit bitmap with its mask");
    }
}

// What Explorer shows for the file: the first icon group, at the system's icon size.
void CheckExplorerIcon(const std::string& path, HMODULE module, const std::string& what) {
    HICON shown = nullptr;
    // Index 0, the first icon group, at the large size only.
    UINT found = ExtractIconExW(Wide(path).c_str(), 0, &shown, nullptr, 1);
    if (!Check(found == 1 && shown != nullptr, what + ": Explorer finds an icon in the file")) {
        return;
    }
    // The icon is compared at the system's large icon size, the size ExtractIconExW returned.
    int size = GetSystemMetrics(SM_CXICON);
    HICON own = static_cast<HICON>(
        LoadImageA(module, MAKEINTRESOURCEA(IDI_PROGRAM), IMAGE_ICON, size, size, 0));
    HICON browse = static_cast<HICON>(
        LoadImageA(module, MAKEINTRESOURCEA(IDI_BROWSE), IMAGE_ICON, size, size, 0));
    // Over one fixed background, so that the transparent parts are compared too.
    const COLORREF magenta = RGB(255, 0, 255);
    std::vector<DWORD> shownPixels = DrawIconPixels(shown, size, magenta);
    // An empty pixel vector fails, so two draws that both failed do not pass as equal.
    Check(own && !shownPixels.empty() && shownPixels == DrawIconPixels(own, size, magenta),
          what + ": Explorer shows the programs' own icon");
    if (browse) {
        // Also fails if the shown icon is the browse button's, which would be the case if group
        // 113 came first.
        Check(shownPixels != DrawIconPixels(browse, size, magenta),
              what + ": not the browse button's icon");
        DestroyIcon(browse);
    }
    if (own) {
        DestroyIcon(own);
    }
    DestroyIcon(shown);
}

std::string VersionString(const std::vector<char>& block, const char* name) {
    // 040904B0 is language 0x0409 with code page 0x04B0 (1200), the same pair the Translation
    // check requires.
    std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    // A missing value gives the text "(missing)", which then shows in the failing comparison.
    if (!VerQueryValueW(block.data(), Wide(key).c_str(), &value, &length) || !value) {
        return "(missing)";
    }
    return Utf8(static_cast<const wchar_t*>(value));
}

// Properties > Details and Task Manager: the version block, read as Explorer reads it.
void CheckVersion(const std::string& path, const std::string& description,
                  const std::string& internalName, const std::string& fileName) {
    const std::string what = fileName + "'s version block";
    DWORD ignored = 0;
    // A size of 0 means the file has no version block; it is also read by path, which is why each
    // program's module is freed before.
    DWORD size = GetFileVersionInfoSizeW(Wide(path).c_str(), &ignored);
    std::vector<char> block(size);
    if (!Check(size > 0 && GetFileVersionInfoW(Wide(path).c_str(), 0, size, block.data()),
               what + " is in the program")) {
        return;
    }
    // The CMake project's version, MAJOR.MINOR: numbers MAJOR, MINOR, 0, 0.
    const std::string version = SETTINGS_PROJECT_VERSION;
    char* rest = nullptr;
    // "1.2" gives 1 and 2; a version without a dot, such as "3", gives minor 0.
    unsigned long major = std::strtoul(version.c_str(), &rest, 10);
    unsigned long minor = *rest == '.' ? std::strtoul(rest + 1, nullptr, 10) : 0;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (Check(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
                  fixed && length >= sizeof(*fixed) && fixed->dwSignature == VS_FFI_SIGNATURE,
              what + ": the fixed part")) {
        // MAJOR in the high word and MINOR in the low one: "1.2" gives 0x00010002.
        DWORD expected = (major << 16) | minor;
        Check(fixed->dwFileVersionMS == expected && fixed->dwFileVersionLS == 0 &&
                  fixed->dwProductVersionMS == expected && fixed->dwProductVersionLS == 0,
              what + ": file and product version " + version);
        // Flags count only where the mask marks them valid; any such flag set fails.
        Check(fixed->dwFileType == VFT_APP && fixed->dwFileOS == VOS_NT_WINDOWS32 &&
                  (fixed->dwFileFlags & fixed->dwFileFlagsMask) == 0,
              what + ": an application for Windows NT, no debug or pre-release flag");
    }
    WORD* translation = nullptr;
    // 4 bytes is exactly one language and code page pair.
    Check(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                         reinterpret_cast<void**>(&translation), &length) &&
              length == 4 && translation[0] == 0x409 && translation[1] == 1200,
          what + ": U.S. English in UTF-16");
    CheckText(VersionString(block, "ProductName"), "Quimel SettingsConverter", what + ": ProductName");
    CheckText(VersionString(block, "FileDescription"), description, what + ": FileDescription");
    CheckText(VersionString(block, "CompanyName"), "Quimel", what + ": CompanyName");
    CheckText(VersionString(block, "FileVersion"), version, what + ": FileVersion");
    CheckText(VersionString(block, "ProductVersion"), version, what + ": ProductVersion");
    CheckText(VersionString(block, "InternalName"), internalName, what + ": InternalName");
    CheckText(VersionString(block, "OriginalFilename"), fileName, what + ": OriginalFilename");
}

// Keeps the enumeration's order, so the caller can check which group comes first.
std::vector<std::string> IconGroups(HMODULE module) {
    std::vector<std::string> groups;
    EnumResourceNamesA(module, MAKEINTRESOURCEA(14), AppendName,
                       reinterpret_cast<LONG_PTR>(&groups));
    return groups;
}

}  // namespace

void RunResourcesCase(const CaseContext& context) {
    // Loaded as a data file, so resources can be read without running the program.
    HMODULE module = LoadLibraryExA(context.program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!Check(module != nullptr, "the program loads as a data file")) {
        return;
    }
    Found types;
    // The program's resource types, collected as "#n" names.
    EnumResourceTypesA(module, AddType, reinterpret_cast<LONG_PTR>(&types));
    // RT_ICON, RT_DIALOG, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST: no string table or menu.
    Check(types.entries == std::set<std::string>{"#3", "#5", "#14", "#16", "#24"},
          "resource types are exactly icon, dialog, icon group, version and manifest");
    Found dialogs;
    EnumResourceNamesA(module, MAKEINTRESOURCEA(5), AddName, reinterpret_cast<LONG_PTR>(&dialogs));
    Check(dialogs.entries == std::set<std::string>{"#101"}, "the only dialog is 101");
    // Order counts here: group 100 must come before 113.
    Check(IconGroups(module) == std::vector<std::string>{"#100", "#113"},
          "the icon groups are 100, the programs' icon, and then 113");
    CheckDialogTemplate(module);
    CheckBrowseIcon(module);
    CheckProgramIcon(module, "SettingsConverter.exe");
    CheckManifest(module);
    CheckExplorerIcon(context.program, module, "SettingsConverter.exe");
    // Freed before CheckVersion, which reads the file by its path.
    FreeLibrary(module);
    CheckVersion(context.program, "Quimel SettingsConverter", "SettingsConverter",
                 "SettingsConverter.exe");

    // settings-convert.exe: the same icon, manifest and version, and nothing else.
    std::string tool = ConsoleToolPath(context.program);
    // The same variable now holds the console tool's module.
    module = LoadLibraryExA(tool.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!Check(module != nullptr, "settings-convert.exe loads as a data file")) {
        return;
    }
    Found toolTypes;
    EnumResourceTypesA(module, AddType, reinterpret_cast<LONG_PTR>(&toolTypes));
    // The same types as the dialog program, less RT_DIALOG (#5): the tool has no dialog.
    Check(toolTypes.entries == std::set<std::string>{"#3", "#14", "#16", "#24"},
          "settings-convert.exe's resource types are exactly icon, icon group, version and "
          "manifest");
    Check(IconGroups(module) == std::vector<std::string>{"#100"},
          "settings-convert.exe's only icon group is 100");
    CheckProgramIcon(module, "settings-convert.exe");
    CheckManifest(module);
    CheckExplorerIcon(tool, module, "settings-convert.exe");
    FreeLibrary(module);
    CheckVersion(tool, "Quimel SettingsConverter for the command prompt", "settings-convert",
                 "settings-convert.exe");
}
