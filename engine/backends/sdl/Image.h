// Image: RGBA8 pixels in memory, row 0 at the top, and their PNG coding
// through libpng (any PNG colour type and bit depth in, 8-bit RGBA out).
// Also the comparison golden-image tests use: a per-channel tolerance and
// the share of pixels that differ by more than it.
// Leaves out: other file formats, colour management (gamma and ICC chunks
// are ignored, pixels are taken as stored).
// Depends on libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine::sdl {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, straight alpha

    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t* pixel(int x, int y) { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
    const uint8_t* pixel(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// False (and an empty image) when the bytes are no complete PNG.
bool decodePng(const unsigned char* data, size_t len, Image& out);
bool loadPng(const std::string& path, Image& out);

// Reads a PNG file a band of rows at a time, so a large picture never sits
// whole in memory: `begin(width, height)` once (false stops the read), then
// `rows(firstRow, rgba, count)` for consecutive bands of at most `bandRows`
// rows, top first, each row width * 4 bytes of 8-bit RGBA, straight alpha, the
// same pixels loadPng gives (pictures libpng would colour-convert, and
// interlaced ones, are decoded whole and handed over in bands). False when
// the file is no complete PNG; bands already handed over stay handed over.
struct PngRowSink {
    virtual ~PngRowSink() = default;
    virtual bool begin(int width, int height) = 0;
    virtual void rows(int firstRow, uint8_t* rgba, int count) = 0;
};
bool readPngRows(const std::string& path, PngRowSink& sink, int bandRows = 64);
// Writes 8-bit RGBA; false when the file cannot be written or the image is empty.
bool savePng(const std::string& path, const Image& image);
// Writes a PNG file a band of rows at a time, so the picture never sits whole
// in memory: `band(firstRow, count, rgba)` fills count rows (top first, width
// * 4 bytes each, 8-bit RGBA) for consecutive bands of at most `bandRows`;
// false from it stops the write. The pixels are savePng's. False when the
// file cannot be written (a partial file is removed).
bool savePngRows(const std::string& path, int width, int height,
                 const std::function<bool(int firstRow, int count, uint8_t* rgba)>& band, int bandRows = 64);
// PNG file bytes; empty on failure.
std::vector<uint8_t> encodePng(const Image& image);

// Turns rows upside down (GL read-backs have row 0 at the bottom).
void flipRows(Image& image);

struct ImageDiff {
    bool sameSize = false;
    size_t differingPixels = 0;  // pixels with any channel off by more than the tolerance
    double differingShare = 1.0; // differingPixels / pixel count (1 when the sizes differ)
    int maxChannelDelta = 0;
};

// Compares channel by channel (alpha included).
ImageDiff compareImages(const Image& actual, const Image& expected, int tolerance);
// Same sizes and at most maxShare of the pixels beyond the tolerance.
bool imagesMatch(const Image& actual, const Image& expected, int tolerance, double maxShare);
// An image that shows where two images differ (red where beyond the
// tolerance, a faded copy of expected elsewhere), for a failing test to save.
Image diffImage(const Image& actual, const Image& expected, int tolerance);

}  // namespace engine::sdl
