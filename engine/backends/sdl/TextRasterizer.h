// TextRasterizer: turns a laid-out Label into a picture with SDL2_ttf. The
// label's lines (already broken and placed by engine/ui's measuring) are
// rendered in white at font size x pixel scale, one line under another at
// the line boxes the label computed, so the picture matches the layout at
// any window size; the renderer tints it with the label's colour. Text in
// the default font takes its ASCII digits from the digit face, on the
// line's baseline, as engine/ui measures them.
// Fonts are opened per (file, pixel size); only the few used last stay open
// (each open face holds its tables and a glyph cache, a few hundred KB for
// a CJK face), the others are opened again when needed.
// Leaves out: outlines, shadows, glyph-level shaping beyond SDL2_ttf's.
// Depends on SDL2_ttf, engine/ui (Label, FontCache for the default file), Image.
#pragma once

#include <list>
#include <map>
#include <string>
#include <utility>

#include "engine/backends/sdl/Image.h"
#include "engine/base/Geometry.h"

struct SDL_Surface;

namespace engine {
class Label;
}

namespace engine::sdl {

struct TextPicture {
    Image image;   // premultiplied white: every channel = coverage
    Rect nodeRect; // where the picture goes in the label's node space (design units)
};

class TextRasterizer {
public:
    TextRasterizer();
    ~TextRasterizer();
    TextRasterizer(const TextRasterizer&) = delete;
    TextRasterizer& operator=(const TextRasterizer&) = delete;

    // False when the label has no visible text or no font can be opened.
    bool rasterize(const Label& label, float pixelScale, TextPicture& out);
    // What decides the picture: font file, pixel size, lines and their boxes.
    // Colour is not part of it (pictures are white and tinted when drawn).
    static std::string cacheKey(const Label& label, float pixelScale);
    // Font size in pixels for a label font size and pixel scale (at least 1).
    static int pixelSize(float fontSize, float pixelScale);

    // Faces kept open at most (a label needs two at once: its font and the
    // digit face), and how many are open now.
    static constexpr size_t kMaxOpenFonts = 4;
    size_t openFonts() const { return fonts_.size(); }

private:
    void* font(const std::string& path, int pixels);  // TTF_Font*, null when unavailable
    // An ARGB surface owned by the caller; null when nothing renders.
    static SDL_Surface* renderLine(const std::string& text, void* mainFont, void* digitFont);

    using FontKey = std::pair<std::string, int>;
    struct OpenFont {
        void* font = nullptr;  // null: the file did not open (remembered while listed)
        std::list<FontKey>::iterator lru;
    };
    std::map<FontKey, OpenFont> fonts_;
    std::list<FontKey> fontOrder_;  // least recently used first
    bool ttfReady_ = false;
};

}  // namespace engine::sdl
