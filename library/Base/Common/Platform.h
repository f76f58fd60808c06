#pragma once
// The few services that the program once took from its original desktop platform, written
// for Linux: debugger output and break, sleeping, the home and working directories.

#include <string>

namespace TARV {
namespace Platform {

/// True when a debugger (any tracer) is attached to this process.
bool DebuggerAttached();

/// Sends text to an attached debugger; shows nothing when no debugger listens.
void DebugOutput(const std::string& text);

/// Stops in an attached debugger; does nothing without one (the caller then aborts).
void DebugBreak();

/// Blocks the calling thread for the given number of milliseconds.
void SleepMs(unsigned milliseconds);

/// The user's home directory from HOME, or an empty string when none is known.
std::string HomeDirectory();

/// The current working directory, or an empty string when it cannot be read.
std::string WorkingDirectory();

}  // namespace Platform
}  // namespace TARV
