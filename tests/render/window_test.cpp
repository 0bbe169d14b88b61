// The real game in a real window, on a virtual X server that the test starts: a mouse drag
// aims and fires, and closing the window ends the program cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool onPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const fs::path& out, int keepFd = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::FILE* f = std::fopen(out.c_str(), "w");
    if (f) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    for (int fd = 3; fd < 256; ++fd)
      if (fd != keepFd) close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

std::string capture(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Waits, without timing anything, for a condition that should come within a generous bound.
template <class F>
bool eventually(F&& done, std::chrono::seconds bound = std::chrono::seconds(60)) {
  const auto until = Clock::now() + bound;
  while (Clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// What a window manager sends when the close button is clicked.
bool askToClose(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", True);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(d, window, False, NoEventMask, &e) != 0;
  XSync(d, False);
  XCloseDisplay(d);
  return sent;
}

class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!onPath("Xvfb") || !onPath("xdotool"))
      GTEST_SKIP() << "Xvfb or xdotool is missing (scripts/install-deps.sh installs them)";
    dir = fs::path(::testing::TempDir()) / "broadside-window";
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    // Xvfb picks a free display itself and writes its number to the pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x1100x24",
                  "-nolisten", "tcp"},
                 {}, dir / "xvfb.txt", fds[1]);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << slurp(dir / "xvfb.txt");
    display = ":" + number;
  }

  void TearDown() override {
    for (pid_t* p : {&game, &xvfb})
      if (*p > 0) {
        kill(*p, SIGTERM);
        waitpid(*p, nullptr, 0);
        *p = -1;
      }
  }

  std::string xdotool(const std::string& args) {
    return capture("DISPLAY=" + display + " xdotool " + args + " 2>/dev/null");
  }

  fs::path dir;
  std::string display;
  pid_t xvfb = -1, game = -1;
};

TEST_F(WindowRun, AMouseDragFiresAndClosingTheWindowEndsTheGame) {
  const fs::path log = dir / "log.txt";
  game = spawn({BROADSIDE_BINARY, "--data-dir", (dir / "data").string(), "--seed", "7", "--log",
                log.string(), "--frame-stats"},
               {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"}, dir / "out.txt");
  std::string window;
  ASSERT_TRUE(eventually([&] {
    window = xdotool("search --name '^Broadside$'");
    return !window.empty();
  })) << slurp(dir / "out.txt");
  window = window.substr(0, window.find('\n'));
  // The first level is laid out before the player's first press counts.
  ASSERT_TRUE(eventually([&] {
    return slurp(log).find("nextLevel start 1 0\n") != std::string::npos;
  })) << slurp(log);

  // Press in the middle of the 540 x 960 window, drag up and right, release.
  xdotool("mousemove --window " + window + " 270 620 mousedown 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  xdotool("mousemove --window " + window + " 280 580");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  xdotool("mousemove --window " + window + " 290 560 mouseup 1");
  ASSERT_TRUE(eventually([&] {
    const std::string text = slurp(log);
    const size_t up = text.find("pointerUp h \n");
    return up != std::string::npos && text.find("firecannon \n", up) != std::string::npos;
  })) << slurp(log);

  ASSERT_TRUE(askToClose(display, std::stoul(window)));
  int status = -1;
  ASSERT_TRUE(eventually([&] { return waitpid(game, &status, WNOHANG) == game; }))
      << slurp(dir / "out.txt");
  game = -1;
  ASSERT_TRUE(WIFEXITED(status)) << slurp(dir / "out.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << slurp(dir / "out.txt");
  const std::string out = slurp(dir / "out.txt");
  EXPECT_NE(out.find("fps "), std::string::npos) << out;
  std::printf("window under Xvfb: %s", out.substr(out.find("frames ")).c_str());
}

}  // namespace
