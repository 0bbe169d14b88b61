/*
 * Checks ScreenCapture, which has a renderer produce a picture and stores it under a plain file
 * name in the data directory. capture() uses the name as given, while captureNew() claims a free
 * one through numbered suffixes. Two kinds of backend are covered: one writes the file itself, the
 * other hands back pixels that the shared file writer encodes and saves. Most tests install a
 * backend, take captures, then compare the files and the exact log lines. The background test also
 * has to open its gate and switch the writer back to inline before it can look at the results.
 */
#include "platform/system/screen_capture.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/system/data_dir.h"
#include "platform/system/file_writer.h"
#include "platform/system/png.h"
#include "support/scratch_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class ScreenCaptureTest : public support::ScratchTest {
 protected:
  // The capture service finds its target through the world's DataDirectory, so the path is set
  // before each test body runs.
  void SetUp() override { world_.service<DataDirectory>().setPath(dir_); }

  // A renderer that draws a 2x1 picture and notes where it was asked to put it.
  void installFakeRenderer() {
    capture_.setBackend([this](const fs::path& file, std::string* error) {
      asked_.push_back(file);
      return writePng(file, 2, 1, {255, 0, 0, 255, 0, 0, 255, 255}, error);
    });
  }

  World world_;
  // A reference to the service that world_ owns, so world_ has to be declared above it. In the
  // same way dir_ is built from root_.
  ScreenCapture& capture_ = world_.service<ScreenCapture>();
  const fs::path root_ = scratch_.path();
  const fs::path dir_ = root_ / "data";  // made by the first capture
  std::vector<fs::path> asked_;
};

TEST_F(ScreenCaptureTest, WithoutARendererNothingIsTaken) {
  CaptureLog log;
  EXPECT_FALSE(capture_.capture("takess.png"));
  // Without a backend the capture fails before a path is involved: the message gives the bare name
  // and not the full path, as the later messages do.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Screen capture: no capture could be taken for "
                                                  "\"takess.png\": there is no renderer"});
  EXPECT_FALSE(fs::exists(dir_ / "takess.png"));
}

TEST_F(ScreenCaptureTest, RendererWritesIntoTheDataDirectory) {
  installFakeRenderer();
  CaptureLog log;
  ASSERT_TRUE(capture_.capture("takess.png"));
  EXPECT_EQ(asked_, std::vector<fs::path>{dir_ / "takess.png"});
  // Encoding the same two pixels again gives the expected size, which shows a whole PNG was
  // written without fixing its bytes here.
  EXPECT_EQ(fs::file_size(dir_ / "takess.png"),
            encodePng(2, 1, {255, 0, 0, 255, 0, 0, 255, 255}, nullptr)->size());
  EXPECT_TRUE(log.contains("Screen capture: saved " + (dir_ / "takess.png").string()));
}

TEST_F(ScreenCaptureTest, NamesThatAreNotPlainAreRefused) {
  installFakeRenderer();
  // Joining an absolute path such as "/tmp/x.png" to the directory would replace the directory
  // altogether. "a..b.png" has no separator but is refused as well, for the two dots in it. The
  // explicit length keeps the NUL inside the last name.
  const std::string names[] = {"",           "..",       "../takess.png",       "shots/takess.png",
                               "/tmp/x.png", "a..b.png", std::string("a\0b", 3)};
  for (const std::string& name : names) {
    CaptureLog log;
    EXPECT_FALSE(capture_.capture(name)) << name;
    ASSERT_EQ(log.lines().size(), 1u) << name;
    EXPECT_NE(log.lines()[0].find("refused file name"), std::string::npos) << log.lines()[0];
  }
  // The names are turned down before the renderer is asked for anything.
  EXPECT_TRUE(asked_.empty());
}

TEST_F(ScreenCaptureTest, RendererFailureIsLoggedWithItsReason) {
  struct Case {
    ScreenCapture::Backend backend;
    std::string reason;
  };
  // Three ways to fail: with a reason, with none, and by throwing. Each must end in false and one
  // log line; the silent failure gets a stock reason, and the exception is caught and its text
  // used.
  const Case cases[] = {
      {[](const fs::path&, std::string* e) {
         *e = "no framebuffer";
         return false;
       },
       "no framebuffer"},
      {[](const fs::path&, std::string*) { return false; }, "the renderer gave no reason"},
      {[](const fs::path&, std::string*) -> bool { throw std::runtime_error("lost context"); },
       "the renderer threw: lost context"},
  };
  for (const Case& c : cases) {
    capture_.setBackend(c.backend);
    CaptureLog log;
    EXPECT_FALSE(capture_.capture("takess.png"));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Screen capture: could not save " +
                                       (dir_ / "takess.png").string() + ": " + c.reason});
  }
}

// Two screenshots in the same second get one name from the clock: both pictures are kept.
TEST_F(ScreenCaptureTest, AFreeNameIsClaimedBesideAnExistingFile) {
  fs::create_directories(dir_);
  support::writeFile(dir_ / "screenshot-20261223-183000.png", "first");
  support::writeFile(dir_ / "notes", "x");
  std::string error;
  // The plain name is taken, so the number goes before the extension, starting at 2. Claiming
  // creates the file, which is why the same call just below moves on to 3.
  EXPECT_EQ(claimFreeFileName(dir_, "screenshot-20261223-183000.png", &error),
            dir_ / "screenshot-20261223-183000-2.png")
      << error;
  EXPECT_EQ(claimFreeFileName(dir_, "screenshot-20261223-183000.png", &error),
            dir_ / "screenshot-20261223-183000-3.png")
      << error;
  // A name without an extension gets the number at its end.
  EXPECT_EQ(claimFreeFileName(dir_, "notes", &error), dir_ / "notes-2") << error;
  EXPECT_EQ(claimFreeFileName(dir_, "fresh.png", &error), dir_ / "fresh.png") << error;
  EXPECT_TRUE(fs::exists(dir_ / "screenshot-20261223-183000-2.png"));  // held for its picture
  EXPECT_EQ(support::readFile(dir_ / "screenshot-20261223-183000.png"), "first");

  // Claiming does not create the directory: if it is missing, the result is empty and the error
  // holds the system's reason.
  EXPECT_FALSE(claimFreeFileName(root_ / "missing", "a.png", &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST_F(ScreenCaptureTest, CaptureNewKeepsEveryPictureAndLeavesNothingWhenItFails) {
  installFakeRenderer();
  ASSERT_TRUE(capture_.captureNew("shot.png"));
  CaptureLog log;
  ASSERT_TRUE(capture_.captureNew("shot.png"));
  EXPECT_EQ(asked_, (std::vector<fs::path>{dir_ / "shot.png", dir_ / "shot-2.png"}));
  EXPECT_TRUE(log.contains("Screen capture: saved " + (dir_ / "shot-2.png").string()));
  const auto size = encodePng(2, 1, {255, 0, 0, 255, 0, 0, 255, 255}, nullptr)->size();
  EXPECT_EQ(fs::file_size(dir_ / "shot.png"), size);
  EXPECT_EQ(fs::file_size(dir_ / "shot-2.png"), size);

  capture_.setBackend([](const fs::path&, std::string* e) {
    *e = "no framebuffer";
    return false;
  });
  // By now shot.png and shot-2.png exist, so this attempt would claim shot-3.png, and the failure
  // must not leave an empty file under that name.
  EXPECT_FALSE(capture_.captureNew("shot.png"));
  EXPECT_FALSE(fs::exists(dir_ / "shot-3.png"));  // the name it held is given back
  EXPECT_FALSE(capture_.captureNew("a/b.png"));
}

// The window's way: the renderer only reads the picture back; the writer's thread encodes and
// writes it, and the outcome is logged when the writer delivers it.
TEST_F(ScreenCaptureTest, APictureIsWrittenByTheWriterUnderTheNameClaimedForIt) {
  int reads = 0;
  // The backend runs inside captureNew() on the calling thread, so the plain counter needs no
  // lock, and it reaches 2 while the writer is still blocked.
  capture_.setPictureBackend([&](Picture& p, std::string*) {
    ++reads;
    p = {2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
    return true;
  });
  fileWriter().setBackground(true);
  auto gate = std::make_shared<std::promise<void>>();
  // This job occupies the writer until the promise is set, so the pictures queue up behind it.
  fileWriter().submit([wait = gate->get_future().share()] {
    wait.wait();
    return FileWriter::Result{};
  });
  CaptureLog log;
  ASSERT_TRUE(capture_.captureNew("shot.png"));
  ASSERT_TRUE(capture_.captureNew("shot.png"));  // the same second: both are kept
  EXPECT_EQ(reads, 2);
  // Nothing is written yet: the frame waits neither for the encoding nor for the disk.
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_TRUE(log.lines().empty());

  // A write that fails gives its claimed name back.
  capture_.setPictureBackend([](Picture& p, std::string*) {
    // A 3x1 picture needs 12 bytes at four per pixel and has 3, so the encoding fails. That
    // happens on the writer's thread, which is why captureNew() still returns true below.
    p = {3, 1, {1, 2, 3}};  // too few bytes for its size
    return true;
  });
  ASSERT_TRUE(capture_.captureNew("shot.png"));
  gate->set_value();
  // The checks that follow have no flush before them: they count on this call to finish the queue
  // and deliver the outcomes.
  fileWriter().setBackground(false);

  const auto size = encodePng(2, 1, {255, 0, 0, 255, 0, 0, 255, 255}, nullptr)->size();
  EXPECT_EQ(fs::file_size(dir_ / "shot.png"), size);
  EXPECT_EQ(fs::file_size(dir_ / "shot-2.png"), size);
  EXPECT_FALSE(fs::exists(dir_ / "shot-3.png"));
  // One line for each capture, in the order they were submitted.
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[0], "Screen capture: saved " + (dir_ / "shot.png").string());
  EXPECT_EQ(log.lines()[1], "Screen capture: saved " + (dir_ / "shot-2.png").string());
  // rfind() with position 0 matches only at the start, so this compares the beginning of the line
  // and leaves the encoder's reason open.
  EXPECT_EQ(
      log.lines()[2].rfind("Screen capture: could not save " + (dir_ / "shot-3.png").string(), 0),
      0u)
      << log.lines()[2];

  // Inline (headless) the capture is done when it returns, and says whether it was written.
  capture_.setPictureBackend([](Picture& p, std::string*) {
    p = {2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
    return true;
  });
  EXPECT_TRUE(capture_.capture("inline.png"));
  EXPECT_EQ(fs::file_size(dir_ / "inline.png"), size);
  capture_.setPictureBackend([](Picture& p, std::string* e) {
    *e = "no framebuffer";
    p = {};
    return false;
  });
  // The picture could not be read back, so the call itself returns false and shot-3.png, which is
  // free again, is not left behind.
  EXPECT_FALSE(capture_.captureNew("shot.png"));
  EXPECT_FALSE(fs::exists(dir_ / "shot-3.png"));
}

}  // namespace
}  // namespace platform
