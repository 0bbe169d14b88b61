/*
 * Builds a PNG in memory and writes it to disk without compressing anything. encodePng settles
 * every size in 64-bit arithmetic before it allocates, then works in layers: pixel rows gain a
 * filter byte, the rows are cut into stored blocks, and the blocks are wrapped as a zlib stream
 * inside a chunk. Two checksums cover different bytes: Adler-32 the filtered rows, CRC-32 each
 * chunk's type and data. writePng encodes first, so a refused image never touches the file system.
 */
#include "platform/system/png.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/system/atomic_file.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A stored block gives its length in 16 bits, so this is the largest it can carry.
constexpr size_t kStoredBlockMax = 65535;
constexpr uint64_t kChunkMax = 0x7fffffff;  // PNG chunk lengths are 31-bit

// Entry n is the CRC remainder of the single byte n, worked out bit by bit at compile time, so
// crc32 needs one lookup per byte.
constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

uint32_t crc32(const uint8_t* data, size_t size) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xffu] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// Adler-32 over the raw (uncompressed) data; sums are reduced every 5552 bytes, the most that
// cannot overflow 32 bits.
class Adler32 {
 public:
  void add(const uint8_t* data, size_t size) {
    while (size > 0) {
      const size_t n = std::min<size_t>(size, 5552);
      for (size_t i = 0; i < n; ++i) {
        a_ += data[i];
        b_ += a_;
      }
      a_ %= 65521;
      b_ %= 65521;
      data += n;
      size -= n;
    }
  }
  // After add both sums are below 65521, so each fits its 16-bit half.
  uint32_t value() const { return (b_ << 16) | a_; }

 private:
  uint32_t a_ = 1, b_ = 0;
};

// Big-endian, as PNG lengths, sizes and CRCs and the zlib trailer all require.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// The array of 5 is a four-letter type plus its terminating NUL, which is not copied. The data
// size must fit 32 bits; encodePng's limit check sees to that for the pixel data.
void putChunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
  putU32(out, static_cast<uint32_t>(data.size()));
  // Taken after the length is written, because the CRC leaves the length out.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putU32(out, crc32(out.data() + start, out.size() - start));  // over type and data
}

bool fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

}  // namespace

std::optional<std::vector<uint8_t>> encodePng(int width, int height,
                                              const std::vector<uint8_t>& rgba,
                                              std::string* error) {
  if (width < 1 || height < 1) {
    fail(error, "image size " + std::to_string(width) + "x" + std::to_string(height) +
                    " is not at least 1x1");
    return std::nullopt;
  }
  // Even the largest int width and height give a product below 2^64, so the comparison with
  // rgba.size() cannot be fooled by wrapping.
  const uint64_t rowBytes = uint64_t{4} * static_cast<uint64_t>(width);
  const uint64_t pixelBytes = rowBytes * static_cast<uint64_t>(height);
  if (rgba.size() != pixelBytes) {
    fail(error, std::to_string(rgba.size()) + " bytes of pixels for a " + std::to_string(width) +
                    "x" + std::to_string(height) + " image, which needs " +
                    std::to_string(pixelBytes));
    return std::nullopt;
  }
  const uint64_t rawBytes = (rowBytes + 1) * static_cast<uint64_t>(height);
  // Rounds up: 65535 raw bytes need one block, 65536 need two.
  const uint64_t blocks = (rawBytes + kStoredBlockMax - 1) / kStoredBlockMax;
  // Header, 5 bytes of framing per block, rows, Adler-32. A 2x2 image has 18 raw bytes in one
  // block: 2 + 5 + 18 + 4 = 29.
  const uint64_t zlibBytes = 2 + blocks * 5 + rawBytes + 4;
  if (zlibBytes > kChunkMax) {
    fail(error, "image too large for one PNG data chunk");
    return std::nullopt;
  }

  std::vector<uint8_t> ihdr;
  putU32(ihdr, static_cast<uint32_t>(width));
  putU32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(),
              {8, 6, 0, 0, 0});  // depth 8, RGBA, deflate, adaptive filters, no interlace

  // The filtered rows, as the deflate blocks will carry them.
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(rawBytes));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter type None
    const auto row =
        rgba.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<uint64_t>(y));
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
  }

  std::vector<uint8_t> zlib;
  zlib.reserve(static_cast<size_t>(zlibBytes));
  zlib.push_back(0x78);  // deflate, 32 KiB window
  zlib.push_back(0x01);  // no dictionary, fastest; (0x78 << 8 | 0x01) % 31 == 0
  for (size_t at = 0; at < raw.size(); at += kStoredBlockMax) {
    const size_t n = std::min(kStoredBlockMax, raw.size() - at);
    // At least one row exists, so the loop runs and exactly one block is marked final, even when
    // the data fills its blocks exactly.
    const bool last = at + n == raw.size();
    zlib.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 = stored
    // Length, then its complement, low byte first, unlike the rest of the file: 18 goes out as 12
    // 00 ed ff.
    zlib.push_back(static_cast<uint8_t>(n));
    zlib.push_back(static_cast<uint8_t>(n >> 8));
    zlib.push_back(static_cast<uint8_t>(~n));
    zlib.push_back(static_cast<uint8_t>(~n >> 8));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  Adler32 adler;
  adler.add(raw.data(), raw.size());
  putU32(zlib, adler.value());

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Each of the three chunks adds 12 bytes: length, type and CRC.
  png.reserve(png.size() + 3 * 12 + ihdr.size() + zlib.size());
  putChunk(png, "IHDR", ihdr);
  putChunk(png, "IDAT", zlib);
  putChunk(png, "IEND", {});
  return png;
}

bool writePng(const fs::path& file, int width, int height, const std::vector<uint8_t>& rgba,
              std::string* error) {
  const auto png = encodePng(width, height, rgba, error);
  if (!png) return false;

  // A bare file name has an empty parent path, so the current directory stands in for it.
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // A screenshot is no secret: readable by all, like any picture the user saves.
  const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
  if (auto reason = replaceFileAtomically(dir, file.filename().string(), bytes, 0644))
    return fail(error, *reason);
  return true;
}

}  // namespace platform
