// Font and FontCache: SDL2_ttf fonts per (file, size), the default font
// and digit face lookups (configured path, environment, fontconfig), UTF-8
// helpers.
#include "engine/ui/Font.h"

#include <SDL_ttf.h>
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>

namespace engine {

namespace {

struct CacheState {
    bool defaultResolved = false;
    std::string configuredPath;
    std::string defaultPath;
    bool digitResolved = false;
    std::string configuredDigitPath;
    std::string digitPath;
    bool scaleResolved = false;
    float digitScale = 1.f;
    std::list<const Font*> open;  // fonts with an open face, least recently measured first
    std::map<std::pair<std::string, int>, std::unique_ptr<Font>> fonts;
};

CacheState& state() {
    static CacheState s;
    return s;
}

bool fileExists(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file of the font fontconfig matches for the pattern, when its family
// name contains `family`; "" otherwise.
std::string fontconfigLookup(const char* pattern, const char* family) {
    std::string result;
#ifdef __EMSCRIPTEN__
    // The browser build has no system fonts: the page sets the font's path.
    (void)family;
#else
    // A configuration of our own, destroyed after the one lookup.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return result;
    FcPattern* query = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!query) {
        FcConfigDestroy(config);
        return result;
    }
    FcConfigSubstitute(config, query, FcMatchPattern);
    FcDefaultSubstitute(query);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, query, &res);
    if (match) {
        FcChar8* file = nullptr;
        FcChar8* fam = nullptr;
        // Only a real match counts: fontconfig answers some font for any name.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch && fam &&
            std::string(reinterpret_cast<const char*>(fam)).find(family) != std::string::npos)
            result = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(query);
    FcConfigDestroy(config);
#endif
    return result;
}

bool ttfReady() {
    static bool ok = TTF_WasInit() || TTF_Init() == 0;
    return ok;
}

}  // namespace

// --- UTF-8 ---------------------------------------------------------------------

std::vector<char32_t> decodeUtf8(const std::string& text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        int len = 0;
        char32_t cp = 0;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else { out.push_back(0xFFFD); ++i; continue; }
        if (i + len > n) { out.push_back(0xFFFD); ++i; continue; }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are invalid.
        static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::string encodeUtf8(const std::vector<char32_t>& cps, size_t from, size_t to) {
    std::string out;
    to = std::min(to, cps.size());
    for (size_t i = from; i < to; ++i) {
        const char32_t c = cps[i];
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<TextRun> splitDigitRuns(const std::string& text) {
    std::vector<TextRun> runs;
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (runs.empty() || runs.back().digits != digit) runs.push_back(TextRun{std::string(), digit});
        runs.back().text += c;
    }
    return runs;
}

bool isWideBreakable(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) ||   // CJK radicals .. unified ideographs, kana, CJK punctuation
           (c >= 0xAC00 && c <= 0xD7AF) ||   // Hangul
           (c >= 0xF900 && c <= 0xFAFF) ||   // compatibility ideographs
           (c >= 0xFE30 && c <= 0xFE4F) ||   // CJK compatibility forms
           (c >= 0xFF00 && c <= 0xFFEF) ||   // fullwidth forms
           (c >= 0x20000 && c <= 0x3FFFF);   // supplementary ideographs
}

// --- Font ----------------------------------------------------------------------

Font::~Font() {
    if (handle_) TTF_CloseFont(static_cast<TTF_Font*>(handle_));
    if (listed_) state().open.remove(this);
}

void* Font::face() const {
    if (!real_) return nullptr;
    std::list<const Font*>& open = state().open;
    if (listed_) {
        // Most recently measured last.
        if (open.back() != this) {
            open.remove(this);
            open.push_back(this);
        }
        return handle_;
    }
    if (!ttfReady()) return nullptr;
    while (open.size() >= FontCache::kMaxOpenFaces) {
        const Font* oldest = open.front();
        open.pop_front();
        TTF_CloseFont(static_cast<TTF_Font*>(oldest->handle_));
        oldest->handle_ = nullptr;
        oldest->listed_ = false;
    }
    handle_ = TTF_OpenFont(path_.c_str(), size_);
    if (!handle_) return nullptr;  // the file went away: measured by the estimate
    open.push_back(this);
    listed_ = true;
    return handle_;
}

float Font::estimateAdvance(char32_t c) const {
    return isWideBreakable(c) ? float(size_) : float(size_) * 0.5f;
}

float Font::measure(const std::string& utf8) const {
    if (utf8.empty()) return 0.f;
    if (digits_) {
        const std::vector<TextRun> runs = splitDigitRuns(utf8);
        if (runs.size() > 1 || runs.front().digits) {
            float w = 0.f;
            for (const TextRun& run : runs) w += run.digits ? digits_->measure(run.text) : Font::plainMeasure(run.text);
            return w;
        }
    }
    return plainMeasure(utf8);
}

float Font::plainMeasure(const std::string& utf8) const {
    if (void* f = face()) {
        int w = 0, h = 0;
        if (TTF_SizeUTF8(static_cast<TTF_Font*>(f), utf8.c_str(), &w, &h) == 0) return float(w);
    }
    float w = 0.f;
    for (char32_t c : decodeUtf8(utf8)) w += estimateAdvance(c);
    return w;
}

std::vector<float> Font::advances(const std::vector<char32_t>& cps) const {
    std::vector<float> out;
    out.reserve(cps.size());
    for (char32_t c : cps) {
        if (digits_ && c >= U'0' && c <= U'9') {
            out.push_back(digits_->advances({c}).front());
            continue;
        }
        int adv = 0;
        void* f = face();
        if (f && TTF_GlyphMetrics32(static_cast<TTF_Font*>(f), Uint32(c), nullptr, nullptr, nullptr, nullptr, &adv) == 0)
            out.push_back(float(adv));
        else
            out.push_back(estimateAdvance(c));
    }
    return out;
}

bool Font::glyphBox(char32_t c, float& minX, float& maxX, float& minY, float& maxY) const {
    if (digits_ && c >= U'0' && c <= U'9') return digits_->glyphBox(c, minX, maxX, minY, maxY);
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0, advance = 0;
    void* f = face();
    if (!f || TTF_GlyphMetrics32(static_cast<TTF_Font*>(f), Uint32(c), &x0, &x1, &y0, &y1, &advance) != 0)
        return false;
    minX = float(x0);
    maxX = float(x1);
    minY = float(y0);
    maxY = float(y1);
    return true;
}

// --- FontCache -----------------------------------------------------------------

void FontCache::setDefaultFontPath(const std::string& path) {
    CacheState& s = state();
    s.configuredPath = path;
    s.defaultResolved = false;
    s.fonts.clear();
}

const std::string& FontCache::getDefaultFontPath() {
    CacheState& s = state();
    if (!s.defaultResolved) {
        s.defaultResolved = true;
        s.defaultPath.clear();
        if (fileExists(s.configuredPath)) {
            s.defaultPath = s.configuredPath;
        } else if (const char* env = std::getenv("PROVERB_FONT"); env && fileExists(env)) {
            s.defaultPath = env;
        } else {
            s.defaultPath = fontconfigLookup("LXGW WenKai:style=Regular", "WenKai");
        }
    }
    return s.defaultPath;
}

void FontCache::setDigitFontPath(const std::string& path) {
    CacheState& s = state();
    s.configuredDigitPath = path;
    s.digitResolved = false;
    s.scaleResolved = false;
    s.fonts.clear();
}

const std::string& FontCache::getDigitFontPath() {
    CacheState& s = state();
    if (!s.digitResolved) {
        s.digitResolved = true;
        s.digitPath.clear();
        if (!s.configuredDigitPath.empty()) {
            if (fileExists(s.configuredDigitPath)) s.digitPath = s.configuredDigitPath;
        } else if (const char* env = std::getenv("PROVERB_DIGIT_FONT"); env && *env) {
            if (fileExists(env)) s.digitPath = env;
        } else {
            s.digitPath = fontconfigLookup("DejaVu Sans:style=Book", "DejaVu Sans");
        }
    }
    return s.digitPath;
}

float FontCache::digitScale() {
    CacheState& s = state();
    if (!s.scaleResolved) {
        s.scaleResolved = true;
        s.digitScale = 1.f;
        const std::string& digits = getDigitFontPath();
        const std::string& main = getDefaultFontPath();
        if (!digits.empty() && !main.empty() && ttfReady()) {
            // Measured on a large size, where hinting hardly rounds.
            constexpr int kProbe = 200;
            TTF_Font* a = TTF_OpenFont(main.c_str(), kProbe);
            TTF_Font* b = TTF_OpenFont(digits.c_str(), kProbe);
            int ay = 0, by = 0, unused = 0;
            if (a && b && TTF_GlyphMetrics32(a, U'0', &unused, &unused, &unused, &ay, &unused) == 0 &&
                TTF_GlyphMetrics32(b, U'0', &unused, &unused, &unused, &by, &unused) == 0 && ay > 0 && by > 0) {
                s.digitScale = std::clamp(float(ay) / float(by), 0.5f, 2.f);
            }
            if (a) TTF_CloseFont(a);
            if (b) TTF_CloseFont(b);
        }
    }
    return s.digitScale;
}

int FontCache::digitSize(int size) { return std::max(1, int(std::lround(float(size) * digitScale()))); }

bool FontCache::usesDigitFace(const std::string& file) {
    const std::string& digits = getDigitFontPath();
    return !digits.empty() && !file.empty() && file == getDefaultFontPath() && file != digits;
}

Font* FontCache::get(const std::string& path, float size) {
    CacheState& s = state();
    const int points = std::max(1, int(std::lround(size)));
    std::string file = fileExists(path) ? path : getDefaultFontPath();
    auto key = std::make_pair(file, points);
    auto it = s.fonts.find(key);
    if (it != s.fonts.end()) return it->second.get();

    std::unique_ptr<Font> font(new Font());
    font->size_ = points;
    if (!file.empty() && ttfReady()) {
        font->path_ = file;
        font->real_ = true;
    }
    if (auto* f = static_cast<TTF_Font*>(font->face())) {
        font->lineHeight_ = float(TTF_FontLineSkip(f));
        font->ascent_ = float(TTF_FontAscent(f));
        if (usesDigitFace(file)) {
            Font* digits = get(getDigitFontPath(), float(digitSize(points)));
            if (digits->isReal()) font->digits_ = digits;
        }
    } else {
        font->real_ = false;
        font->path_.clear();
        font->lineHeight_ = std::ceil(points * 1.3f);
        font->ascent_ = std::ceil(points * 1.05f);
    }
    Font* raw = font.get();
    s.fonts.emplace(std::move(key), std::move(font));
    return raw;
}

void FontCache::clear() { state().fonts.clear(); }

size_t FontCache::openFaces() { return state().open.size(); }

}  // namespace engine
