// Font: a TrueType face baked into a signed-distance atlas, so labels stay sharp at every size.
//
// Contract
// - Font::load reads a .ttf file and bakes printable ASCII and Latin-1 (U+0020..U+007E,
//   U+00A0..U+00FF) into one 8-bit atlas, rows top first; other code points draw as '?'.
//   It returns null with the reason in *error when the file cannot be read or parsed.
// - Metrics scale linearly: at font size S (pixels per em), a glyph's quad is its baked quad
//   times S / bakeSize(). layout() places the glyphs of one line, pen starting at x = 0 on the
//   baseline y = 0, y up; width() is that line's advance.
// - defaultFontPath() is Debian's DejaVu Sans Bold (fonts-dejavu-core).
// - No GL here: the renderer uploads the atlas.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace render {

struct GlyphQuad {
  float x0, y0, x1, y1;  // pixels at the given size, y up from the baseline
  float u0, v0, u1, v1;  // atlas coordinates, v down
};

class Font {
 public:
  static std::unique_ptr<Font> load(const std::filesystem::path& file, std::string* error);

  float bakeSize() const { return bakeSize_; }
  /// Atlas value change per baked pixel of distance, over 255 (for the shader's edge).
  float distanceScale() const { return distanceScale_; }
  float ascent(float size) const { return ascent_ * size; }
  float descent(float size) const { return descent_ * size; }  // negative
  int atlasWidth() const { return atlasWidth_; }
  int atlasHeight() const { return atlasHeight_; }
  const std::vector<uint8_t>& atlas() const { return atlas_; }

  float width(std::string_view utf8, float size) const;
  void layout(std::string_view utf8, float size, std::vector<GlyphQuad>& out) const;

 private:
  struct Glyph {
    bool present = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // em units, y up
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    float advance = 0;  // em units
  };
  const Glyph& glyph(uint32_t codepoint) const;

  float bakeSize_ = 48.0f;
  float distanceScale_ = 0.0f;
  float ascent_ = 0.0f, descent_ = 0.0f;
  int atlasWidth_ = 0, atlasHeight_ = 0;
  std::vector<uint8_t> atlas_;
  std::vector<Glyph> glyphs_;  // indexed by code point, 0..255
};

std::filesystem::path defaultFontPath();

/// The next code point of a UTF-8 string (U+FFFD for a malformed byte); advances i.
uint32_t nextCodepoint(std::string_view s, size_t& i);

}  // namespace render
