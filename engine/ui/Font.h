// Text measuring with SDL2_ttf. A Font is one font file opened at one size
// (design units = points at 72 dpi, so a size-46 font has a 46-unit em);
// FontCache keeps them per (file, size) for the whole run; only the faces
// measured last stay open (an open CJK face holds a few hundred KB of
// tables and glyph cache), the others open again when next measured. The default font
// file is, in order: the path set with FontCache::setDefaultFontPath, the
// environment variable PROVERB_FONT, and what fontconfig finds for
// "LXGW WenKai". TTF_Init needs no window, so headless runs measure real
// glyphs. Without any font the measures fall back to an estimate (CJK
// characters one em wide, others half an em) so layouts stay usable.
// Digits: the default font's figures are handwritten (its "9" hangs below
// the line like a "q"), so the ASCII digits of text in the default font are
// measured and drawn from a digit face at the same size: the path set with
// FontCache::setDigitFontPath, else PROVERB_DIGIT_FONT, else what fontconfig
// finds for "DejaVu Sans", at the size that makes its figures as tall as the
// default font's. Without a digit face the default font draws them.
// Leaves out: rasterizing (the backends do that at physical pixel size),
// shaping, right-to-left text.
// Depends on SDL2_ttf and fontconfig.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Design units.
    float getLineHeight() const { return lineHeight_; }
    float getAscent() const { return ascent_; }
    int getSize() const { return size_; }
    const std::string& getPath() const { return path_; }
    // False when this font is the estimate (no font file could be opened).
    bool isReal() const { return real_; }

    // Width of one line of UTF-8 text (no line breaks inside).
    float measure(const std::string& utf8) const;
    // Advance of each code point of the text, in order.
    std::vector<float> advances(const std::vector<char32_t>& codepoints) const;
    // The font that draws this font's ASCII digits: the digit face at this
    // size, or this font itself.
    const Font* digitFont() const { return digits_ ? digits_ : this; }
    // The ink box of a glyph (design units; x from the pen position, y up
    // from the baseline), from the font that draws it. False when unknown.
    bool glyphBox(char32_t c, float& minX, float& maxX, float& minY, float& maxY) const;

private:
    friend class FontCache;
    Font() = default;
    float estimateAdvance(char32_t c) const;
    float plainMeasure(const std::string& utf8) const;  // this font alone
    void* face() const;  // the open TTF_Font (opened again when closed); null for the estimate

    const Font* digits_ = nullptr;  // owned by the cache
    bool real_ = false;             // the file opened at this size
    mutable void* handle_ = nullptr;  // TTF_Font while open
    mutable bool listed_ = false;     // in the cache's open-face order
    std::string path_;
    int size_ = 0;
    float lineHeight_ = 0.f;
    float ascent_ = 0.f;
};

class FontCache {
public:
    // "" goes back to the environment / fontconfig lookup. Drops the cache.
    static void setDefaultFontPath(const std::string& path);
    // The file used when a label names none ("" when nothing was found).
    static const std::string& getDefaultFontPath();
    // The digit face ("" goes back to the environment / fontconfig lookup;
    // a path that is no file turns the digit face off). Drops the cache.
    static void setDigitFontPath(const std::string& path);
    // The digit face's file; "" when there is none.
    static const std::string& getDigitFontPath();
    // Whether text in this font file takes its digits from the digit face:
    // the default font does, when a digit face exists.
    static bool usesDigitFace(const std::string& file);
    // The digit face's size for text of a size: scaled so that its "0" is
    // as tall as the default font's (the factor is clamped to 0.5 .. 2).
    static int digitSize(int size);
    static float digitScale();
    // Sizes are rounded to whole points (at least 1). An empty or unreadable
    // path falls back to the default font, then to the estimate. Never null;
    // owned by the cache.
    static Font* get(const std::string& path, float size);
    static void clear();
    // Faces kept open at most, and how many are open now.
    static constexpr size_t kMaxOpenFaces = 4;
    static size_t openFaces();
};

// UTF-8 to code points and back; invalid bytes become U+FFFD.
std::vector<char32_t> decodeUtf8(const std::string& text);
std::string encodeUtf8(const std::vector<char32_t>& codepoints, size_t from, size_t to);
// Characters that may start or end a line anywhere (CJK, kana, fullwidth).
bool isWideBreakable(char32_t c);

// A piece of one line of text: a run of ASCII digits or of anything else.
struct TextRun {
    std::string text;
    bool digits = false;
};
// The runs of a line, in order; none for empty text.
std::vector<TextRun> splitDigitRuns(const std::string& utf8);

}  // namespace engine
