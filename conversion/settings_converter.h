// Checks settings files and writes their converted copies. Knows nothing of windows:
// it takes paths, reads the UTC clock and answers with results the caller presents.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pending_file.h"
#include "settings_layout.h"
#include "utc_clock.h"

namespace settings {

// The verdict on a file, of a check and of a conversion, which checks the file first.
enum class CheckResult {
    NothingDone,  // no path, or the file cannot be opened or read (whole, for a conversion),
                  // or memory ran short
    Accepted,     // signature 2C 01 00 00 and at least 8026 bytes; a conversion: written
    Rejected,     // any other file
    NotWritten,   // a conversion only: the output cannot be created, written, flushed or named
};

struct ConvertResult {
    CheckResult status = CheckResult::NothingDone;
    // The file written (output directory joined with the name); empty unless Accepted.
    std::string outputPath;
    // Why it failed, for people: "No space left on device", ...; empty when Accepted.
    std::string problem;
};

// How a group's files are made durable before they are reported written.
enum class FlushPolicy {
    // Each file by itself: flushed before it takes its name and after, then its folder.
    // A single file and the dialog: a flush of the whole file system would also wait for
    // every other program's writes to that disk.
    EachFile,
    // The group's files together, by one flush of their file system before any takes its
    // name and one after, then the folder, where the system has such a flush; elsewhere
    // (FUSE, network file systems, Windows) each file by itself, the folder once. A batch:
    // one flush for many files costs what one fsync costs.
    WholeFileSystem,
    // Nothing is forced to the disk; every other promise holds (--no-sync).
    None,
};

// Where the converter measures how long a group has been open; tests substitute their own.
using GroupClock = std::function<std::chrono::steady_clock::time_point()>;

class SettingsConverter {
  public:
    SettingsConverter();
    explicit SettingsConverter(UtcClock clock, GroupClock groupClock = std::chrono::steady_clock::now);
    ~SettingsConverter();
    SettingsConverter(const SettingsConverter&) = delete;
    SettingsConverter& operator=(const SettingsConverter&) = delete;

    // Where converted files go; empty (the default) is the current working directory.
    void SetOutputDirectory(const std::string& directory);

    // How the groups begun from now on are flushed; EachFile by default.
    void SetFlushPolicy(FlushPolicy policy);

    // Reads the file's header and size; the file is only read. `problem`, when given,
    // receives why the result is not Accepted.
    CheckResult CheckSettingsFile(const std::string& path, std::string* problem = nullptr);

    // Converts the file at `path` as a group of its own (see AddToGroup and FinishGroup):
    // behind its own header into a new file named after the UTC time, streamed through one
    // fixed buffer. The file takes its name only once it is complete and flushed as the
    // policy asks; no output file is left behind unless it returns Accepted. Call it with
    // no group open.
    ConvertResult ConvertSettingsFile(const std::string& path);

    // ---- Groups: the one way a converted file takes its name
    //
    // A file added to the group is converted at once into a complete file without a name
    // that a user would take for a converted one; it has no verdict until FinishGroup. The
    // first file of a group removes what earlier runs left in the output folder.
    void AddToGroup(const std::string& path);

    // Whether the group is to be finished before the next file: with the policy EachFile
    // or None after one file; with WholeFileSystem once it holds 64 files or 64 MiB, or
    // its first file began a second ago.
    bool IsGroupFull() const;

    // Makes the group's files durable as the policy asks and names them, in order; names
    // never replace a file. Answers one result for each file added, in that order, and
    // empties the group. A flush that fails fails every file it covered, and none of those
    // keeps its name.
    std::vector<ConvertResult> FinishGroup();

    // Closes whatever file is still open, removing an unfinished output and a group's
    // unnamed files. Safe at any time, any number of times.
    void CloseSettingsFiles();

  private:
    // A file of the group: complete and unnamed while it waits, or the failure it met.
    struct GroupFile {
        PendingFile file;
        ConvertResult result;  // NothingDone, Rejected or NotWritten, unless it waits
        bool waiting = false;
    };

    // Opens `path` as the input and judges its header and size; *problem says why the
    // result is not Accepted. The input stays open for the caller to go on reading.
    CheckResult OpenAndCheckSource(const std::string& path, SettingsHeader* header,
                                   uint64_t* size, std::string* problem);
    void BeginGroup();
    // Converts `path` into `output`; false, with *result saying why and nothing left,
    // when it could not.
    bool ConvertIntoOutput(const std::string& path, ConvertResult* result, uint64_t* size);
    // Creates the output and streams the converted file into it, and closes the input;
    // false, with *result saying why and nothing left, when it could not.
    bool WriteConvertedOutput(const SettingsHeader& header, uint64_t size, ConvertResult* result);
    void CloseFilesOfOneConversion();
    void DiscardGroup();
    // Streams the converted file into `output`; false, with *result saying why, when it
    // could not be read or written whole.
    bool StreamConverted(const SettingsHeader& header, uint64_t size, ConvertResult* result);
    bool ReadExactly(unsigned char* into, size_t size, ConvertResult* result);
    bool WriteOutput(const unsigned char* data, size_t size, ConvertResult* result);
    // Names the complete `file` after the clock, a later millisecond while names are taken.
    int PublishOutput(PendingFile* file, std::string* path);

    struct FreeDeleter {
        void operator()(unsigned char* p) const { std::free(p); }
    };

    UtcClock clock;
    GroupClock groupClock;
    std::string outputDirectory;
    FlushPolicy flushPolicy = FlushPolicy::EachFile;
    // Whether this converter has removed what earlier runs left in the output directory.
    bool swept = false;
    int input = -1;
    PendingFile output;
    // The group from its first file to FinishGroup, with its policy, bounds and what
    // flushes its file system at once (-1: each file is flushed by itself).
    std::vector<GroupFile> group;
    bool groupOpen = false;
    FlushPolicy groupPolicy = FlushPolicy::EachFile;
    size_t groupFileLimit = 0;
    int groupFileSystem = -1;
    uint64_t groupBytes = 0;
    std::chrono::steady_clock::time_point groupStarted;
    // The stamps this converter named files after or found taken, one after another.
    TakenStamps namesTaken;
    // Allocated at the first conversion and kept: the one buffer every file streams through.
    std::unique_ptr<unsigned char[], FreeDeleter> copyBuffer;
};

// What a failed check or conversion says of the file: "not a valid settings-file", ...
const char* CheckResultText(CheckResult result);

}  // namespace settings
