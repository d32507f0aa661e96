// settings-convert.exe in a console window: the console shows the tool's code page while it
// runs and gets its own back when the tool ends. A console needs a display under Wine, which
// is why this case lives with the dialog's. (Wine 8 refuses GenerateConsoleCtrlEvent here,
// so the end by Ctrl-Break is left to signal_guard_tests, which raises the signal itself.)
#include <windows.h>

#include <string>

#include "cases.h"
#include "check.h"
#include "test_files.h"

namespace {

constexpr UINT kConsoleCodePage = 850;  // a console's usual OEM code page in Western Europe
constexpr UINT kUtf8 = 65001;
constexpr int kRepeats = 300;  // long enough a run (about 2 s) to look at the console during it

// settings-convert.exe lies in cli/ below the dialog program in every build directory.
std::string ConsoleToolPath(const std::string& program) {
    return program.substr(0, program.find_last_of("\\/") + 1) + "cli\\settings-convert.exe";
}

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

class ConsoleRun {
  public:
    ConsoleRun(HANDLE console, const std::string& tool, const std::string& workDir,
               const std::wstring& arguments) {
        std::wstring commandLine = L"\"" + Wide(tool) + L"\" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = console;
        startup.hStdError = console;
        started = CreateProcessW(Wide(tool).c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                 0, nullptr, Wide(workDir).c_str(), &startup, &process) != 0;
    }
    ~ConsoleRun() {
        if (started) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process.hProcess, 255);
            }
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    bool Started() const { return started; }
    bool IsRunning() const { return WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }
    bool Wait(DWORD* exitCode) const {
        return WaitForSingleObject(process.hProcess, 2 * kWaitMsConsole) == WAIT_OBJECT_0 &&
               GetExitCodeProcess(process.hProcess, exitCode);
    }

    static constexpr DWORD kWaitMsConsole = 30000;

  private:
    bool started = false;
    PROCESS_INFORMATION process = {};
};

// Waits until the tool has written its first line: it is then inside its run.
bool WaitForFirstLine(HANDLE console, const ConsoleRun& run) {
    DWORD start = GetTickCount();
    while (ReadScreenLine(console, 0).empty()) {
        if (!run.IsRunning() || GetTickCount() - start > ConsoleRun::kWaitMsConsole) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

HANDLE FreshConsole() {
    FreeConsole();
    if (!AllocConsole()) {
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

void RunConsoleCodePageCase(const CaseContext& context) {
    std::string tool = ConsoleToolPath(context.program);
    const std::string name = u8"Настройки.bin";
    Check(WriteFileBytes(JoinPath(context.caseDir, name), MakeConvertibleBytes(51)),
          "a settings-file named in Cyrillic");
    std::wstring arguments = L"--check";
    for (int i = 0; i < kRepeats; i++) {
        arguments += L" " + Wide(name);
    }

    HANDLE console = FreshConsole();
    if (!Check(console != INVALID_HANDLE_VALUE, "a console of the test's own")) {
        return;
    }
    Check(SetConsoleOutputCP(kConsoleCodePage) && GetConsoleOutputCP() == kConsoleCodePage,
          "the console's code page is 850");
    {
        ConsoleRun run(console, tool, context.caseDir, arguments);
        if (Check(run.Started(), tool + " starts")) {
            Check(WaitForFirstLine(console, run), "the tool writes to the console");
            UINT during = GetConsoleOutputCP();
            bool stillRunning = run.IsRunning();
            Check(during == kUtf8 && stillRunning,
                  "while the tool runs the console shows UTF-8 (" + std::to_string(during) +
                      (stillRunning ? ")" : ", but the tool had already ended)"));
            DWORD exitCode = 0;
            Check(run.Wait(&exitCode) && exitCode == 0,
                  "the tool ends with exit code " + std::to_string(exitCode));
            UINT after = GetConsoleOutputCP();
            Check(after == kConsoleCodePage,
                  "the console has its code page 850 back (" + std::to_string(after) + ")");
        }
    }
    CloseHandle(console);
    FreeConsole();
}
