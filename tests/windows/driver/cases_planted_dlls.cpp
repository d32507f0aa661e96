// The programs started from a Downloads folder in which a web page has left DLLs named like
// Windows' own: none of them may be loaded. Each plant, once loaded, leaves
// "<name>.loaded" beside itself. The same program built without its protection shows
// that the test's plants are taken where nothing stops them.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app_session.h"
#include "case_steps.h"
#include "cases.h"
#include "check.h"
#include "resource.h"
#include "test_files.h"

namespace {

// DLLs the programs, the file chooser and the DLLs these pull in load by name, on Windows
// or under Wine. Wine 8 takes shcore.dll and compstui.dll from the program's folder when
// nothing confines the search (they come in with the chooser's and the drop's DLLs); the
// others it replaces with its own builtin ones wherever they lie.
const char* const kPlantedNames[] = {
    "shcore.dll",   "compstui.dll", "winspool.drv", "uxtheme.dll",  "dwmapi.dll",
    "version.dll",  "propsys.dll",  "cryptbase.dll", "profapi.dll", "msimg32.dll",
    "comctl32.dll", "ole32.dll",    "oleaut32.dll", "imm32.dll",    "shlwapi.dll",
    "explorerframe.dll", "windows.storage.dll", "ntmarta.dll",
};
constexpr DWORD kToolWaitMs = 30000;

std::string FileName(const std::string& path) {
    return path.substr(path.find_last_of("\\/") + 1);
}

bool CopyInto(const std::string& file, const std::string& folder, const std::string& name) {
    return CopyFileW(Wide(file).c_str(), Wide(JoinPath(folder, name)).c_str(), TRUE) != FALSE;
}

// The plants that have been loaded, by their names.
std::vector<std::string> LoadedPlants(const std::string& folder) {
    const std::string suffix = ".loaded";
    std::vector<std::string> loaded;
    for (const std::string& name : ListFiles(folder)) {
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            loaded.push_back(name.substr(0, name.size() - suffix.size()));
        }
    }
    return loaded;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "none" : text;
}

// A Downloads folder holding a copy of `program`, every plant and a settings-file; empty
// when it cannot be made.
std::string MakeDownloads(const CaseContext& context, const std::string& program) {
    std::string downloads = JoinPath(context.caseDir, "Downloads");
    char plant[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("SETTINGS_DLL_PLANT", plant, MAX_PATH);
    if (!Check(length > 0 && length < MAX_PATH, "SETTINGS_DLL_PLANT names the planted DLL") ||
        !Check(MakeDirectory(downloads), "a Downloads folder")) {
        return std::string();
    }
    bool planted = true;
    for (const char* name : kPlantedNames) {
        planted = CopyInto(WindowsPath(plant), downloads, name) && planted;
    }
    bool ready = Check(planted, "the plants lie in the Downloads folder") &&
                 Check(CopyInto(program, downloads, FileName(program)),
                       FileName(program) + " lies beside them") &&
                 Check(WriteFileBytes(JoinPath(downloads, "Settings.bin"),
                                      MakeConvertibleBytes(61)),
                       "a settings-file lies beside them");
    return ready ? downloads : std::string();
}

// Started from the folder, as by a double click: the chooser opened and cancelled, the
// settings-file converted, the dialog closed. True when all of it worked.
bool UseDialog(const std::string& program, const std::string& folder, bool checked) {
    auto step = [checked](bool ok, const std::string& what) {
        return checked ? Check(ok, what) : (printf("  note %s: %s\n", what.c_str(),
                                                   ok ? "yes" : "no"), ok);
    };
    AppSession app(program, folder);
    if (!step(app.Start(), "the dialog appears")) {
        return false;
    }
    bool worked = step(BrowseAndCancel(app), "the chooser opens and is cancelled");
    worked = step(TypeAndAccept(app, JoinPath(folder, "Settings.bin")),
                  "the settings-file is accepted") && worked;
    if (checked && worked) {
        ConvertAndCheckOutput(app, folder, MakeConvertibleBytes(61), "converted");
    }
    app.ClickItem(IDC_CANCEL_BUTTON);
    DWORD exitCode = 1;
    return step(app.WaitForExit(kWaitMs, &exitCode) && exitCode == 0,
                "the dialog ends with exit code 0") && worked;
}

// Runs the console tool in `folder`; its exit code, or -1 when it did not end in time.
long RunTool(const std::string& tool, const std::string& folder, const std::string& arguments) {
    std::wstring commandLine = L"\"" + Wide(tool) + L"\" " + Wide(arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(Wide(tool).c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                        nullptr, Wide(folder).c_str(), &startup, &process)) {
        return -1;
    }
    DWORD exitCode = 0;
    bool ended = WaitForSingleObject(process.hProcess, kToolWaitMs) == WAIT_OBJECT_0 &&
                 GetExitCodeProcess(process.hProcess, &exitCode);
    if (!ended) {
        TerminateProcess(process.hProcess, 255);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended ? static_cast<long>(exitCode) : -1;
}

}  // namespace

void RunPlantedDllsCase(const CaseContext& context) {
    std::string tool = ConsoleToolPath(context.program);
    std::string downloads = MakeDownloads(context, context.program);
    if (downloads.empty() || !Check(CopyInto(tool, downloads, "settings-convert.exe"),
                                    "settings-convert.exe lies beside them too")) {
        return;
    }
    UseDialog(JoinPath(downloads, FileName(context.program)), downloads, true);
    std::string downloadsTool = JoinPath(downloads, "settings-convert.exe");
    Check(RunTool(downloadsTool, downloads, "--check Settings.bin") == 0,
          "settings-convert.exe --check Settings.bin ends with 0");
    Check(RunTool(downloadsTool, downloads, "Settings.bin") == 0,
          "settings-convert.exe Settings.bin ends with 0");
    Check(RunTool(downloadsTool, downloads, "missing.bin") == 1,
          "settings-convert.exe missing.bin ends with 1");
    std::vector<std::string> loaded = LoadedPlants(downloads);
    Check(loaded.empty(), "no planted DLL was loaded (loaded: " + Joined(loaded) + ")");
}

void RunPlantedDllsUnguardedCase(const CaseContext& context) {
    std::string downloads = MakeDownloads(context, context.program);
    if (downloads.empty()) {
        return;
    }
    // Whatever the plants do to it, only what they did is checked.
    UseDialog(JoinPath(downloads, FileName(context.program)), downloads, false);
    std::vector<std::string> loaded = LoadedPlants(downloads);
    Check(!loaded.empty(),
          "without the protection, planted DLLs are loaded: " + Joined(loaded));
}
