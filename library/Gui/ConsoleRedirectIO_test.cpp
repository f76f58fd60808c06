#include "Gui/ConsoleRedirectIO.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

namespace TARV {
namespace {

// Runs `body` in a child whose standard output is `fd`, and lets the child end abruptly
// (_exit, no flushing), as a crashing program would.
void RunChild(int fd, const std::function<void()>& body) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fd, STDOUT_FILENO);
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

TEST(ConsoleRedirectIO, TitleDefaultsToTheFunctionName) {
  EXPECT_EQ(ConsoleTitle(""), "ConsoleRedirectIO");
  EXPECT_EQ(ConsoleTitle("Calibration Output Console"), "Calibration Output Console");
}

TEST(ConsoleRedirectIO, InterleavedStreamsArriveInOrderAndUnbuffered) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  RunChild(pipeFds[1], [] {
    ConsoleRedirectIO("Calibration Output Console");
    std::cout << "one\n";
    std::printf("two\n");
    std::cout << "three" << 3 << "\n";
    std::fputs("four\n", stdout);
    std::cout << "five";  // no line end: still written at once
  });
  close(pipeFds[1]);
  // Not a terminal: no title sequence, only the lines.
  EXPECT_EQ(ReadAll(pipeFds[0]), "one\ntwo\nthree3\nfour\nfive");
  close(pipeFds[0]);
}

TEST(ConsoleRedirectIO, GivesATerminalItsTitle) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pty";
  RunChild(slave, [] {
    ConsoleRedirectIO("");
    std::printf("x");
  });
  close(slave);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(master, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
    if (text.find('x') != std::string::npos) break;
  }
  close(master);
  EXPECT_EQ(text, "\033]0;ConsoleRedirectIO\007x");
}

}  // namespace
}  // namespace TARV
