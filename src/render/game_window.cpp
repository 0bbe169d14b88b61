/*
 * Opens an SDL window with an OpenGL context, draws the world into it and turns SDL events into
 * pointer calls and window actions. open() makes window, context and renderer in that order, and
 * the destructor takes them down in reverse. Both present() and readPicture() bind a target, let
 * the renderer draw and resolve the result into the window's own framebuffer. poll() maps pointer
 * positions to the canvas and follows one press at a time, from mouse or finger. Losing the
 * context sets lost_, which stops drawing until contextRestored() succeeds and asks for a redraw
 * through the next poll().
 */
#include "render/game_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/engine/input.h"
#include "platform/system/png.h"
#include "render/gl.h"
#include "render/viewport.h"

namespace render {

namespace {

SDL_Window* sdl(void* w) { return static_cast<SDL_Window*>(w); }

#ifdef NDEBUG
constexpr bool kCheckGl = false;
#else
// Debug builds ask GL after every frame and say the first error they meet.
constexpr bool kCheckGl = true;
#endif

// Not an owner. open() sets it as its last step, so a window that failed to open never appears
// here, and the destructor clears it only if it still points to that window.
GameWindow* openWindow = nullptr;  // GameWindow::current()

// In window units, the same as SDL's mouse positions. On a high-density display the drawable has
// more pixels, so drawing asks SDL_GL_GetDrawableSize instead.
platform::Vec2 windowSize(SDL_Window* w) {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  return {static_cast<float>(ww), static_cast<float>(wh)};
}

}  // namespace

// Returns null on failure, with the reason in *error when error is given. Once the object exists,
// an early return destroys it, and the destructor closes whatever had been made by then.
std::unique_ptr<GameWindow> GameWindow::open(int width, int height, std::string* error) {
  // The game reads touches itself; SDL must not turn them into mouse events or the reverse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("no display: ") + SDL_GetError();
    return nullptr;
  }
  // Made straight after the video subsystem started, so that the destructor's SDL_QuitSubSystem
  // balances the call above on every later exit.
  auto out = std::unique_ptr<GameWindow>(new GameWindow());
#ifdef BROADSIDE_GLES
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
  // SDL reads these attributes when it creates the window and the context, so they have to be set
  // before both calls.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  // The window itself is single-sampled: multisampling, when the frame can afford it, is a
  // framebuffer of our own, so that it can be turned off while the game runs.
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
  out->window_ = SDL_CreateWindow("Broadside", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width, height, flags);
  if (out->window_) {
    out->context_ = SDL_GL_CreateContext(sdl(out->window_));
    if (!out->context_) {
      // Clearing window_ here keeps the destructor from destroying the same window a second time.
      SDL_DestroyWindow(sdl(out->window_));
      out->window_ = nullptr;
    }
  }
  if (!out->window_ || !out->context_) {
    if (error) *error = std::string("no OpenGL 3.3 core window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(sdl(out->window_), out->context_);
#ifndef BROADSIDE_GLES
  // epoxy gives the version as major times ten plus minor, so 3.3 is 33. It asks the current
  // context, hence the call after SDL_GL_MakeCurrent.
  if (epoxy_gl_version() < 33) {
    if (error) *error = "the display's OpenGL is older than 3.3";
    return nullptr;
  }
  // Vsync paces the loop; adaptive first, where the driver has it. (The browser paces its frames
  // itself, and there the call would time a main loop that does not exist yet.)
  out->vsync_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
#endif
  if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER)))
    out->glRenderer_ = name;
  // The renderer needs the context to be current. An exception from its constructor becomes the
  // error text here and does not leave open().
  try {
    out->renderer_ = std::make_unique<Renderer>();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
  out->renderer_->setErrorChecks(kCheckGl);
  openWindow = out.get();
  return out;
}

GameWindow::~GameWindow() {
  if (openWindow == this) openWindow = nullptr;
  if (lost_) {
    // Nothing of the old context is left to delete.
    renderer_.reset();
    msFbo_ = msColour_ = msDepth_ = 0;
  }
  // GL objects can be deleted only while their context is current, so the renderer and the target
  // go first, then the context, then the window. After a loss the names are already 0 and
  // releaseTarget() has nothing to delete.
  if (context_) {
    SDL_GL_MakeCurrent(sdl(window_), context_);
    renderer_.reset();
    releaseTarget();
    SDL_GL_DeleteContext(context_);
  }
  if (window_) SDL_DestroyWindow(sdl(window_));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Gives 0 when SDL cannot tell; by FramePacer's contract a rate outside 20-500 Hz is paced as 60
// Hz.
double GameWindow::refreshRate() const {
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(sdl(window_), &mode) != 0) return 0.0;
  return mode.refresh_rate;
}

// May be called at any time with the context current, even with no target, since GL ignores the
// name 0 and the fields are zeroed afterwards.
void GameWindow::releaseTarget() {
  if (msFbo_) glDeleteFramebuffers(1, &msFbo_);
  const GLuint rbs[] = {msColour_, msDepth_};
  if (msColour_ || msDepth_) glDeleteRenderbuffers(2, rbs);
  msFbo_ = msColour_ = msDepth_ = 0;
  targetWidth_ = targetHeight_ = samples_ = 0;
}

// Binds what the next frame is drawn into: the window itself when no samples are wanted, otherwise
// a multisampled framebuffer kept between frames and rebuilt when the drawable's size changes.
void GameWindow::bindTarget(int width, int height) {
  if (wantedSamples_ <= 0) {
    if (msFbo_) releaseTarget();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return;
  }
  if (!msFbo_ || width != targetWidth_ || height != targetHeight_) {
    releaseTarget();
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    // The driver may offer fewer samples than wanted: 4 wanted with a limit of 2 gives 2.
    samples_ = std::min(wantedSamples_, static_cast<int>(most));
    glGenFramebuffers(1, &msFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
    glGenRenderbuffers(1, &msColour_);
    glBindRenderbuffer(GL_RENDERBUFFER, msColour_);
    // A resolve into the window must keep its format: GL ES's canvas has no alpha.
#ifdef BROADSIDE_GLES
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGB8, width, height);
#else
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, width, height);
#endif
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColour_);
    glGenRenderbuffers(1, &msDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, msDepth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH_COMPONENT24, width,
                                     height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth_);
    targetWidth_ = width;
    targetHeight_ = height;
    if (samples_ <= 0 || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      // No multisampling to be had: the window alone, for the rest of the run.
      releaseTarget();
      wantedSamples_ = 0;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
}

// Averages the samples into the window. Without a multisampled target the frame is already there.
// A multisample blit needs equal source and destination sizes, and the window is left bound
// because glReadPixels cannot read a multisampled framebuffer.
void GameWindow::resolve(int width, int height) {
  if (!msFbo_) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The counter starts at an arbitrary moment, so only differences between two calls mean anything.
double GameWindow::seconds() const {
  return static_cast<double>(SDL_GetPerformanceCounter()) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

GameWindow* GameWindow::current() { return openWindow; }

// The GL names died with the context, so they are forgotten and not deleted. The zeroed target
// makes the next bindTarget() that wants samples build a new one. Repeated calls do nothing.
void GameWindow::contextLost() {
  if (lost_) return;
  lost_ = true;
  redrawPending_ = false;
  renderer_->contextLost();
  msFbo_ = msColour_ = msDepth_ = 0;
  targetWidth_ = targetHeight_ = samples_ = 0;
}

// If the renderer cannot rebuild itself, lost_ stays set: drawing remains off and the call can be
// tried again. The redraw is handed over by the next poll().
bool GameWindow::contextRestored(std::string* error) {
  if (!lost_) return true;
  try {
    renderer_->contextRestored();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  lost_ = false;
  redrawPending_ = true;
  return true;
}

platform::Vec2 GameWindow::canvasSize() const { return canvasSizeFor(windowSize(sdl(window_))); }

platform::Insets GameWindow::canvasInsets() const {
  const platform::Vec2 size = windowSize(sdl(window_));
  return insetsToCanvas(safeArea_, size, canvasSizeFor(size));
}

WindowArea GameWindow::playAreaInWindow() const {
  const platform::Vec2 size = windowSize(sdl(window_));
  return render::playAreaInWindow(size, canvasSizeFor(size));
}

// Only a starting value: in poll() a key or left mouse press turns lastTouch_ off again and a
// finger press turns it on.
void GameWindow::setTouchOnly(bool on) { lastTouch_ = on; }

// Drains SDL's whole event queue into one set of actions. Later events overwrite earlier ones, so
// a minimise followed by a restore within one call ends with hidden and background false and
// redraw true.
WindowActions GameWindow::poll(platform::PointerInput& input, bool paused) {
  WindowActions a;
  if (redrawPending_) {
    a.redraw = true;
    redrawPending_ = false;
  }
  SDL_Event e;
  const auto toCanvas = [&](float x, float y) {
    // The size is asked for at each event, because a resize may have happened since the last one.
    const platform::Vec2 size = windowSize(sdl(window_));
    return windowToCanvas({x, y}, size, canvasSizeFor(size));
  };
  // Returns whether the game took the press. The callers keep that answer in mouseDown_ or
  // finger_, so the moves and the release of a refused press are dropped too.
  const auto down = [&](const CanvasPoint& p) {
    if (!p.inside) return false;  // the letter-box is not the game's
    if (paused) {
      // The tap resumes, and is the game's no further: no press, no release, no shot.
      a.resume = true;
      return false;
    }
    input.down(p.position);
    return true;
  };
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        a.quit = true;
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            a.quit = true;
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN:
            a.hidden = true;
            a.background = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            a.background = true;
            break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
            a.hidden = false;
            a.background = false;
            a.redraw = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            a.background = false;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            a.redraw = true;
            break;
          default:
            break;
        }
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        a.background = true;
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        a.background = false;
        break;
      case SDL_KEYDOWN:
        // A held key repeats its event, which would flip pause or mute over and over.
        if (e.key.repeat) break;
        lastTouch_ = false;
        if (e.key.keysym.sym == SDLK_ESCAPE) a.togglePause = true;
        if (e.key.keysym.sym == SDLK_m) a.toggleMute = true;
        if (e.key.keysym.sym == SDLK_r) a.toggleReduceMotion = true;
        if (e.key.keysym.sym == SDLK_F12) a.screenshot = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        // One pointer at a time: a press is ignored while a finger or the mouse button is already
        // down.
        if (finger_ || mouseDown_) break;
        lastTouch_ = false;
        mouseDown_ = down(toCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
        // Unlike a press, a move is passed on without asking whether it is inside the canvas, so a
        // drag goes on over the letter-box. The release below works the same way, so a press the
        // game took also gets its end.
        input.move(
            toCanvas(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)).position);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        if (!mouseDown_) break;
        mouseDown_ = false;
        input.up(toCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)).position);
        break;
      case SDL_FINGERDOWN: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID || finger_ || mouseDown_) break;
        lastTouch_ = true;
        const platform::Vec2 size = windowSize(sdl(window_));
        // SDL gives finger positions as fractions of the window: 0.5 across a window 800 wide is
        // 400.
        if (down(toCanvas(e.tfinger.x * size.x, e.tfinger.y * size.y)))
          finger_ = static_cast<long long>(e.tfinger.fingerId);
        break;
      }
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Other fingers have no effect until the tracked one lifts.
        if (!finger_ || *finger_ != static_cast<long long>(e.tfinger.fingerId)) break;
        const platform::Vec2 size = windowSize(sdl(window_));
        const platform::Vec2 p = toCanvas(e.tfinger.x * size.x, e.tfinger.y * size.y).position;
        if (e.type == SDL_FINGERUP) {
          input.up(p);
          finger_.reset();
        } else {
          input.move(p);
        }
        break;
      }
      default:
        break;
    }
  }
  return a;
}

// Draws and shows one frame. With timed set it returns the moment the GPU finished, taken before
// the swap so that waiting for the display is not counted; otherwise it returns 0. While the
// context is lost nothing is drawn.
double GameWindow::present(const platform::World& world, const DrawOptions& options, bool timed) {
  if (lost_) return timed ? seconds() : 0.0;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(sdl(window_), &w, &h);
  bindTarget(w, h);
  // A copy, because the scene's scale is the window's decision and replaces whatever the caller
  // passed.
  DrawOptions scaled = options;
  scaled.sceneScale = sceneScale_;
  renderer_->draw(world, w, h, scaled);
  resolve(w, h);
  double done = 0.0;
  if (timed) {
#ifdef __EMSCRIPTEN__
    // The browser's finish does not wait for its GPU process; reading a pixel back does.
    uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
#else
    glFinish();
#endif
    done = seconds();
  }
  SDL_GL_SwapWindow(sdl(window_));
  ++frame_;
  if (kCheckGl) reportGlError("frame");
  return done;
}

void GameWindow::reportGlError(const char* what) {
  // Errors after the renderer's last pass (the swap, a read-back) are the window's own.
  const GLenum late = glGetError();
  // The error flag was read before this return, so GL's flag is still cleared on later frames,
  // when nothing more is printed.
  if (glErrorReported_) return;
  // The renderer's own fault comes first because it names the pass; the late error is used only
  // when the renderer has none.
  std::optional<GlFault> fault = renderer_->lastFault();
  if (!fault && late != GL_NO_ERROR)
    fault = GlFault{late, "after the canvas (the window's swap or read-back)"};
  if (!fault) return;
  // Once: a fault that recurs every frame would bury the rest of the output.
  glErrorReported_ = true;
  std::fprintf(stderr,
               "broadside: OpenGL error 0x%04x in %s %ld, pass: %s (later errors are not "
               "reported)\n",
               fault->code, what, frame_, fault->pass);
}

// Fills rgba with the play area, without the letter-box, top row first. Width and height are
// written only on success.
bool GameWindow::readPicture(const platform::World& world, int* width, int* height,
                             std::vector<uint8_t>& rgba, std::string* error) {
  if (lost_) {
    if (error) *error = "the picture is lost (the browser took the GL context away)";
    return false;
  }
  // The back buffer is undefined after a swap: draw the frame again and read it before the next.
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(sdl(window_), &w, &h);
  bindTarget(w, h);
  DrawOptions options;
  options.sceneScale = sceneScale_;  // the picture the player sees
  renderer_->draw(world, w, h, options);
  resolve(w, h);
  const PixelRect area = playArea(w, h, canvasSizeOf(world));
  if (area.width <= 0 || area.height <= 0) {
    if (error) *error = "the window has no size";
    return false;
  }
  std::vector<uint8_t> bottomUp(static_cast<size_t>(area.width) * area.height * 4);
  glReadBuffer(GL_BACK);
  // Rows must be packed without gaps for the copy below. A picture 3 pixels wide has rows of 12
  // bytes, which an alignment of 8 would pad to 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(area.x, area.y, area.width, area.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  const size_t row = static_cast<size_t>(area.width) * 4;
  rgba.resize(bottomUp.size());
  // GL returns the bottom row first and the picture wants the top one. With a height of 3, row 0
  // is copied from row 2.
  for (int y = 0; y < area.height; ++y)
    std::memcpy(&rgba[static_cast<size_t>(y) * row],
                &bottomUp[static_cast<size_t>(area.height - 1 - y) * row], row);
  // Blending leaves varying alpha values in the framebuffer, which would make parts of a saved
  // picture see-through.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  if (kCheckGl) reportGlError("the screenshot after frame");
  *width = area.width;
  *height = area.height;
  return true;
}

bool GameWindow::capture(const platform::World& world, const std::filesystem::path& file,
                         std::string* error) {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  // A failed read stops before the file is written, and error then holds the reason from the step
  // that failed.
  return readPicture(world, &w, &h, rgba, error) && platform::writePng(file, w, h, rgba, error);
}

}  // namespace render
