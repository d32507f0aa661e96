/*
 * Measures the running program's dialog from inside it. A remote thread started at LoadLibraryA
 * loads the probe DLL into the program, and a second runs the probe's WriteLayout on a
 * LayoutRequest naming the dialog and a report file, which is then parsed into a DialogLayout.
 * Each remote call copies its argument into memory allocated in the program and waits at most
 * kWaitMs.
 */
#include "dialog_layout.h"

// Version 2 maps EnumProcessModules and GetModuleBaseNameA to their K32 forms in kernel32, so no
// psapi library is linked.
#define PSAPI_VERSION 2
#include <psapi.h>

#include <cstdio>
#include <cstring>

#include "../layout_probe.h"
#include "test_files.h"

namespace {

const char kProbeName[] = "layout-probe.dll";

// The probe lies beside the driver.
std::string ProbePath() {
    char path[MAX_PATH] = "";
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string driver(path, length < MAX_PATH ? length : 0);
    size_t slash = driver.find_last_of('\\');
    return slash == std::string::npos ? kProbeName : driver.substr(0, slash + 1) + kProbeName;
}

HMODULE RemoteModule(HANDLE process, const char* name) {
    HMODULE modules[1024];
    DWORD needed = 0;
    if (!EnumProcessModules(process, modules, sizeof(modules), &needed)) {
        return nullptr;
    }
    // `needed` can exceed the array when the program has more than 1024 modules; the loop stops at
    // the array's end.
    for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 1024; i++) {
        char baseName[MAX_PATH] = "";
        if (GetModuleBaseNameA(process, modules[i], baseName, MAX_PATH) &&
            lstrcmpiA(baseName, name) == 0) {
            return modules[i];
        }
    }
    return nullptr;
}

// The address in `process` of a function this process has at `local` in `localModule`:
// the same offset from where that module is loaded there.
void* RemoteAddress(HANDLE process, const char* moduleName, HMODULE localModule, FARPROC local) {
    HMODULE remote = RemoteModule(process, moduleName);
    if (!remote || !localModule || !local) {
        return nullptr;
    }
    // For example, a function 0x1234 past kernel32's base here is taken to lie 0x1234 past
    // kernel32's base in the program, which holds only when both load the same DLL file.
    return reinterpret_cast<char*>(remote) +
           (reinterpret_cast<char*>(local) - reinterpret_cast<char*>(localModule));
}

// Runs `function(copy of data)` on a new thread in `process`; true when it returned 0,
// or for LoadLibraryA anything but 0.
bool CallInProcess(HANDLE process, void* function, const void* data, size_t size,
                   bool zeroIsSuccess) {
    void* remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote) {
        return false;
    }
    DWORD result = 1;
    HANDLE thread = nullptr;
    if (WriteProcessMemory(process, remote, data, size, nullptr)) {
        thread = CreateRemoteThread(process, nullptr, 0,
                                    reinterpret_cast<LPTHREAD_START_ROUTINE>(function), remote, 0,
                                    nullptr);
    }
    bool finished = thread && WaitForSingleObject(thread, kWaitMs) == WAIT_OBJECT_0 &&
                    GetExitCodeThread(thread, &result);
    if (thread) {
        CloseHandle(thread);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    // LoadLibraryA's exit code is the low part of the module handle, nonzero when it loaded;
    // WriteLayout reports success with 0.
    return finished && (zeroIsSuccess ? result == 0 : result != 0);
}

bool ParseLayout(const std::string& path, DialogLayout* layout) {
    FILE* in = _wfopen(Wide(path).c_str(), L"r");
    if (!in) {
        return false;
    }
    *layout = DialogLayout();
    // Everything after the header depends on it; a mismatch leaves ok false and skips the control
    // lines.
    bool ok = fscanf(in, "dpi %d client %ld %ld\n", &layout->dpi, &layout->client.cx,
                     &layout->client.cy) == 3;
    ControlLayout control;
    char className[64];
    unsigned long style;
    while (ok && fscanf(in, "control %d %63s %lx %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld\n",
                        &control.id, className, &style, &control.rect.left, &control.rect.top,
                        &control.rect.right, &control.rect.bottom, &control.client.cx,
                        &control.client.cy, &control.text.cx, &control.text.cy,
                        &control.fontHeight, &control.icon.cx, &control.icon.cy) == 14) {
        control.className = className;
        control.style = style;
        layout->controls.push_back(control);
    }
    // Parsing stops at the first control line that does not fill all 14 fields; the layout counts
    // only when that stop is the end of the file.
    ok = ok && feof(in);
    fclose(in);
    return ok;
}

}  // namespace

bool MeasureDialogLayout(const AppSession& app, const std::string& caseDir, DialogLayout* layout) {
    std::string probe = ProbePath();
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    void* loadLibrary = RemoteAddress(app.Process(), "kernel32.dll", kernel,
                                      GetProcAddress(kernel, "LoadLibraryA"));
    if (!loadLibrary ||
        !CallInProcess(app.Process(), loadLibrary, probe.c_str(), probe.size() + 1, false)) {
        printf("  cannot load %s into the program\n", probe.c_str());
        return false;
    }
    // A local load of the probe gives WriteLayout's offset from the module's base; it is freed
    // once the remote address is known.
    HMODULE localProbe = LoadLibraryA(probe.c_str());
    void* writeLayout = RemoteAddress(app.Process(), kProbeName, localProbe,
                                      localProbe ? GetProcAddress(localProbe, "WriteLayout") : nullptr);
    LayoutRequest request = {};
    request.dialog = reinterpret_cast<uintptr_t>(app.Dialog());
    std::string report = JoinPath(caseDir, "layout.txt");
    // A report path longer than request.path is cut short, not written past it.
    snprintf(request.path, sizeof(request.path), "%s", report.c_str());
    bool written = writeLayout &&
                   CallInProcess(app.Process(), writeLayout, &request, sizeof(request), true);
    if (localProbe) {
        FreeLibrary(localProbe);
    }
    if (!written || !ParseLayout(report, layout)) {
        printf("  the probe in the program wrote no layout to %s\n", report.c_str());
        return false;
    }
    return true;
}
