// Files named in any script, in folders named so too, picked in the chooser, typed into the
// path field key by key or dropped onto the dialog; and what a drop of several files, a
// folder or a not-valid file brings.
//
// The prefix keeps Wine's default code page, 1252, which holds none of these names: only
// the program's manifest (UTF-8) lets its "A" functions carry them.
#include <windows.h>

#include <string>
#include <vector>

#include "app_session.h"
#include "case_steps.h"
#include "cases.h"
#include "check.h"
#include "resource.h"
#include "test_files.h"

namespace {

constexpr UINT kWesternCodePage = 1252;

struct NamedFile {
    const char* script;
    const char* folder;
    const char* name;
};

const NamedFile kNamedFiles[] = {
    {"Cyrillic", u8"Папка настроек", u8"Настройки.bin"},
    {"Greek", u8"Φάκελος", u8"Ρυθμίσεις.bin"},
    {"CJK", u8"設定フォルダ", u8"設定.bin"},
};

// The program runs from a folder that code page 1252 cannot name either.
const char kStartFolder[] = u8"Ergebnis-出力-Вывод";

struct Prepared {
    std::string start;
    std::vector<std::string> folders;
    std::vector<std::string> sources;
    std::vector<std::string> bytes;
};

Prepared PrepareNamedFiles(const CaseContext& context, int seed) {
    Check(GetACP() == kWesternCodePage,
          "the Wine prefix has the Western code page 1252 (found " + std::to_string(GetACP()) + ")");
    Prepared files;
    files.start = JoinPath(context.caseDir, kStartFolder);
    Check(MakeDirectory(files.start), std::string("the start folder ") + kStartFolder);
    for (const NamedFile& file : kNamedFiles) {
        std::string folder = JoinPath(context.caseDir, file.folder);
        std::string source = JoinPath(folder, file.name);
        std::string bytes = MakeConvertibleBytes(seed++);
        Check(MakeDirectory(folder) && WriteFileBytes(source, bytes),
              std::string(file.script) + ": " + source);
        files.folders.push_back(folder);
        files.sources.push_back(source);
        files.bytes.push_back(bytes);
    }
    return files;
}

void CheckUnchanged(const Prepared& files) {
    for (size_t i = 0; i < files.sources.size(); i++) {
        std::string now;
        Check(ReadFileBytes(files.sources[i], &now) && now == files.bytes[i],
              files.sources[i] + " is unchanged");
    }
}

}  // namespace

void RunChooserAnyNameCase(const CaseContext& context) {
    Prepared files = PrepareNamedFiles(context, 21);
    AppSession app(context.program, files.start);
    if (!Check(app.Start(), "the dialog appears")) {
        return;
    }
    for (size_t i = 0; i < files.sources.size(); i++) {
        std::string what = kNamedFiles[i].script;
        HWND chooser = OpenChooser(app);
        if (!chooser) {
            return;
        }
        // As a user browses: into the folder, then the file by its name.
        PressInChooser(app, chooser, files.folders[i], IDOK);
        Check(IsWindowVisible(chooser), what + ": opening the folder keeps the chooser open");
        PressInChooser(app, chooser, kNamedFiles[i].name, IDOK);
        if (!Check(app.WaitUntilGone(chooser) && app.Settle(), what + ": the chooser closes")) {
            CloseChooserWith(app, chooser, IDCANCEL);
            continue;
        }
        CheckNoOtherWindow(app, what);
        CheckText(app.ItemText(IDC_SETTINGS_PATH), files.sources[i],
                  what + ": the chosen path is in the field whole");
        ConvertAndCheckOutput(app, files.start, files.bytes[i], what + " converted");
    }
    CheckUnchanged(files);
}

void RunTypedAnyNameCase(const CaseContext& context) {
    Prepared files = PrepareNamedFiles(context, 51);
    AppSession app(context.program, files.start);
    if (!Check(app.Start(), "the dialog appears")) {
        return;
    }
    for (size_t i = 0; i < files.sources.size(); i++) {
        std::string what = std::string(kNamedFiles[i].script) + " typed";
        if (!TypeKeys(app, context.caseDir, IDC_SETTINGS_PATH, files.sources[i])) {
            continue;
        }
        CheckText(app.ItemText(IDC_SETTINGS_PATH), files.sources[i],
                  what + ": the field holds the path whole");
        // The check that follows ">>", the chooser cancelled: the file must be found.
        Check(BrowseAndCancel(app), what + ": \">>\" and the chooser cancelled");
        CheckNoOtherWindow(app, what);
        ConvertAndCheckOutput(app, files.start, files.bytes[i], what + " and converted");
        // After a failure the next name starts as the first did: no box, an empty field.
        for (HWND box : app.OtherDialogs()) {
            CloseChooserWith(app, box, IDOK);
        }
        app.SetItemText(IDC_SETTINGS_PATH, "");
    }
    CheckUnchanged(files);
}

void RunDropAnyNameCase(const CaseContext& context) {
    Prepared files = PrepareNamedFiles(context, 31);
    AppSession app(context.program, files.start);
    if (!Check(app.Start(), "the dialog appears")) {
        return;
    }
    for (size_t i = 0; i < files.sources.size(); i++) {
        std::string what = std::string(kNamedFiles[i].script) + " dropped";
        if (!Check(DropFiles(app, context.caseDir, {files.sources[i]}), what + ": the drop is handled")) {
            continue;
        }
        CheckNoOtherWindow(app, what);
        CheckText(app.ItemText(IDC_SETTINGS_PATH), files.sources[i],
                  what + ": the dropped path is in the field whole");
        ConvertAndCheckOutput(app, files.start, files.bytes[i], what + " and converted");
    }
    CheckUnchanged(files);
}

void RunDropChecksCase(const CaseContext& context) {
    std::string valid = JoinPath(context.caseDir, "valid.bin");
    std::string notValid = JoinPath(context.caseDir, "converted-already.bin");
    std::string folder = JoinPath(context.caseDir, u8"Ordner.bin");
    const unsigned char kConverted[4] = {0x2C, 0x05, 0x00, 0x00};
    std::string validBytes = MakeConvertibleBytes(41);
    WriteFileBytes(valid, validBytes);
    WriteFileBytes(notValid, MakeSettingsBytes(kConvertibleSize, kConverted, 42));
    MakeDirectory(folder);

    AppSession app(context.program, context.caseDir);
    if (!Check(app.Start(), "the dialog appears")) {
        return;
    }
    // Only the first file counts: a valid one behind it changes nothing.
    DropFiles(app, context.caseDir, {notValid, valid});
    CheckErrorBox(app, kCheckCaption, kNotValidText, "a not-valid file dropped first");
    CheckText(app.ItemText(IDC_SETTINGS_PATH), notValid, "a not-valid file dropped: the field holds it");
    Check(!app.IsItemEnabled(IDC_CONVERT), "a not-valid file dropped: \"Convert\" stays disabled");

    DropFiles(app, context.caseDir, {folder});
    CheckErrorBox(app, kCheckCaption, kCannotReadText, "a folder dropped");
    CheckText(app.ItemText(IDC_SETTINGS_PATH), folder, "a folder dropped: the field holds it");
    Check(!app.IsItemEnabled(IDC_CONVERT), "a folder dropped: \"Convert\" stays disabled");

    DropFiles(app, context.caseDir, {valid, notValid, folder});
    CheckNoOtherWindow(app, "three dropped, a valid file first");
    CheckText(app.ItemText(IDC_SETTINGS_PATH), valid, "three dropped: the field holds the first");
    ConvertAndCheckOutput(app, context.caseDir, validBytes, "three dropped: the first converted");
    CheckNoOutput(folder, 0, "the dropped folder");
}
