// The converter's groups: the one way a converted file takes its name. Files are written
// complete and unnamed, made durable as the group's policy asks, named, and only then
// reported.
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform_files.h"
#include "settings_converter.h"
#include "system_text.h"

namespace settings {

namespace {

// A group of WholeFileSystem ends at whichever bound it reaches first. 64 files keep a
// group's descriptors far inside every system's default open-file limit (256 on macOS,
// 1,024 on Linux; a lower limit set by the user makes groups of a quarter of it) and cost
// a batch two flushes for every 64 files instead of 192. 64 MiB keep a flush short and
// the reports steady when files are large: a file of that size is a group of its own. A
// second keeps a long batch reporting steadily on a slow disk, and an interrupt, which
// waits for the group, from waiting longer than that and the file being written.
constexpr size_t kMaxGroupFiles = 64;
constexpr uint64_t kMaxGroupBytes = uint64_t{64} << 20;
constexpr std::chrono::seconds kMaxGroupTime{1};

}  // namespace

void SettingsConverter::BeginGroup() {
    groupOpen = true;
    groupPolicy = flushPolicy;
    groupBytes = 0;
    groupStarted = groupClock();
    if (!swept) {
        swept = true;
        RemoveLeftoverTemporaryFiles(outputDirectory);
    }
    if (groupPolicy != FlushPolicy::WholeFileSystem) {
        groupFileLimit = 1;
        return;
    }
    size_t openFileLimit = OpenFileLimit();
    groupFileLimit = openFileLimit == 0 ? kMaxGroupFiles
                                        : std::clamp(openFileLimit / 4, size_t{1}, kMaxGroupFiles);
    // Before the group's first byte is written, so that the flush answers for all of them.
    OpenFileSystem(outputDirectory, &groupFileSystem);
}

void SettingsConverter::AddToGroup(const std::string& path) {
    if (!groupOpen) {
        BeginGroup();
    }
    GroupFile entry;
    uint64_t size = 0;
    entry.waiting = ConvertIntoOutput(path, &entry.result, &size);
    if (entry.waiting) {
        entry.file = output;
        output = PendingFile{};
        groupBytes += size + kInsertedBlockSize;
    }
    group.push_back(entry);
    CloseFilesOfOneConversion();
}

bool SettingsConverter::IsGroupFull() const {
    return groupOpen &&
           (group.size() >= groupFileLimit || groupBytes >= kMaxGroupBytes ||
            groupClock() - groupStarted >= kMaxGroupTime);
}

std::vector<ConvertResult> SettingsConverter::FinishGroup() {
    size_t count = group.size();
    std::vector<int> errors(count, 0);
    std::vector<std::string> paths(count);
    bool durable = groupPolicy != FlushPolicy::None;
    bool flushWhole = durable && groupFileSystem >= 0;
    bool flushEach = durable && groupFileSystem < 0;

    // Every byte on the disk before any name.
    if (flushWhole) {
        errors.assign(count, FlushFileSystem(groupFileSystem));
    }
    for (size_t i = 0; i < count; i++) {
        GroupFile& entry = group[i];
        if (!entry.waiting) {
            continue;
        }
        if (errors[i] == 0 && flushEach) {
            errors[i] = FlushPendingFile(&entry.file);
        }
        if (errors[i] == 0) {
            errors[i] = PublishOutput(&entry.file, &paths[i]);
        }
        if (errors[i] != 0) {
            DiscardPendingFile(&entry.file);
            paths[i].clear();
        }
    }
    // Once more under the names (see ClosePublishedFile for why), then the folder.
    for (size_t i = 0; i < count; i++) {
        if (group[i].waiting && errors[i] == 0) {
            errors[i] = ClosePublishedFile(&group[i].file, paths[i], flushEach);
        }
    }
    int lastError = flushWhole ? FlushFileSystem(groupFileSystem) : 0;
    if (lastError == 0 && durable) {
        lastError = SyncDirectory(outputDirectory);
    }

    std::vector<ConvertResult> results(count);
    for (size_t i = 0; i < count; i++) {
        if (!group[i].waiting) {
            results[i] = group[i].result;
            continue;
        }
        if (errors[i] == 0 && lastError != 0 && !paths[i].empty()) {
            errors[i] = lastError;
        }
        if (errors[i] == 0) {
            results[i].status = CheckResult::Accepted;
            results[i].outputPath = paths[i];
            continue;
        }
        // A name that might not outlast a power cut is gone again: not reported as written.
        if (!paths[i].empty()) {
            RemoveFile(paths[i]);
        }
        results[i].status = CheckResult::NotWritten;
        results[i].problem = SystemErrorText(errors[i], "the file cannot be written");
    }
    group.clear();
    DiscardGroup();
    return results;
}

void SettingsConverter::DiscardGroup() {
    for (GroupFile& entry : group) {
        DiscardPendingFile(&entry.file);
    }
    group.clear();
    if (groupFileSystem >= 0) {
        CloseDescriptor(groupFileSystem);
        groupFileSystem = -1;
    }
    groupOpen = false;
    groupBytes = 0;
}

}  // namespace settings
