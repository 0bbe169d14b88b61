/*
 * Renders the 3D figures that canvas images refer to into textures, and hands those textures out
 * by portrait address. prepare starts a walk at each root holding a Canvas, visit finds images
 * whose portrait is not yet in pictures_, and draw renders one and stores it there. draw calls
 * back into the Renderer with a picture camera set, and with that set Renderer::draw does not call
 * prepare, so the two do not recurse. textureOf is a plain lookup that never draws, so prepare has
 * to run first.
 */
#include "render/portraits.h"

#include <algorithm>

#include "platform/engine/canvas.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "render/gl.h"
#include "render/renderer.h"

namespace render {

namespace {

// Front right and above: the bow and the starboard side show, with the deck.
const platform::Vec3 kViewFrom{0.75f, 0.55f, 1.0f};
constexpr float kFieldOfView = 30.0f;

}  // namespace

Portraits::~Portraits() {
  // After forget() the map is empty, so this makes no GL call on a dead context.
  for (auto& [key, p] : pictures_) glDeleteTextures(1, &p.texture);
}

void Portraits::prepare(const platform::World& world, Renderer& renderer) {
  for (const platform::Node* root : world.roots())
    if (root->getComponent<platform::Canvas>()) visit(*root, renderer);
}

unsigned Portraits::textureOf(const platform::Portrait& portrait) const {
  const auto it = pictures_.find(&portrait);
  return it == pictures_.end() ? 0u : it->second.texture;
}

void Portraits::visit(const platform::Node& node, Renderer& renderer) {
  if (node.destroyed()) return;
  // The lookup is by the portrait's address, so several images sharing one portrait cause a single
  // drawing.
  if (const auto* image = node.getComponent<platform::Image>();
      image && image->portrait && image->portrait->build &&
      !pictures_.contains(image->portrait.get()))
    draw(image->portrait, renderer);
  for (const platform::Node* child : node.children()) visit(*child, renderer);
}

void Portraits::draw(const std::shared_ptr<const platform::Portrait>& portrait,
                     Renderer& renderer) {
  const int width = std::clamp(portrait->width, 1, 2048);
  const int height = std::clamp(portrait->height, 1, 2048);
  GLint boundFbo = 0;
  GLint viewport[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &boundFbo);
  glGetIntegerv(GL_VIEWPORT, viewport);

  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // Asking for more samples than GL_MAX_SAMPLES is a GL error, hence the cap.
  const GLsizei samples = std::min(4, maxSamples);
  GLuint ms[2] = {};  // colour, depth
  glGenRenderbuffers(2, ms);
  glBindRenderbuffer(GL_RENDERBUFFER, ms[0]);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, ms[1]);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
  GLuint fbos[2] = {};  // multisampled, resolved
  glGenFramebuffers(2, fbos);
  glBindFramebuffer(GL_FRAMEBUFFER, fbos[0]);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ms[0]);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ms[1]);

  const GLuint texture = gl::texture2D(GL_RGBA8, width, height, GL_RGBA, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, fbos[1]);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);

  // The figure in a world of its own, so the game's world and its nodes stay as they are.
  platform::World stage;
  portrait->build(stage);
  platform::CameraState camera;
  const platform::Vec3 back = glm::normalize(kViewFrom);
  camera.position = portrait->lookAt + back * portrait->distance;
  camera.rotation = platform::lookRotation(-back);
  camera.fieldOfView = kFieldOfView;
  DrawOptions options;
  options.pictureCamera = &camera;
  // fbos[1] was bound last and has no depth attachment; without this bind the figure would be
  // drawn there, as the renderer draws into whatever is bound.
  glBindFramebuffer(GL_FRAMEBUFFER, fbos[0]);
  renderer.draw(stage, width, height, options);

  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbos[0]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbos[1]);
  // The blit averages the samples into the texture. Source and target rects have to be the same
  // size when the source is multisampled.
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(boundFbo));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  // Deleting a framebuffer leaves its attached texture alive, so the picture outlasts this call.
  glDeleteFramebuffers(2, fbos);
  glDeleteRenderbuffers(2, ms);
  pictures_.emplace(portrait.get(), Picture{texture, portrait});
}

}  // namespace render
