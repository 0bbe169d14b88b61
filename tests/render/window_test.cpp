// The real game in a real window, on a private virtual X server that the test starts: a mouse
// drag aims and fires, and closing the window ends the program cleanly.
//
// Many of these runs share one machine (parallel ctest, other build trees, CI), so nothing here is
// fixed: Xvfb picks a free display and reports its number (-displayfd), the game's window is the
// one that carries the game's process id (_NET_WM_PID, which SDL sets), and every run has a scratch
// directory of its own. Every wait has a bound and its failure names the step that did not happen;
// the processes are stopped when the test ends and killed by the kernel if the test dies first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_fixture.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// Generous bounds: they only turn a hang into a failure that says where it hung.
constexpr seconds kServerBound{30};
constexpr seconds kStepBound{60};
constexpr seconds kStopBound{5};

using support::readFile;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool onPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

// Polls `done` until it holds or `bound` has passed; the last look comes after the bound.
template <class F>
bool within(seconds bound, F&& done) {
  const auto until = Clock::now() + bound;
  while (Clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A program the test started. It is stopped and reaped when the object goes, and the kernel
// kills it if the test process dies first (a crash, ctest's timeout), so no server outlives a run.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }

  // Runs argv[0] from PATH with the test's environment changed by `env` ("NAME=value" sets,
  // a bare "NAME" removes), stdout and stderr to `out`. `passFd`, when given, is its fd 3.
  // "" or what went wrong.
  std::string start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const fs::path& out, int passFd = -1) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& change : env)
        replaced =
            replaced || entry.substr(0, entry.find('=')) == change.substr(0, change.find('='));
      if (!replaced) environment.push_back(entry);
    }
    for (const std::string& change : env)
      if (contains(change, "=")) environment.push_back(change);
    // Everything the child needs is built before the fork, so the child only calls what is safe
    // between fork and exec.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outFd < 0) return "cannot create " + out.string() + ": " + std::strerror(errno);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);  // the test died before the line above
      dup2(outFd, 1);
      dup2(outFd, 2);
      if (passFd == 3)
        fcntl(3, F_SETFD, 0);
      else if (passFd >= 0)
        dup2(passFd, 3);
      close_range(passFd >= 0 ? 4 : 3, ~0U, 0);
      execvpe(args[0], args.data(), envp.data());
      const char why[] = "cannot run the program\n";
      if (write(2, why, sizeof why - 1) < 0) _exit(126);
      _exit(127);
    }
    const int forkErrno = errno;
    close(outFd);
    if (pid_ < 0) return std::string("cannot fork: ") + std::strerror(forkErrno);
    return "";
  }

  pid_t pid() const { return pid_; }

  // Whether it has ended; `status` then gets its wait status.
  bool exited(int* status = nullptr) {
    if (pid_ > 0 && !reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    if (reaped_ && status) *status = status_;
    return reaped_;
  }

  // SIGTERM first so that the program can end cleanly, SIGKILL when it does not within a bound.
  void stop() {
    if (pid_ <= 0 || exited()) return;
    kill(pid_, SIGTERM);
    if (!within(kStopBound, [&] { return exited(); })) {
      kill(pid_, SIGKILL);
      if (waitpid(pid_, &status_, 0) == pid_) reaped_ = true;
    }
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

// Window lookups race with windows that come and go; a vanished window is not an error here.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// A private Xvfb and the test's own connection to it. The connection stays open for the whole run,
// which also keeps the server from resetting each time a short-lived xdotool client leaves.
class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay() { stop(); }

  // "" or what went wrong.
  std::string start(const fs::path& dir) {
    log_ = dir / "xvfb.txt";
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::string("no pipe for Xvfb: ") + std::strerror(errno);
    const std::string error = server_.start(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "800x1100x24", "-nolisten", "tcp", "-noreset"},
        {}, log_, fds[1]);
    close(fds[1]);
    if (!error.empty()) {
      close(fds[0]);
      return "Xvfb did not start: " + error;
    }
    // Xvfb writes the number once it listens, then a newline; end of file means it gave up.
    std::string number;
    bool ended = false;
    const auto until = Clock::now() + kServerBound;
    while (!contains(number, "\n") && !ended) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) break;
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0)
        number.append(buf, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR)
        ended = true;
    }
    close(fds[0]);
    number = number.substr(0, number.find('\n'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
      const std::string why = ended ? "it exited first" : "no number within " + secondsText();
      return "Xvfb did not report a display (" + why + "):\n" + readFile(log_);
    }
    name_ = ":" + number;
    x_ = XOpenDisplay(name_.c_str());
    if (!x_) return "cannot connect to Xvfb on " + name_ + ":\n" + readFile(log_);
    pidAtom_ = XInternAtom(x_, "_NET_WM_PID", False);
    return "";
  }

  void stop() {
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
    server_.stop();
  }

  const std::string& name() const { return name_; }

  // The first viewable window that carries this process id, or 0.
  Window windowOf(pid_t pid) {
    Window found = 0;
    int count = 0;
    walk(pid, &found, &count);
    return found;
  }

  // For failure messages: what the display holds.
  std::string contents() {
    int count = 0;
    Window found = 0;
    walk(-1, &found, &count);
    return name_ + " holds " + std::to_string(count) + " windows";
  }

  // What a window manager sends when the close button is clicked.
  bool askToClose(Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x_, window, False, NoEventMask, &e) != 0;
    XSync(x_, False);
    return sent;
  }

 private:
  static std::string secondsText() { return std::to_string(kServerBound.count()) + " s"; }

  void walk(pid_t pid, Window* found, int* count) {
    auto* previous = XSetErrorHandler(ignoreXError);
    visit(DefaultRootWindow(x_), pid, found, count);
    XSync(x_, False);
    XSetErrorHandler(previous);
  }

  void visit(Window w, pid_t pid, Window* found, int* count) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(x_, w, &root, &parent, &kids, &n)) return;
    for (unsigned int i = 0; i < n; ++i) {
      ++*count;
      if (!*found && pid > 0 && pidOf(kids[i]) == pid && viewable(kids[i])) *found = kids[i];
      visit(kids[i], pid, found, count);
    }
    if (kids) XFree(kids);
  }

  long pidOf(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(x_, w, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && items == 1)
      pid = *reinterpret_cast<long*>(data);  // Xlib hands 32-bit items over as longs
    if (data) XFree(data);
    return pid;
  }

  bool viewable(Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(x_, w, &a) && a.map_state == IsViewable;
  }

  Child server_;
  fs::path log_;
  std::string name_;
  Display* x_ = nullptr;
  Atom pidAtom_ = 0;
};

class WindowRun : public support::ScratchTest {
 protected:
  void SetUp() override {
    if (!onPath("Xvfb") || !onPath("xdotool"))
      GTEST_SKIP() << "Xvfb or xdotool is missing (scripts/install-deps.sh installs them)";
    fs::create_directories(dir / "data");
    const std::string error = display.start(dir);
    ASSERT_TRUE(error.empty()) << error;
  }

  void TearDown() override {
    game.stop();
    display.stop();
    // A failed run keeps its files for a look.
    if (HasFailure()) {
      scratch_.keep();
      std::printf("the run's files are in %s\n", dir.c_str());
    }
  }

  // Starts the game on the test's display, in X whatever desktop the test runs from.
  std::string startGame() {
    return game.start({BROADSIDE_BINARY, "--data-dir", (dir / "data").string(), "--seed", "7",
                       "--log", log().string(), "--frame-stats"},
                      {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY",
                       "SDL_AUDIODRIVER=dummy"},
                      out());
  }

  // Waits for `done`; the game ending first fails at once, with what it printed.
  template <class F>
  std::string waitFor(const std::string& step, F&& done) {
    int status = 0;
    bool ended = false;
    if (within(kStepBound, [&] { return done() || (ended = game.exited(&status)); }) && !ended)
      return "";
    if (ended) return step + ": the game ended first (" + describeStatus(status) + ")" + output();
    return step + " within " + std::to_string(kStepBound.count()) + " s" + output();
  }

  int xdotool(const std::string& args) {
    return std::system(("DISPLAY=" + display.name() + " xdotool " + args).c_str());
  }

  fs::path log() const { return dir / "log.txt"; }
  fs::path out() const { return dir / "out.txt"; }
  std::string output() const { return "\ngame output:\n" + readFile(out()); }

  const fs::path dir = scratch_.path();
  VirtualDisplay display;
  Child game;
};

TEST_F(WindowRun, AMouseDragFiresAndClosingTheWindowEndsTheGame) {
  const std::string notStarted = startGame();
  ASSERT_TRUE(notStarted.empty()) << "the game did not start: " << notStarted;
  Window window = 0;
  bool headless = false;
  std::string failed = waitFor("the game's window did not appear", [&] {
    // A game that cannot open its window plays on headless and would never show one.
    headless = contains(readFile(out()), "cannot open the game window");
    window = display.windowOf(game.pid());
    return headless || window != 0;
  });
  ASSERT_TRUE(failed.empty()) << failed << "\n" << display.contents();
  ASSERT_FALSE(headless) << "the game could not open its window on " << display.name() << output();

  // The game ignores presses until the first level is laid out (a fifth of a second after
  // start), so the press waits for the level load's own lines.
  failed = waitFor("the first level was not laid out",
                   [&] { return contains(readFile(log()), "loadlevel b "); });
  ASSERT_TRUE(failed.empty()) << failed << "\nlog:\n" << readFile(log());

  // Press in the middle of the 540 x 960 window, drag up and right, release.
  const std::string in = "mousemove --window " + std::to_string(window) + " ";
  ASSERT_EQ(xdotool(in + "270 620 mousedown 1"), 0) << "xdotool could not press the button";
  failed = waitFor("the game did not take the press",
                   [&] { return contains(readFile(log()), "startGame GO\n"); });
  ASSERT_TRUE(failed.empty()) << failed << "\nlog:\n" << readFile(log());
  ASSERT_EQ(xdotool(in + "280 580"), 0) << "xdotool could not drag";
  // A few frames with the pointer between the press and the release, as a hand would.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(xdotool(in + "290 560 mouseup 1"), 0) << "xdotool could not release the button";
  failed = waitFor("the drag did not fire a cannon", [&] {
    const std::string text = readFile(log());
    const size_t up = text.find("pointerUp h \n");
    return up != std::string::npos && text.find("firecannon \n", up) != std::string::npos;
  });
  ASSERT_TRUE(failed.empty()) << failed << "\nlog:\n" << readFile(log());

  ASSERT_TRUE(display.askToClose(window)) << "could not send the close request to the window";
  int status = -1;
  ASSERT_TRUE(within(kStepBound, [&] { return game.exited(&status); }))
      << "the game did not exit within " << kStepBound.count() << " s after the window was closed"
      << output();
  ASSERT_TRUE(WIFEXITED(status)) << "the game " << describeStatus(status) << output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << output();
  const std::string text = readFile(out());
  ASSERT_TRUE(contains(text, "fps ")) << "the game left no frame figures" << output();
  for (const char* figure : {"frame median ", " ms, p95 ", " ms, worst ", "CPU ", " ms a frame",
                             "anti-aliasing ", "render scale ", "frame cap "})
    EXPECT_TRUE(contains(text, figure)) << "no \"" << figure << "\" in the figures" << output();
  std::printf("window under Xvfb on %s: %s", display.name().c_str(),
              text.substr(text.find("frames ")).c_str());
}

// Paused by hand, a click only resumes: it neither starts the battle nor fires. A window made
// taller than 9:16 is filled, and its screenshot is the whole window, with no bars.
TEST_F(WindowRun, AClickOnThePausedGameOnlyResumesItAndATallWindowIsFilled) {
  const std::string notStarted = startGame();
  ASSERT_TRUE(notStarted.empty()) << "the game did not start: " << notStarted;
  Window window = 0;
  std::string failed = waitFor("the game's window did not appear", [&] {
    window = display.windowOf(game.pid());
    return window != 0;
  });
  ASSERT_TRUE(failed.empty()) << failed << "\n" << display.contents();
  failed = waitFor("the first level was not laid out",
                   [&] { return contains(readFile(log()), "loadlevel b "); });
  ASSERT_TRUE(failed.empty()) << failed << "\nlog:\n" << readFile(log());

  const std::string w = std::to_string(window);
  ASSERT_EQ(xdotool("windowsize --sync " + w + " 412 915"), 0) << "xdotool could not resize";
  ASSERT_EQ(xdotool("windowfocus --sync " + w + " key Escape"), 0) << "xdotool could not press Esc";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string in = "mousemove --window " + w + " ";
  ASSERT_EQ(xdotool(in + "206 600 mousedown 1"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(xdotool(in + "206 560 mouseup 1"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string afterResume = readFile(log());
  EXPECT_FALSE(contains(afterResume, "startGame GO")) << "the resuming click started the battle";
  EXPECT_FALSE(contains(afterResume, "pointerUp")) << "the resuming click reached the game";

  // Resumed: the next press is the game's.
  ASSERT_EQ(xdotool(in + "206 600 mousedown 1"), 0);
  failed = waitFor("the game did not take the press after the resume",
                   [&] { return contains(readFile(log()), "startGame GO\n"); });
  ASSERT_TRUE(failed.empty()) << failed << "\nlog:\n" << readFile(log());
  ASSERT_EQ(xdotool(in + "206 580 mouseup 1"), 0);

  ASSERT_EQ(xdotool("windowfocus --sync " + w + " key F12"), 0) << "xdotool could not press F12";
  fs::path shot;
  failed = waitFor("no screenshot was written", [&] {
    for (const auto& e : fs::directory_iterator(dir / "data"))
      if (e.path().filename().string().rfind("screenshot-", 0) == 0 &&
          e.path().extension() == ".png" && fs::file_size(e.path()) > 0)
        shot = e.path();
    return !shot.empty();
  });
  ASSERT_TRUE(failed.empty()) << failed;
  // The PNG's header: width and height, big-endian at bytes 16 and 20.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string png = readFile(shot);
  ASSERT_GT(png.size(), 24u);
  const auto be32 = [&](size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 412u) << "the play area is not the window's width";
  EXPECT_EQ(be32(20), 915u) << "the play area is not the window's height (bars above and below)";
  if (const char* keep = std::getenv("BROADSIDE_TEST_PICTURES"); keep && *keep)
    fs::copy_file(shot, fs::path(keep) / "window-412x915.png",
                  fs::copy_options::overwrite_existing);

  ASSERT_TRUE(display.askToClose(window));
  int status = -1;
  ASSERT_TRUE(within(kStepBound, [&] { return game.exited(&status); })) << output();
}

}  // namespace
