// The canvas pass: every canvas tree as quads in canvas pixels (panels, keys, pictures, text from
// the font's atlas), batched by texture and drawn over the scene in the play area.
#include <algorithm>
#include <string_view>

#include "platform/engine/input.h"
#include "platform/engine/node.h"
#include "render/renderer_state.h"

namespace render {

using platform::Node;
using platform::Vec2;
using platform::Vec3;
using platform::Vec4;

// Needs a current GL context and a loaded font. The vertex array remembers the buffer and the
// attribute layout, so flushUi only has to bind it again. Locations 0 to 4 must agree with the
// inputs of uiProgram, and the offsets with UiVertex.
void Renderer::Impl::makeCanvasBuffers() {
  glGenVertexArrays(1, &uiVao);
  glBindVertexArray(uiVao);
  glGenBuffers(1, &uiVbo);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  const auto uv = [](GLuint loc, GLint n, size_t offset) {
    gl::floatAttribute(loc, n, sizeof(UiVertex), offset);
  };
  uv(0, 2, offsetof(UiVertex, pos));
  uv(1, 2, offsetof(UiVertex, uv));
  uv(2, 4, offsetof(UiVertex, colour));
  uv(3, 2, offsetof(UiVertex, local));
  uv(4, 4, offsetof(UiVertex, params));
  glBindVertexArray(0);

  // The atlas has one byte per pixel. Under GL's default alignment of 4, a row of 510 bytes would
  // be read as 512 and each later row would slip sideways. The setting stays in force for later
  // uploads.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  fontTexture =
      gl::texture2D(GL_R8, font->atlasWidth(), font->atlasHeight(), GL_RED, font->atlas().data());
  // One opaque white texel, bound for quads that have no picture, so that plain quads share one
  // texture and can share a batch. textureFor also falls back to it.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture);
  glBindTexture(GL_TEXTURE_2D, whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// Rebuilds all geometry on each call. Batches hold positions in ui, so the two are cleared
// together. Order of pushing is order of painting: the pause overlay comes after every canvas so
// that it dims them all.
void Renderer::Impl::drawCanvas(const PixelRect& area, const DrawOptions& options) {
  ui.clear();
  batches.clear();
  for (const Node* canvas : canvases) buildUi(*canvas, Vec2(0.0f), false, 0.0f);
  if (options.pausedOverlay) pushPauseOverlay(options.resumeHint);
  flushUi(area);
}

// The whole screen dimmed, "Paused" and how to go on where no text, button or panel lies.
void Renderer::Impl::pushPauseOverlay(ResumeHint hint) {
  constexpr float kTitleSize = 150.0f, kHintSize = 56.0f;
  const Vec4 dim{0.0f, 0.0f, 0.0f, 0.55f};
  pushQuad({Vec2(0.0f), canvasSize}, dim, dim, 0.0f, 0.0f, whiteTexture);
  // Cleared once, before the loop, because the layout needs the pieces of all canvases together to
  // find free places for the texts.
  pieces.clear();
  for (const Node* c : canvases) shownPieces(*c, pieces);
  PausePicture p;
  p.title = "Paused";
  p.hint = resumeText(hint);
  // The texts' own extents: their widths from the font (with the room pushText keeps beside a
  // line), a line's height each.
  const auto extent = [&](const char* text, float size) {
    // The inverse of pushText's fitting rule: a text 960 wide gets a box of 1002, whose usable 96%
    // is about 962, so the text is not shrunk.
    return Vec2(font->width(text, size) / 0.96f + 2.0f, size * 1.15f);
  };
  const Vec2 title = extent(p.title, kTitleSize);
  const Vec2 hintSize = extent(p.hint, kHintSize);
  // Stands in when there is no canvas, so that layoutPause still has a reference size to work
  // with.
  platform::Canvas fallback;
  fallback.referenceSize = canvasSize;
  p.layout = layoutPause(pieces, canvas ? *canvas : fallback, title, hintSize);
  pushText(p.title, p.layout.title, kTitleSize, Vec4(1.0f), platform::Label::Align::Center);
  pushText(p.hint, p.layout.hint, kHintSize, Vec4(0.85f, 0.9f, 1.0f, 1.0f),
           platform::Label::Align::Center);
  pause = p;
}

GLuint Renderer::Impl::textureFor(const std::shared_ptr<const platform::Texture>& tex) {
  // A texture whose pixel count disagrees with its size would make the upload read past its data:
  // 2 by 2 needs exactly 16 bytes. The fallback is not cached, so a texture filled in later is
  // uploaded on a later call.
  if (!tex || tex->width <= 0 || tex->height <= 0 ||
      tex->rgba.size() != static_cast<size_t>(tex->width * tex->height * 4))
    return whiteTexture;
  // The key is the object's address, not its content: pixels changed in place after the first
  // upload are not sent again from here.
  if (const auto it = textures.find(tex.get()); it != textures.end()) return it->second.id;
  const GLuint id = gl::texture2D(GL_RGBA8, tex->width, tex->height, GL_RGBA, tex->rgba.data());
  textures.emplace(tex.get(), CachedTexture{id, tex});
  return id;
}

void Renderer::Impl::pushQuad(const platform::Rect& r, const Vec4& top, const Vec4& bottom,
                              float mode, float radius, GLuint texture, Vec2 uv0, Vec2 uv1,
                              float extra) {
  const Vec2 size = r.size();
  // Empty and inverted rects add nothing, not even a batch.
  if (size.x <= 0.0f || size.y <= 0.0f) return;
  const Vec2 half = size * 0.5f;
  // The radius is held to half the shorter side: a 100 by 40 quad asking for 30 gets 20. In mode 2
  // the second slot carries extra instead of the half width.
  const Vec4 params{mode, mode == 2.0f ? extra : half.x, half.y,
                    std::min(radius, std::min(half.x, half.y))};
  // uv0 is the top-left texel corner (rows run top first), uv1 the bottom-right.
  const UiVertex v[4] = {{{r.min.x, r.min.y}, {uv0.x, uv1.y}, bottom, -half, params},
                         {{r.max.x, r.min.y}, {uv1.x, uv1.y}, bottom, {half.x, -half.y}, params},
                         {{r.max.x, r.max.y}, {uv1.x, uv0.y}, top, half, params},
                         {{r.min.x, r.max.y}, {uv0.x, uv0.y}, top, {-half.x, half.y}, params}};
  // Only neighbouring quads with the same texture share a batch. Merging across a change of
  // texture would save draws but alter which quad covers which. The batch must be opened before
  // the insert, while ui.size() is still its first vertex.
  if (batches.empty() || batches.back().texture != texture)
    batches.push_back({texture, static_cast<GLsizei>(ui.size()), 0});
  // Two triangles that share the diagonal from v[0] to v[2]; there is no index buffer, so these
  // corners are repeated. The count below must match the six vertices.
  ui.insert(ui.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
  batches.back().count += 6;
}

void Renderer::Impl::pushText(const std::string& text, const platform::Rect& r, float size,
                              const Vec4& colour, platform::Label::Align align) {
  if (text.empty() || size <= 0.0f) return;
  // Lines split at '\n'; a line wider than its rect shrinks the whole label to fit.
  std::vector<std::string_view>& lines = textLines;
  // The list is a member reused between calls, and its views point into text, so they mean nothing
  // once this call ends.
  lines.clear();
  std::string_view rest(text);
  while (true) {
    const size_t nl = rest.find('\n');
    // With no newline left, nl is npos and substr takes all the rest. A text ending in a newline
    // yields a last empty line, which still counts towards the block's height.
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest = rest.substr(nl + 1);
  }
  float widest = 0.0f;
  for (std::string_view l : lines) widest = std::max(widest, font->width(l, size));
  const float room = r.size().x * 0.96f;
  // One factor for all lines keeps them the same size. In a rect 200 wide the room is 192; a
  // widest line of 240 at size 50 brings the size to 40. Line height and baselines are derived
  // afterwards, from the reduced size.
  if (widest > room && widest > 0.0f) size *= room / widest;
  const float lineHeight = size * 1.15f;
  const float capCentre = size * 0.36f;  // about half a capital's height above the baseline
  // The centre height of the first line, with y pointing up. Three lines of height 46 start 46
  // above the rect's centre, and each next line goes 46 lower, so the block stays centred.
  const float blockTop = r.center().y + lineHeight * static_cast<float>(lines.size() - 1) * 0.5f;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Measured again because the size may have shrunk since the first pass.
    const float w = font->width(lines[i], size);
    float x = r.center().x - w * 0.5f;
    if (align == platform::Label::Align::Left) x = r.min.x;
    if (align == platform::Label::Align::Right) x = r.max.x - w;
    const float baseline = blockTop - lineHeight * static_cast<float>(i) - capCentre;
    font->layout(lines[i], size, glyphs);
    for (const GlyphQuad& g : glyphs)
      pushQuad({{x + g.x0, baseline + g.y0}, {x + g.x1, baseline + g.y1}}, colour, colour, 2.0f,
               0.0f, fontTexture, {g.u0, g.v0}, {g.u1, g.v1}, 0.16f);
  }
}

void Renderer::Impl::drawHand(const platform::Rect& r, const Vec4& colour) {
  // A pointing hand: a palm with a raised index finger, outlined so it reads on any background.
  const Vec2 s = r.size();
  // Maps fractions of the hand's rect to canvas pixels, with y 0 at the bottom, so the hand
  // stretches with its rect.
  const auto sub = [&](float x0, float y0, float x1, float y1) {
    return platform::Rect{{r.min.x + s.x * x0, r.min.y + s.y * y0},
                          {r.min.x + s.x * x1, r.min.y + s.y * y1}};
  };
  const Vec4 ink{0.15f, 0.1f, 0.08f, colour.w};
  const float pad = s.x * 0.03f;
  const auto outlined = [&](const platform::Rect& p, float radius) {
    pushQuad({p.min - pad, p.max + pad}, ink, ink, 0.0f, radius + pad, whiteTexture);
  };
  const platform::Rect palm = sub(0.22f, 0.0f, 0.86f, 0.52f);
  const platform::Rect finger = sub(0.34f, 0.3f, 0.54f, 1.0f);
  const platform::Rect thumb = sub(0.08f, 0.2f, 0.36f, 0.42f);
  // All three outlines go down before any fill. The parts overlap, and an outline drawn later
  // would cut a dark line through a part already filled.
  outlined(palm, s.x * 0.14f);
  outlined(finger, s.x * 0.1f);
  outlined(thumb, s.x * 0.1f);
  pushQuad(palm, colour, colour * Vec4(0.92f, 0.9f, 0.88f, 1.0f), 0.0f, s.x * 0.14f, whiteTexture);
  pushQuad(finger, colour, colour, 0.0f, s.x * 0.1f, whiteTexture);
  pushQuad(thumb, colour, colour, 0.0f, s.x * 0.1f, whiteTexture);
}

// A raised key: a darker lip below the face; pressed, the face sinks onto it.
void Renderer::Impl::pushKey(const platform::Rect& r, const Vec4& c, bool down) {
  const Vec2 size = r.size();
  // buildUi repeats this formula to sink a pressed button's children; the two must change together
  // or labels drift off the key's face. A key 100 high has a lip of 9, and from about 156 up it
  // stays at 14.
  const float lip = std::min(14.0f, size.y * 0.09f);
  const float radius = std::min(30.0f, std::min(size.x, size.y) * 0.22f);
  const Vec4 dark{Vec3(c) * 0.58f, c.w};
  const Vec4 light{glm::min(Vec3(c) * 1.18f + 0.04f, Vec3(1.0f)), c.w};
  const Vec4 shade{Vec3(c) * 0.9f, c.w};
  platform::Rect face = r;
  face.min.y += lip;
  const float sink = down ? lip * 0.7f : 0.0f;
  pushQuad({{r.min.x, r.min.y}, {r.max.x, r.max.y - lip}}, dark, dark, 0.0f, radius, whiteTexture);
  // A key 100 high sinks by 6.3 when pressed, which leaves 2.7 of its lip showing below the face.
  pushQuad({face.min - Vec2(0.0f, sink), face.max - Vec2(0.0f, sink)}, light, shade, 0.0f, radius,
           whiteTexture);
}

// parentSink: how far a pressed button above moved this node down with its face (0 when not
// pressed).
void Renderer::Impl::buildUi(const Node& n, Vec2 offset, bool parentButton, float parentSink) {
  // Skips the whole subtree, not just this node.
  if (!n.activeSelf() || n.destroyed()) return;
  const auto* element = n.getComponent<platform::RectElement>();
  std::optional<platform::Rect> rect;
  if (element)
    rect = element->canvasRect();
  else if (const auto* canvas = n.getComponent<platform::Canvas>())
    rect = canvas->rect();
  // A node with neither a rect element nor a canvas has no rect and draws nothing itself, but its
  // children are still visited.
  if (rect) {
    rect->min += offset;
    rect->max += offset;
  }
  const auto* button = n.getComponent<platform::Button>();
  bool pressed = false;
  if (button && button->interactable && rect && pointer && pointer->isDown())
    pressed = rect->contains(pointer->position() - offset);

  // Image first, then label, then children: there is no depth test, so this order puts a label
  // over its own image and children over both.
  if (const auto* image = n.getComponent<platform::Image>(); image && rect) {
    const Vec4 c = image->color;
    const Vec2 size = rect->size();
    if (image->sprite && image->sprite->texture) {
      const platform::Sprite& sp = *image->sprite;
      const Vec2 texSize(static_cast<float>(sp.texture->width),
                         static_cast<float>(sp.texture->height));
      // Sprite rects are in texels: one starting at 32 in a texture 128 wide begins at u 0.25.
      pushQuad(*rect, c, c, 1.0f, 0.0f, textureFor(sp.texture), sp.rectMin / texSize,
               (sp.rectMin + sp.rectSize) / texSize);
    } else {
      switch (image->look) {
        case platform::ImageLook::Hand:
          drawHand(*rect, c);
          break;
        case platform::ImageLook::Key:
          // A key that is a button, or has no button directly above, sinks by its own press.
          // Otherwise it serves as the face of its parent button and follows that press.
          if (button || !parentButton) {
            pushKey(*rect, c, pressed);
          } else {
            // Its parent's key face: the lip stays where the button is, the face sinks with it.
            const Vec2 back(0.0f, parentSink);
            pushKey({rect->min + back, rect->max + back}, c, parentSink > 0.0f);
          }
          break;
        case platform::ImageLook::Flat:
          pushQuad(*rect, c, c, 0.0f, 0.0f, whiteTexture);
          break;
        case platform::ImageLook::Panel:
          pushQuad(*rect, c, c, 0.0f, std::min(26.0f, std::min(size.x, size.y) * 0.2f),
                   whiteTexture);
          break;
      }
      // A portrait stands on its look, in its own colours.
      if (const GLuint picture = image->portrait ? portraits.textureOf(*image->portrait) : 0)
        pushQuad(*rect, Vec4(1.0f), Vec4(1.0f), 1.0f, 0.0f, picture, Vec2(0.0f, 1.0f),
                 Vec2(1.0f, 0.0f));
    }
  }
  if (const auto* label = n.getComponent<platform::Label>(); label && rect) {
    pushText(label->text(), *rect, label->fontSize(), label->color(), label->alignment());
  }
  // Children of a pressed button sink with its face.
  const float sink = pressed ? std::min(14.0f, rect->size().y * 0.09f) * 0.7f : 0.0f;
  // The offset adds up the sinks of all pressed buttons above, while the last argument is this
  // node's sink alone, which a key child needs to undo just that step.
  for (const Node* child : n.children())
    buildUi(*child, offset - Vec2(0.0f, sink), button != nullptr, sink);
}

void Renderer::Impl::flushUi(const PixelRect& area) {
  if (ui.empty()) return;
  glViewport(area.x, area.y, area.width, area.height);
  glUseProgram(uiProgram);
  glUniform2f(glGetUniformLocation(uiProgram, "u_canvas"), canvasSize.x, canvasSize.y);
  glUniform1i(glGetUniformLocation(uiProgram, "u_tex"), 0);
  glBindVertexArray(uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  // Replaces the buffer's whole store, so its size follows the number of vertices in this draw.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui.size() * sizeof(UiVertex)), ui.data(),
               GL_STREAM_DRAW);
  // Painting order alone decides what is on top. Depth test and culling stay off and blending on
  // after the return, so a pass that follows must set what it needs.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own source factor so that the target keeps its coverage: half-transparent over
  // opaque gives 0.5 + 0.5 = 1, where the colour factors would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  for (const UiBatch& b : batches) {
    glBindTexture(GL_TEXTURE_2D, b.texture);
    glDrawArrays(GL_TRIANGLES, b.first, b.count);
    counted(b.count);
  }
}

}  // namespace render
