// PNG: a small encoder for 8-bit RGBA images, for screenshots; no image library needed.
//
// Contract
// - encodePng gives a complete PNG file: the signature, IHDR (width, height, bit depth 8, colour
//   type 6 = RGBA, compression 0, filter 0, interlace 0), one IDAT and IEND, each chunk with its
//   CRC-32. The IDAT holds a zlib stream (header 78 01, Adler-32 trailer) of stored deflate blocks
//   of at most 65535 bytes, the last one final; each row starts with filter byte 0.
// - rgba holds width * height pixels of 4 bytes, row by row from the top (PNG order: a renderer
//   reading pixels bottom-up flips them first).
// - width and height must be at least 1, rgba.size() must be width * height * 4, and the image
//   must fit one IDAT (under 2 GiB); otherwise nullopt (writePng: false) with the reason in
//   *error (error may be null).
// - writePng writes the file atomically: a synced temporary file beside it, renamed over the
//   target; on failure the old file is left as it was and no temporary stays behind. The
//   directory must exist. Nothing is logged: the caller reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

std::optional<std::vector<uint8_t>> encodePng(int width, int height,
                                              const std::vector<uint8_t>& rgba, std::string* error);
bool writePng(const std::filesystem::path& file, int width, int height,
              const std::vector<uint8_t>& rgba, std::string* error);

}  // namespace platform
