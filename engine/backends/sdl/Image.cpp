// Image: PNG coding through libpng's simplified API, which converts every
// colour type and bit depth to 8-bit RGBA, and the golden comparison.
#include "engine/backends/sdl/Image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine::sdl {

// Decodes through the simplified reader into tightly packed RGBA, four bytes a pixel. The output
// is reset first and filled only after the last libpng step succeeds, so every failure leaves an
// empty Image.
bool decodePng(const unsigned char* data, size_t len, Image& out) {
    out = Image{};
    if (!data || len < 8) return false;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, len)) return false;
    img.format = PNG_FORMAT_RGBA;
    // Checked before the buffer is sized: at the 16384 x 16384 limit the picture already takes 1
    // GiB. Returning here skips png_image_finish_read, so the reader's state must be freed by
    // hand.
    if (img.width == 0 || img.height == 0 || img.width > 16384 || img.height > 16384) {
        png_image_free(&img);
        return false;
    }
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(img));
    // A row stride of 0 means rows packed without padding, top row first. No background is needed
    // because the output format keeps alpha.
    if (!png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    out.rgba = std::move(pixels);
    return true;
}

bool loadPng(const std::string& path, Image& out) {
    out = Image{};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart,
    // and it has to be asked before fclose.
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) return false;
    return decodePng(bytes.data(), bytes.size(), out);
}

namespace {

// libpng requires its error callback not to return, so this jumps to the setjmp made last on the
// same png struct. That setjmp's function must still be running, which is why each helper below
// sets its own before calling libpng.
void pngFail(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
// Replaces libpng's default warning handler, which prints to stderr; warnings do not fail a read
// or write.
void pngQuiet(png_structp, png_const_charp) {}

// Reading state owned by readPngRows. It lives in the caller's frame, outside the helpers that
// call setjmp, so its vectors survive a jump and are destroyed normally.
struct RowRead {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> band;
    std::vector<png_bytep> pointers;
    int width = 0, height = 0;
    bool direct = false;  // 8-bit RGB or RGBA, not interlaced, no colour conversion to make
};

// Reads the header; the libpng calls that may fail jump back here, so this
// frame holds nothing that needs destroying.
bool readHeader(RowRead& r) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_init_io(r.png, r.file);
    // readPngRows has already consumed the 8 signature bytes from the file, so libpng must not
    // look for them again.
    png_set_sig_bytes(r.png, 8);
    png_set_user_limits(r.png, 16384, 16384);
    png_read_info(r.png, r.info);
    r.width = static_cast<int>(png_get_image_width(r.png, r.info));
    r.height = static_cast<int>(png_get_image_height(r.png, r.info));
    const int depth = png_get_bit_depth(r.png, r.info);
    const int type = png_get_color_type(r.png, r.info);
    // The simplified reader converts a gamma other than sRGB's (1 / 2.2,
    // as image tools write it); chromaticities alone change no RGBA pixel.
    png_fixed_point gamma = 0;
    // PNG stores gamma multiplied by 100000, so 1 / 2.2 is 45455 and one unit either side is
    // accepted. A file with no gAMA chunk passes as well.
    const bool srgbGamma = !png_get_valid(r.png, r.info, PNG_INFO_gAMA) ||
                           (png_get_gAMA_fixed(r.png, r.info, &gamma) && gamma >= 45454 && gamma <= 45456);
    const bool plain = png_get_interlace_type(r.png, r.info) == PNG_INTERLACE_NONE && srgbGamma &&
                       !png_get_valid(r.png, r.info, PNG_INFO_iCCP) && !png_get_valid(r.png, r.info, PNG_INFO_tRNS);
    r.direct = plain && depth == 8 && (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA);
    // Success with direct false tells readPngRows to close this reader and take the whole-picture
    // route.
    if (!r.direct) return true;
    // Widens each RGB texel to four bytes with alpha 255, so both accepted colour types give the
    // same row layout.
    if (type == PNG_COLOR_TYPE_RGB) png_set_filler(r.png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(r.png, r.info);
    // The row size reflects the filler only after png_read_update_info. It must equal the stride
    // the band buffer is sized with, for example 400 bytes for 100 pixels, or png_read_rows would
    // not fit its rows.
    return png_get_rowbytes(r.png, r.info) == static_cast<size_t>(r.width) * 4;
}

// Reads the next count rows in file order into the places r.pointers names, so the caller must
// have set up at least count pointers first.
bool readBand(RowRead& r, int count) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_rows(r.png, r.pointers.data(), nullptr, static_cast<png_uint_32>(count));
    return true;
}

bool readEnd(RowRead& r) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_end(r.png, nullptr);
    return true;
}

}  // namespace

// Hands the picture to the sink top to bottom, in bands of at most bandRows rows. Direct pictures
// are decoded band by band, so a damaged file can return false after the sink has already received
// rows; a sink must treat its content as valid only when this returns true.
bool readPngRows(const std::string& path, PngRowSink& sink, int bandRows) {
    // A step of zero or less would keep the loops below from advancing.
    bandRows = std::max(1, bandRows);
    RowRead r;
    r.file = std::fopen(path.c_str(), "rb");
    if (!r.file) return false;
    unsigned char signature[8];
    if (std::fread(signature, 1, 8, r.file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::fclose(r.file);
        return false;
    }
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    r.info = r.png ? png_create_info_struct(r.png) : nullptr;
    bool ok = r.info && readHeader(r) && r.width > 0 && r.height > 0;
    if (ok && r.direct) {
        ok = sink.begin(r.width, r.height);
        const size_t stride = static_cast<size_t>(r.width) * 4;
        // With height 10 and bandRows 4 the bands start at rows 0, 4 and 8 and hold 4, 4 and 2
        // rows.
        for (int y = 0; ok && y < r.height; y += bandRows) {
            const int count = std::min(bandRows, r.height - y);
            r.band.resize(stride * static_cast<size_t>(count));
            r.pointers.resize(static_cast<size_t>(count));
            // Set after the resize, which may move the band's storage.
            for (int i = 0; i < count; ++i) r.pointers[static_cast<size_t>(i)] = r.band.data() + stride * i;
            ok = readBand(r, count);
            if (ok) sink.rows(y, r.band.data(), count);
        }
        // Reads on to the end of the PNG, so a file cut off after its last row still counts as
        // failed.
        ok = ok && readEnd(r);
    }
    const bool direct = r.direct;
    png_destroy_read_struct(r.png ? &r.png : nullptr, r.info ? &r.info : nullptr, nullptr);
    std::fclose(r.file);
    // Only a picture with a good header that is not direct goes on. The sink's begin has not been
    // called for it yet, so it is called once on either route.
    if (!ok || direct) return ok;
    // Pictures that need converting go through the simplified reader whole.
    Image whole;
    if (!loadPng(path, whole) || !sink.begin(whole.width, whole.height)) return false;
    const size_t stride = static_cast<size_t>(whole.width) * 4;
    for (int y = 0; y < whole.height; y += bandRows)
        sink.rows(y, whole.rgba.data() + stride * y, std::min(bandRows, whole.height - y));
    return true;
}

std::vector<uint8_t> encodePng(const Image& image) {
    if (image.empty() || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) return {};
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(image.width);
    img.height = static_cast<png_uint_32>(image.height);
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first pass only measures the encoded size; the second writes into a buffer of that size
    // and reports the bytes actually used.
    if (!png_image_write_get_memory_size(img, size, 0, image.rgba.data(), 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

bool savePng(const std::string& path, const Image& image) {
    // The band callback copies by offset from width and height, so the pixel vector must hold
    // exactly that many bytes.
    if (image.empty() || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) return false;
    const size_t stride = static_cast<size_t>(image.width) * 4;
    return savePngRows(path, image.width, image.height, [&](int firstRow, int count, uint8_t* rgba) {
        std::memcpy(rgba, image.rgba.data() + stride * static_cast<size_t>(firstRow), stride * static_cast<size_t>(count));
        return true;
    });
}

namespace {

struct RowWrite {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// The libpng calls that may fail jump back into these frames, which hold
// nothing that needs destroying.
bool writeHeader(RowWrite& w, int width, int height) {
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_init_io(w.png, w.file);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(w.png, w.info, PNG_sRGB_INTENT_PERCEPTUAL);  // as the simplified writer marks 8-bit pictures
    png_write_info(w.png, w.info);
    return true;
}

bool writeBand(RowWrite& w, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_write_rows(w.png, rows.data(), static_cast<png_uint_32>(rows.size()));
    return true;
}

bool writeEnd(RowWrite& w) {
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_write_end(w.png, nullptr);
    return true;
}

}  // namespace

bool savePngRows(const std::string& path, int width, int height,
                 const std::function<bool(int firstRow, int count, uint8_t* rgba)>& band, int bandRows) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || !band) return false;
    bandRows = std::max(1, bandRows);
    RowWrite w;
    w.file = std::fopen(path.c_str(), "wb");
    if (!w.file) return false;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    w.info = w.png ? png_create_info_struct(w.png) : nullptr;
    bool ok = w.info && writeHeader(w, width, height);
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    for (int y = 0; ok && y < height; y += bandRows) {
        const int count = std::min(bandRows, height - y);
        // Zeroed for each band, so rows the callback leaves untouched come out transparent black
        // rather than repeating the previous band.
        pixels.assign(stride * static_cast<size_t>(count), 0);
        rows.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) rows[static_cast<size_t>(i)] = pixels.data() + stride * static_cast<size_t>(i);
        // A callback returning false stops the loop and fails the whole save.
        ok = band(y, count, pixels.data()) && writeBand(w, rows);
    }
    ok = ok && writeEnd(w);
    png_destroy_write_struct(w.png ? &w.png : nullptr, w.info ? &w.info : nullptr);
    // fclose stands first so that it runs even after a failure; it also flushes buffered data, so
    // a full disk may show up only here.
    ok = std::fclose(w.file) == 0 && ok;
    // A failed save leaves no partial file behind.
    if (!ok) std::remove(path.c_str());
    return ok;
}

// Swaps rows from the outside in, in place, with one row of scratch memory. With 5 rows, 0 swaps
// with 4 and 1 with 3, and row 2 stays.
void flipRows(Image& image) {
    const size_t stride = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> row(stride);
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = image.rgba.data() + top * stride;
        uint8_t* b = image.rgba.data() + bottom * stride;
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
}

// A pixel is judged by its worst channel, alpha included, and counted once: with tolerance 2,
// channel differences of 1, 0, 3 and 0 make one differing pixel, while a worst difference of
// exactly 2 passes. Pictures of different size, or empty ones, return early with sameSize false.
ImageDiff compareImages(const Image& actual, const Image& expected, int tolerance) {
    ImageDiff d;
    d.sameSize = actual.width == expected.width && actual.height == expected.height &&
                 actual.rgba.size() == expected.rgba.size() && !actual.empty();
    if (!d.sameSize) return d;
    const size_t count = static_cast<size_t>(actual.width) * actual.height;
    for (size_t i = 0; i < count; ++i) {
        int worst = 0;
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(int(actual.rgba[i * 4 + c]) - int(expected.rgba[i * 4 + c])));
        d.maxChannelDelta = std::max(d.maxChannelDelta, worst);
        if (worst > tolerance) ++d.differingPixels;
    }
    d.differingShare = static_cast<double>(d.differingPixels) / static_cast<double>(count);
    return d;
}

// The share limit is inclusive: with maxShare 0.25, a 10 x 10 picture may have 25 differing
// pixels.
bool imagesMatch(const Image& actual, const Image& expected, int tolerance, double maxShare) {
    const ImageDiff d = compareImages(actual, expected, tolerance);
    return d.sameSize && d.differingShare <= maxShare;
}

// Marks the pixels compareImages would count in solid red over a pale copy of the expected
// picture. Sizes that differ give an empty Image.
Image diffImage(const Image& actual, const Image& expected, int tolerance) {
    Image out;
    if (actual.width != expected.width || actual.height != expected.height || expected.empty()) return out;
    out.width = expected.width;
    out.height = expected.height;
    out.rgba.resize(expected.rgba.size());
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(actual.rgba[i + c]) - int(expected.rgba[i + c])));
        if (worst > tolerance) {
            out.rgba[i] = 255; out.rgba[i + 1] = 0; out.rgba[i + 2] = 0; out.rgba[i + 3] = 255;
        } else {
            // Squeezes 0..255 into 160..223, which cannot overflow a byte and keeps the background
            // light enough for the red to stand out.
            for (int c = 0; c < 3; ++c) out.rgba[i + c] = static_cast<uint8_t>(expected.rgba[i + c] / 4 + 160);
            out.rgba[i + 3] = 255;
        }
    }
    return out;
}

}  // namespace engine::sdl
