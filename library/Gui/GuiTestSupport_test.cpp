#include "Gui/GuiTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Base/Common/CommonTestSupport.h"

namespace TARV {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::Pump;

// Share of the picture's pixels that have the colour.
double Share(const wxImage& image, const wxColour& colour) {
  int n = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      n += image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
           image.GetBlue(x, y) == colour.Blue();
  return static_cast<double>(n) / (image.GetWidth() * image.GetHeight());
}

// Every capture shows the screen as it is at that moment: a window repainted, a window shown
// later and a window raised over another are captured as they look now.
TEST(Screenshot, ShowsEveryWindowAsItIsNow) {
  testsupport::ScopedScratchDirectory scratch;
  // In the bottom right corner of the screen, away from the windows of tests running beside.
  const wxSize screen = wxGetDisplaySize();
  const wxPoint corner(screen.x - 400, screen.y - 200);
  auto* first = new wxFrame(nullptr, wxID_ANY, "first", corner, wxSize(300, 200));
  first->SetBackgroundColour(*wxRED);
  ASSERT_TRUE(testsupport::SaveScreenshot(first, "first.png"));

  first->SetBackgroundColour(*wxBLUE);
  ASSERT_TRUE(testsupport::SaveScreenshot(first, "repainted.png"));
  auto* second =
      new wxFrame(nullptr, wxID_ANY, "second", corner + wxSize(100, 0), wxSize(300, 200));
  second->SetBackgroundColour(*wxGREEN);
  ASSERT_TRUE(testsupport::SaveScreenshot(second, "second.png"));
  ASSERT_TRUE(testsupport::SaveScreenshot(first, "raised.png"));

  const struct {
    const char* file;
    wxColour colour;
    wxSize size;
  } cases[] = {{"first.png", *wxRED, first->GetSize()},
               {"repainted.png", *wxBLUE, first->GetSize()},
               {"second.png", *wxGREEN, second->GetSize()},
               {"raised.png", *wxBLUE, first->GetSize()}};
  for (const auto& c : cases) {
    const wxImage image(c.file, wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk()) << c.file;
    EXPECT_EQ(image.GetSize(), c.size) << c.file;
    EXPECT_GT(Share(image, c.colour), 0.95) << c.file;
  }
  first->Destroy();
  second->Destroy();
  Pump(2);
}

// What this test program printed, run with `arguments` and with DISPLAY set to `display`, and how
// it ended. It ends itself after two minutes at the latest, so that a hang fails the test.
struct Ended {
  int status = -1;
  std::string output;
};
Ended RunThisProgram(const std::vector<std::string>& arguments, const std::string& display) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], STDOUT_FILENO);
    dup2(ends[1], STDERR_FILENO);
    close(ends[0]);
    close(ends[1]);
    setenv("DISPLAY", display.c_str(), 1);
    alarm(120);
    std::vector<char*> argv{const_cast<char*>("/proc/self/exe")};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(ends[1]);
  Ended run;
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, n);
  close(ends[0]);
  waitpid(child, &run.status, 0);
  return run;
}

std::string Display() {
  const char* display = getenv("DISPLAY");
  return display != nullptr ? display : "";
}

// Without a display the program says why and fails; it crashed cleaning up the toolkit that had
// not started, after reporting every test skipped.
TEST(Toolkit, ThatCannotStartFailsTheProgramWithTheReason) {
  const Ended run = RunThisProgram({"--gtest_filter=Screenshot.*"}, ":9999");
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << ":\n"
                                     << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_THAT(run.output,
              HasSubstr("the toolkit did not start: cannot open display ':9999'; no test ran"));
  EXPECT_THAT(run.output, Not(HasSubstr("SKIPPED")));
}

// Run by the next test in a program of its own.
TEST(Toolkit, DISABLED_LogsAnErrorJustBeforeTheEnd) {
  wxLogError("the last words of %s", "the test");
}

// The toolkit's log prints on the console up to the end of the program: a message pending at the
// end opened a box there that nobody answered.
TEST(Toolkit, LogsOnTheConsoleUpToTheEnd) {
  const Ended run = RunThisProgram({"--gtest_also_run_disabled_tests",
                                    "--gtest_filter=Toolkit.DISABLED_LogsAnErrorJustBeforeTheEnd"},
                                   Display());
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << ":\n"
                                     << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("the last words of the test"));
}

}  // namespace
}  // namespace TARV
