// ">>": the chooser, the check that follows it, and the boxes a rejected file brings.
#include <windows.h>

#include <string>

#include "app_session.h"
#include "case_steps.h"
#include "cases.h"
#include "check.h"
#include "resource.h"
#include "test_files.h"

namespace {

constexpr int kChooserTypes = 0x470;     // cmb1
constexpr int kChooserReadOnly = 0x410;  // chk1

// Read as UTF-16: Wine 8 hands a cross-process CB_GETLBTEXT sent with SendMessageA back
// unconverted, as UTF-16.
std::string ComboItem(HWND combo, int index) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(combo, CB_GETLBTEXTLEN, index, 0, SMTO_NORMAL, kWaitMs, &length);
    if (length == static_cast<DWORD_PTR>(CB_ERR)) {
        return "<none>";
    }
    // One unit more than the length, for the terminating null the control writes.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&text[0]),
                        SMTO_NORMAL, kWaitMs, &copied);
    // `copied` counts units without the null, so resizing to it drops the null; a failed copy
    // leaves an empty string.
    text.resize(copied == static_cast<DWORD_PTR>(CB_ERR) ? 0 : copied);
    std::string ascii;
    // Each non-ASCII unit becomes '?', so the expected ASCII labels compare directly and a wrong
    // label still prints as plain text.
    for (wchar_t c : text) {
        ascii += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return ascii;
}

// Checks what the program asked of the chooser: its title and owner, an empty file-name box,
// exactly two file types with the first selected, and a visible read-only check box.
void CheckChooserRequest(AppSession& app, HWND chooser) {
    CheckText(app.Text(chooser), kChooserTitle, "chooser title");
    CheckText(app.Text(ChooserFileNameEdit(chooser)), "", "the chooser starts with no file name");
    Check(GetWindow(chooser, GW_OWNER) == app.Dialog(), "the chooser is owned by the dialog");
    HWND types = GetDlgItem(chooser, kChooserTypes);
    DWORD_PTR count = 0;
    DWORD_PTR selected = 0;
    // If either call times out, its result stays 0; `count` then fails the check below, while
    // `selected` would still pass.
    SendMessageTimeoutA(types, CB_GETCOUNT, 0, 0, SMTO_NORMAL, kWaitMs, &count);
    SendMessageTimeoutA(types, CB_GETCURSEL, 0, 0, SMTO_NORMAL, kWaitMs, &selected);
    Check(count == 2, "the chooser offers two file types (" + std::to_string(count) + ")");
    CheckText(ComboItem(types, 0), "BIN file (*.bin)", "first file type");
    CheckText(ComboItem(types, 1), "All files (*.*)", "second file type");
    Check(selected == 0, "the first file type is selected");
    HWND readOnly = GetDlgItem(chooser, kChooserReadOnly);
    Check(readOnly && IsWindowVisible(readOnly), "the chooser shows its read-only check box");
}

}  // namespace

// The program starts in `start` while the file lies in `other`, so the output must land in the
// start directory, not beside the chosen file.
void RunChooserOtherDirCase(const CaseContext& context) {
    std::string start = JoinPath(context.caseDir, "start");
    std::string other = JoinPath(context.caseDir, "other");
    MakeDirectory(start);
    MakeDirectory(other);
    std::string bytes = MakeConvertibleBytes(3);
    std::string source = JoinPath(other, "source.bin");
    WriteFileBytes(source, bytes);

    AppSession app(context.program, start);
    if (!Check(app.Start(), "the dialog appears")) {
        return;
    }
    HWND chooser = OpenChooser(app);
    if (!chooser) {
        return;
    }
    CheckChooserRequest(app, chooser);
    // As a user browses: into the other folder first, then the file by its bare name.
    PressInChooser(app, chooser, other, IDOK);
    Check(IsWindowVisible(chooser), "opening a folder keeps the chooser open");
    PressInChooser(app, chooser, "source.bin", IDOK);
    Check(app.WaitUntilGone(chooser) && app.Settle(), "opening the file closes the chooser");
    CheckText(app.ItemText(IDC_SETTINGS_PATH), source, "the chosen path is in the field");
    Check(app.IsItemEnabled(IDC_CONVERT), "\"Convert\" is enabled");
    CheckNoOtherWindow(app, "after choosing a valid file");

    ConvertAndCheckOutput(app, start, bytes, "converted into the start directory");
    // `other` holds only source.bin, so one file is expected there.
    CheckNoOutput(other, 1, "the chosen file's directory");
    std::string unchanged;
    Check(ReadFileBytes(source, &unchanged) && unchanged == bytes, "the chosen file is unchanged");
}

// Runs ">>" with a cancelled chooser for three field states in turn: empty, naming a missing file,
// and naming a valid file.
void RunChooserCancelledCase(const CaseContext& context) {
    std::string bytes = MakeConvertibleBytes(4);
    std::string source = JoinPath(context.caseDir, "typed.bin");
    WriteFileBytes(source, bytes);
    AppSession app(context.program, context.caseDir);
    if (!Check(app.Start(), "the dialog appears")) {
        return;
    }

    Check(BrowseAndCancel(app), "empty field: the chooser is cancelled");
    CheckText(app.ItemText(IDC_SETTINGS_PATH), "", "empty field: the field stays empty");
    Check(!app.IsItemEnabled(IDC_CONVERT), "empty field: \"Convert\" stays disabled");
    CheckNoOtherWindow(app, "empty field");
    // The case directory already holds typed.bin, hence 1.
    CheckNoOutput(context.caseDir, 1, "empty field");

    std::string missing = JoinPath(context.caseDir, "missing.bin");
    app.SetItemText(IDC_SETTINGS_PATH, missing);
    Check(BrowseAndCancel(app), "missing file: the chooser is cancelled");
    // Cancelling the chooser still checks the typed path, so a missing file brings the cannot-read
    // box.
    CheckErrorBox(app, kCheckCaption, kCannotReadText, "missing file");
    CheckText(app.ItemText(IDC_SETTINGS_PATH), missing, "missing file: the field keeps it");
    Check(!app.IsItemEnabled(IDC_CONVERT), "missing file: \"Convert\" stays disabled");

    app.SetItemText(IDC_SETTINGS_PATH, source);
    Check(BrowseAndCancel(app), "typed path: the chooser is cancelled");
    CheckText(app.ItemText(IDC_SETTINGS_PATH), source, "typed path: the field keeps it");
    Check(app.IsItemEnabled(IDC_CONVERT), "typed path: the check enables \"Convert\"");
    CheckNoOtherWindow(app, "typed path");
    ConvertAndCheckOutput(app, context.caseDir, bytes, "typed path converted");
}

namespace {

// One file the check must reject: its size and the four signature bytes handed to
// MakeSettingsBytes, with `what` labelling its checks.
struct RejectedFile {
    const char* what;
    size_t size;
    unsigned char signature[4];
};

const RejectedFile kRejectedFiles[] = {
    {"signature 2C 02 00 00", kConvertibleSize, {0x2C, 0x02, 0x00, 0x00}},
    {"signature 2C 01 00 01", kConvertibleSize, {0x2C, 0x01, 0x00, 0x01}},
    {"already converted, 2C 05 00 00", kConvertibleSize, {0x2C, 0x05, 0x00, 0x00}},
    {"8025 bytes, one short of a settings-file", 8025, {0x2C, 0x01, 0x00, 0x00}},
    {"8 bytes ending in 2C 01", 8, {0x2C, 0x01, 0x00, 0x00}},
    {"empty", 0, {0x2C, 0x01, 0x00, 0x00}},
};

}  // namespace

void RunRejectedCase(const CaseContext& context) {
    AppSession app(context.program, context.caseDir);
    if (!Check(app.Start(), "the dialog appears")) {
        return;
    }
    std::string lastRejected;
    int index = 0;
    for (const RejectedFile& file : kRejectedFiles) {
        // `index++` names the file before the increment and seeds it after: the first row is
        // rejected0.bin with seed 1, the second rejected1.bin with seed 2, and `index` ends at 6.
        std::string path = JoinPath(context.caseDir, "rejected" + std::to_string(index++) + ".bin");
        WriteFileBytes(path, MakeSettingsBytes(file.size, file.signature, index));
        app.SetItemText(IDC_SETTINGS_PATH, path);
        // Its result is not checked; CheckErrorBox reports whether the box came up.
        BrowseAndCancel(app);
        CheckErrorBox(app, kCheckCaption, kNotValidText, file.what);
        CheckText(app.ItemText(IDC_SETTINGS_PATH), path, std::string(file.what) + ": field kept");
        Check(!app.IsItemEnabled(IDC_CONVERT), std::string(file.what) + ": \"Convert\" stays disabled");
        lastRejected = path;
    }

    std::string valid = JoinPath(context.caseDir, "valid.bin");
    WriteFileBytes(valid, MakeConvertibleBytes(5));
    Check(TypeAndAccept(app, valid), "a valid file enables \"Convert\"");
    // The last rejected path is typed over an accepted one to see whether a later rejection takes
    // back an earlier acceptance.
    app.SetItemText(IDC_SETTINGS_PATH, lastRejected);
    BrowseAndCancel(app);
    CheckErrorBox(app, kCheckCaption, kNotValidText, "rejected after accepted");
    // The check leaves "Convert" enabled after this rejection, so a rejection alone does not
    // disable it.
    Check(app.IsItemEnabled(IDC_CONVERT), "rejected after accepted: \"Convert\" stays enabled");
    // Six rejected files plus valid.bin make 7; any conversion output would raise the count.
    CheckNoOutput(context.caseDir, index + 1, "checks alone");
}
