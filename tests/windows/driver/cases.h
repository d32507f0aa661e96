// The end-to-end cases; each runs the real program from a fresh directory of its own.
#pragma once

#include <string>

struct CaseContext {
    std::string program;  // SettingsConverter.exe, as a Windows path
    std::string caseDir;  // a new, empty directory for this case; the harness takes drop
                          // requests there
};

void RunResourcesCase(const CaseContext& context);
void RunStartStateCase(const CaseContext& context);
void RunExitCase(const CaseContext& context);
void RunEnterKeyCase(const CaseContext& context);
void RunChooserOtherDirCase(const CaseContext& context);
void RunChooserCancelledCase(const CaseContext& context);
void RunRejectedCase(const CaseContext& context);
void RunConvertFailuresCase(const CaseContext& context);
void RunCannotWriteCase(const CaseContext& context);
void RunLongPathsCase(const CaseContext& context);
void RunChooserAnyNameCase(const CaseContext& context);
void RunTypedAnyNameCase(const CaseContext& context);
void RunDropAnyNameCase(const CaseContext& context);
void RunDropChecksCase(const CaseContext& context);
void RunConsoleNamesCase(const CaseContext& context);
void RunPlantedDllsCase(const CaseContext& context);
void RunPlantedDllsUnguardedCase(const CaseContext& context);
// One display scaling, in Wine's copies of Windows' fonts or without them; it changes the
// prefix, which RestoreFontsAndDpi puts back.
void RunTextFitsCase(const CaseContext& context, bool windowsFonts, int dpi);
bool RestoreFontsAndDpi();

// settings-convert.exe: in cli/ below the dialog program in a build directory, beside it
// in the package.
std::string ConsoleToolPath(const std::string& program);
