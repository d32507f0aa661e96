// "Convert" that cannot succeed: the box that says why, and a retry that then works.
#include <windows.h>

#include <string>

#include "app_session.h"
#include "case_steps.h"
#include "cases.h"
#include "check.h"
#include "resource.h"
#include "test_files.h"

namespace {

// The two files each run gets in its own folder: the convertible source, and a file that fails the
// check, which only the second spoiler types into the field.
struct Paths {
    std::string source;
    std::string notValid;
};

// One way to make an accepted file fail at "Convert", with the text its error box must show; spoil
// and repair get the same `held`, so a handle that spoil opens is the one repair closes.
struct Spoiler {
    const char* what;
    const char* expectedText;
    // Spoils the conversion after an accepted check; returns the field's text to expect.
    std::string (*spoil)(AppSession& app, const Paths& paths, HANDLE* held);
    // Puts things right again, so that the next "Convert" succeeds.
    void (*repair)(AppSession& app, const Paths& paths, HANDLE* held);
};

// The lambdas capture nothing, so they convert to the plain function pointers Spoiler holds; each
// repair undoes only what its own spoil did.
const Spoiler kSpoilers[] = {
    {"the source deleted after the check", kCannotReadText,
     [](AppSession&, const Paths& paths, HANDLE*) {
         // The field still names the source, so after the delete it names a file that is gone, and
         // that path is the text the field must keep.
         DeleteFileA(paths.source.c_str());
         return paths.source;
     },
     [](AppSession&, const Paths& paths, HANDLE*) {
         // Seed 7 is the one RunConvertFailuresCase writes, so the retried conversion can be
         // checked against MakeConvertibleBytes(7) for this spoiler as for the others.
         WriteFileBytes(paths.source, MakeConvertibleBytes(7));
     }},
    {"a not-valid file typed after the check", kNotValidText,
     [](AppSession& app, const Paths& paths, HANDLE*) {
         app.SetItemText(IDC_SETTINGS_PATH, paths.notValid);
         return paths.notValid;
     },
     [](AppSession& app, const Paths& paths, HANDLE*) {
         app.SetItemText(IDC_SETTINGS_PATH, paths.source);
     }},
    {"the field emptied after the check", kCannotReadText,
     [](AppSession& app, const Paths&, HANDLE*) {
         // With the field empty, the text the field must keep after the failure is the empty
         // string.
         app.SetItemText(IDC_SETTINGS_PATH, "");
         return std::string();
     },
     [](AppSession& app, const Paths& paths, HANDLE*) {
         app.SetItemText(IDC_SETTINGS_PATH, paths.source);
     }},
    {"the source held open by another program without sharing", kCannotReadText,
     [](AppSession&, const Paths& paths, HANDLE* held) {
         *held = CreateFileA(paths.source.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
         // Share mode 0 lets no other open succeed while this handle lives, so the program's read
         // of the source fails until repair closes it.
         Check(*held != INVALID_HANDLE_VALUE, "the test holds the source open");
         return paths.source;
     },
     [](AppSession&, const Paths&, HANDLE* held) {
         // Resetting the handle leaves `held` as the other spoilers leave it,
         // INVALID_HANDLE_VALUE.
         CloseHandle(*held);
         *held = INVALID_HANDLE_VALUE;
     }},
};

}  // namespace

void RunConvertFailuresCase(const CaseContext& context) {
    // Each spoiler gets its own folder (run0, run1, ...), so no spoiler's files or output counts
    // are left over for the next one.
    int run = 0;
    for (const Spoiler& spoiler : kSpoilers) {
        std::string what = spoiler.what;
        std::string directory = JoinPath(context.caseDir, "run" + std::to_string(run++));
        MakeDirectory(directory);
        Paths paths;
        paths.source = JoinPath(directory, "source.bin");
        paths.notValid = JoinPath(directory, "not-valid.bin");
        WriteFileBytes(paths.source, MakeConvertibleBytes(7));
        const unsigned char kConverted[4] = {0x2C, 0x05, 0x00, 0x00};
        // The second file, which fails the check; only "a not-valid file typed after the check"
        // uses it.
        WriteFileBytes(paths.notValid, MakeSettingsBytes(kConvertibleSize, kConverted, 8));
        AppSession app(context.program, directory);
        // `continue` skips only this spoiler; the remaining ones still run with their own dialog.
        if (!Check(app.Start(), what + ": the dialog appears")) {
            continue;
        }
        if (!Check(TypeAndAccept(app, paths.source), what + ": the source is accepted")) {
            continue;
        }
        HANDLE held = INVALID_HANDLE_VALUE;
        std::string fieldText = spoiler.spoil(app, paths, &held);
        // Counted after spoiling, since deleting the source leaves one file fewer; a count taken
        // before would expect a file that is no longer there.
        size_t filesSpoiled = ListFiles(directory).size();
        app.ClickItem(IDC_CONVERT);
        CheckErrorBox(app, kConvertCaption, spoiler.expectedText, what);
        CheckText(app.ItemText(IDC_SETTINGS_PATH), fieldText, what + ": the field keeps its text");
        Check(app.IsItemEnabled(IDC_CONVERT), what + ": \"Convert\" stays enabled");
        CheckNoOutput(directory, filesSpoiled, what);

        // Repair comes before the retry; for the held source, closing the handle is what lets the
        // program read the file again.
        spoiler.repair(app, paths, &held);
        // The retry uses the same dialog, so it shows that the failure left the dialog able to
        // convert.
        ConvertAndCheckOutput(app, directory, MakeConvertibleBytes(7),
                              what + ", then put right: retried");
    }
}

void RunCannotWriteCase(const CaseContext& context) {
    // The harness mounts both: "readonly" refuses every new file, "full" has room for
    // less than one converted file.
    const char* const kDirectories[][2] = {
        {"readonly", "a read-only working directory"},
        {"full", "a working directory on a full disk"},
    };
    // Seed 9 gives this case's own source bytes.
    std::string bytes = MakeConvertibleBytes(9);
    // The source lies in the case folder, outside both directories, because neither of them can
    // take a new file.
    std::string source = JoinPath(context.caseDir, "source.bin");
    WriteFileBytes(source, bytes);
    for (const auto& entry : kDirectories) {
        std::string directory = JoinPath(context.caseDir, entry[0]);
        std::string what = entry[1];
        // Counted before the dialog starts, so anything the program leaves in the directory, even
        // a partial file, shows as a higher count.
        size_t filesBefore = ListFiles(directory).size();
        AppSession app(context.program, directory);
        if (!Check(app.Start(), what + ": the dialog appears")) {
            continue;
        }
        // Not a gate: a failed acceptance is reported and the remaining checks still run.
        Check(TypeAndAccept(app, source), what + ": the source is accepted");
        app.ClickItem(IDC_CONVERT);
        CheckErrorBox(app, kConvertCaption, kCannotWriteText, what);
        CheckText(app.ItemText(IDC_SETTINGS_PATH), source, what + ": the field keeps its text");
        Check(app.IsItemEnabled(IDC_CONVERT), what + ": \"Convert\" stays enabled");
        CheckNoOutput(directory, filesBefore, what + ": nothing, not even a partial file,");
    }
}
