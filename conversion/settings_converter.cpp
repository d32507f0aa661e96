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
static_assert(kCopyBufferSize >= kSplitOffset + kInsertedBlockSize,
              "the header, leading block and inserted block fit in the first buffer");

std::string ErrorText(int errorCode, const char* fallback) {
    return errorCode != 0 ? SystemErrorText(errorCode) : fallback;
}

}  // namespace

SettingsConverter::SettingsConverter() : clock(ReadSystemUtcClock) {}

SettingsConverter::SettingsConverter(UtcClock clock) : clock(std::move(clock)) {}

SettingsConverter::~SettingsConverter() {
    CloseSettingsFiles();
}

void SettingsConverter::SetOutputDirectory(const std::string& directory) {
    outputDirectory = directory;
}

void SettingsConverter::SetSyncToDisk(bool sync) {
    syncToDisk = sync;
}

void SettingsConverter::CloseSettingsFiles() {
    CloseFilesOfOneConversion();
    DiscardGroup();
}

void SettingsConverter::CloseFilesOfOneConversion() {
    CloseSourceFile(input);
    input = -1;
    DiscardPendingFile(&output);
    output = PendingFile{};
}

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
        *problem = ErrorText(error, "the file cannot be read");
        return CheckResult::NothingDone;
    }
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
    CloseFilesOfOneConversion();
    if (problem) {
        *problem = why;
    }
    return result;
}

ConvertResult SettingsConverter::ConvertSettingsFile(const std::string& path) {
    return ConvertFile(path, false);
}

ConvertResult SettingsConverter::ConvertFile(const std::string& path, bool intoGroup) {
    ConvertResult result;
    SettingsHeader header;
    uint64_t size;
    result.status = OpenAndCheckSource(path, &header, &size, &result.problem);
    if (result.status == CheckResult::Accepted && WriteConvertedOutput(header, size, &result)) {
        if (!intoGroup) {
            result = PublishConvertedOutput();
        } else {
            groupBytes += size + kInsertedBlockSize;
            group.push_back(output);
            output = PendingFile{};
            result.status = CheckResult::Accepted;
        }
    }
    CloseFilesOfOneConversion();
    return result;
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
    result->status = CheckResult::NotWritten;
    int error = CreatePendingFile(outputDirectory, true, &output);
    if (error != 0) {
        result->problem = ErrorText(error, "the file cannot be created");
        return false;
    }
    if (!StreamConverted(header, size, result)) {
        DiscardPendingFile(&output);
        return false;
    }
    CloseSourceFile(input);
    input = -1;
    return true;
}

ConvertResult SettingsConverter::PublishConvertedOutput() {
    ConvertResult result;
    result.status = CheckResult::NotWritten;
    int error = syncToDisk ? FlushPendingFile(&output) : 0;
    std::string path;
    if (error == 0) {
        error = PublishOutput(&output, &path);
    }
    if (error != 0) {
        DiscardPendingFile(&output);
        result.problem = ErrorText(error, "the file cannot be written");
        return result;
    }
    error = FinishPublishedFile(&output, outputDirectory, path, syncToDisk);
    output = PendingFile{};
    if (error != 0) {
        // The name might not outlast a power cut, so it is gone again: not reported as written.
        result.problem = ErrorText(error, "the file cannot be written");
        return result;
    }
    result.status = CheckResult::Accepted;
    result.outputPath = path;
    return result;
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
        filled %= kCopyBufferSize;
    }
    if (filled > 0 && !WriteOutput(buffer, filled, result)) {
        return false;
    }
    // The size was taken when the file was opened; a file that grew since is not whole.
    size_t extra = 0;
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
    result->problem = error != 0 ? SystemErrorText(error) : "it became shorter while it was being read";
    return false;
}

bool SettingsConverter::WriteOutput(const unsigned char* data, size_t size, ConvertResult* result) {
    int error = WritePendingFile(&output, data, size);
    if (error == 0) {
        return true;
    }
    result->status = CheckResult::NotWritten;
    result->problem = ErrorText(error, "the file cannot be written");
    return false;
}

int SettingsConverter::PublishOutput(PendingFile* file, std::string* path) {
    UtcMilliseconds stamp = clock();
    // A batch converts many files a millisecond; each would otherwise walk past every
    // name the batch already took. Names this converter took in a row are known taken.
    if (stamp >= namesTakenFrom && stamp <= namesTakenUpTo) {
        stamp = namesTakenUpTo + 1;
    }
    for (int attempt = 0; attempt < kMaxOutputNameAttempts; attempt++) {
        *path = JoinPath(outputDirectory, MakeOutputFileName(UtcTimeFromMilliseconds(stamp)));
        int error = PublishPendingFile(file, *path, syncToDisk);
        if (error != EEXIST) {
            if (error == 0) {
                if (stamp != namesTakenUpTo + 1) {
                    namesTakenFrom = stamp;
                }
                namesTakenUpTo = stamp;
            }
            return error;
        }
        // Taken: a later millisecond, from the clock if it has moved on.
        stamp = std::max(clock(), stamp + 1);
    }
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
