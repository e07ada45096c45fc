// TextRasterizer: SDL2_ttf blended rendering of each line into one picture,
// digits from the digit face (engine/ui/Font.h).
#include "engine/backends/sdl/TextRasterizer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/base/StringUtils.h"
#include "engine/ui/Font.h"
#include "engine/ui/Label.h"

namespace engine::sdl {

namespace {
// Glyphs may overhang their advance box (italic strokes, wide CJK brushes).
constexpr int kMarginPx = 2;
}  // namespace

// SDL2_ttf stays initialised for the whole process: the measuring fonts of
// engine/ui share the library, so it is never shut down from here.
TextRasterizer::TextRasterizer() { ttfReady_ = TTF_WasInit() || TTF_Init() == 0; }

TextRasterizer::~TextRasterizer() {
    for (auto& [key, f] : fonts_)
        if (f.font) TTF_CloseFont(static_cast<TTF_Font*>(f.font));
}

int TextRasterizer::pixelSize(float fontSize, float pixelScale) {
    return std::max(1, static_cast<int>(std::lround(fontSize * pixelScale)));
}

void* TextRasterizer::font(const std::string& path, int pixels) {
    if (!ttfReady_ || path.empty()) return nullptr;
    FontKey key(path, pixels);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) {
        fontOrder_.splice(fontOrder_.end(), fontOrder_, it->second.lru);
        return it->second.font;
    }
    while (fonts_.size() >= kMaxOpenFonts && !fontOrder_.empty()) {
        auto oldest = fonts_.find(fontOrder_.front());
        if (oldest != fonts_.end()) {
            if (oldest->second.font) TTF_CloseFont(static_cast<TTF_Font*>(oldest->second.font));
            fonts_.erase(oldest);
        }
        fontOrder_.pop_front();
    }
    OpenFont f;
    f.font = TTF_OpenFont(path.c_str(), pixels);  // a failure is remembered too
    f.lru = fontOrder_.insert(fontOrder_.end(), key);
    fonts_.emplace(std::move(key), f);
    return f.font;
}

// One line in white; its digits from the digit face when there is one. The
// picture is the main font's height, the runs sharing its baseline.
SDL_Surface* TextRasterizer::renderLine(const std::string& text, void* mainFont, void* digitFont) {
    const SDL_Color white{255, 255, 255, 255};
    TTF_Font* f = static_cast<TTF_Font*>(mainFont);
    TTF_Font* d = static_cast<TTF_Font*>(digitFont);
    const std::vector<TextRun> runs = d ? splitDigitRuns(text) : std::vector<TextRun>{};
    if (runs.empty() || (runs.size() == 1 && !runs.front().digits)) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), white);
        if (!s) return nullptr;
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        return argb;
    }
    std::vector<SDL_Surface*> pieces;
    std::vector<int> tops;
    int width = 0;
    for (const TextRun& run : runs) {
        TTF_Font* face = run.digits ? d : f;
        SDL_Surface* s = TTF_RenderUTF8_Blended(face, run.text.c_str(), white);
        SDL_Surface* argb = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
        if (s) SDL_FreeSurface(s);
        if (!argb) continue;
        pieces.push_back(argb);
        tops.push_back(TTF_FontAscent(f) - TTF_FontAscent(face));
        width += argb->w;
    }
    const int height = TTF_FontHeight(f);
    SDL_Surface* line = width > 0 && height > 0
                            ? SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)
                            : nullptr;
    if (line) {
        SDL_FillRect(line, nullptr, 0);
        SDL_LockSurface(line);
        int x = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            SDL_Surface* p = pieces[i];
            SDL_LockSurface(p);
            for (int sy = 0; sy < p->h; ++sy) {
                const int dy = tops[i] + sy;
                if (dy < 0 || dy >= height) continue;
                const auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p->pixels) + sy * p->pitch);
                auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(line->pixels) + dy * line->pitch);
                for (int sx = 0; sx < p->w; ++sx) {
                    const uint32_t a = std::max(src[sx] >> 24, dst[x + sx] >> 24);
                    dst[x + sx] = (a << 24) | 0x00FFFFFFu;
                }
            }
            SDL_UnlockSurface(p);
            x += p->w;
        }
        SDL_UnlockSurface(line);
    }
    for (SDL_Surface* p : pieces) SDL_FreeSurface(p);
    return line;
}

std::string TextRasterizer::cacheKey(const Label& label, float pixelScale) {
    std::string key = label.getFontPath();
    key += '|';
    key += FontCache::getDigitFontPath();
    key += '|';
    key += std::to_string(pixelSize(label.getSystemFontSize(), pixelScale));
    key += '|';
    key += std::to_string(static_cast<int>(label.getHorizontalAlignment()));
    for (const Label::Line& line : label.getLines()) {
        key += format("|%.2f,%.2f,%.2f,%.2f:", line.rect.origin.x, line.rect.origin.y, line.rect.size.width,
                      line.rect.size.height);
        key += line.text;
    }
    key += format("|%.4f", pixelScale);
    return key;
}

bool TextRasterizer::rasterize(const Label& label, float pixelScale, TextPicture& out) {
    out = TextPicture{};
    const auto& lines = label.getLines();
    if (lines.empty() || pixelScale <= 0.f) return false;
    std::string path = label.getFontPath();
    if (path.empty()) path = FontCache::getDefaultFontPath();
    const int pixels = pixelSize(label.getSystemFontSize(), pixelScale);
    TTF_Font* f = static_cast<TTF_Font*>(font(path, pixels));
    if (!f) return false;
    TTF_Font* digits =
        FontCache::usesDigitFace(path)
            ? static_cast<TTF_Font*>(font(FontCache::getDigitFontPath(), FontCache::digitSize(pixels)))
            : nullptr;

    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    bool any = false;
    for (const Label::Line& line : lines) {
        if (line.text.empty()) continue;
        any = true;
        minX = std::min(minX, line.rect.getMinX());
        maxX = std::max(maxX, line.rect.getMaxX());
        minY = std::min(minY, line.rect.getMinY());
        maxY = std::max(maxY, line.rect.getMaxY());
    }
    if (!any) return false;

    // Render first: the rendered widths may differ a little from the measured
    // ones (hinting at another size), and the picture must hold them.
    struct Rendered {
        SDL_Surface* surface;
        const Label::Line* line;
    };
    std::vector<Rendered> rendered;
    for (const Label::Line& line : lines) {
        if (line.text.empty()) continue;
        if (SDL_Surface* argb = renderLine(line.text, f, digits)) rendered.push_back({argb, &line});
    }
    if (rendered.empty()) return false;

    float widest = (maxX - minX) * pixelScale;
    for (const Rendered& r : rendered) widest = std::max(widest, static_cast<float>(r.surface->w));
    const float extraX = std::max(0.f, widest - (maxX - minX) * pixelScale);  // pixels beyond the box
    const int width = static_cast<int>(std::ceil(widest)) + 2 * kMarginPx;
    const int height = static_cast<int>(std::ceil((maxY - minY) * pixelScale)) + 2 * kMarginPx;
    // Where the box's left edge sits in the picture; overflow is shared by alignment.
    const TextHAlignment align = label.getHorizontalAlignment();
    const float boxLeft = kMarginPx + (align == TextHAlignment::Left ? 0.f
                                       : align == TextHAlignment::Center ? extraX / 2.f
                                                                          : extraX);

    Image& img = out.image;
    img.width = width;
    img.height = height;
    img.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    for (const Rendered& r : rendered) {
        const Label::Line& line = *r.line;
        const float lineLeft = boxLeft + (line.rect.getMinX() - minX) * pixelScale;
        const float lineWidth = line.rect.size.width * pixelScale;
        float x = lineLeft;
        if (align == TextHAlignment::Center) x = lineLeft + (lineWidth - r.surface->w) / 2.f;
        else if (align == TextHAlignment::Right) x = lineLeft + lineWidth - r.surface->w;
        const float lineTop = kMarginPx + (maxY - line.rect.getMaxY()) * pixelScale;
        // The rendered surface is one font height tall; centre it on the line box.
        const float y = lineTop + (line.rect.size.height * pixelScale - r.surface->h) / 2.f;
        const int ox = static_cast<int>(std::lround(x)), oy = static_cast<int>(std::lround(y));
        SDL_LockSurface(r.surface);
        for (int sy = 0; sy < r.surface->h; ++sy) {
            const int dy = oy + sy;
            if (dy < 0 || dy >= height) continue;
            const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(r.surface->pixels) +
                                                                    sy * r.surface->pitch);
            for (int sx = 0; sx < r.surface->w; ++sx) {
                const int dx = ox + sx;
                if (dx < 0 || dx >= width) continue;
                const uint8_t a = static_cast<uint8_t>(row[sx] >> 24);
                uint8_t* p = img.pixel(dx, dy);
                const uint8_t v = std::max(p[3], a);
                p[0] = p[1] = p[2] = p[3] = v;
            }
        }
        SDL_UnlockSurface(r.surface);
        SDL_FreeSurface(r.surface);
    }
    // Back to node space: the picture's left edge is boxLeft pixels left of minX.
    out.nodeRect = Rect(minX - boxLeft / pixelScale, minY - kMarginPx / pixelScale, width / pixelScale,
                        height / pixelScale);
    return true;
}

}  // namespace engine::sdl
