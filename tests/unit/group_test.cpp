// A batch's group: files wait without a name until the group is finished, then take their
// names in order; a file that fails leaves nothing and keeps no other file from its name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "settings_converter.h"
#include "test_files.h"

using namespace settings;
using namespace settings_test;
namespace fs = std::filesystem;

namespace {

// 2026-12-11 09:05:03.007 UTC
constexpr UtcMilliseconds kFixedTime = 1796979903007;

std::string NameAt(UtcMilliseconds stamp) {
    return MakeOutputFileName(UtcTimeFromMilliseconds(stamp));
}

class GroupTest : public ::testing::Test {
  protected:
    GroupTest() : converter([] { return kFixedTime; }) {
        converter.SetOutputDirectory(out.Path().string());
    }

    std::string WriteSource(const std::string& name, const Bytes& bytes) {
        WriteBytes(in / name, bytes);
        return in / name;
    }

    ScratchDirectory in;
    ScratchDirectory out;
    SettingsConverter converter;
};

TEST_F(GroupTest, NamesNoFileBeforeTheGroupIsFinishedThenEachInOrder) {
    const Bytes sources[] = {MakeSource(8026, 1), MakeSource(70000, 2), MakeSource(9000, 3)};
    std::vector<ConvertResult> added;
    added.push_back(converter.ConvertIntoGroup(WriteSource("a.bin", sources[0])));
    added.push_back(converter.ConvertIntoGroup(WriteSource("short.bin", MakeSource(100))));
    added.push_back(converter.ConvertIntoGroup(WriteSource("b.bin", sources[1])));
    added.push_back(converter.ConvertIntoGroup(in / "missing.bin"));
    added.push_back(converter.ConvertIntoGroup(WriteSource("c.bin", sources[2])));
    EXPECT_EQ(added[1].status, CheckResult::Rejected);
    EXPECT_EQ(added[3].status, CheckResult::NothingDone);
    for (size_t i : {0, 2, 4}) {
        EXPECT_EQ(added[i].status, CheckResult::Accepted) << i << ": " << added[i].problem;
        EXPECT_TRUE(added[i].outputPath.empty()) << "named before the group was finished";
    }
    for (const std::string& name : ListFiles(out.Path())) {
        EXPECT_EQ(name.find("Settings_"), std::string::npos) << name << " named too early";
    }

    std::vector<ConvertResult> named = converter.FinishGroup();
    ASSERT_EQ(named.size(), 3u) << "one result for each file waiting in the group";
    std::vector<std::string> expectedNames;
    for (size_t i = 0; i < 3; i++) {
        ASSERT_EQ(named[i].status, CheckResult::Accepted) << named[i].problem;
        expectedNames.push_back(NameAt(kFixedTime + i));
        EXPECT_EQ(named[i].outputPath, out / expectedNames[i]);
        EXPECT_TRUE(ReadBytes(named[i].outputPath) == ExpectedConversion(sources[i])) << i;
    }
    EXPECT_EQ(ListFiles(out.Path()), expectedNames) << "something else is left in the folder";
    EXPECT_TRUE(converter.FinishGroup().empty()) << "the finished group is not empty";
}

TEST_F(GroupTest, EndsAt64FilesAt64MiBAndAfterASecond) {
    converter.SetSyncToDisk(false);  // the bounds are the same; this keeps the test quick
    std::string small = WriteSource("small.bin", MakeSource(8026));
    for (int i = 0; i < 63; i++) {
        ASSERT_EQ(converter.ConvertIntoGroup(small).status, CheckResult::Accepted);
    }
    EXPECT_FALSE(converter.IsGroupFull()) << "full at 63 files";
    ASSERT_EQ(converter.ConvertIntoGroup(small).status, CheckResult::Accepted);
    EXPECT_TRUE(converter.IsGroupFull()) << "not full at 64 files";
    EXPECT_EQ(converter.FinishGroup().size(), 64u);
    EXPECT_FALSE(converter.IsGroupFull()) << "full before its first file";

    std::string large = WriteSource("large.bin", MakeSource((size_t{64} << 20) - 24760));
    ASSERT_EQ(converter.ConvertIntoGroup(large).status, CheckResult::Accepted);
    EXPECT_TRUE(converter.IsGroupFull()) << "not full at 64 MiB";
    converter.FinishGroup();
    fs::remove(large);

    ASSERT_EQ(converter.ConvertIntoGroup(small).status, CheckResult::Accepted);
    EXPECT_FALSE(converter.IsGroupFull()) << "full after one small file";
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    EXPECT_TRUE(converter.IsGroupFull()) << "still open a second after its first file";
    converter.FinishGroup();
}

TEST_F(GroupTest, CloseSettingsFilesLeavesNothingOfAnUnfinishedGroup) {
    std::string source = WriteSource("a.bin", MakeSource(9000));
    ASSERT_EQ(converter.ConvertIntoGroup(source).status, CheckResult::Accepted);
    ASSERT_EQ(converter.ConvertIntoGroup(source).status, CheckResult::Accepted);
    converter.CloseSettingsFiles();
    EXPECT_TRUE(ListFiles(out.Path()).empty());
    EXPECT_TRUE(converter.FinishGroup().empty());
    EXPECT_TRUE(ListFiles(out.Path()).empty());
}

}  // namespace
