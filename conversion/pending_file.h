// The converted file while it is being written. It is created in the output directory
// but carries no name a user would take for a converted file (on Linux, where the file
// system allows, no name at all) until it is complete; then it is published under its
// final name by an operation that fails rather than replace a file of that name. A
// crash at any moment therefore leaves either no converted file or a whole one, plus
// temporary files, which the next run into that folder removes: a temporary file is
// marked in use for as long as its writer has it open, and only unused ones are removed.
//
// Every function answers 0 or an errno value (EEXIST: the final name is taken), so that
// the caller words every failure the same way on every system. The steps are the same
// everywhere; each system's part of a step is behind platform_files.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace settings {

struct PendingFile {
    // Open from creation until ClosePublishedFile or DiscardPendingFile: while it is open,
    // the file is in use and no other run removes it.
    int descriptor = -1;
    // The temporary file's path; empty for an unnamed file, and once published.
    std::string temporaryPath;
};

// Creates the file in `directory` ("" is the working directory). With `allowUnnamed` it
// is unnamed where the system supports that (Linux O_TMPFILE); otherwise, and as a
// fallback, it is a new file named by MakeTemporaryFileName, hidden on Windows.
int CreatePendingFile(const std::string& directory, bool allowUnnamed, PendingFile* file);

// Writes all `size` bytes or fails.
int WritePendingFile(PendingFile* file, const unsigned char* data, size_t size);

// Makes the written bytes durable: they reach the disk before this returns.
int FlushPendingFile(PendingFile* file);

// Gives the complete file the name `path`, in the directory it was created in. Answers
// EEXIST, with the file still pending, when any file of that name exists, which is never
// replaced. `durable` asks that the new name itself be made to outlast a power cut where
// the system does that as part of the rename (Windows). ClosePublishedFile must follow.
int PublishPendingFile(PendingFile* file, const std::string& path, bool durable);

// Ends what PublishPendingFile began: flushes the published file once more when `flush`
// asks (a file flushed before it is linked or renamed can still come back empty under its
// new name after a power cut on some file systems, btrfs and vfat among them; one flushed
// after cannot), and closes it. The caller syncs the folder, and removes the name `path`
// on a failure.
int ClosePublishedFile(PendingFile* file, const std::string& path, bool flush);

// Closes the file and removes it unless it was published. Safe to call at any time.
void DiscardPendingFile(PendingFile* file);

// ".settings-convert-<hex>.tmp", hidden from a plain listing on POSIX systems by its
// leading dot; "~settings-convert-<hex>.tmp" on Windows, where an attribute hides it.
// Never the pattern of a converted file's name.
std::string MakeTemporaryFileName(uint64_t uniquifier);

// Whether `name` is one MakeTemporaryFileName makes.
bool IsTemporaryFileName(const std::string& name);

// A fresh uniquifier for each call: the process, the moment and a counter.
uint64_t NextTemporaryFileUniquifier();

// Removes the temporary files that runs cut short (a crash, a kill, a power cut) left in
// `directory`, and only those: files of another name stay, and so do temporary files
// that another run still has open. Finds nothing to do where nothing was left.
void RemoveLeftoverTemporaryFiles(const std::string& directory);

}  // namespace settings
