// Checks settings files and writes their converted copies. Knows nothing of windows:
// it takes paths, reads the UTC clock and answers with results the caller presents.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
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

class SettingsConverter {
  public:
    SettingsConverter();
    explicit SettingsConverter(UtcClock clock);
    ~SettingsConverter();
    SettingsConverter(const SettingsConverter&) = delete;
    SettingsConverter& operator=(const SettingsConverter&) = delete;

    // Where converted files go; empty (the default) is the current working directory.
    void SetOutputDirectory(const std::string& directory);

    // Whether a converted file reaches the disk before it takes its name, and its name
    // after (the default), so that a power cut never leaves a published name on less than
    // the whole file. Off is faster and keeps every other promise.
    void SetSyncToDisk(bool sync);

    // Reads the file's header and size; the file is only read. `problem`, when given,
    // receives why the result is not Accepted.
    CheckResult CheckSettingsFile(const std::string& path, std::string* problem = nullptr);

    // Converts the file at `path` behind its own header into a new file named after the
    // UTC time, streamed through one fixed buffer. The file takes its name only once it
    // is complete; no output file is left behind unless it returns Accepted.
    ConvertResult ConvertSettingsFile(const std::string& path);

    // ---- Batches, made durable a group of files at a time (with syncing on)
    //
    // One flush of the whole file system for many files costs what one fsync costs; a
    // batch that flushed each file by itself would wait for the disk three times a file.

    // Converts like ConvertSettingsFile, but a converted file stays complete and nameless in
    // the converter's group (the answer is Accepted with an empty outputPath) until
    // FinishGroup. A file that fails answers as ConvertSettingsFile does and leaves nothing.
    ConvertResult ConvertIntoGroup(const std::string& path);

    // Whether the group is to be finished before the next file: it holds 64 files or
    // 64 MiB, or its first file began a second ago.
    bool IsGroupFull() const;

    // Makes the group's files durable and names them: one flush of the file system before
    // any file takes its name (each file's own flush where the system has no such flush),
    // the names, which never replace a file, one more flush under them, the folder. Answers
    // one result for each file ConvertIntoGroup answered Converted, in that order, and
    // empties the group. A flush that fails fails every file it covered, and none of those
    // keeps its name.
    std::vector<ConvertResult> FinishGroup();

    // Closes whatever file is still open, removing an unfinished output and a group's
    // unnamed files. Safe at any time, any number of times.
    void CloseSettingsFiles();

  private:
    // Opens `path` as the input and judges its header and size; *problem says why the
    // result is not Accepted. The input stays open for the caller to go on reading.
    CheckResult OpenAndCheckSource(const std::string& path, SettingsHeader* header,
                                   uint64_t* size, std::string* problem);
    ConvertResult ConvertFile(const std::string& path, bool intoGroup);
    // Creates the output and streams the converted file into it, and closes the input;
    // false, with *result saying why and nothing left, when it could not.
    bool WriteConvertedOutput(const SettingsHeader& header, uint64_t size, ConvertResult* result);
    // Flushes and names the complete output by itself, as a single file is.
    ConvertResult PublishConvertedOutput();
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
    std::string outputDirectory;
    bool syncToDisk = true;
    int input = -1;
    PendingFile output;
    // The batch's complete files not yet named, and what flushes them all at once (-1:
    // each is flushed by itself). The group is open from its first file to FinishGroup.
    std::vector<PendingFile> group;
    bool groupOpen = false;
    size_t groupFileLimit = 0;
    int groupFileSystem = -1;
    uint64_t groupBytes = 0;
    std::chrono::steady_clock::time_point groupStarted;
    // The milliseconds this converter has named files after, one after another: every
    // name from the first to the last is taken. Empty (first > last) until a file is named.
    UtcMilliseconds namesTakenFrom = 0;
    UtcMilliseconds namesTakenUpTo = -1;
    // Allocated at the first conversion and kept: the one buffer every file streams through.
    std::unique_ptr<unsigned char[], FreeDeleter> copyBuffer;
};

// What a failed check or conversion says of the file: "not a valid settings-file", ...
const char* CheckResultText(CheckResult result);

}  // namespace settings
