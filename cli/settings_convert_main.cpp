// settings-convert: the converter for batch use and for systems without the dialog.
//
//   settings-convert [--check] [--no-sync] [--output-dir DIR] FILE...
//
// The --help text is usage.txt, which the manual page is made from too.
// Exit status: 0 when every FILE succeeded, 1 when any failed, 2 for a usage error.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console_output.h"
#include "file_arguments.h"
#include "interrupt_deferral.h"
#include "library_loading.h"
#include "settings_converter.h"
#include "settings_version.h"
#include "usage_text.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Set when a line for stdout could not be written; the exit status then says so.
bool gOutputFailed = false;

void PrintLine(const std::string& line) {
    if (!WriteText(stdout, line + "\n")) {
        gOutputFailed = true;
    }
}

// A failure, on stderr as GNU tools write it: the program's name first, so that it can be
// told from other programs' lines in a script's output. The name is the one the help
// gives, on Windows too, not the .exe's path.
void PrintProblem(const std::string& line) {
    WriteText(stderr, "settings-convert: " + line + "\n");
    // Windows' C runtime buffers stderr when it goes into a file: its lines would all come
    // after stdout's there, out of the order of the files.
    fflush(stderr);
}

// A usage error is one line saying what is wrong and one saying where the rest is, not the
// whole help, which would hide that line.
void PrintUsageError(const std::string& problem) {
    PrintProblem(problem);
    WriteText(stderr, "Try 'settings-convert --help' for more information.\n");
    fflush(stderr);
}

struct Options {
    bool checkOnly = false;
    bool noSync = false;
    bool showHelp = false;
    bool showVersion = false;
    std::string outputDirectory;
    std::vector<std::string> files;
};

// Returns false, after saying why on stderr, when the arguments make no sense.
bool ParseArguments(int argc, char** argv, Options* options) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!optionsEnded && IsSystemHelpSwitch(arg)) {
            options->showHelp = true;
        } else if (optionsEnded || arg[0] != '-' || strcmp(arg, "-") == 0) {
            options->files.push_back(arg);
        } else if (strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (strcmp(arg, "--check") == 0) {
            options->checkOnly = true;
        } else if (strcmp(arg, "--no-sync") == 0) {
            options->noSync = true;
        } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            options->showHelp = true;
        } else if (strcmp(arg, "--version") == 0) {
            options->showVersion = true;
        } else if (strcmp(arg, "--output-dir") == 0) {
            if (i + 1 >= argc) {
                PrintUsageError("--output-dir needs a directory");
                return false;
            }
            options->outputDirectory = argv[++i];
        } else if (strncmp(arg, "--output-dir=", 13) == 0) {
            options->outputDirectory = arg + 13;
        } else {
            PrintUsageError(std::string("unknown option '") + arg + "'");
            return false;
        }
    }
    if (options->files.empty() && !options->showHelp && !options->showVersion) {
        PrintUsageError("no FILE given");
        return false;
    }
    return true;
}

// "settings-convert: FILE: VERDICT: why" on stderr, in the words CheckResultText has for
// the verdict.
void ReportFailure(const std::string& file, settings::CheckResult result,
                   const std::string& problem) {
    PrintProblem(file + ": " + settings::CheckResultText(result) + ": " + problem);
}

// A pattern that matches no file fails like a file that cannot be read.
settings::ConvertResult NoMatchResult() {
    settings::ConvertResult result;
    result.status = settings::CheckResult::NothingDone;
    result.problem = "no file matches this name";
    return result;
}

// One FILE as the user will see it reported: a file whose verdict is known (a check, a
// pattern that matched nothing) or one waiting in the converter's group for its verdict.
struct Entry {
    std::string file;
    bool waitsInGroup = false;
    settings::ConvertResult result;
};

// Finishes the converter's group, then reports each entry in order: the converted file's
// name on stdout, "FILE: VERDICT: why" on stderr. Returns false when any failed.
bool ReportEntries(settings::SettingsConverter& converter, std::vector<Entry>* entries) {
    std::vector<settings::ConvertResult> named = converter.FinishGroup();
    size_t next = 0;
    bool allSucceeded = true;
    for (Entry& entry : *entries) {
        if (entry.waitsInGroup && next < named.size()) {
            entry.result = named[next++];
        }
        if (entry.result.status != settings::CheckResult::Accepted) {
            ReportFailure(entry.file, entry.result.status, entry.result.problem);
            allSucceeded = false;
        } else if (entry.waitsInGroup) {
            PrintLine(entry.result.outputPath);
        } else {
            PrintLine(entry.file + ": " + settings::CheckResultText(entry.result.status));
        }
        // Keep stdout and stderr lines in order when both go to one place.
        fflush(stdout);
    }
    entries->clear();
    return allSucceeded;
}

// Checks or converts every FILE in order. A converted file goes into the converter's
// group and is reported once its group is finished; a check, a group of one or of
// --no-sync is reported after each file. An interrupt waits until what is being written
// is finished and reported, then ends the program before the next FILE.
bool ProcessFiles(settings::SettingsConverter& converter,
                  const std::vector<FileArgument>& arguments, bool checkOnly) {
    bool allSucceeded = true;
    std::vector<Entry> entries;
    std::optional<InterruptDeferral> deferral;
    for (const FileArgument& argument : arguments) {
        std::vector<std::string> files = argument.paths;
        bool matched = !files.empty();
        if (!matched) {
            files.push_back(argument.typed);
        }
        for (const std::string& file : files) {
            if (!deferral) {
                deferral.emplace();
            }
            Entry entry{file, false, {}};
            if (!matched) {
                entry.result = NoMatchResult();
            } else if (checkOnly) {
                entry.result.status = converter.CheckSettingsFile(file, &entry.result.problem);
            } else {
                converter.AddToGroup(file);
                entry.waitsInGroup = true;
            }
            entries.push_back(entry);
            if (checkOnly || converter.IsGroupFull()) {
                allSucceeded = ReportEntries(converter, &entries) && allSucceeded;
                deferral.reset();
            }
        }
    }
    if (!entries.empty()) {
        allSucceeded = ReportEntries(converter, &entries) && allSucceeded;
    }
    return allSucceeded;
}

size_t CountFiles(const std::vector<FileArgument>& arguments) {
    size_t count = 0;
    for (const FileArgument& argument : arguments) {
        count += argument.paths.size();
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything could load a DLL: one lying beside the program must never be taken.
    ProtectLibraryLoading();
    Options options;
    if (!ParseArguments(argc, argv, &options)) {
        return kExitUsage;
    }
    if (options.showHelp) {
        WriteText(stdout, kUsage);
        return kExitSuccess;
    }
    if (options.showVersion) {
        PrintLine("settings-convert " SETTINGS_CONVERT_VERSION);
        return kExitSuccess;
    }
    // Every pattern is matched before the first conversion, so that it never takes in a
    // file this run writes.
    std::vector<FileArgument> arguments = ExpandFileArguments(options.files);

    IgnoreFileSizeSignal();
    settings::SettingsConverter converter;
    converter.SetOutputDirectory(SystemSpelledPath(options.outputDirectory));
    // A single file is flushed by itself: a flush of the whole file system would also wait
    // for every other program's writes to that disk.
    if (options.noSync) {
        converter.SetFlushPolicy(settings::FlushPolicy::None);
    } else if (CountFiles(arguments) > 1) {
        converter.SetFlushPolicy(settings::FlushPolicy::WholeFileSystem);
    }
    bool allSucceeded = ProcessFiles(converter, arguments, options.checkOnly);
    if (gOutputFailed || fflush(stdout) != 0 || ferror(stdout)) {
        PrintProblem("cannot write to standard output");
        return kExitFailure;
    }
    return allSucceeded ? kExitSuccess : kExitFailure;
}
