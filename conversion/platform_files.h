// What each system's folder gives the converter: posix/ on Linux and the other POSIX
// systems, windows/ on Windows. Each function does one system's worth of one step and
// decides nothing; the order of the steps, the retries, the loops and the clean-up after a
// failure are the core's (source_file.cpp, pending_file.cpp), the same on every system.
// The core calls these; they call nothing of the core.
//
// A descriptor is the C runtime's. Every int answer is 0 or an errno value, so that the
// messages read the same on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace settings {

enum class FileKind {
    Regular,
    Directory,
    Other,  // a pipe, a device, a socket, ...
};

// ---- Reading a source

// Opens an existing file of any kind for reading only, binary and not inherited by child
// processes, without waiting for a writer when it is a pipe, and says what kind of file it
// is and, for a regular file, its size (64-bit), taken from the open file. On a failure
// nothing is left open.
int OpenForReading(const std::string& path, int* descriptor, FileKind* kind, uint64_t* size);

// Reads at most `size` bytes into `buffer`; *got is 0 only at the end of the file.
int ReadSome(int descriptor, unsigned char* buffer, size_t size, size_t* got);

// The descriptor is gone afterwards whatever the answer; a failure can be the first report
// of a write that did not reach the disk (network file systems).
int CloseDescriptor(int descriptor);

// ---- Writing the converted file

// A new file in `directory` ("" is the working directory) that has no name until
// LinkUnnamedFile gives it one (Linux O_TMPFILE). Answers 0 with *descriptor -1 where the
// system or the file system has no such files.
int CreateUnnamedFile(const std::string& directory, int* descriptor);

// Creates the file `path`, which must not exist yet (EEXIST if it does), for writing,
// hidden from a plain listing where the system hides a file by an attribute (Windows),
// and marked in use for as long as it stays open, so that RemoveUnusedTemporaryFile in
// another process leaves it alone: on POSIX systems by an advisory lock, taken right
// after the creation (EBUSY, with nothing left open, when another process's
// RemoveUnusedTemporaryFile came in between and removes it); on Windows by being open,
// which RemoveUnusedTemporaryFile's open with no sharing at all cannot get past.
int CreateNewTemporaryFile(const std::string& path, int* descriptor);

// Writes at least one and at most `size` bytes from `data`, *written says how many, or
// fails: a write that makes no progress is answered with the system's reason for it.
int WriteSome(int descriptor, const unsigned char* data, size_t size, size_t* written);

// Makes what was written durable: it reaches the disk before this returns.
int FlushDescriptor(int descriptor);

// Names a file made by CreateUnnamedFile `path`; EEXIST when any file has that name.
int LinkUnnamedFile(int descriptor, const std::string& path);

// Gives the complete temporary file `from`, still open, the name `to`, in the same
// directory, shown like any other file from then on; EEXIST, with `from` left as it is,
// when any file has the name `to`, which is never replaced. `durable` asks that the new
// name be written through to the disk where the rename itself can do that (Windows).
int RenameTemporaryFile(const std::string& from, const std::string& to, bool durable);

// Makes the file just named `path` durable once more under that name, through its
// still open `descriptor`.
int FlushPublishedFile(int descriptor, const std::string& path);

// Makes the names in `directory` ("" is the working directory) durable, where the system
// needs that asked for separately (POSIX).
int SyncDirectory(const std::string& directory);

int RemoveFile(const std::string& path);

// The names of the entries in `directory` ("" is the working directory), "." and ".."
// left out.
int ListDirectory(const std::string& directory, std::vector<std::string>* names);

// Removes the temporary file `path` unless a process still has it open from
// CreateNewTemporaryFile (EBUSY).
int RemoveUnusedTemporaryFile(const std::string& path);

// ---- Flushing a batch's files together

// Opens what FlushFileSystem flushes: the file system that holds `directory` ("" is the
// working directory). Answers 0 with *handle -1 where the system has no flush of a whole
// file system that also reports a failed write of any file on it (Linux's syncfs from 5.8
// on, and only on file systems whose syncfs is known to reach the disk); the core then
// flushes each file itself. Opened before the files it is to cover are written: the flush
// reports a failed write from the opening on. Closed with CloseDescriptor.
int OpenFileSystem(const std::string& directory, int* handle);

// How many files the process may have open at once (POSIX: the soft RLIMIT_NOFILE); 0
// when it is more than a group could ever reach.
size_t OpenFileLimit();

// Makes everything written to the file system behind `handle` durable, other programs'
// writes included: every file's bytes and every name, with the disk's own write cache
// flushed, so that nothing written before it can be lost after.
int FlushFileSystem(int handle);

// ---- Names

// What follows a folder before a name in it: '/', on Windows '\'.
char PathSeparator();

// True when a name can follow `c`, the last character of a folder, with no separator in
// between: a separator, on Windows also a drive's colon ("D:").
bool EndsFolderPart(char c);

// The first character of a temporary file's name: '.' where that hides a file (POSIX),
// '~' on Windows.
char TemporaryNamePrefix();

uint64_t CurrentProcessId();

}  // namespace settings
