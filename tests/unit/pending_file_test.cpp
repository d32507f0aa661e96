// The temporary file a conversion writes into: never visible under a converted file's
// name, published without replacing anything, and gone after a discard. Each case runs
// with the unnamed file Linux offers and with the named temporary file every system
// uses, so the fallback is tested where the unnamed file would hide it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

#include "pending_file.h"
#include "test_files.h"

using namespace settings;
using namespace settings_test;
namespace fs = std::filesystem;

namespace {

const char kFinalName[] = "Settings_2C050000_2026-12-11_09.05.03.007.BIN";

bool IsHidden(const fs::path& path) {
#ifdef _WIN32
    DWORD attributes = GetFileAttributesA(path.string().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
#else
    return path.filename().string().front() == '.';
#endif
}

class PendingFileTest : public ::testing::TestWithParam<bool> {
  protected:
    bool AllowUnnamed() const { return GetParam(); }

    // Creates the pending file in `out` with `bytes` written into it.
    void CreateWith(const Bytes& bytes) {
        ASSERT_EQ(CreatePendingFile(out.Path().string(), AllowUnnamed(), &file), 0);
        ASSERT_EQ(WritePendingFile(&file, bytes.data(), bytes.size()), 0);
    }

    ScratchDirectory out;
    PendingFile file;
    const Bytes content = MakeSource(70000, 5);
};

TEST_P(PendingFileTest, StaysOutOfSightUntilPublished) {
    CreateWith(content);
    std::vector<std::string> listed = ListFiles(out.Path());
    if (file.temporaryPath.empty()) {
        EXPECT_TRUE(AllowUnnamed()) << "only an unnamed file may go without a path";
        EXPECT_TRUE(listed.empty()) << "an unnamed file has no entry";
    } else {
        ASSERT_EQ(listed.size(), 1u);
        const std::string& name = listed[0];
        EXPECT_EQ(fs::path(file.temporaryPath).filename().string(), name);
#ifdef _WIN32
        EXPECT_EQ(name.rfind("~settings-convert-", 0), 0u) << name;
#else
        EXPECT_EQ(name.rfind(".settings-convert-", 0), 0u) << name;
#endif
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
        EXPECT_TRUE(IsHidden(out / name)) << name << " is not hidden while it is written";
    }
    EXPECT_EQ(FlushPendingFile(&file), 0);
    ASSERT_EQ(PublishPendingFile(&file, out / kFinalName, true), 0);
    ASSERT_EQ(ClosePublishedFile(&file, out / kFinalName, true), 0);
    EXPECT_EQ(file.descriptor, -1) << "the published file is still open";
    EXPECT_EQ(ListFiles(out.Path()), std::vector<std::string>{kFinalName});
    EXPECT_TRUE(ReadBytes(out / kFinalName) == content);
    EXPECT_FALSE(IsHidden(out / kFinalName)) << "the published file is hidden";
    DiscardPendingFile(&file);
    EXPECT_EQ(ListFiles(out.Path()), std::vector<std::string>{kFinalName})
        << "a discard after publishing removed the published file";
}

TEST_P(PendingFileTest, NeverReplacesATakenName) {
    const Bytes taken = {'t', 'a', 'k', 'e', 'n'};
    WriteBytes(out / kFinalName, taken);
    CreateWith(content);
    EXPECT_EQ(PublishPendingFile(&file, out / kFinalName, false), EEXIST);
    EXPECT_EQ(ReadBytes(out / kFinalName), taken);
    const std::string later = "Settings_2C050000_2026-12-11_09.05.03.008.BIN";
    ASSERT_EQ(PublishPendingFile(&file, out / later, false), 0) << "the file stays pending";
    ASSERT_EQ(ClosePublishedFile(&file, out / later, false), 0);
    EXPECT_EQ(ListFiles(out.Path()), (std::vector<std::string>{kFinalName, later}));
    EXPECT_EQ(ReadBytes(out / kFinalName), taken);
    EXPECT_TRUE(ReadBytes(out / later) == content);
    EXPECT_FALSE(IsHidden(out / later));
}

TEST_P(PendingFileTest, DiscardLeavesNothing) {
    CreateWith(content);
    DiscardPendingFile(&file);
    DiscardPendingFile(&file);
    EXPECT_TRUE(ListFiles(out.Path()).empty());

    // Also after a publish that found its name taken.
    const Bytes taken = {'k'};
    WriteBytes(out / kFinalName, taken);
    CreateWith(content);
    EXPECT_EQ(PublishPendingFile(&file, out / kFinalName, false), EEXIST);
    DiscardPendingFile(&file);
    EXPECT_EQ(ListFiles(out.Path()), std::vector<std::string>{kFinalName});
    EXPECT_EQ(ReadBytes(out / kFinalName), taken);
}

TEST_P(PendingFileTest, ReportsADirectoryThatIsNotThere) {
    EXPECT_EQ(CreatePendingFile(out / "missing", AllowUnnamed(), &file), ENOENT);
    DiscardPendingFile(&file);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PendingFileTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnnamedWherePossible" : "Named";
                         });

TEST(TemporaryFileName, NeverLooksLikeAConvertedFile) {
    for (uint64_t uniquifier : {uint64_t{0}, uint64_t{0x2C050000}, ~uint64_t{0}}) {
        std::string name = MakeTemporaryFileName(uniquifier);
        EXPECT_NE(name.rfind("Settings_2C050000_", 0), 0u) << name;
        EXPECT_NE(name.substr(name.size() - 4), ".BIN") << name;
    }
    EXPECT_NE(MakeTemporaryFileName(NextTemporaryFileUniquifier()),
              MakeTemporaryFileName(NextTemporaryFileUniquifier()));
}

TEST(LeftoverTemporaryFiles, OnlyUnusedOnesOfThisProgramAreRemoved) {
    ScratchDirectory out;
    const Bytes leftoverBytes = {'c', 'u', 't'};
    const std::string leftovers[] = {MakeTemporaryFileName(0x0123456789abcdef),
                                     MakeTemporaryFileName(42)};
    for (const std::string& name : leftovers) {
        WriteBytes(out / name, leftoverBytes);
    }
    // Near the pattern, but not a name this program gives a temporary file.
    const std::string ours = leftovers[0];
    std::vector<std::string> others = {
        kFinalName,
        ours + ".bak",
        ours.substr(1),
        "x" + ours.substr(1),
        // Other digits than the leftovers': Windows would take a name differing only in
        // case for the leftover's own.
        ours.substr(0, 18) + "0123456789ABCDEE.tmp",
        ours.substr(0, 18) + "0123456789abcde.tmp",
        ours.substr(0, 18) + "0123456789abcdeg.tmp",
        ours.substr(0, 18) + "fedcba9876543210.TMP",
    };
    for (const std::string& name : others) {
        WriteBytes(out / name, leftoverBytes);
    }
    // Another conversion's file, still being written.
    PendingFile inUse;
    ASSERT_EQ(CreatePendingFile(out.Path().string(), false, &inUse), 0);
    const Bytes content = MakeSource(70000, 6);
    ASSERT_EQ(WritePendingFile(&inUse, content.data(), content.size()), 0);
    others.push_back(fs::path(inUse.temporaryPath).filename().string());

    RemoveLeftoverTemporaryFiles(out.Path().string());
    std::sort(others.begin(), others.end());
    EXPECT_EQ(ListFiles(out.Path()), others);
    // Not even marked for deletion once its writer closes it (Windows refuses to open
    // such a file).
    EXPECT_TRUE(ReadBytes(inUse.temporaryPath) == content) << "the file in use cannot be read";

    // The file in use is whole and still takes its name.
    ASSERT_EQ(PublishPendingFile(&inUse, out / "Settings_2C050000_2026-12-11_09.05.03.008.BIN", false), 0);
    ASSERT_EQ(ClosePublishedFile(&inUse, out / "Settings_2C050000_2026-12-11_09.05.03.008.BIN", false), 0);
    EXPECT_TRUE(ReadBytes(out / "Settings_2C050000_2026-12-11_09.05.03.008.BIN") == content);
}

}  // namespace
