/*
 * Makes the standard streams unbuffered and keeps the C++ streams synchronised with them. Only
 * when standard output is a terminal does it write the xterm title sequence, with control
 * characters in the title blanked.
 */
#include "Gui/ConsoleRedirectIO.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace TARV {

std::string ConsoleTitle(const std::string& title) {
  return title.empty() ? std::string("ConsoleRedirectIO") : title;
}

void ConsoleRedirectIO(std::string title) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  std::ios::sync_with_stdio(true);
  std::cout.setf(std::ios::unitbuf);
  std::cerr.setf(std::ios::unitbuf);
  if (isatty(STDOUT_FILENO)) {
    // Control characters would end the sequence early; the title is plain text.
    std::string text = ConsoleTitle(title);
    for (char& c : text) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    // OSC 0 sets the icon name and the window title; the BEL character ends the sequence.
    std::printf("\033]0;%s\007", text.c_str());
  }
}

}  // namespace TARV
