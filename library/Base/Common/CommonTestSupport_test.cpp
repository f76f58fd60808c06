#include "Base/Common/CommonTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace TARV {
namespace {

namespace fs = std::filesystem;

// Run by the next test, twice at once, each run in a process of its own: marks its test folder
// as its own, says where its process folder is and waits for a line (or the end) on its input
// before it checks that the mark is still there.
TEST(ScratchFolder, DISABLED_KeepsItsMarkWhileAnotherRunGoesOn) {
  const std::string mark = testsupport::TestScratchFolder() + "/owner";
  std::ofstream(mark) << getpid();
  std::cout << "folder=" << testsupport::ProcessScratchFolder() << std::endl;
  std::string line;
  std::getline(std::cin, line);
  EXPECT_EQ(testsupport::ReadBytes(mark), std::to_string(getpid()));
}

// A run of this program with the case above, its input and output on pipes.
class ChildRun {
 public:
  ChildRun() {
    int in[2], out[2];
    // Close-on-exec: the other run must not hold this one's input open.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      for (const int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      alarm(120);  // a run that waits for ever fails the test instead of hanging it
      execl("/proc/self/exe", "/proc/self/exe", "--gtest_also_run_disabled_tests",
            "--gtest_filter=ScratchFolder.DISABLED_KeepsItsMarkWhileAnotherRunGoesOn",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = fdopen(out[0], "r");
  }
  // The process folder it names once its mark is made ("" if it ended first).
  std::string Folder() {
    char line[4096];
    while (output_ != nullptr && std::fgets(line, sizeof line, output_) != nullptr) {
      const std::string text(line);
      if (text.rfind("folder=", 0) == 0) return text.substr(7, text.size() - 8);
    }
    return "";
  }
  // Lets it go on and returns its exit status (-1 if a signal ended it).
  int End() {
    close(input_);
    char line[4096];
    while (std::fgets(line, sizeof line, output_) != nullptr) std::fputs(line, stdout);
    std::fclose(output_);
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::FILE* output_ = nullptr;
};

// The same test program started twice at once: each run has a folder of its own, the later run
// leaves the earlier one's files alone, and each folder goes when its process ends. With a
// fixed folder per test under the temporary folder, the later run emptied the earlier one's.
TEST(ScratchFolder, TwoRunsOfOneProgramAtOnceNeverMeet) {
  ChildRun first;
  const std::string firstFolder = first.Folder();
  ChildRun second;
  const std::string secondFolder = second.Folder();
  EXPECT_EQ(first.End(), 0);
  EXPECT_EQ(second.End(), 0);
  ASSERT_FALSE(firstFolder.empty());
  ASSERT_FALSE(secondFolder.empty());
  EXPECT_NE(firstFolder, secondFolder);
  EXPECT_FALSE(fs::exists(firstFolder));
  EXPECT_FALSE(fs::exists(secondFolder));
}

}  // namespace
}  // namespace TARV
