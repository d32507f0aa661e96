/*
 * Tests ConvertSettingsFile against files on disk. A converter takes a clock returning UTC
 * milliseconds and builds output names from its readings, so fixed and scripted clocks pin down
 * each name. The fixture converts into a scratch output directory. The tests compare output with
 * ExpectedConversion and check that the source is unchanged and that the output directory holds
 * exactly the reported files. They also cover refusals, name collisions within and across batches,
 * unwritable targets, and closing files.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

#include "settings_converter.h"
#include "test_files.h"

using namespace settings;
using namespace settings_test;
namespace fs = std::filesystem;

namespace {

// 2026-12-11 09:05:03.007 UTC
constexpr UtcMilliseconds kFixedTime = 1796979903007;
const char kFixedName[] = "Settings_2C050000_2026-12-11_09.05.03.007.BIN";
const char kNextName[] = "Settings_2C050000_2026-12-11_09.05.03.008.BIN";

// Every reading is the same millisecond, so any second name must come from the converter's own
// collision handling.
UtcClock FixedClock(UtcMilliseconds time = kFixedTime) {
    return [time] { return time; };
}

// Gives the readings in order, then repeats the last one.
UtcClock SequenceClock(std::deque<UtcMilliseconds> readings) {
    // The deque is captured by copy and changed only inside the lambda; front() needs it
    // non-empty, and the last reading is never popped, so it stays non-empty.
    return [readings]() mutable {
        UtcMilliseconds next = readings.front();
        if (readings.size() > 1) {
            readings.pop_front();
        }
        return next;
    };
}

class ConvertTest : public ::testing::Test {
  protected:
    // Each TEST_F starts with a converter writing into its own empty `out`.
    ConvertTest() : converter(FixedClock()) { converter.SetOutputDirectory(out.Path().string()); }

    std::string WriteSource(const Bytes& bytes, const char* name = "source.bin") {
        std::string path = in / name;
        WriteBytes(path, bytes);
        return path;
    }

    ScratchDirectory in;
    ScratchDirectory out;
    SettingsConverter converter;
};

TEST_F(ConvertTest, WritesTheTargetLayoutExactly) {
    // Bytes 0 to 5 get the listed values and bytes 10 to 15 the same values reversed, while 6 to 9
    // keep the source signature; the output must carry them around the rewritten signature.
    Bytes oddHeader = MakeSource(8100, 7);
    const unsigned char headerBytes[] = {0xFF, 0x00, 0x80, 0x2C, 0x01, 0x7F};
    for (size_t i = 0; i < 6; i++) {
        oddHeader[i] = headerBytes[i];
        oddHeader[10 + i] = headerBytes[5 - i];
    }
    // The file streams through a 128 KiB buffer: outputs that end just before, at and
    // just after its edge, and one over several buffers, show a lost or doubled piece.
    constexpr size_t kBuffer = 128 * 1024;
    struct SizeCase {
        const char* what;
        Bytes source;
    };
    // Output is 24760 bytes longer than its source (32786 minus 8026), so a kBuffer - 24760 byte
    // source gives an output of exactly 131072 bytes; the neighbouring cases move that edge by one
    // byte.
    const SizeCase cases[] = {
        {"no trailing block", MakeSource(8026)},
        {"one trailing byte", MakeSource(8027)},
        {"header bytes beyond the signature carried as they are", oddHeader},
        {"40 KB", MakeSource(40 * 1024)},
        {"output one byte short of the buffer", MakeSource(kBuffer - 24760 - 1, 2)},
        {"output exactly the buffer", MakeSource(kBuffer - 24760, 3)},
        {"output one byte beyond the buffer", MakeSource(kBuffer - 24760 + 1, 4)},
        {"output exactly three buffers", MakeSource(3 * kBuffer - 24760, 5)},
        {"10 MB", MakeSource(10 * 1024 * 1024 + 7)},
    };
    // Each size runs under all three flush policies, since the bytes written must not depend on
    // how or whether they are flushed.
    for (FlushPolicy policy : {FlushPolicy::EachFile, FlushPolicy::WholeFileSystem, FlushPolicy::None}) {
        for (const SizeCase& c : cases) {
            // A converter never names two files after one millisecond, even once the
            // first is gone: each case has a converter of its own to get kFixedName.
            SettingsConverter converter(FixedClock());
            converter.SetOutputDirectory(out.Path().string());
            converter.SetFlushPolicy(policy);
            std::string source = WriteSource(c.source);
            ConvertResult result = converter.ConvertSettingsFile(source);
            ASSERT_EQ(result.status, CheckResult::Accepted) << c.what << ": " << result.problem;
            EXPECT_EQ(fs::path(result.outputPath).filename().string(), kFixedName) << c.what;
            EXPECT_EQ(ListFiles(out.Path()), std::vector<std::string>{kFixedName})
                << c.what << ": more than the converted file is left";
            Bytes written = ReadBytes(result.outputPath);
            EXPECT_EQ(written.size(), c.source.size() + 24760) << c.what;
            EXPECT_TRUE(written == ExpectedConversion(c.source)) << c.what << ", policy " << static_cast<int>(policy);
            EXPECT_EQ(ReadBytes(source), c.source) << c.what << ": the source changed";
            // Removing the output lets the next case expect only kFixedName again.
            fs::remove(result.outputPath);
        }
    }
}

TEST_F(ConvertTest, TheFirstConversionIntoAFolderRemovesWhatCutRunsLeftThere) {
    // The leftover's name comes from the converter's own temporary-name scheme, so it is removed;
    // notes.tmp is any other file and must survive.
    const std::string leftover = MakeTemporaryFileName(0xfedcba9876543210);
    const std::string someoneElses = "notes.tmp";
    WriteBytes(out / leftover, Bytes{'c', 'u', 't'});
    WriteBytes(out / someoneElses, Bytes{'k', 'e', 'e', 'p'});
    ConvertResult result = converter.ConvertSettingsFile(WriteSource(MakeSource(9000)));
    ASSERT_EQ(result.status, CheckResult::Accepted) << result.problem;
    EXPECT_EQ(ListFiles(out.Path()), (std::vector<std::string>{kFixedName, someoneElses}));
}

TEST_F(ConvertTest, SmallestSourceGivesThe32786ByteLayout) {
    Bytes source = MakeSource(8026);
    ConvertResult result = converter.ConvertSettingsFile(WriteSource(source));
    ASSERT_EQ(result.status, CheckResult::Accepted) << result.problem;
    Bytes written = ReadBytes(result.outputPath);
    ASSERT_EQ(written.size(), 32786u);
    const Bytes header(written.begin(), written.begin() + 16);
    // Only bytes 6 to 9 differ from the source header: 2C 01 00 00 becomes 2C 05 00 00.
    EXPECT_EQ(header, (Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x2C, 0x05, 0x00, 0x00, 0xAA,
                             0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
    EXPECT_TRUE(std::equal(source.begin() + 16, source.end(), written.begin() + 16));
    // With no trailing source bytes, offsets 8026 to 32785, 24760 bytes, are all zero.
    EXPECT_TRUE(std::all_of(written.begin() + 8026, written.end(), [](unsigned char b) { return b == 0; }));
}

TEST_F(ConvertTest, DefaultsToTheWorkingDirectory) {
    fs::path previous = fs::current_path();
    fs::current_path(out.Path());
    // With no output directory set, the output goes into the current directory and outputPath is
    // the bare name.
    SettingsConverter inWorkingDirectory(FixedClock());
    fs::copy_file(WriteSource(MakeSource(9000)), "relative.bin");
    ConvertResult result = inWorkingDirectory.ConvertSettingsFile("relative.bin");
    // Restored before any ASSERT, because a failing ASSERT returns and would leave later tests
    // running inside `out`.
    fs::current_path(previous);
    ASSERT_EQ(result.status, CheckResult::Accepted) << result.problem;
    EXPECT_EQ(result.outputPath, kFixedName);
    EXPECT_EQ(ListFiles(out.Path()), (std::vector<std::string>{kFixedName, "relative.bin"}));
}

TEST_F(ConvertTest, RefusesWhatItCannotConvertAndLeavesNoFile) {
    Bytes converted = ExpectedConversion(MakeSource(9000));
    Bytes shortSource = MakeSource(8025);
    Bytes wrongSignature = MakeSource(9000);
    wrongSignature[7] = 0x02;
    struct RefusalCase {
        const char* what;
        std::string path;
        CheckResult expected;
    };
    // Unreadable paths give NothingDone and readable files with a bad size or signature give
    // Rejected; each refusal must report a problem, return no path and create nothing.
    const RefusalCase cases[] = {
        {"empty path", "", CheckResult::NothingDone},
        {"missing source", in / "missing.bin", CheckResult::NothingDone},
        {"a directory", in.Path().string(), CheckResult::NothingDone},
        {"8025 bytes", WriteSource(shortSource, "short.bin"), CheckResult::Rejected},
        {"2C 02 00 00", WriteSource(wrongSignature, "wrong.bin"), CheckResult::Rejected},
        {"an already converted file", WriteSource(converted, "converted.bin"), CheckResult::Rejected},
    };
    for (const RefusalCase& c : cases) {
        ConvertResult result = converter.ConvertSettingsFile(c.path);
        EXPECT_EQ(result.status, c.expected) << c.what;
        EXPECT_FALSE(result.problem.empty()) << c.what;
        EXPECT_TRUE(result.outputPath.empty()) << c.what;
        EXPECT_TRUE(ListFiles(out.Path()).empty()) << c.what;
    }
    EXPECT_EQ(ReadBytes(in / "converted.bin"), converted);
}

TEST_F(ConvertTest, ConvertsTheFileItIsGivenBehindItsOwnHeader) {
    Bytes checked = MakeSource(9000, 1);
    Bytes other = MakeSource(9500, 2);
    other[0] = 0x99;
    other[15] = 0x42;
    // A check keeps no state: the conversion reads its own path, so the output carries other's
    // bytes 0 and 15.
    ASSERT_EQ(converter.CheckSettingsFile(WriteSource(checked, "checked.bin")), CheckResult::Accepted);
    ConvertResult result = converter.ConvertSettingsFile(WriteSource(other, "other.bin"));
    ASSERT_EQ(result.status, CheckResult::Accepted) << result.problem;
    EXPECT_TRUE(ReadBytes(result.outputPath) == ExpectedConversion(other));

    // An accepted check does not make a rejected file convertible.
    Bytes rejected = MakeSource(9000, 3);
    rejected[9] = 0x01;
    std::string rejectedPath = WriteSource(rejected, "rejected.bin");
    // Re-checking an accepted file just before does not make the rejected one convertible, and
    // only the first conversion's output exists.
    ASSERT_EQ(converter.CheckSettingsFile(in / "checked.bin"), CheckResult::Accepted);
    EXPECT_EQ(converter.CheckSettingsFile(rejectedPath), CheckResult::Rejected);
    EXPECT_EQ(converter.ConvertSettingsFile(rejectedPath).status, CheckResult::Rejected);
    EXPECT_EQ(ListFiles(out.Path()), std::vector<std::string>{kFixedName});
}

TEST_F(ConvertTest, NeverReplacesAnExistingFile) {
    Bytes first = MakeSource(9000, 1);
    Bytes second = MakeSource(9000, 2);
    // The clock stands still: the second conversion must still find a name of its own.
    ConvertResult a = converter.ConvertSettingsFile(WriteSource(first, "a.bin"));
    ConvertResult b = converter.ConvertSettingsFile(WriteSource(second, "b.bin"));
    ASSERT_EQ(a.status, CheckResult::Accepted) << a.problem;
    ASSERT_EQ(b.status, CheckResult::Accepted) << b.problem;
    EXPECT_EQ(fs::path(a.outputPath).filename().string(), kFixedName);
    EXPECT_EQ(fs::path(b.outputPath).filename().string(), kNextName);
    EXPECT_TRUE(ReadBytes(a.outputPath) == ExpectedConversion(first));
    EXPECT_TRUE(ReadBytes(b.outputPath) == ExpectedConversion(second));
    EXPECT_EQ(ListFiles(out.Path()), (std::vector<std::string>{kFixedName, kNextName}))
        << "a temporary file was left behind";
#ifdef _WIN32
    for (const ConvertResult* result : {&a, &b}) {
        DWORD attributes = GetFileAttributesA(result->outputPath.c_str());
        EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << result->outputPath << " is hidden";
    }
#endif
}

TEST_F(ConvertTest, TakesTheClocksNextReadingWhenTheNameIsTaken) {
    const Bytes leftover = {'k', 'e', 'e', 'p'};
    WriteBytes(out / kFixedName, leftover);
    // The first reading names an existing file, so the clock is read again: .007 + 250 gives .257,
    // and the existing file keeps its bytes.
    SettingsConverter later(SequenceClock({kFixedTime, kFixedTime + 250}));
    later.SetOutputDirectory(out.Path().string());
    ConvertResult result = later.ConvertSettingsFile(WriteSource(MakeSource(9000)));
    ASSERT_EQ(result.status, CheckResult::Accepted) << result.problem;
    EXPECT_EQ(fs::path(result.outputPath).filename().string(),
              "Settings_2C050000_2026-12-11_09.05.03.257.BIN");
    EXPECT_EQ(ReadBytes(out / kFixedName), leftover);
    EXPECT_EQ(ListFiles(out.Path()),
              (std::vector<std::string>{kFixedName, "Settings_2C050000_2026-12-11_09.05.03.257.BIN"}));
}

// Builds expected names with the library's own naming functions.
std::string NameAt(UtcMilliseconds stamp) {
    return MakeOutputFileName(UtcTimeFromMilliseconds(stamp));
}

TEST_F(ConvertTest, ABatchFasterThanTheClockTriesNoNameItTookItself) {
    // The clock stands still through the batch: each file must take the next millisecond
    // at once, not walk past every name the batch took before it. Every name tried
    // costs a reading of the clock.
    int readings = 0;
    SettingsConverter batch([&readings] {
        readings++;
        return kFixedTime;
    });
    batch.SetOutputDirectory(out.Path().string());
    batch.SetFlushPolicy(FlushPolicy::None);
    std::string source = WriteSource(MakeSource(9000));
    const int kFiles = 300;
    // With the clock frozen, file i must get kFixedTime + i at one reading each, 300 in all;
    // probing names the batch already holds would raise the count.
    for (int i = 0; i < kFiles; i++) {
        ConvertResult result = batch.ConvertSettingsFile(source);
        ASSERT_EQ(result.status, CheckResult::Accepted) << result.problem;
        ASSERT_EQ(fs::path(result.outputPath).filename().string(), NameAt(kFixedTime + i));
    }
    EXPECT_EQ(readings, kFiles) << "the batch tried names it had taken itself";
}

TEST_F(ConvertTest, ABatchStillNamesEachFileByTheClockOrTheNextFreeMillisecond) {
    // Three files at kFixedTime take .007, .008 and .009; then the fourth file's clock
    // reading, and perhaps someone else's file, decide its name.
    struct NextFileCase {
        const char* what;
        UtcMilliseconds reading;
        bool othersFileAfterTheBatch;  // a file named .010 appears from elsewhere
        UtcMilliseconds expected;
    };
    // After .007 to .009, a reading of +1 or +2 lands on a held name, so +3 is taken. A reading of
    // +40, or one a minute earlier, is used as it is. When another file holds +3 and the clock
    // reads kFixedTime, +4 is taken.
    const NextFileCase cases[] = {
        {"clock within the batch's names", kFixedTime + 1, false, kFixedTime + 3},
        {"clock at the batch's last name", kFixedTime + 2, false, kFixedTime + 3},
        {"clock past the batch's names", kFixedTime + 40, false, kFixedTime + 40},
        {"clock set back before the batch", kFixedTime - 60000, false, kFixedTime - 60000},
        {"someone else's file after the batch's names", kFixedTime, true, kFixedTime + 4},
    };
    for (const NextFileCase& c : cases) {
        // A fresh folder and converter per case, so earlier names cannot collide.
        ScratchDirectory batchOut;
        UtcMilliseconds now = kFixedTime;
        // `now` is read by reference, so assigning it sets the next reading.
        SettingsConverter batch([&now] { return now; });
        batch.SetOutputDirectory(batchOut.Path().string());
        batch.SetFlushPolicy(FlushPolicy::None);
        std::string source = WriteSource(MakeSource(9000));
        for (int i = 0; i < 3; i++) {
            ASSERT_EQ(batch.ConvertSettingsFile(source).status, CheckResult::Accepted) << c.what;
        }
        if (c.othersFileAfterTheBatch) {
            WriteBytes(batchOut / NameAt(kFixedTime + 3), Bytes{'o'});
        }
        now = c.reading;
        ConvertResult result = batch.ConvertSettingsFile(source);
        ASSERT_EQ(result.status, CheckResult::Accepted) << c.what << ": " << result.problem;
        EXPECT_EQ(fs::path(result.outputPath).filename().string(), NameAt(c.expected)) << c.what;
    }
}

TEST_F(ConvertTest, ReportsAnOutputDirectoryThatCannotBeWritten) {
    // The missing subdirectory is not created: NotWritten, and `out` stays empty.
    converter.SetOutputDirectory((out.Path() / "missing").string());
    ConvertResult result = converter.ConvertSettingsFile(WriteSource(MakeSource(9000)));
    EXPECT_EQ(result.status, CheckResult::NotWritten);
    EXPECT_FALSE(result.problem.empty());
    EXPECT_TRUE(ListFiles(out.Path()).empty());
}

TEST_F(ConvertTest, FullDiskLeavesNoPartialFile) {
    fs::path full = FullDirectory();
    if (full.empty()) {
        GTEST_SKIP() << "no full tmpfs mount: the test harness needs root to mount one";
    }
    // The listing is taken first, so any partial or temporary file left by the failed 200 KiB
    // conversion would show.
    std::vector<std::string> before = ListFiles(full);
    converter.SetOutputDirectory(full.string());
    Bytes source = MakeSource(200 * 1024);
    std::string sourcePath = WriteSource(source);
    ConvertResult result = converter.ConvertSettingsFile(sourcePath);
    EXPECT_EQ(result.status, CheckResult::NotWritten);
    EXPECT_FALSE(result.problem.empty());
    EXPECT_EQ(ListFiles(full), before);
    EXPECT_EQ(ReadBytes(sourcePath), source);
}

TEST_F(ConvertTest, ReadOnlyMountIsReadFromButNeverWrittenTo) {
    fs::path readOnly = ReadOnlyDirectory();
    if (readOnly.empty()) {
        GTEST_SKIP() << "no read-only tmpfs mount: the test harness needs root to mount one";
    }
    // A source there converts normally...
    std::string source = (readOnly / "source.bin").string();
    Bytes sourceBytes = ReadBytes(source);
    // This conversion still writes into the fixture's `out`; only the source lies on the mount.
    ConvertResult result = converter.ConvertSettingsFile(source);
    ASSERT_EQ(result.status, CheckResult::Accepted) << result.problem;
    EXPECT_TRUE(ReadBytes(result.outputPath) == ExpectedConversion(sourceBytes));
    // ...but no output can be created there.
    converter.SetOutputDirectory(readOnly.string());
    result = converter.ConvertSettingsFile(source);
    EXPECT_EQ(result.status, CheckResult::NotWritten);
    EXPECT_FALSE(result.problem.empty());
    EXPECT_EQ(ListFiles(readOnly), std::vector<std::string>{"source.bin"});
    EXPECT_EQ(ReadBytes(source), sourceBytes);
}

TEST_F(ConvertTest, CloseSettingsFilesIsSafeAtAnyTime) {
    // Closing with nothing open, twice in a row, and between successful and failed calls must all
    // be harmless.
    converter.CloseSettingsFiles();
    converter.CloseSettingsFiles();
    std::string source = WriteSource(MakeSource(9000));
    EXPECT_EQ(converter.CheckSettingsFile(source), CheckResult::Accepted);
    converter.CloseSettingsFiles();
    EXPECT_EQ(converter.ConvertSettingsFile(source).status, CheckResult::Accepted);
    converter.CloseSettingsFiles();
    EXPECT_EQ(converter.ConvertSettingsFile(in / "missing.bin").status, CheckResult::NothingDone);
    converter.CloseSettingsFiles();
    // Nothing stayed open: the files can be removed (Windows refuses to delete open files).
    EXPECT_TRUE(fs::remove(source));
    EXPECT_TRUE(fs::remove(out / kFixedName));
}

}  // namespace
