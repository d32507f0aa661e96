// A batch's group: files wait without a name until the group is finished, then take their
// names in order; a file that fails leaves nothing and keeps no other file from its name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "settings_converter.h"
#include "test_files.h"

using namespace settings;
using namespace settings_test;
namespace fs = std::filesystem;

namespace {

// 2026-12-11 09:05:03.007 UTC
constexpr UtcMilliseconds kFixedTime = 1796979903007;

// Builds the expected output name for a stamp the same way the converter does, so the tests follow
// the naming format instead of repeating it.
std::string NameAt(UtcMilliseconds stamp) {
    return MakeOutputFileName(UtcTimeFromMilliseconds(stamp));
}

// Gives the converter two clocks: a UTC clock fixed at kFixedTime, and a group clock that reads
// groupNow, which the tests move forward by hand. The converter is declared last, so it is
// destroyed before the scratch directories it writes into.
class GroupTest : public ::testing::Test {
  protected:
    GroupTest() : converter([] { return kFixedTime; }, [this] { return groupNow; }) {
        converter.SetOutputDirectory(out.Path().string());
        // Under EachFile and None every file is a group of its own (see the test below), so
        // WholeFileSystem is the policy under which files actually wait together.
        converter.SetFlushPolicy(FlushPolicy::WholeFileSystem);
    }

    // Returns the full path as a string, the form AddToGroup takes.
    std::string WriteSource(const std::string& name, const Bytes& bytes) {
        WriteBytes(in / name, bytes);
        return in / name;
    }

    ScratchDirectory in;
    ScratchDirectory out;
    std::chrono::steady_clock::time_point groupNow{};
    SettingsConverter converter;
};

// Five files go in, two of them bad. One result comes back per file, in the order they were added.
// With the clock fixed, the three good files take kFixedTime, +1 and +2. b.bin gets +1 even though
// short.bin failed before it, so a failure uses up no stamp.
TEST_F(GroupTest, NamesNoFileBeforeTheGroupIsFinishedThenEachInOrder) {
    const Bytes sources[] = {MakeSource(8026, 1), MakeSource(70000, 2), MakeSource(9000, 3)};
    converter.AddToGroup(WriteSource("a.bin", sources[0]));
    converter.AddToGroup(WriteSource("short.bin", MakeSource(100)));
    converter.AddToGroup(WriteSource("b.bin", sources[1]));
    converter.AddToGroup(in / "missing.bin");
    converter.AddToGroup(WriteSource("c.bin", sources[2]));
    // Temporary files may exist at this point, but none may carry a final Settings_ name yet.
    for (const std::string& name : ListFiles(out.Path())) {
        EXPECT_EQ(name.find("Settings_"), std::string::npos) << name << " named too early";
    }

    std::vector<ConvertResult> results = converter.FinishGroup();
    ASSERT_EQ(results.size(), 5u) << "one result for each file added";
    EXPECT_EQ(results[1].status, CheckResult::Rejected);
    EXPECT_EQ(results[1].problem, "it has 100 bytes, fewer than the 8026 of a settings-file");
    // A missing source counts as NothingDone, not Rejected, yet it still explains itself.
    EXPECT_EQ(results[3].status, CheckResult::NothingDone);
    EXPECT_FALSE(results[3].problem.empty());
    std::vector<std::string> expectedNames;
    const size_t converted[] = {0, 2, 4};
    for (size_t i = 0; i < 3; i++) {
        const ConvertResult& result = results[converted[i]];
        ASSERT_EQ(result.status, CheckResult::Accepted) << result.problem;
        expectedNames.push_back(NameAt(kFixedTime + i));
        EXPECT_EQ(result.outputPath, out / expectedNames[i]);
        EXPECT_TRUE(ReadBytes(result.outputPath) == ExpectedConversion(sources[i])) << i;
    }
    // Only the three converted files remain: no temporary file and nothing for the failed ones.
    EXPECT_EQ(ListFiles(out.Path()), expectedNames) << "something else is left in the folder";
    // Finishing leaves the group empty, so a second FinishGroup has nothing to return.
    EXPECT_TRUE(converter.FinishGroup().empty()) << "the finished group is not empty";
}

// The group closes on whichever limit comes first: 64 files, 64 MiB, or one second of the group
// clock since its first file.
TEST_F(GroupTest, ABatchGroupEndsAt64FilesAt64MiBAndAfterASecond) {
    std::string small = WriteSource("small.bin", MakeSource(8026));
    for (int i = 0; i < 63; i++) {
        converter.AddToGroup(small);
    }
    EXPECT_FALSE(converter.IsGroupFull()) << "full at 63 files";
    converter.AddToGroup(small);
    EXPECT_TRUE(converter.IsGroupFull()) << "not full at 64 files";
    EXPECT_EQ(converter.FinishGroup().size(), 64u);
    EXPECT_FALSE(converter.IsGroupFull()) << "full before its first file";

    // A single source of 67084104 bytes, which is (64 << 20) - 24760, is enough to fill the group.
    std::string large = WriteSource("large.bin", MakeSource((size_t{64} << 20) - 24760));
    converter.AddToGroup(large);
    EXPECT_TRUE(converter.IsGroupFull()) << "not full at 64 MiB";
    converter.FinishGroup();
    fs::remove(large);

    converter.AddToGroup(small);
    EXPECT_FALSE(converter.IsGroupFull()) << "full after one small file";
    // The second file arrives at 999 ms and the group is still open. Adding 1 ms more fills it
    // without any new file, so the second counts from the first file, not from the latest one.
    groupNow += std::chrono::milliseconds(999);
    converter.AddToGroup(small);
    EXPECT_FALSE(converter.IsGroupFull()) << "full before a second has passed";
    groupNow += std::chrono::milliseconds(1);
    EXPECT_TRUE(converter.IsGroupFull()) << "still open a second after its first file";
    std::vector<ConvertResult> results = converter.FinishGroup();
    ASSERT_EQ(results.size(), 2u);
    for (const ConvertResult& result : results) {
        EXPECT_EQ(result.status, CheckResult::Accepted) << result.problem;
    }
}

// The UTC clock stays fixed across both groups, so the second conversion takes kFixedTime + 1.
// Stamps carry on from one group to the next.
TEST_F(GroupTest, ASingleFileOrAnUnsyncedOneIsAGroupOfItsOwn) {
    std::string source = WriteSource("a.bin", MakeSource(9000));
    for (FlushPolicy policy : {FlushPolicy::EachFile, FlushPolicy::None}) {
        converter.SetFlushPolicy(policy);
        converter.AddToGroup(source);
        EXPECT_TRUE(converter.IsGroupFull()) << "policy " << static_cast<int>(policy);
        std::vector<ConvertResult> results = converter.FinishGroup();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].status, CheckResult::Accepted) << results[0].problem;
    }
    EXPECT_EQ(ListFiles(out.Path()), (std::vector<std::string>{NameAt(kFixedTime), NameAt(kFixedTime + 1)}));
}

// Closing drops the unfinished group without writing anything, so a later FinishGroup finds
// nothing to convert.
TEST_F(GroupTest, CloseSettingsFilesLeavesNothingOfAnUnfinishedGroup) {
    std::string source = WriteSource("a.bin", MakeSource(9000));
    converter.AddToGroup(source);
    converter.AddToGroup(source);
    converter.CloseSettingsFiles();
    EXPECT_TRUE(ListFiles(out.Path()).empty());
    EXPECT_TRUE(converter.FinishGroup().empty());
    EXPECT_TRUE(ListFiles(out.Path()).empty());
}

}  // namespace
