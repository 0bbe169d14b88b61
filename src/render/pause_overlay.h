// Pause overlay: what a paused picture says and where it says it, so that it never lies over
// another text, button or panel on the screen, and what a player reads names what the device has.
//
// Contract
// - resumeText(hint) is "Tap to resume" for a touch screen (the last input was a touch, or the
//   device has nothing else) and "Esc resumes" for a keyboard and mouse.
// - shownPieces(canvasRoot, out) appends, in drawing order, every text (a Label with text),
//   button and image of the canvas tree that is shown (active in the hierarchy), with its rect in
//   canvas pixels: a text's is the band its letters take across its rect (capitals about each
//   line's middle, descenders below), not its whole rect. Images that cover nearly the whole canvas
//   (dimmers, the red edge of a hit) are backdrops, not pieces. `out` is appended to, so a caller
//   can keep its storage.
// - layoutPause(pieces, canvas, title, hint) puts the title ("Paused") and the hint below it as
//   one block, horizontally centred in the canvas's safe rect: at its middle when that is free,
//   else at the nearest height (below first, then above, 10 canvas pixels at a step) where the
//   block, with a margin of 16 pixels, touches no piece and stays in the safe rect; at the middle
//   when no height is free. title and hint are the sizes of the two texts.
// - Pure functions of the canvas tree; nothing is written.
#pragma once

#include <vector>

#include "platform/engine/canvas.h"

namespace platform {
class Node;
}

namespace render {

enum class ResumeHint { Keys, Touch };

const char* resumeText(ResumeHint hint);

struct CanvasPiece {
  enum class Kind { Text, Button, Image };
  Kind kind = Kind::Text;
  platform::Rect rect;
  const platform::Node* node = nullptr;
};

void shownPieces(const platform::Node& canvasRoot, std::vector<CanvasPiece>& out);

struct PauseLayout {
  platform::Rect title;
  platform::Rect hint;
};

PauseLayout layoutPause(const std::vector<CanvasPiece>& pieces, const platform::Canvas& canvas,
                        const platform::Vec2& title, const platform::Vec2& hint);

}  // namespace render
