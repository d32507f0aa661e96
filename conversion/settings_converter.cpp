/*
 * Converts a settings file by copying it into a pending output file: the source's header is
 * replaced by a target header, zeros are inserted after the leading block, and the rest is copied
 * unchanged. The converter keeps one open source descriptor (`input`) and one pending output at a
 * time, and CloseFilesOfOneConversion resets both. The copy buffer is allocated on first use and
 * kept for later conversions. PublishOutput then gives the finished file a timestamp name, moving
 * past names that are taken, because publishing never replaces an existing file.
 */
#include "settings_converter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "source_file.h"
#include "system_text.h"

namespace settings {

namespace {

// Bounds the search for a free output name; only reached when hundreds of names in a
// row are already taken.
constexpr int kMaxOutputNameAttempts = 1000;

// Large enough that system calls cost little next to the copying, small enough that the
// buffer and the pages copied through it stay in the processor's cache (at 1 GiB, 1 MiB
// buffers cost about a tenth more time than 128 KiB ones). Memory stays flat.
constexpr size_t kCopyBufferSize = size_t{128} << 10;
// StreamConverted fills the header, the leading block and the inserted zeros into the buffer
// before its first write, so a smaller buffer would be overrun.
static_assert(kCopyBufferSize >= kSplitOffset + kInsertedBlockSize,
              "the header, leading block and inserted block fit in the first buffer");

}  // namespace

SettingsConverter::SettingsConverter()
    : clock(ReadSystemUtcClock), groupClock(std::chrono::steady_clock::now) {}

SettingsConverter::SettingsConverter(UtcClock clock, GroupClock groupClock)
    : clock(std::move(clock)), groupClock(std::move(groupClock)) {}

// Discarding here removes an unpublished temporary file, so destroying a converter mid-conversion
// leaves no temporary file behind.
SettingsConverter::~SettingsConverter() {
    CloseSettingsFiles();
}

void SettingsConverter::SetOutputDirectory(const std::string& directory) {
    outputDirectory = directory;
    // Cleared so that the new directory counts as not yet swept.
    swept = false;
}

void SettingsConverter::SetFlushPolicy(FlushPolicy policy) {
    flushPolicy = policy;
}

void SettingsConverter::CloseSettingsFiles() {
    CloseFilesOfOneConversion();
    DiscardGroup();
}

// After the reset, output's descriptor is -1 and its path is empty, so a second discard does
// nothing.
void SettingsConverter::CloseFilesOfOneConversion() {
    CloseSourceFile(input);
    input = -1;
    DiscardPendingFile(&output);
    output = PendingFile{};
}

// The header and size are zeroed first so that callers see zeros after an early return. On
// Accepted, `input` stays open at the end of the header for StreamConverted, and the caller must
// close it.
CheckResult SettingsConverter::OpenAndCheckSource(const std::string& path, SettingsHeader* header,
                                                  uint64_t* size, std::string* problem) {
    *header = {};
    *size = 0;
    if (path.empty()) {
        *problem = "no file given";
        return CheckResult::NothingDone;
    }
    input = OpenSourceFile(path, size, problem);
    if (input < 0) {
        return CheckResult::NothingDone;
    }
    size_t got = 0;
    int error = ReadSourceFile(input, header->bytes, kHeaderSize, &got);
    if (error != 0) {
        *problem = SystemErrorText(error, "the file cannot be read");
        return CheckResult::NothingDone;
    }
    // A 10-byte file gives got == 10, which is below kHeaderSize, so it is Rejected as not
    // convertible rather than reported as a read failure.
    if (got < kHeaderSize || !IsConvertibleSource(*header, *size)) {
        *problem = DescribeUnconvertibleSource(*header, got, *size);
        return CheckResult::Rejected;
    }
    problem->clear();
    return CheckResult::Accepted;
}

CheckResult SettingsConverter::CheckSettingsFile(const std::string& path, std::string* problem) {
    SettingsHeader header;
    uint64_t size;
    std::string why;
    CheckResult result = OpenAndCheckSource(path, &header, &size, &why);
    // Runs on every result, so no check leaves the source open.
    CloseFilesOfOneConversion();
    if (problem) {
        *problem = why;
    }
    return result;
}

ConvertResult SettingsConverter::ConvertSettingsFile(const std::string& path) {
    AddToGroup(path);
    std::vector<ConvertResult> results = FinishGroup();
    // ConvertSettingsFile adds one path as a group and returns that group's last result, or a
    // default result when the group produced none.
    return results.empty() ? ConvertResult{} : results.back();
}

bool SettingsConverter::ConvertIntoOutput(const std::string& path, ConvertResult* result,
                                          uint64_t* size) {
    SettingsHeader header;
    result->status = OpenAndCheckSource(path, &header, size, &result->problem);
    bool written = result->status == CheckResult::Accepted &&
                   WriteConvertedOutput(header, *size, result);
    // Only the source is closed here; on success the output stays pending for publishing.
    CloseSourceFile(input);
    input = -1;
    return written;
}

bool SettingsConverter::WriteConvertedOutput(const SettingsHeader& header, uint64_t size,
                                             ConvertResult* result) {
    if (!copyBuffer) {
        copyBuffer.reset(static_cast<unsigned char*>(std::malloc(kCopyBufferSize)));
        if (!copyBuffer) {
            result->status = CheckResult::NothingDone;
            result->problem = "there is not enough memory to read it";
            return false;
        }
    }
    // Set before the output is created, so any failure from here on reports that the converted
    // file could not be written, unless a read failure overwrites the status.
    result->status = CheckResult::NotWritten;
    int error = CreatePendingFile(outputDirectory, true, &output);
    if (error != 0) {
        result->problem = SystemErrorText(error, "the file cannot be created");
        return false;
    }
    if (!StreamConverted(header, size, result)) {
        // The pending file is discarded on failure so that no partial output or temporary name
        // remains.
        DiscardPendingFile(&output);
        return false;
    }
    return true;
}

bool SettingsConverter::StreamConverted(const SettingsHeader& header, uint64_t size,
                                        ConvertResult* result) {
    // The first buffer holds the new header, the leading block and the inserted zeros;
    // the trailing block follows, one buffer at a time, each written whole.
    unsigned char* buffer = copyBuffer.get();
    SettingsHeader target = MakeTargetHeader(header);
    std::memcpy(buffer, target.bytes, kHeaderSize);
    if (!ReadExactly(buffer + kHeaderSize, kLeadingBlockSize, result)) {
        return false;
    }
    std::memset(buffer + kSplitOffset, 0, kInsertedBlockSize);
    size_t filled = kSplitOffset + kInsertedBlockSize;
    // The source bytes read so far end at kSplitOffset. With a 128 KiB buffer that starts F bytes
    // full, the first read takes 131072 − F bytes, the buffer is written, `filled` wraps to 0, and
    // later reads take up to 131072 bytes each.
    uint64_t unread = size - kSplitOffset;
    while (unread > 0) {
        size_t room = kCopyBufferSize - filled;
        size_t want = unread < room ? static_cast<size_t>(unread) : room;
        if (!ReadExactly(buffer + filled, want, result)) {
            return false;
        }
        filled += want;
        unread -= want;
        if (filled == kCopyBufferSize && !WriteOutput(buffer, filled, result)) {
            return false;
        }
        // This wraps only after a full buffer has been written; a partial last chunk stays in the
        // buffer and is written after the loop.
        filled %= kCopyBufferSize;
    }
    if (filled > 0 && !WriteOutput(buffer, filled, result)) {
        return false;
    }
    // The size was taken when the file was opened; a file that grew since is not whole.
    size_t extra = 0;
    // A one-byte read past the expected end must return 0 bytes; any byte means the file no longer
    // matches its opening size.
    int error = ReadSourceFile(input, buffer, 1, &extra);
    if (error != 0 || extra != 0) {
        result->status = CheckResult::NothingDone;
        result->problem = error != 0 ? SystemErrorText(error)
                                     : "it became longer while it was being read";
        return false;
    }
    return true;
}

bool SettingsConverter::ReadExactly(unsigned char* into, size_t size, ConvertResult* result) {
    size_t got = 0;
    int error = ReadSourceFile(input, into, size, &got);
    if (error == 0 && got == size) {
        return true;
    }
    result->status = CheckResult::NothingDone;
    // A short read with no error means the file shrank after its size was taken, so the copy would
    // be incomplete.
    result->problem = error != 0 ? SystemErrorText(error) : "it became shorter while it was being read";
    return false;
}

bool SettingsConverter::WriteOutput(const unsigned char* data, size_t size, ConvertResult* result) {
    int error = WritePendingFile(&output, data, size);
    if (error == 0) {
        return true;
    }
    result->status = CheckResult::NotWritten;
    result->problem = SystemErrorText(error, "the file cannot be written");
    return false;
}

int SettingsConverter::PublishOutput(PendingFile* file, std::string* path) {
    // Durability follows the group's policy, not the current flushPolicy field.
    bool durable = groupPolicy != FlushPolicy::None;
    for (int attempt = 0; attempt < kMaxOutputNameAttempts; attempt++) {
        UtcMilliseconds stamp = NextFreeStamp(clock(), namesTaken);
        *path = JoinPath(outputDirectory, MakeOutputFileName(UtcTimeFromMilliseconds(stamp)));
        int error = PublishPendingFile(file, *path, durable);
        // Successful and taken stamps are both recorded, so the next NextFreeStamp call moves past
        // them instead of retrying the same name.
        if (error == 0 || error == EEXIST) {
            NoteStampTaken(stamp, &namesTaken);
        }
        if (error != EEXIST) {
            return error;
        }
    }
    // After 1000 taken names the path is cleared and EEXIST returned, with the file still pending.
    path->clear();
    return EEXIST;
}

const char* CheckResultText(CheckResult result) {
    switch (result) {
        case CheckResult::Accepted:
            return "valid settings-file";
        case CheckResult::Rejected:
            return "not a valid settings-file";
        case CheckResult::NothingDone:
            return "cannot read the settings-file";
        case CheckResult::NotWritten:
            return "cannot write the converted settings-file";
    }
    return "unknown result";
}

}  // namespace settings
