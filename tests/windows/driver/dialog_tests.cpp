// The dialog's end-to-end cases, each a GoogleTest case that runs the real program from a
// fresh folder of its own. The harness (ui_test_harness.sh) runs this driver under Wine on
// its virtual display and tells it, in the environment:
//
//   SETTINGS_DIALOG_PROGRAM    SettingsConverter.exe
//   SETTINGS_DIALOG_UNGUARDED  the same dialog built without confining the DLL search
//   SETTINGS_UI_CASE_DIR       a new, empty folder for the case, where the harness also
//                              takes the drop and typing requests
//
// Paths may be Unix paths (under Wine's Z: drive).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

#include "cases.h"
#include "check.h"
#include "test_files.h"

namespace {

std::string PathFromEnvironment(const char* name) {
    const char* value = getenv(name);
    return value ? WindowsPath(value) : std::string();
}

// Under the zone the tests run in, local time must differ from UTC, or a file named after
// the local time would pass for a UTC name.
bool IsLocalTimeApartFromUtc() {
    TIME_ZONE_INFORMATION zone;
    DWORD kind = GetTimeZoneInformation(&zone);
    LONG bias = zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : 0);
    return kind != TIME_ZONE_ID_INVALID && bias != 0;
}

class Dialog : public testing::Test {
  protected:
    void SetUp() override {
        context.program = PathFromEnvironment("SETTINGS_DIALOG_PROGRAM");
        context.caseDir = PathFromEnvironment("SETTINGS_UI_CASE_DIR");
        ASSERT_FALSE(context.program.empty() || context.caseDir.empty())
            << "SETTINGS_DIALOG_PROGRAM and SETTINGS_UI_CASE_DIR must be set: run the cases "
               "through tests/windows/ui_test_harness.sh";
        Check(IsLocalTimeApartFromUtc(), "local time is not UTC here (TZ is set far from UTC)");
        // The chooser remembers the last folder per program; each case starts without it.
        RegDeleteTreeA(HKEY_CURRENT_USER,
                       "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32");
    }

    CaseContext context;
};

}  // namespace

// The programs' resources: the dialog and its icon as they were, the programs' icon,
// version and manifest.
TEST_F(Dialog, resources) { RunResourcesCase(context); }
// The dialog as it starts.
TEST_F(Dialog, start_state) { RunStartStateCase(context); }
// Cancel, Escape, the close box and Alt+F4 end it with 0.
TEST_F(Dialog, exits) { RunExitCase(context); }
// Enter in the path field does nothing.
TEST_F(Dialog, enter_key) { RunEnterKeyCase(context); }
// A file chosen in another directory.
TEST_F(Dialog, chooser_other_dir) { RunChooserOtherDirCase(context); }
// The chooser cancelled.
TEST_F(Dialog, chooser_cancelled) { RunChooserCancelledCase(context); }
// The box for a file that is not a settings-file.
TEST_F(Dialog, rejected) { RunRejectedCase(context); }
// The boxes for a failed conversion.
TEST_F(Dialog, convert_failures) { RunConvertFailuresCase(context); }
// The box when the converted file cannot be written (the harness mounts the read-only and
// the full folder).
TEST_F(Dialog, cannot_write) { RunCannotWriteCase(context); }
// Long paths are used whole.
TEST_F(Dialog, long_paths) { RunLongPathsCase(context); }
// Files named in any script, picked in the chooser.
TEST_F(Dialog, chooser_any_name) { RunChooserAnyNameCase(context); }
// Files named in any script, typed into the path field key by key.
TEST_F(Dialog, typed_any_name) { RunTypedAnyNameCase(context); }
// Files named in any script, dropped onto the dialog.
TEST_F(Dialog, drop_any_name) { RunDropAnyNameCase(context); }
// Several files, a folder and a not-valid file dropped.
TEST_F(Dialog, drop_checks) { RunDropChecksCase(context); }
// settings-convert.exe shows names whole in a console and leaves its code page alone.
TEST_F(Dialog, console_names) { RunConsoleNamesCase(context); }
// Both programs, started from a folder with DLLs named like Windows' own, load none.
TEST_F(Dialog, planted_dlls) { RunPlantedDllsCase(context); }
// The dialog built without that protection loads the planted DLLs.
TEST_F(Dialog, planted_dlls_unguarded) {
    context.program = PathFromEnvironment("SETTINGS_DIALOG_UNGUARDED");
    ASSERT_FALSE(context.program.empty()) << "SETTINGS_DIALOG_UNGUARDED must be set";
    RunPlantedDllsUnguardedCase(context);
}

namespace {

// Every text whole in its control and no controls over each other, at 100% to 200%, in
// Wine's copies of Windows' fonts and in the fonts Wine picks in their place.
class TextFits : public Dialog, public testing::WithParamInterface<std::tuple<bool, int>> {
  protected:
    void TearDown() override { Check(RestoreFontsAndDpi(), "the prefix's fonts and dpi restored"); }
};

std::string ScalingName(const testing::TestParamInfo<std::tuple<bool, int>>& info) {
    return std::string(std::get<0>(info.param) ? "windows_fonts_" : "wine_substitutes_") +
           std::to_string(std::get<1>(info.param)) + "_dpi";
}

}  // namespace

TEST_P(TextFits, texts_whole) {
    RunTextFitsCase(context, std::get<0>(GetParam()), std::get<1>(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(Scaling, TextFits,
                         testing::Combine(testing::Bool(), testing::Values(96, 120, 144, 168, 192)),
                         ScalingName);
