// PNG coding and the golden comparison of the windowed backend (no GL).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/backends/sdl/Image.h"

using namespace engine::sdl;

namespace {

Image gradient(int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.pixel(x, y);
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 13);
            p[2] = static_cast<uint8_t>((x + y) * 3);
            p[3] = static_cast<uint8_t>(255 - x);
        }
    return img;
}

Image solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Image img;
    img.width = w;
    img.height = h;
    for (int i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, a});
    return img;
}

}  // namespace

TEST(SdlImage, RoundTripKeepsEveryPixelAndOddSizes) {
    for (auto [w, h] : {std::pair{1, 1}, {3, 5}, {17, 2}, {64, 33}}) {
        const Image src = gradient(w, h);
        const std::vector<uint8_t> bytes = encodePng(src);
        ASSERT_FALSE(bytes.empty());
        Image back;
        ASSERT_TRUE(decodePng(bytes.data(), bytes.size(), back)) << w << "x" << h;
        EXPECT_EQ(back.width, w);
        EXPECT_EQ(back.height, h);
        EXPECT_EQ(back.rgba, src.rgba);
    }
}

TEST(SdlImage, GreyPngDecodesToOpaqueRgba) {
    // A one-channel PNG written by libpng directly, as image tools do.
    const uint8_t grey[4] = {0, 85, 170, 255};
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = 2;
    img.height = 2;
    img.format = PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_get_memory_size(img, size, 0, grey, 0, nullptr));
    std::vector<uint8_t> bytes(size);
    ASSERT_TRUE(png_image_write_to_memory(&img, bytes.data(), &size, 0, grey, 0, nullptr));
    Image out;
    ASSERT_TRUE(decodePng(bytes.data(), size, out));
    ASSERT_EQ(out.rgba.size(), 16u);
    EXPECT_EQ(out.pixel(1, 0)[0], 85);
    EXPECT_EQ(out.pixel(1, 0)[1], 85);
    EXPECT_EQ(out.pixel(0, 1)[2], 170);
    EXPECT_EQ(out.pixel(1, 1)[3], 255);
}

TEST(SdlImage, BrokenInputFailsWithAnEmptyImage) {
    const std::vector<uint8_t> good = encodePng(gradient(8, 8));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"not a png", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 33)},
        {"cut in the pixel data", std::vector<uint8_t>(good.begin(), good.end() - 20)},
    };
    for (const Case& c : cases) {
        Image out = solid(2, 2, 1, 2, 3, 4);
        EXPECT_FALSE(decodePng(c.bytes.data(), c.bytes.size(), out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_TRUE(out.rgba.empty()) << c.what;
    }
    Image none;
    EXPECT_FALSE(loadPng("/nonexistent/dir/picture.png", none));
    EXPECT_TRUE(encodePng(Image{}).empty());
    EXPECT_FALSE(savePng("/nonexistent/dir/out.png", gradient(2, 2)));
}

TEST(SdlImage, SaveAndLoadThroughAFile) {
    const auto path = std::filesystem::temp_directory_path() / "proverb_sdl_image_test.png";
    const Image src = gradient(9, 4);
    ASSERT_TRUE(savePng(path.string(), src));
    Image back;
    ASSERT_TRUE(loadPng(path.string(), back));
    EXPECT_EQ(back.rgba, src.rgba);
    std::filesystem::remove(path);
}

// Written a band at a time, a picture reads back as it was given, whatever
// the band; the bands are asked for top first, none longer than the band.
TEST(SdlImage, BandsWrittenInTurnMakeTheWholePicture) {
    const auto path = (std::filesystem::temp_directory_path() / "proverb_sdl_bands_test.png").string();
    const Image src = gradient(23, 37);
    for (int bandRows : {1, 7, 37, 64}) {
        SCOPED_TRACE(bandRows);
        int expected = 0;
        const bool ok = savePngRows(path, src.width, src.height, [&](int first, int count, uint8_t* rgba) {
            EXPECT_EQ(first, expected);
            EXPECT_LE(count, bandRows);
            expected = first + count;
            std::memcpy(rgba, src.rgba.data() + static_cast<size_t>(first) * src.width * 4,
                        static_cast<size_t>(count) * src.width * 4);
            return true;
        }, bandRows);
        ASSERT_TRUE(ok);
        EXPECT_EQ(expected, src.height);
        Image back;
        ASSERT_TRUE(loadPng(path, back));
        EXPECT_EQ(back.width, src.width);
        EXPECT_EQ(back.rgba, src.rgba);
    }
    // A band that fails stops the write and leaves no file.
    EXPECT_FALSE(savePngRows(path, 8, 8, [](int first, int, uint8_t*) { return first < 4; }, 4));
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto fill = [](int, int, uint8_t*) { return true; };
    EXPECT_FALSE(savePngRows("/nonexistent/dir/out.png", 4, 4, fill));
    EXPECT_FALSE(savePngRows(path, 0, 4, fill));
    EXPECT_FALSE(savePngRows(path, 4, 20000, fill));
}

namespace {

// Gathers the bands readPngRows hands over into one image, checking they come
// top first, one after the other, none longer than the band.
struct Gather : PngRowSink {
    Image image;
    int band = 0;
    int nextRow = 0;
    int calls = 0;
    bool refuse = false;
    bool inOrder = true;
    bool begin(int width, int height) override {
        image.width = width;
        image.height = height;
        image.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
        return !refuse;
    }
    void rows(int firstRow, uint8_t* rgba, int count) override {
        ++calls;
        inOrder = inOrder && firstRow == nextRow && count >= 1 && count <= band && firstRow + count <= image.height;
        if (!inOrder) return;
        std::memcpy(image.pixel(0, firstRow), rgba, static_cast<size_t>(image.width) * count * 4);
        nextRow = firstRow + count;
    }
};

std::string writeTemp(const char* name, const std::vector<uint8_t>& bytes) {
    const auto path = std::filesystem::temp_directory_path() / name;
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return {};
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path.string();
}

}  // namespace

// Read band by band, every picture the game ships and a few of other kinds
// give exactly what the whole-picture reader gives.
TEST(SdlImage, RowsReadBandByBandMatchTheWholePicture) {
    std::vector<std::string> files;
    for (const char* folder : {"hd", "fhd", "res"}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(std::string(PROVERB_ASSET_DIR) + "/" + folder, ec))
            if (e.path().extension() == ".png") files.push_back(e.path().string());
    }
    ASSERT_GE(files.size(), 4u);  // at least both atlases and both digit strips
    files.push_back(writeTemp("proverb_rows_gradient.png", encodePng(gradient(37, 129))));
    {
        // Grey without alpha: converted by the whole-picture reader.
        const uint8_t grey[6] = {0, 40, 85, 170, 200, 255};
        png_image img;
        std::memset(&img, 0, sizeof img);
        img.version = PNG_IMAGE_VERSION;
        img.width = 2;
        img.height = 3;
        img.format = PNG_FORMAT_GRAY;
        png_alloc_size_t size = 0;
        ASSERT_TRUE(png_image_write_get_memory_size(img, size, 0, grey, 0, nullptr));
        std::vector<uint8_t> bytes(size);
        ASSERT_TRUE(png_image_write_to_memory(&img, bytes.data(), &size, 0, grey, 0, nullptr));
        bytes.resize(size);
        files.push_back(writeTemp("proverb_rows_grey.png", bytes));
    }
    for (const std::string& file : files) {
        Image whole;
        ASSERT_TRUE(loadPng(file, whole)) << file;
        for (int band : {1, 7, 64, 100000}) {
            SCOPED_TRACE(file + " band " + std::to_string(band));
            Gather g;
            g.band = band;
            ASSERT_TRUE(readPngRows(file, g, band));
            EXPECT_TRUE(g.inOrder);
            EXPECT_EQ(g.nextRow, whole.height);
            EXPECT_EQ(g.calls, (whole.height + band - 1) / band);
            EXPECT_EQ(g.image.width, whole.width);
            EXPECT_EQ(g.image.height, whole.height);
            EXPECT_TRUE(g.image.rgba == whole.rgba);
        }
    }
}

TEST(SdlImage, RowsOfABrokenPngFailAndARefusedStartReadsNothing) {
    const std::vector<uint8_t> good = encodePng(gradient(16, 200));
    const std::string path = writeTemp("proverb_rows_good.png", good);
    struct Case {
        const char* what;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"missing", "/nonexistent/dir/picture.png"},
        {"empty", writeTemp("proverb_rows_empty.png", {})},
        {"not a png", writeTemp("proverb_rows_gif.png", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0})},
        {"header only", writeTemp("proverb_rows_header.png", std::vector<uint8_t>(good.begin(), good.begin() + 33))},
        {"cut in the pixel data", writeTemp("proverb_rows_cut.png", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2))},
    };
    for (const Case& c : cases) {
        Gather g;
        g.band = 8;
        EXPECT_FALSE(readPngRows(c.path, g, 8)) << c.what;
        EXPECT_TRUE(g.inOrder) << c.what;
    }
    Gather refused;
    refused.band = 8;
    refused.refuse = true;
    EXPECT_FALSE(readPngRows(path, refused, 8));
    EXPECT_EQ(refused.calls, 0);
}

TEST(SdlImage, FlipRowsSwapsTopAndBottom) {
    Image img = gradient(4, 3);
    const Image original = img;
    flipRows(img);
    EXPECT_EQ(std::memcmp(img.pixel(0, 0), original.pixel(0, 2), 16), 0);
    EXPECT_EQ(std::memcmp(img.pixel(0, 1), original.pixel(0, 1), 16), 0);
    flipRows(img);
    EXPECT_EQ(img.rgba, original.rgba);
}

TEST(SdlImageCompare, ToleranceAndShare) {
    const Image base = solid(10, 10, 100, 100, 100, 255);
    struct Case {
        const char* what;
        int delta;        // added to the red channel of `changed` pixels
        int changed;      // pixels changed, of 100
        int tolerance;
        double maxShare;
        bool match;
        size_t differing;
    };
    const Case cases[] = {
        {"identical", 0, 0, 0, 0.0, true, 0},
        {"within tolerance", 3, 100, 3, 0.0, true, 0},
        {"one past tolerance", 4, 1, 3, 0.0, false, 1},
        {"few pixels allowed", 50, 2, 3, 0.02, true, 2},
        {"too many pixels", 50, 3, 3, 0.02, false, 3},
    };
    for (const Case& c : cases) {
        Image other = base;
        for (int i = 0; i < c.changed; ++i) other.rgba[i * 4] = static_cast<uint8_t>(100 + c.delta);
        const ImageDiff d = compareImages(other, base, c.tolerance);
        EXPECT_TRUE(d.sameSize) << c.what;
        EXPECT_EQ(d.differingPixels, c.differing) << c.what;
        EXPECT_EQ(d.maxChannelDelta, c.delta) << c.what;
        EXPECT_EQ(imagesMatch(other, base, c.tolerance, c.maxShare), c.match) << c.what;
    }
}

TEST(SdlImageCompare, AlphaCountsAndSizesMustAgree) {
    const Image a = solid(4, 4, 0, 0, 0, 255);
    const Image transparent = solid(4, 4, 0, 0, 0, 0);
    EXPECT_FALSE(imagesMatch(a, transparent, 10, 0.5));
    const ImageDiff d = compareImages(a, solid(4, 5, 0, 0, 0, 255), 255);
    EXPECT_FALSE(d.sameSize);
    EXPECT_EQ(d.differingShare, 1.0);
    EXPECT_FALSE(imagesMatch(a, solid(4, 5, 0, 0, 0, 255), 255, 1.0));
    EXPECT_FALSE(imagesMatch(Image{}, Image{}, 255, 1.0));
}

TEST(SdlImageCompare, DiffImageMarksOnlyDifferingPixels) {
    const Image base = solid(3, 1, 10, 10, 10, 255);
    Image other = base;
    other.pixel(1, 0)[2] = 200;
    const Image d = diffImage(other, base, 5);
    ASSERT_EQ(d.width, 3);
    EXPECT_EQ(d.pixel(1, 0)[0], 255);
    EXPECT_EQ(d.pixel(1, 0)[1], 0);
    EXPECT_NE(d.pixel(0, 0)[1], 0);
    EXPECT_TRUE(diffImage(other, solid(2, 1, 0, 0, 0, 0), 5).empty());
}
