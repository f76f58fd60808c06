#pragma once
// The program's text console. On this platform the console is the terminal the program was
// started from: the standard streams stay attached to it and become unbuffered, so that every
// diagnostic shows at once, in the order written through std::cout or printf, and nothing is
// lost when the program stops abruptly. When standard output is a terminal, its title is set
// (the xterm title sequence).

#include <string>

namespace TARV {

/// The title the console carries: `title`, or "ConsoleRedirectIO" when it is empty.
std::string ConsoleTitle(const std::string& title);

/// Makes standard input, output and error unbuffered, keeps the C++ streams synchronised with
/// them and gives the terminal the title. Called once at start-up; nothing is restored.
void ConsoleRedirectIO(std::string title);

}  // namespace TARV
