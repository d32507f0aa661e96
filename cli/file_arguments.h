// What a user types for FILE, as the system's own command-line tools take it. A Unix shell
// has already expanded wildcards and knows no "/?"; Windows leaves both to the program.
#pragma once

#include <string>
#include <vector>

struct FileArgument {
    std::string typed;  // the argument as given, spelled as the system does, for messages
    std::vector<std::string> paths;  // the files it names, in order; empty: nothing matched
};

// On Windows, each argument with '*' or '?' in its last part, and no file of that very
// name, stands for the files it matches in its folder (not folders, hidden or system
// files), in name order and spelled with the argument's own folder part. Every other
// argument, and every argument elsewhere, is a path as it is. Each is spelled as
// SystemSpelledPath spells it.
std::vector<FileArgument> ExpandFileArguments(const std::vector<std::string>& typed);

// A path as the system's own tools print it, so that a printed path can be pasted into
// them: on Windows with '\' for each '/' the user typed ("out/x" -> "out\x"; cmd would
// read "/x" as a switch), but for a "\\?\" path, which the system takes as it is;
// elsewhere unchanged.
std::string SystemSpelledPath(const std::string& path);

// "/?", Windows' way of asking a program for its help; elsewhere a file's name.
bool IsSystemHelpSwitch(const char* arg);
