/*
 * Linux versions of the platform services. A debugger is detected from the TracerPid field of
 * /proc/self/status, and debugger output and break do nothing without one. The directories come
 * from HOME and getcwd.
 */
#include "Base/Common/Platform.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace TARV {
namespace Platform {

bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      // The offset 10 skips "TracerPid:"; atoi skips the following whitespace, and a nonzero
      // tracer id means the process is traced.
      return std::atoi(line.c_str() + 10) != 0;
    }
  }
  return false;
}

void DebugOutput(const std::string& text) {
  if (DebuggerAttached()) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  }
}

void DebugBreak() {
  if (DebuggerAttached()) std::raise(SIGTRAP);
}

void SleepMs(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? std::string(home) : std::string();
}

std::string WorkingDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // The buffer doubles while getcwd reports ERANGE, stopping after it passes 1 MiB; any other
    // error returns an empty string at once.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

}  // namespace Platform
}  // namespace TARV
