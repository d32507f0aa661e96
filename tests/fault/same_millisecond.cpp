// Two processes convert at the same millisecond into the same directory, a hundred
// times in a row. Both clocks read the very same time, and both processes are released
// at once, so they race for one name through the file system itself: each must succeed,
// one under that millisecond's name and one under the next, both files complete.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings_converter.h"
#include "test_files.h"

namespace {

constexpr int kRounds = 100;
constexpr size_t kSourceSize = 100000;
// 2031-05-17 10:20:30.000 UTC; every round moves on by a second.
constexpr settings::UtcMilliseconds kFirstTime = 1936952430000;

using settings_test::Bytes;

// The child: waits for the start signal, converts, and exits 0 only when it converted.
[[noreturn]] void ConvertWhenReleased(int startPipe, const std::string& source,
                                      const std::string& outputDirectory,
                                      settings::UtcMilliseconds now) {
    settings::SettingsConverter converter([now] { return now; });
    converter.SetOutputDirectory(outputDirectory);
    char signal;
    if (read(startPipe, &signal, 1) != 0) {
        _exit(3);
    }
    settings::ConvertResult result = converter.ConvertSettingsFile(source);
    if (result.status != settings::CheckResult::Accepted) {
        fprintf(stderr, "child: %s: %s\n", settings::CheckResultText(result.status),
                result.problem.c_str());
        _exit(1);
    }
    _exit(0);
}

// Returns an empty string when the round went right, else what went wrong.
std::string RunRound(int round, const std::string& source, const Bytes& target,
                     const std::string& outputDirectory) {
    settings::UtcMilliseconds now = kFirstTime + round * int64_t{1000};
    int start[2];
    if (pipe(start) != 0) {
        return "cannot make a pipe";
    }
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        if (child == 0) {
            close(start[1]);
            ConvertWhenReleased(start[0], source, outputDirectory, now);
        }
    }
    // Closing the write end releases both children at once.
    close(start[0]);
    close(start[1]);
    std::string problem;
    for (pid_t child : children) {
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            problem = "a conversion did not succeed";
        }
    }
    if (!problem.empty()) {
        return problem;
    }
    std::vector<std::string> expected = {
        settings::MakeOutputFileName(settings::UtcTimeFromMilliseconds(now)),
        settings::MakeOutputFileName(settings::UtcTimeFromMilliseconds(now + 1)),
    };
    if (settings_test::ListFiles(outputDirectory) != expected) {
        return "the directory does not hold exactly this and the next millisecond's files";
    }
    for (const std::string& name : expected) {
        std::string path = outputDirectory + "/" + name;
        if (settings_test::ReadBytes(path) != target) {
            return name + " is not the complete converted file";
        }
        unlink(path.c_str());
    }
    return "";
}

}  // namespace

// same-millisecond [DIR]: works in DIR (default: the working directory).
int main(int argc, char** argv) {
    std::string base = argc > 1 ? std::string(argv[1]) + "/" : "";
    std::string patternText = base + "same-millisecond.XXXXXX";
    std::vector<char> pattern(patternText.begin(), patternText.end());
    pattern.push_back('\0');
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        return 1;
    }
    std::string work = pattern.data();
    std::string source = work + "/source.bin";
    std::string outputDirectory = work + "/out";
    mkdir(outputDirectory.c_str(), 0700);

    const Bytes content = settings_test::MakeSource(kSourceSize, 20240229);
    const Bytes target = settings_test::ExpectedConversion(content);
    settings_test::WriteBytes(source, content);
    if (settings_test::ReadBytes(source) != content) {
        fprintf(stderr, "cannot write %s\n", source.c_str());
        return 1;
    }

    int failures = 0;
    for (int round = 0; round < kRounds && failures == 0; round++) {
        std::string problem = RunRound(round, source, target, outputDirectory);
        if (!problem.empty()) {
            fprintf(stderr, "FAIL round %d: %s\n", round + 1, problem.c_str());
            failures++;
        }
    }
    if (settings_test::ReadBytes(source) != content) {
        fprintf(stderr, "FAIL the source changed\n");
        failures++;
    }
    if (failures == 0) {
        printf("ok   %d rounds: both processes converted, under this and the next millisecond\n",
               kRounds);
        for (const std::string& name : settings_test::ListFiles(outputDirectory)) {
            unlink((outputDirectory + "/" + name).c_str());
        }
        rmdir(outputDirectory.c_str());
        unlink(source.c_str());
        rmdir(work.c_str());
    }
    return failures == 0 ? 0 : 1;
}
