// A failing flush in a batch's group, made to fail where the system answers it: this
// program is linked with syncfs, fsync and fstatfs64 wrapped (ld --wrap), so the core and
// posix/ run as in the tool until the chosen call. A flush fails every file it covered
// (the whole group for syncfs, one file for its own fsync), and no such file keeps a name.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <sys/statfs.h>
#include <unistd.h>

#include "settings_converter.h"
#include "test_files.h"

using namespace settings;
using namespace settings_test;

namespace {

int gSyncfsCalls = 0;
int gFsyncCalls = 0;
int gFailSyncfsCall = 0;  // 0: none fails, -1: every one
int gFailFsyncCall = 0;
bool gLikeFuse = false;  // fstatfs answers FUSE's type, which syncfs does not reach through

}  // namespace

extern "C" {
int __real_syncfs(int fd);
int __real_fsync(int fd);
int __real_fstatfs64(int fd, struct statfs64* about);

int __wrap_syncfs(int fd) {
    if (++gSyncfsCalls == gFailSyncfsCall || gFailSyncfsCall == -1) {
        errno = EIO;
        return -1;
    }
    return __real_syncfs(fd);
}

int __wrap_fsync(int fd) {
    if (++gFsyncCalls == gFailFsyncCall) {
        errno = EIO;
        return -1;
    }
    return __real_fsync(fd);
}

// posix/ is built with 64-bit file offsets, which name fstatfs fstatfs64.
int __wrap_fstatfs64(int fd, struct statfs64* about) {
    int answer = __real_fstatfs64(fd, about);
    if (answer == 0 && gLikeFuse) {
        about->f_type = 0x65735546;
    }
    return answer;
}
}

namespace {

class GroupFlushFailureTest : public ::testing::Test {
  protected:
    GroupFlushFailureTest() {
        gSyncfsCalls = gFsyncCalls = gFailSyncfsCall = gFailFsyncCall = 0;
        gLikeFuse = false;
        for (int i = 0; i < 3; i++) {
            sources.push_back(in / ("s" + std::to_string(i) + ".bin"));
            WriteBytes(sources.back(), MakeSource(9000 + i));
        }
    }

    // Converts the three sources as one group into `folder`; the result of each.
    std::vector<ConvertResult> ConvertGroup(const ScratchDirectory& folder) {
        SettingsConverter converter;
        converter.SetOutputDirectory(folder.Path().string());
        converter.SetFlushPolicy(FlushPolicy::WholeFileSystem);
        for (const std::string& source : sources) {
            converter.AddToGroup(source);
        }
        return converter.FinishGroup();
    }

    ScratchDirectory in;
    ScratchDirectory out;
    std::vector<std::string> sources;
};

// Whether the group's flush (syncfs) reaches the build folder's file system here: a
// group converted while every syncfs fails fails only then.
bool FlushesTheWholeFileSystem(const std::vector<ConvertResult>& resultsWhileSyncfsFails) {
    for (const ConvertResult& result : resultsWhileSyncfsFails) {
        if (result.status != CheckResult::NotWritten) {
            return false;
        }
    }
    return true;
}

TEST_F(GroupFlushFailureTest, AFailedFlushOfTheFileSystemFailsTheWholeGroup) {
    for (int failing : {-1, 1, 2}) {
        SCOPED_TRACE(failing == 1 ? "the flush before the names" : "the flush after them");
        ScratchDirectory caseOut;
        gSyncfsCalls = 0;
        gFailSyncfsCall = failing;
        std::vector<ConvertResult> results = ConvertGroup(caseOut);
        if (failing == -1 && !FlushesTheWholeFileSystem(results)) {
            GTEST_SKIP() << "the build folder's file system is flushed file by file here";
        }
        ASSERT_EQ(results.size(), 3u);
        for (const ConvertResult& result : results) {
            EXPECT_EQ(result.status, CheckResult::NotWritten);
            EXPECT_EQ(result.problem, "Input/output error");
            EXPECT_TRUE(result.outputPath.empty());
        }
        EXPECT_TRUE(ListFiles(caseOut.Path()).empty()) << "a file of a failed flush kept its name";
    }
}

TEST_F(GroupFlushFailureTest, WithoutAWholeFlushAFailedFlushFailsItsOwnFileAlone) {
    gLikeFuse = true;
    // No syncfs may stand in for a file's own flush: every one fails here.
    gFailSyncfsCall = -1;
    // Each file is flushed before its name (fsync 1-3) and after it (4-6), then the folder (7).
    struct Case {
        const char* what;
        int failingFsync;
        std::vector<bool> converted;
    };
    const Case cases[] = {
        {"no flush", 0, {true, true, true}},
        {"the second file's flush before its name", 2, {true, false, true}},
        {"the second file's flush after its name", 5, {true, false, true}},
        {"the folder's", 7, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory caseOut;
        gFsyncCalls = 0;
        gFailFsyncCall = c.failingFsync;
        std::vector<ConvertResult> results = ConvertGroup(caseOut);
        ASSERT_EQ(results.size(), 3u);
        std::vector<std::string> named;
        for (size_t i = 0; i < 3; i++) {
            bool converted = results[i].status == CheckResult::Accepted;
            EXPECT_EQ(converted, c.converted[i]) << "file " << i + 1 << ": " << results[i].problem;
            if (converted) {
                named.push_back(std::filesystem::path(results[i].outputPath).filename().string());
                EXPECT_TRUE(ReadBytes(results[i].outputPath) == ExpectedConversion(MakeSource(9000 + i)));
            } else {
                EXPECT_EQ(results[i].problem, "Input/output error");
            }
        }
        EXPECT_EQ(ListFiles(caseOut.Path()), named) << "what is left is not what was reported";
    }
}

TEST_F(GroupFlushFailureTest, ASingleFileIsFlushedByItself) {
    // It never waits for the whole file system: it converts while every syncfs fails...
    gFailSyncfsCall = -1;
    SettingsConverter converter;
    converter.SetOutputDirectory(out.Path().string());
    ConvertResult result = converter.ConvertSettingsFile(sources[0]);
    ASSERT_EQ(result.status, CheckResult::Accepted) << result.problem;
    EXPECT_TRUE(ReadBytes(result.outputPath) == ExpectedConversion(MakeSource(9000)));
    // ...and its own flushes answer for it: before its name, after it, and the folder's.
    for (int failing : {1, 2, 3}) {
        SCOPED_TRACE("flush " + std::to_string(failing));
        ScratchDirectory caseOut;
        SettingsConverter single;
        single.SetOutputDirectory(caseOut.Path().string());
        gFsyncCalls = 0;
        gFailFsyncCall = failing;
        result = single.ConvertSettingsFile(sources[0]);
        EXPECT_EQ(result.status, CheckResult::NotWritten);
        EXPECT_EQ(result.problem, "Input/output error");
        EXPECT_TRUE(ListFiles(caseOut.Path()).empty());
    }
}

}  // namespace
