/*
 * Checks the PNG encoder by taking its output apart again with an independent decoder, and checks
 * that writing a file replaces the old one completely or not at all. The decoder walks the chunks,
 * joins the IDAT data, unpacks the stored deflate blocks and strips the filter bytes, verifying
 * the checksums on the way. The checksum helpers are themselves tested against known values.
 * Seeded noise supplies the larger images, so failures can be repeated.
 */
#include "platform/system/png.h"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/random.h"
#include "support/scratch_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The checks below are written from the formats' definitions, bit by bit, so that they share
// nothing with the encoder's table-driven code.
uint32_t bitwiseCrc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // The subtraction turns the low bit into a mask of all ones or all zeros, so the polynomial is
    // applied only when a 1 is shifted out.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

uint32_t slowAdler32(const Bytes& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t v : data) {
    // Reducing at each step keeps both sums below 65521, so b fits in the upper 16 bits of the
    // result.
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Big-endian, as PNG lengths and checksums are stored; the caller must make sure that at + 3 is
// inside the buffer.
uint32_t be32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

struct Decoded {
  uint32_t width = 0, height = 0;
  Bytes ihdrTail;  // depth, colour type, compression, filter, interlace
  std::vector<std::string> chunkTypes;
  size_t storedBlocks = 0;
  Bytes rgba;
};

// Reads back what the encoder promises to write, failing the test on any deviation.
Decoded decode(const Bytes& png) {
  // Expectations here don't stop the function, so each length that would lead past the end is also
  // tested by an if that returns what has been decoded so far.
  Decoded d;
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(png.size() >= 8 && Bytes(png.begin(), png.begin() + 8) == signature);
  Bytes zlib;
  // 12 is the size of an empty chunk: 4 bytes each of length, type and CRC. A 13-byte IHDR at 8
  // thus puts the next chunk at 33.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = be32(png, at);
    EXPECT_LE(at + 12 + length, png.size());
    if (at + 12 + length > png.size()) return d;
    const std::string type(png.begin() + static_cast<long>(at) + 4,
                           png.begin() + static_cast<long>(at) + 8);
    // The CRC covers the type and the data but not the length, hence the start at + 4 and the 4 +
    // length bytes.
    EXPECT_EQ(be32(png, at + 8 + length), bitwiseCrc32(&png[at + 4], 4 + length)) << type;
    const auto data = png.begin() + static_cast<long>(at) + 8;
    if (type == "IHDR") {
      EXPECT_EQ(length, 13u);
      d.width = be32(png, at + 8);
      d.height = be32(png, at + 12);
      d.ihdrTail.assign(data + 8, data + 13);
    } else if (type == "IDAT") {
      zlib.insert(zlib.end(), data, data + length);
    }
    d.chunkTypes.push_back(type);
    at += 12 + length;
    if (type == "IEND") {
      EXPECT_EQ(at, png.size()) << "bytes after IEND";
    }
  }

  EXPECT_GE(zlib.size(), 6u);
  if (zlib.size() < 6) return d;
  EXPECT_EQ(zlib[0] & 0x0f, 8) << "deflate";
  EXPECT_EQ((zlib[0] << 8 | zlib[1]) % 31, 0) << "header check bits";
  EXPECT_EQ(zlib[1] & 0x20, 0) << "no preset dictionary";
  Bytes raw;
  size_t at = 2;
  // Bit 0 of a block's first byte marks the last block and bits 1 and 2 give its type, 0 being
  // stored. Reading whole bytes works because a stored block's data ends on a byte boundary.
  for (bool final = false; !final;) {
    EXPECT_LE(at + 5, zlib.size());
    if (at + 5 > zlib.size()) return d;
    final = zlib[at] & 1;
    EXPECT_EQ(zlib[at] & 0x06, 0) << "stored block";
    // Deflate lengths are little-endian, unlike PNG's own, and the second is the first's
    // complement: 5 bytes give 05 00 fa ff.
    const unsigned len = zlib[at + 1] | zlib[at + 2] << 8;
    const unsigned nlen = zlib[at + 3] | zlib[at + 4] << 8;
    EXPECT_EQ(len ^ 0xffffu, nlen);
    at += 5;
    EXPECT_LE(at + len, zlib.size());
    if (at + len > zlib.size()) return d;
    raw.insert(raw.end(), zlib.begin() + static_cast<long>(at),
               zlib.begin() + static_cast<long>(at + len));
    at += len;
    ++d.storedBlocks;
  }
  EXPECT_EQ(at + 4, zlib.size()) << "the Adler-32 ends the stream";
  if (at + 4 != zlib.size()) return d;
  EXPECT_EQ(be32(zlib, at), slowAdler32(raw));

  // Each row is one filter byte and 4 bytes per pixel, so a width of 300 gives 1201.
  const size_t stride = 1 + 4 * size_t{d.width};
  EXPECT_EQ(raw.size(), stride * d.height);
  for (size_t row = 0; row * stride < raw.size(); ++row) {
    EXPECT_EQ(raw[row * stride], 0) << "filter byte of row " << row;
    d.rgba.insert(d.rgba.end(), raw.begin() + static_cast<long>(row * stride + 1),
                  raw.begin() + static_cast<long>(std::min(raw.size(), (row + 1) * stride)));
  }
  return d;
}

Bytes noise(size_t n, uint64_t seed) {
  Random r(seed);
  Bytes out(n);
  for (uint8_t& b : out) b = static_cast<uint8_t>(r.nextU32());
  return out;
}

using support::readFile;

TEST(PngTest, CheckersMatchKnownValues) {
  const std::string digits = "123456789";
  EXPECT_EQ(bitwiseCrc32(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()),
            0xcbf43926u);
  EXPECT_EQ(slowAdler32(Bytes{'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'}), 0x11e60398u);
}

TEST(PngTest, EncodesPixelsThatReadBack) {
  struct Case {
    int width, height;
    size_t blocks;  // ceil(height * (1 + 4 * width) / 65535)
  };
  // A stored block holds at most 65535 bytes. A width of 64 makes rows of 257 bytes, and 255 of
  // them fill one block exactly, which catches an encoder that adds an empty block after a full
  // one.
  const Case cases[] = {
      {1, 1, 1},
      {300, 200, 4},  // 240200 bytes of rows
      {64, 255, 1},   // exactly one full block
      {64, 510, 2},   // exactly two
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Bytes pixels = noise(size_t(c.width) * size_t(c.height) * 4, c.width * 1000 + c.height);
    std::string error;
    const auto png = encodePng(c.width, c.height, pixels, &error);
    ASSERT_TRUE(png) << error;
    const Decoded d = decode(*png);
    EXPECT_EQ(d.chunkTypes, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(d.width, uint32_t(c.width));
    EXPECT_EQ(d.height, uint32_t(c.height));
    // Depth 8 and colour type 6, which is RGBA, with the standard compression and filter methods
    // and no interlacing.
    EXPECT_EQ(d.ihdrTail, (Bytes{8, 6, 0, 0, 0}));
    EXPECT_EQ(d.storedBlocks, c.blocks);
    EXPECT_TRUE(d.rgba == pixels);
  }
}

TEST(PngTest, OneByOneIsTheExactFile) {
  // Worked by hand: IHDR 1x1 RGBA; zlib 78 01, one final stored block of 5 bytes (filter 0 and
  // the pixel), then their Adler-32.
  const Bytes want = {
      0x89, 'P',  'N',  'G',  '\r', '\n', 0x1a, '\n',  // signature
      0,    0,    0,    13,   'I',  'H',  'D',  'R',  0,    0,    0,    1,    0,    0,
      0,    1,    8,    6,    0,    0,    0,    0x1f, 0x15, 0xc4, 0x89,  // IHDR, CRC
      0,    0,    0,    16,   'I',  'D',  'A',  'T',  0x78, 0x01, 0x01, 0x05, 0x00, 0xfa,
      0xff, 0x00, 0x10, 0x20, 0x30, 0x40, 0x01, 0x45, 0x00, 0xa1, 0x95, 0x07, 0x8b, 0x26,  // IDAT
      0,    0,    0,    0,    'I',  'E',  'N',  'D',  0xae, 0x42, 0x60, 0x82};  // IEND, CRC
  EXPECT_EQ(encodePng(1, 1, {0x10, 0x20, 0x30, 0x40}, nullptr), want);
}

TEST(PngTest, BadImagesAreRefused) {
  struct Case {
    int width, height;
    size_t bytes;
  };
  // Zero and negative sizes come first; then 2x2, which needs exactly 16 bytes, is given one too
  // few, one too many and none.
  const Case cases[] = {{0, 1, 0}, {1, 0, 0}, {-1, 4, 16}, {2, 2, 15}, {2, 2, 17}, {2, 2, 0}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(encodePng(c.width, c.height, Bytes(c.bytes), &error), std::nullopt)
        << c.width << "x" << c.height;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(encodePng(1, 1, {}, nullptr), std::nullopt);  // no error string wanted
  std::string error;
  // Multiplied in 32 bits, these sides would wrap round to 1, making a huge image look tiny.
  EXPECT_EQ(encodePng(0x7fffffff, 0x7fffffff, {}, &error), std::nullopt);
}

class PngFileTest : public support::ScratchTest {
 protected:
  // Counts whatever is in the directory, so a leftover temporary shows up as a second entry.
  size_t entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  const fs::path dir_ = scratch_.path();
};

TEST_F(PngFileTest, WritesTheEncodedBytes) {
  const Bytes pixels = noise(300 * 200 * 4, 7);
  const fs::path file = dir_ / "takess.png";
  std::string error;
  ASSERT_TRUE(writePng(file, 300, 200, pixels, &error)) << error;
  ASSERT_TRUE(writePng(file, 300, 200, pixels, &error)) << error;  // replaces it
  const auto png = *encodePng(300, 200, pixels, nullptr);
  EXPECT_EQ(readFile(file), std::string(png.begin(), png.end()));
  EXPECT_EQ(entries(), 1u);  // no temporary left
}

TEST_F(PngFileTest, FailedWriteKeepsTheOldFile) {
  const fs::path file = dir_ / "takess.png";
  ASSERT_TRUE(writePng(file, 1, 1, {1, 2, 3, 4}, nullptr));
  const std::string old = readFile(file);

  std::string error;
  EXPECT_FALSE(writePng(file, 1, 2, {1, 2, 3}, &error));  // bad image
  EXPECT_FALSE(writePng(dir_ / "missing" / "x.png", 1, 1, {1, 2, 3, 4}, &error));
  EXPECT_NE(error.find("temporary"), std::string::npos) << error;

  // A file size limit fails the write part-way, for root too.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the size limit raises SIGXFSZ, which by default kills the process; ignored, it lets
  // the write fail with an error instead.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it again without privileges.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The pixels alone are 16384 bytes, far over the limit of 1000.
  const bool written = writePng(file, 64, 64, noise(64 * 64 * 4, 3), &error);
  // The limit holds for the whole process, so it is lifted before the checks, and before the
  // signal gets its old handler back.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_EQ(readFile(file), old);
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace platform
