// settings-convert.exe in a console window: the names it prints show whole on the screen
// whatever the console's code page, and that code page, which belongs to the shell, stays
// as it was. A console needs a display under Wine, which is why this case lives with the
// dialog's.
#include <windows.h>

#include <string>

#include "cases.h"
#include "check.h"
#include "test_files.h"

namespace {

// A console's usual OEM code page in Western Europe, which has no Cyrillic letters.
constexpr UINT kConsoleCodePage = 850;
constexpr DWORD kWaitMs = 30000;

std::wstring ReadScreenLine(HANDLE console, SHORT row) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(console, &info);
    std::wstring line(static_cast<size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, &line[0], info.dwSize.X, COORD{0, row}, &read);
    line.resize(read);
    line.erase(line.find_last_not_of(L' ') + 1);
    return line;
}

// Runs the tool with both its outputs on `console`; true with its exit code once it ended.
bool RunInConsole(HANDLE console, const std::string& tool, const std::string& workDir,
                  const std::wstring& arguments, DWORD* exitCode) {
    std::wstring commandLine = L"\"" + Wide(tool) + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = console;
    startup.hStdError = console;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(Wide(tool).c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                        Wide(workDir).c_str(), &startup, &process)) {
        return false;
    }
    bool ended = WaitForSingleObject(process.hProcess, kWaitMs) == WAIT_OBJECT_0 &&
                 GetExitCodeProcess(process.hProcess, exitCode);
    if (!ended) {
        TerminateProcess(process.hProcess, 255);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended;
}

HANDLE FreshConsole() {
    FreeConsole();
    if (!AllocConsole()) {
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                 0, nullptr);
    // Wide enough that a message line, with the program's name and a long file name,
    // stays on one row of the screen.
    if (console != INVALID_HANDLE_VALUE) {
        SetConsoleScreenBufferSize(console, COORD{160, 300});
    }
    return console;
}

}  // namespace

std::string ConsoleToolPath(const std::string& program) {
    std::string folder = program.substr(0, program.find_last_of("\\/") + 1);
    std::string built = folder + "cli\\settings-convert.exe";
    return GetFileAttributesW(Wide(built).c_str()) != INVALID_FILE_ATTRIBUTES
               ? built
               : folder + "settings-convert.exe";
}

void RunConsoleNamesCase(const CaseContext& context) {
    std::string tool = ConsoleToolPath(context.program);
    const std::string name = u8"Настройки.bin";
    const std::string missing = u8"Ρυθμίσεις-設定.bin";
    Check(WriteFileBytes(JoinPath(context.caseDir, name), MakeConvertibleBytes(51)),
          "a settings-file named in Cyrillic");

    HANDLE console = FreshConsole();
    if (!Check(console != INVALID_HANDLE_VALUE, "a console of the test's own")) {
        return;
    }
    Check(SetConsoleOutputCP(kConsoleCodePage) && GetConsoleOutputCP() == kConsoleCodePage,
          "the console's code page is 850");
    DWORD exitCode = 0;
    if (Check(RunInConsole(console, tool, context.caseDir,
                           L"--check " + Wide(name) + L" " + Wide(missing), &exitCode),
              tool + " runs in the console")) {
        Check(exitCode == 1, "the tool ends with exit code 1 for the missing file (" +
                                 std::to_string(exitCode) + ")");
        // The first line comes from stdout, the second from stderr.
        CheckText(Utf8(ReadScreenLine(console, 0)), name + ": valid settings-file",
                  "the screen's first line");
        CheckText(Utf8(ReadScreenLine(console, 1)),
                  "settings-convert: " + missing +
                      ": cannot read the settings-file: No such file or directory",
                  "the screen's second line");
        UINT after = GetConsoleOutputCP();
        Check(after == kConsoleCodePage,
              "the console's code page is still 850 (" + std::to_string(after) + ")");
    }
    CloseHandle(console);
    FreeConsole();
}
