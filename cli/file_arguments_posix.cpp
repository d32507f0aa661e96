/*
 * Takes each argument as one path, spelled as typed, since the shell already expanded wildcards;
 * no argument is a help switch.
 */
#include "file_arguments.h"

std::vector<FileArgument> ExpandFileArguments(const std::vector<std::string>& typed) {
    std::vector<FileArgument> arguments;
    for (const std::string& path : typed) {
        arguments.push_back({path, {path}});
    }
    return arguments;
}

std::string SystemSpelledPath(const std::string& path) {
    return path;
}

bool IsSystemHelpSwitch(const char*) {
    return false;
}
