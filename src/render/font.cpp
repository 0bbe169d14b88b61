#include "render/font.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace render {

namespace {

constexpr int kPadding = 6;  // baked pixels of distance field around each glyph
constexpr unsigned char kOnEdge = 128;

}  // namespace

std::filesystem::path defaultFontPath() {
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}

// Needs i < s.size(), as the first byte is read unchecked. It moves i by at least one byte even on
// bad input, so loops over a string always end.
uint32_t nextCodepoint(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i++);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // The mask drops the length bits of the lead byte. For C3 A9, extra is 1 and the mask 0x1F,
  // leaving 3; the next byte adds 0x29, giving 0xE9.
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks a sequence is not consumed: the next call reads it as a start, so a
    // cut-off character does not swallow the letter after it.
    if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (byte(i++) & 0x3F);
  }
  return cp;
}

std::unique_ptr<Font> Font::load(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  // stb keeps pointers into ttf here, so ttf must stay alive and unchanged until the last glyph is
  // baked.
  stbtt_fontinfo info;
  if (ttf.empty() ||
      !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    if (error) *error = "cannot read the font " + file.string();
    return nullptr;
  }
  auto font = std::unique_ptr<Font>(new Font());
  Font& f = *font;
  const float scale = stbtt_ScaleForMappingEmToPixels(&info, f.bakeSize_);
  // 128 / 6 is about 21.3 levels per baked pixel, so outside the outline the field falls to 0 just
  // as the padding ends.
  const float pixelDistScale = static_cast<float>(kOnEdge) / kPadding;
  f.distanceScale_ = pixelDistScale / 255.0f;
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  f.ascent_ = static_cast<float>(ascent) * scale / f.bakeSize_;
  f.descent_ = static_cast<float>(descent) * scale / f.bakeSize_;

  struct Baked {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0, xoff = 0, yoff = 0, x = 0, y = 0;
  };
  std::vector<Baked> baked(256);
  f.glyphs_.assign(256, Glyph{});
  // Shelf packing into a 512-wide atlas, tall enough for what was baked.
  f.atlasWidth_ = 512;
  // Starting at 1 and adding 1 after each glyph leaves an empty pixel between neighbours and along
  // the border.
  int penX = 1, penY = 1, shelf = 0;
  for (uint32_t cp = 32; cp < 256; ++cp) {
    if (cp > 126 && cp < 160) continue;
    const int index = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
    // Index 0 means the font lacks the character: it stays not present and later draws as '?'. The
    // space is let through because its advance is needed.
    if (index == 0 && cp != 32) continue;
    Baked& b = baked[cp];
    b.pixels = stbtt_GetGlyphSDF(&info, scale, index, kPadding, kOnEdge, pixelDistScale, &b.w, &b.h,
                                 &b.xoff, &b.yoff);
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&info, index, &advance, &lsb);
    Glyph& g = f.glyphs_[cp];
    g.present = true;
    g.advance = static_cast<float>(advance) * scale / f.bakeSize_;
    if (!b.pixels) continue;  // a blank glyph (space) has an advance only
    // The row is full: the next shelf begins below the tallest glyph of this one.
    if (penX + b.w + 1 > f.atlasWidth_) {
      penX = 1;
      penY += shelf + 1;
      shelf = 0;
    }
    b.x = penX;
    b.y = penY;
    penX += b.w + 1;
    shelf = std::max(shelf, b.h);
  }
  f.atlasHeight_ = penY + shelf + 1;
  // Zero is the field's far outside, so the gaps between glyphs read as empty.
  f.atlas_.assign(static_cast<size_t>(f.atlasWidth_ * f.atlasHeight_), 0);
  for (uint32_t cp = 0; cp < 256; ++cp) {
    Baked& b = baked[cp];
    if (!b.pixels) continue;
    for (int y = 0; y < b.h; ++y)
      std::copy_n(b.pixels + y * b.w, b.w,
                  f.atlas_.begin() + static_cast<long>((b.y + y) * f.atlasWidth_ + b.x));
    stbtt_FreeSDF(b.pixels, nullptr);
    Glyph& g = f.glyphs_[cp];
    const float inv = 1.0f / f.bakeSize_;
    // The box includes the padding, so quads are larger than the visible letter and can overlap
    // their neighbours.
    g.x0 = static_cast<float>(b.xoff) * inv;
    g.x1 = static_cast<float>(b.xoff + b.w) * inv;
    g.y0 = -static_cast<float>(b.yoff + b.h) * inv;  // stb's y runs down
    g.y1 = -static_cast<float>(b.yoff) * inv;
    g.u0 = static_cast<float>(b.x) / static_cast<float>(f.atlasWidth_);
    g.u1 = static_cast<float>(b.x + b.w) / static_cast<float>(f.atlasWidth_);
    g.v0 = static_cast<float>(b.y) / static_cast<float>(f.atlasHeight_);
    g.v1 = static_cast<float>(b.y + b.h) / static_cast<float>(f.atlasHeight_);
  }
  // Checked after the copying pass, so the glyph bitmaps are already freed on this early return.
  if (!f.glyphs_['?'].present) {
    if (error) *error = "the font " + file.string() + " has no '?'";
    return nullptr;
  }
  return font;
}

const Font::Glyph& Font::glyph(uint32_t codepoint) const {
  if (codepoint < glyphs_.size() && glyphs_[codepoint].present) return glyphs_[codepoint];
  return glyphs_['?'];
}

float Font::width(std::string_view utf8, float size) const {
  float pen = 0.0f;
  for (size_t i = 0; i < utf8.size();) pen += glyph(nextCodepoint(utf8, i)).advance;
  return pen * size;
}

void Font::layout(std::string_view utf8, float size, std::vector<GlyphQuad>& out) const {
  out.clear();
  float pen = 0.0f;
  for (size_t i = 0; i < utf8.size();) {
    const Glyph& g = glyph(nextCodepoint(utf8, i));
    // A blank glyph has no box and adds no quad, only its advance. So out can be shorter than the
    // text, and its indices do not match characters.
    if (g.x1 > g.x0)
      out.push_back({(pen + g.x0) * size, g.y0 * size, (pen + g.x1) * size, g.y1 * size, g.u0, g.v0,
                     g.u1, g.v1});
    pen += g.advance;
  }
}

}  // namespace render
