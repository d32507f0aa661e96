// settings-convert: the converter for batch use and for systems without the dialog.
//
//   settings-convert [--check] [--no-sync] [--output-dir DIR] FILE...
//
// The --help text is usage.txt, which the manual page is made from too.
// Exit status: 0 when every FILE succeeded, 1 when any failed, 2 for a usage error.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console_output.h"
#include "settings_converter.h"
#include "settings_version.h"
#include "signal_guard.h"
#include "usage_text.h"

namespace {

// The three exit statuses; 2 comes only from a failed parse, before any file is touched.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// What the command line asked for; each flag stays false unless its option appears, and a repeated
// --output-dir keeps the last value.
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
    // After "--" every argument is a file, even one starting with '-'.
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // A lone "-" is taken as a file name, not an option.
        if (optionsEnded || arg[0] != '-' || strcmp(arg, "-") == 0) {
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
            // With no argument after it, --output-dir is a usage error.
            if (i + 1 >= argc) {
                fprintf(stderr, "settings-convert: --output-dir needs a directory\n");
                return false;
            }
            options->outputDirectory = argv[++i];
        } else if (strncmp(arg, "--output-dir=", 13) == 0) {
            options->outputDirectory = arg + 13;
        } else {
            fprintf(stderr, "settings-convert: unknown option '%s'\n", arg);
            return false;
        }
    }
    // Help or version alone needs no FILE; anything else without one is a usage error.
    if (options->files.empty() && !options->showHelp && !options->showVersion) {
        fprintf(stderr, "settings-convert: no FILE given\n");
        return false;
    }
    return true;
}

bool CheckFile(settings::SettingsConverter& converter, const std::string& file) {
    std::string problem;
    switch (converter.CheckSettingsFile(file, &problem)) {
        case settings::CheckResult::Accepted:
            printf("%s: valid settings-file\n", file.c_str());
            return true;
        case settings::CheckResult::Rejected:
            fprintf(stderr, "%s: not a valid settings-file: %s\n", file.c_str(), problem.c_str());
            return false;
        // NothingDone leaves the switch for the read-failure message below, as any value not
        // listed here would.
        case settings::CheckResult::NothingDone:
            break;
    }
    fprintf(stderr, "%s: cannot read the settings-file: %s\n", file.c_str(), problem.c_str());
    return false;
}

bool ConvertFile(settings::SettingsConverter& converter, const std::string& file) {
    settings::ConvertResult result = converter.ConvertSettingsFile(file);
    // Only a converted file prints its output path on stdout, one per line; every other status
    // goes to stderr with its text and the problem.
    if (result.status == settings::ConvertStatus::Converted) {
        printf("%s\n", result.outputPath.c_str());
        return true;
    }
    fprintf(stderr, "%s: %s: %s\n", file.c_str(), settings::ConvertStatusText(result.status),
            result.problem.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    ShowProcessCodePageInConsole();
    Options options;
    // ParseArguments has already said why; the usage follows on stderr, and no file is touched.
    if (!ParseArguments(argc, argv, &options)) {
        fputs(kUsage, stderr);
        return kExitUsage;
    }
    // Help is checked before version, so both together print only the help, and neither processes
    // any FILE.
    if (options.showHelp) {
        fputs(kUsage, stdout);
        return kExitSuccess;
    }
    if (options.showVersion) {
        puts("settings-convert " SETTINGS_CONVERT_VERSION);
        return kExitSuccess;
    }

    // Ignored before any file is opened, so a size limit fails a write instead of ending the
    // process.
    IgnoreFileSizeSignal();
    settings::SettingsConverter converter;
    converter.SetOutputDirectory(options.outputDirectory);
    converter.SetSyncToDisk(!options.noSync);
    bool allSucceeded = true;
    for (const std::string& file : options.files) {
        // An interrupt waits until this file is written and reported.
        InterruptDeferral deferral;
        bool succeeded = options.checkOnly ? CheckFile(converter, file) : ConvertFile(converter, file);
        // Keep stdout and stderr lines in order when both go to one place.
        fflush(stdout);
        // succeeded is computed before this line, so a failure never skips later files; it only
        // turns the exit status to 1.
        allSucceeded = allSucceeded && succeeded;
    }
    // Even when every file succeeded, a stdout that could not be written makes the exit status 1.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "settings-convert: cannot write to standard output\n");
        return kExitFailure;
    }
    return allSucceeded ? kExitSuccess : kExitFailure;
}
