// GlRenderer: batching, textures, clipping and render targets over GlApi.
#include "engine/backends/sdl/GlRenderer.h"

#include "engine/core/Director.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>

#include "engine/backends/sdl/TextRasterizer.h"
#include "engine/core/Node.h"
#include "engine/ui/Label.h"
#include "engine/ui/RenderTexture.h"
#include "engine/ui/Texture.h"

namespace engine::sdl {

namespace {

// Turns a frame's drawing calls into few OpenGL draws. Between beginFrame and endFrame, colour
// rectangles, textured quads and labels all end in appendQuad, which transforms corners on the CPU
// and gathers quads in pending_ by texture and blend; flush uploads and draws them. Scissor,
// stencil and target changes flush first, so gathered quads are drawn under the state they were
// issued in. targets_ is a stack with the window at the bottom, and each target has its own clips.
// Textures are decoded on first use, and label pictures live in a cache with a byte budget.
constexpr size_t kMaxQuads = 8192;  // 32,768 vertices: 16-bit indices suffice
// Each nested level owns one bit of an 8-bit stencil buffer. A ninth level is still pushed, to
// keep begin and end calls paired, but is marked inactive and clips nothing.
constexpr int kMaxStencilLevels = 8;
// Counted in frames, so about ten seconds at 60 frames a second. endFrame looks only on frames
// divisible by 60, so a picture can stay up to 660 frames after its last use.
constexpr uint64_t kLabelKeepFrames = 600;  // unused label pictures live this long
// Counts entries, not bytes. Labels that gave no picture hold an entry without GPU memory, so the
// byte budget alone would not bound them.
constexpr size_t kLabelCacheLimit = 2048;    // pictures
constexpr int kPageSize = 1024;             // label page textures, pixels
// Label pictures are white (every channel the coverage), so they are kept as
// luminance + alpha, two bytes a texel, and sample as the same RGBA.
constexpr size_t kLabelTexelBytes = 2;
// 1024 x 1024 x 2 bytes = 2 MiB for a page.
constexpr size_t kPageBytes = static_cast<size_t>(kPageSize) * kPageSize * kLabelTexelBytes;
// Two pages take 4 MiB of the 8 MiB budget, which leaves at least 4 MiB for pictures too large for
// a page.
constexpr size_t kMaxPages = 2;
constexpr size_t kLabelByteBudget = 8u << 20;  // pages and own textures together
constexpr int kLabelPad = 1;                // transparent texels around a picture in a page
// Bounds the search in appendQuad: with 20 batches gathered, a new quad looks at the last 16 and
// leaves the first 4 alone.
constexpr size_t kLookback = 16;            // batches a quad may move back over
constexpr size_t kMaxOverlapTests = 4096;   // per quad; past it the quad opens a batch

// Number of the current context's generation. init() and the destructor raise it, and GPU objects
// carry the value they were made under. If init() makes it 1, textures are stamped 1; the
// destructor makes it 2, and those textures then count as stale and are made again on next use.
std::atomic<uint64_t> gGeneration{0};
// Set by init() and cleared by the destructor of the renderer that set it. GlTextureData's
// destructor has no renderer at hand, so it deletes through this pointer.
GlApi* gLiveApi = nullptr;  // the context textures may still be deleted under

// Positions arrive already transformed into scene units, so one projection serves the whole draw.
// For a scene 800 wide, u_projection.x is 2/800 and .z is -1: x = 400 maps to 0, the centre, and x
// = 800 to 1, the right edge.
const char* kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform vec4 u_projection;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
    gl_Position = vec4(a_position * u_projection.xy + u_projection.zw, 0.0, 1.0);
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

// Texture and vertex colour are both premultiplied, so their plain product is premultiplied too
// and needs no further multiplication by alpha.
const char* kPlainFragment = R"(
varying vec2 v_texCoord;
varying vec4 v_color;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord) * v_color;
}
)";

// Used while a stencil mask is written with a threshold below 1. A discarded fragment does not
// reach the stencil operation, so transparent parts of a mask picture leave the bit clear. The
// test is "at or below": with a threshold of 0, fully transparent texels are still dropped.
const char* kAlphaTestFragment = R"(
varying vec2 v_texCoord;
varying vec4 v_color;
uniform sampler2D u_texture;
uniform float u_alphaRef;
void main() {
    vec4 c = texture2D(u_texture, v_texCoord) * v_color;
    if (c.a <= u_alphaRef) discard;
    gl_FragColor = c;
}
)";

// The GPU side of a Texture2D, kept in its backend slot.
struct GlTextureData : Texture2D::BackendData {
    // The value of gGeneration when the objects were made. A mismatch means the GL names belong to
    // another context, where the same numbers could name something else, so they must be neither
    // used nor deleted.
    uint64_t generation = 0;
    GLuint texture = 0;
    // Stays 0, like depthStencil, for pictures decoded from a file; renderTargetTexture is what
    // fills both.
    GLuint fbo = 0;
    GLuint depthStencil = 0;
    int width = 0, height = 0;       // the picture's own size (texture coordinates refer to it)
    int storedWidth = 0, storedHeight = 0;  // what the texture holds (smaller when scaled down)
    // True when every source pixel had alpha 255. appendQuad may then draw the quad with blending
    // off.
    bool opaque = false;
    ~GlTextureData() override {
        // Only delete under the context that made the objects; a texture
        // outliving its context leaves nothing to free.
        if (generation != gGeneration.load() || !gLiveApi) return;
        if (fbo) gLiveApi->DeleteFramebuffers(1, &fbo);
        if (depthStencil) gLiveApi->DeleteRenderbuffers(1, &depthStencil);
        if (texture) gLiveApi->DeleteTextures(1, &texture);
    }
};

// drawBatches replaces a source factor of SrcAlpha by GL_ONE before it gets here, because colours
// are premultiplied; destination factors are translated as they are.
GLenum toGl(BlendFactor f) {
    switch (f) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstColor: return GL_DST_COLOR;
    case BlendFactor::OneMinusSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::DstAlpha: return GL_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
    }
    // Reached only for a value outside the enumerators, which the switch does not handle.
    return GL_ONE;
}

// Clamps before scaling, so colours outside 0..1 saturate instead of wrapping around in the byte.
// 0.5 gives 127.5, which rounds to 128.
uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

bool overlaps(const Rect& a, const Rect& b) {
    return a.getMinX() < b.getMaxX() && b.getMinX() < a.getMaxX() && a.getMinY() < b.getMaxY() &&
           b.getMinY() < a.getMaxY();
}

// An empty rectangle is not ignored: its corner still stretches the result. appendQuad therefore
// starts a batch's bounds from its first box instead of uniting with a default one.
Rect unite(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.getMinX(), b.getMinX()), y0 = std::min(a.getMinY(), b.getMinY());
    const float x1 = std::max(a.getMaxX(), b.getMaxX()), y1 = std::max(a.getMaxY(), b.getMaxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Rectangles without common area give zero width or height, not a negative size, so a nested
// scissor that misses its parent clips everything away.
Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.getMinX(), b.getMinX()), y0 = std::max(a.getMinY(), b.getMinY());
    const float x1 = std::min(a.getMaxX(), b.getMaxX()), y1 = std::min(a.getMaxY(), b.getMaxY());
    return Rect(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0));
}

}  // namespace

// Label pictures on the GPU: placed in shared pages, or in a texture of
// their own when larger than a page. Every picture in a page is written with
// a one-texel transparent border around it (its UVs cover the inner part),
// so linear filtering at its edges samples that border and never what an
// earlier picture left in the slot. Pictures are evicted one by one, least
// recently drawn first; their slots are reused.
struct GlRenderer::LabelCache {
    // A cached label picture, or the remembered fact that a label has none: page is then -1 and
    // texture 0, and the label is not rasterized again while the entry lives.
    struct Entry {
        int page = -1;        // -1: own texture (or nothing, for empty text)
        GLuint texture = 0;   // own texture
        // x and w include the transparent border, because release() must give back exactly the
        // width that place() took.
        int shelf = -1, x = 0, w = 0;  // the padded slot in its page
        size_t bytes = 0;     // GPU bytes of an own texture
        // The default covers a whole texture. For a picture in a page this is the inner part,
        // without the border.
        float uv[4] = {0, 0, 1, 1};  // u0, v0 (top), u1, v1 (bottom)
        Rect nodeRect;
        uint64_t lastUsed = 0;
        uint64_t lastFlush = 0;  // the flush count when it was last drawn
        // List iterators survive splices and the removal of other nodes, so a used picture moves
        // to the end of `order` without a search.
        std::list<std::string>::iterator lru;  // position in `order`
    };
    // A free run of texels inside a shelf; its height is the shelf's. place() removes a run it has
    // used up, so none of width 0 remains.
    struct Span {
        int x = 0, w = 0;
    };
    // A horizontal strip of a page filled from left to right. Everything from x to the page's
    // right edge is free, and `freed` holds the gaps left of x.
    struct Shelf {
        int y = 0, height = 0, x = 0;  // x: where the unused tail begins
        std::vector<Span> freed;       // slots given back before the tail
        int used = 0;                  // pictures on the shelf
    };
    // Shelves are stacked from y = 0 and nextShelfY is where the next one would begin. Entries
    // refer to shelves by index, so a shelf may not be removed from the middle of the vector.
    struct Page {
        GLuint texture = 0;
        int nextShelfY = 0;
        std::vector<Shelf> shelves;
    };
    // The key comes from TextRasterizer::cacheKey and takes in the scale, so a label drawn at two
    // scales can hold two entries.
    std::unordered_map<std::string, Entry> entries;
    // Holds the same keys as `entries`: labelPicture adds to both and evictLabel removes from
    // both.
    std::list<std::string> order;  // least recently drawn first
    std::vector<Page> pages;
    size_t ownBytes = 0;           // own textures; pages count kPageBytes each

    size_t bytes() const { return ownBytes + pages.size() * kPageBytes; }

    // A free w x h spot in the page (padded size), or false.
    static bool place(Page& p, int w, int h, int& shelfIndex, int& x, int& y) {
        // The search settles on the lowest shelf that fits, and on that shelf the narrowest free
        // run. A bestSpan of -1 means the slot comes from the unused tail.
        int best = -1, bestSpan = -1;
        // For a padded height of 20, shelves from 20 to 34 texels high are considered (20 + 10 +
        // 4).
        for (size_t i = 0; i < p.shelves.size(); ++i) {
            Shelf& s = p.shelves[i];
            // Shelves much taller than the picture would waste the page.
            if (s.height < h || s.height > h + h / 2 + 4) continue;
            // Only a strictly lower shelf replaces the one found, so among equal heights the first
            // is kept and pages fill from the top of the list.
            if (best >= 0 && s.height >= p.shelves[static_cast<size_t>(best)].height) continue;
            int span = -1;
            for (size_t k = 0; k < s.freed.size(); ++k)
                if (s.freed[k].w >= w && (span < 0 || s.freed[k].w < s.freed[static_cast<size_t>(span)].w))
                    span = static_cast<int>(k);
            // Neither a gap nor the tail has room for the width, so this shelf is passed over.
            if (span < 0 && s.x + w > kPageSize) continue;
            best = static_cast<int>(i);
            bestSpan = span;
        }
        // No shelf fits: a new one opens with exactly the picture's padded height, which it keeps
        // for as long as it exists. False means the page has no room left below either, and
        // nothing in it has changed.
        if (best < 0) {
            if (p.nextShelfY + h > kPageSize) return false;
            p.shelves.push_back({p.nextShelfY, h, 0, {}, 0});
            p.nextShelfY += h;
            best = static_cast<int>(p.shelves.size() - 1);
        }
        Shelf& s = p.shelves[static_cast<size_t>(best)];
        // The picture takes the left part of the gap and the rest stays free: a gap at 30 of width
        // 20 that gives 12 becomes one at 42 of width 8.
        if (bestSpan >= 0) {
            Span& span = s.freed[static_cast<size_t>(bestSpan)];
            x = span.x;
            span.x += w;
            span.w -= w;
            if (span.w == 0) s.freed.erase(s.freed.begin() + bestSpan);
        } else {
            x = s.x;
            s.x += w;
        }
        y = s.y;
        ++s.used;
        shelfIndex = best;
        return true;
    }

    // Gives a slot back to its shelf; an emptied last shelf goes back to the page.
    static void release(Page& p, int shelfIndex, int x, int w) {
        // Leaves the page alone when the index names no shelf, such as the -1 of an entry without
        // a slot.
        if (shelfIndex < 0 || static_cast<size_t>(shelfIndex) >= p.shelves.size()) return;
        Shelf& s = p.shelves[static_cast<size_t>(shelfIndex)];
        --s.used;
        // With the last picture gone the whole width is free again. The gaps are dropped because
        // the reset tail already covers them, and keeping them would hand out the same texels
        // twice.
        if (s.used <= 0) {
            s.used = 0;
            s.x = 0;
            s.freed.clear();
        } else {
            // Sorting by x puts neighbouring gaps side by side, so one pass can join them. Gaps
            // 30..50 and 50..60 become 30..60, which can then take a picture wider than either.
            s.freed.push_back({x, w});
            std::sort(s.freed.begin(), s.freed.end(), [](const Span& a, const Span& b) { return a.x < b.x; });
            std::vector<Span> merged;
            for (const Span& f : s.freed) {
                if (!merged.empty() && merged.back().x + merged.back().w == f.x) merged.back().w += f.w;
                else merged.push_back(f);
            }
            // A gap that touches the tail becomes part of it. With the tail at 60 and a gap of
            // 30..60, the tail moves back to 30. After sorting and merging only the last gap can
            // touch it.
            if (!merged.empty() && merged.back().x + merged.back().w == s.x) {
                s.x = merged.back().x;
                merged.pop_back();
            }
            s.freed = std::move(merged);
        }
        // Only empty shelves at the end are removed, since the indices held by entries would shift
        // otherwise. An empty shelf in the middle stays, with its height, for later pictures.
        // Popping the last may expose another empty one, hence the loop.
        while (!p.shelves.empty() && p.shelves.back().used == 0) {
            p.nextShelfY = p.shelves.back().y;
            p.shelves.pop_back();
        }
    }
};

uint64_t GlRenderer::currentGeneration() { return gGeneration.load(); }

// Turning it on allocates nothing yet: beginFrame makes the copy when it knows the frame size.
// Turning it off, or asking where canKeepFrames() says no, frees the copy at once.
void GlRenderer::setKeepFrames(bool on) {
    keep_ = on && canKeepFrames();
    if (!keep_) dropKeptFrame();
}

// Can be called with nothing kept, as the destructor may do. Resetting the record makes the next
// ensureKeptFrame build a new copy.
void GlRenderer::dropKeptFrame() {
    if (kept_.fbo) gl_.DeleteFramebuffers(1, &kept_.fbo);
    if (kept_.colour) gl_.DeleteRenderbuffers(1, &kept_.colour);
    kept_ = KeptFrame{};
}

// Returns true when a copy of this size stands ready, with its framebuffer not necessarily bound.
// An existing copy of the same size keeps its picture and its valid flag; any other is thrown away
// and replaced by one whose contents do not count yet.
bool GlRenderer::ensureKeptFrame(int width, int height) {
    if (kept_.fbo && kept_.width == width && kept_.height == height) return true;
    dropKeptFrame();
    // An empty frame gets no copy; beginFrame then draws straight to the window. keep_ stays on,
    // so a later frame with a real size tries again.
    if (width <= 0 || height <= 0) return false;
    // A colour renderbuffer: it is only drawn into and blitted from.
    gl_.GenRenderbuffers(1, &kept_.colour);
    gl_.BindRenderbuffer(GL_RENDERBUFFER, kept_.colour);
    gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    gl_.GenFramebuffers(1, &kept_.fbo);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, kept_.fbo);
    // Colour is the only attachment, so stencil clipping has no effect in the copy. That is why
    // beginFrame draws to the window instead when nextClipped_ is set.
    gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, kept_.colour);
    const bool complete = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // The driver refused this combination, so the half-built objects are freed before giving up.
    if (!complete) {
        dropKeptFrame();
        keep_ = false;  // this context cannot keep frames: every frame is drawn whole
        return false;
    }
    kept_.width = width;
    kept_.height = height;
    // Nothing has been drawn into the new storage, so the next frame must be drawn whole before
    // damage can be applied to it.
    kept_.valid = false;
    return true;
}

size_t GlRenderer::labelCacheBytes() const { return labels_->bytes(); }
size_t GlRenderer::labelCacheBudget() { return kLabelByteBudget; }

// Buffers, programs and the white texture are made later, in init(), which needs the context to be
// current.
GlRenderer::GlRenderer(GlApi& gl)
    : gl_(gl), text_(std::make_unique<TextRasterizer>()), labels_(std::make_unique<LabelCache>()) {}

// Deletes GL objects, so their context must still be current. Texture2D objects may outlive this
// renderer; clearing gLiveApi and raising the generation afterwards keep their destructors from
// calling into a context that is gone.
GlRenderer::~GlRenderer() {
    for (auto& [key, e] : labels_->entries)
        if (e.texture) gl_.DeleteTextures(1, &e.texture);
    for (auto& page : labels_->pages) gl_.DeleteTextures(1, &page.texture);
    dropKeptFrame();
    if (initialized_) {
        gl_.DeleteBuffers(1, &vbo_);
        gl_.DeleteBuffers(1, &ibo_);
        gl_.DeleteTextures(1, &white_);
        for (GLuint p : programs_) gl_.DeleteProgram(p);
    }
    // Cleared only while it still points here: another renderer's init() may have taken it over,
    // and its textures need it.
    if (gLiveApi == &gl_) gLiveApi = nullptr;
    ++gGeneration;  // whatever this context made is gone with it
}

// Builds one program from shader bodies shared by both GL flavours, or returns 0 with whatever was
// made along the way deleted.
GLuint GlRenderer::compile(const char* vertex, const char* fragment) {
    const bool es = gl_.flavour == GlFlavour::Es2;
    // The version directive must come before any other code, so it goes in as the first source
    // string. ES fragment shaders have no default float precision and need one declared, while
    // GLSL 1.20 does not know the precision words, so there they are defined away.
    const char* header = es ? "#version 100\nprecision mediump float;\n"
                            : "#version 120\n#define lowp\n#define mediump\n#define highp\n";
    auto shader = [&](GLenum type, const char* body) -> GLuint {
        GLuint s = gl_.CreateShader(type);
        const char* parts[2] = {header, body};
        gl_.ShaderSource(s, 2, parts, nullptr);
        gl_.CompileShader(s);
        GLint ok = 0;
        gl_.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            gl_.DeleteShader(s);
            return 0;
        }
        return s;
    };
    GLuint vs = shader(GL_VERTEX_SHADER, vertex);
    GLuint fs = shader(GL_FRAGMENT_SHADER, fragment);
    // One shader may have compiled and the other not; the one that did is deleted here.
    if (!vs || !fs) {
        if (vs) gl_.DeleteShader(vs);
        if (fs) gl_.DeleteShader(fs);
        return 0;
    }
    GLuint p = gl_.CreateProgram();
    gl_.AttachShader(p, vs);
    gl_.AttachShader(p, fs);
    // Attribute slots take effect at linking, so they are bound before it. Both programs get the
    // same slots, which lets beginFrame set the vertex layout once and flush switch programs
    // freely.
    gl_.BindAttribLocation(p, 0, "a_position");
    gl_.BindAttribLocation(p, 1, "a_texCoord");
    gl_.BindAttribLocation(p, 2, "a_color");
    gl_.LinkProgram(p);
    // A shader attached to a program is only marked for deletion and goes when the program does,
    // so nothing has to remember it.
    gl_.DeleteShader(vs);
    gl_.DeleteShader(fs);
    GLint ok = 0;
    gl_.GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        gl_.DeleteProgram(p);
        return 0;
    }
    return p;
}

// Needs a current context and loaded entry points, and must succeed before the first beginFrame. A
// second call after success does nothing.
bool GlRenderer::init() {
    if (initialized_) return true;
    ++gGeneration;  // a new context: older GPU objects are not ours
    gLiveApi = &gl_;
    programs_[0] = compile(kVertexShader, kPlainFragment);
    programs_[1] = compile(kVertexShader, kAlphaTestFragment);
    if (!programs_[0] || !programs_[1]) return false;
    // Uniform locations belong to a program, so they are kept per index: 0 for plain drawing, 1
    // for the alpha test, the same numbers flush uses.
    for (int i = 0; i < 2; ++i) {
        projLoc_[i] = gl_.GetUniformLocation(programs_[i], "u_projection");
        texLoc_[i] = gl_.GetUniformLocation(programs_[i], "u_texture");
    }
    alphaRefLoc_ = gl_.GetUniformLocation(programs_[1], "u_alphaRef");

    // The index pattern never changes, so it is uploaded once for the largest flush: 8192 x 6 =
    // 49,152 indices. Quad 1 uses vertices 4 to 7 as 4, 5, 6 and 6, 5, 7, two triangles sharing a
    // diagonal. The last vertex is number 32,767, which fits in 16 bits.
    std::vector<uint16_t> indices(kMaxQuads * 6);
    for (size_t q = 0; q < kMaxQuads; ++q) {
        const uint16_t b = static_cast<uint16_t>(q * 4);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
        std::copy(quad, quad + 6, indices.begin() + q * 6);
    }
    gl_.GenBuffers(1, &ibo_);
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(uint16_t), indices.data(), GL_STATIC_DRAW);
    gl_.GenBuffers(1, &vbo_);
    gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Null data only reserves room; flush replaces the store with one of the size it needs.
    gl_.BufferData(GL_ARRAY_BUFFER, kMaxQuads * 4 * sizeof(Vertex), nullptr, GL_STREAM_DRAW);

    // Colour rectangles sample this single white texel, so they go through the same shader and
    // batches as pictures.
    Image white;
    white.width = white.height = 1;
    white.rgba = {255, 255, 255, 255};
    white_ = uploadRgba(white);
    upload_.reserve(kMaxQuads * 4);
    // GetError also reports errors recorded by the calls above, such as a buffer that could not be
    // allocated.
    initialized_ = white_ != 0 && gl_.GetError() == GL_NO_ERROR;
    return initialized_;
}

// An image without pixels allocates storage with undefined contents. Decoded textures use that
// before their rows arrive, and render targets before they are drawn into. The texture stays bound
// afterwards.
GLuint GlRenderer::uploadRgba(const Image& img) {
    GLuint id = 0;
    gl_.GenTextures(1, &id);
    gl_.BindTexture(GL_TEXTURE_2D, id);
    // The default minification filter expects mipmaps. No levels are uploaded beyond the first, so
    // without this line the texture would be incomplete and sample as black.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // ES 2 samples textures whose sides are not powers of two only with clamped edges and no
    // mipmaps.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   img.rgba.empty() ? nullptr : img.rgba.data());
    ++stats_.textureUploads;  // flush() binds the batch's texture again before drawing
    return id;
}

// Null pixels only allocate the storage, as for a fresh page. Its undefined texels stay unseen
// because each picture is written together with its border.
GLuint GlRenderer::uploadLabelTexture(int width, int height, const uint8_t* luminanceAlpha) {
    GLuint id = 0;
    gl_.GenTextures(1, &id);
    gl_.BindTexture(GL_TEXTURE_2D, id);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are packed tightly at two bytes a texel. A picture 3 texels wide has rows of 6 bytes,
    // which the default alignment of 4 would read as 8.
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, width, height, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                   luminanceAlpha);
    ++stats_.textureUploads;
    return id;
}

// Takes effect for drawing at the next beginFrame, which copies these values into the window's
// target. A scene size with an empty side is ignored and the last good one stays, because flush
// and pushScissor divide by it.
void GlRenderer::setFrameTarget(const Size& framePixels, const Rect& viewportPixels, const Size& sceneSize) {
    framePixels_ = framePixels;
    frameViewport_ = viewportPixels;
    if (sceneSize.width > 0 && sceneSize.height > 0) frameScene_ = sceneSize;
}

// Pixels per scene unit of the target being drawn, taken from the height: a viewport 1080 high
// over a scene of 720 gives 1.5. Inside a render target it is that target's own scale, so labels
// there are rasterized for its resolution.
float GlRenderer::pixelScale() const {
    const TargetState* t = targets_.empty() ? nullptr : &targets_.back();
    const Rect vp = t ? t->viewport : frameViewport_;
    const Size sc = t ? t->scene : frameScene_;
    return sc.height > 0 ? vp.size.height / sc.height : 1.f;
}

void GlRenderer::beginFrame() {
    // Label pictures made and uploaded since the last frame (the frame
    // recorder asks for them before drawing) count for this one.
    RenderStats fresh;
    fresh.labelRasterized = stats_.labelRasterized;
    fresh.textureUploads = stats_.textureUploads;
    stats_ = fresh;
    ++frame_;
    targets_.clear();
    // The window is the bottom of the stack and stays there for the whole frame; endRenderTexture
    // refuses to pop it.
    TargetState window;
    window.fbo = 0;
    window.viewport = frameViewport_;
    window.scene = frameScene_;
    targets_.push_back(window);
    pendingCount_ = pendingQuads_ = 0;
    // Forgetting the applied program and blend makes the first flush set them again, whatever used
    // the context between frames.
    programApplied_ = blendApplied_ = false;

    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.Disable(GL_STENCIL_TEST);
    gl_.Disable(GL_DEPTH_TEST);
    gl_.Disable(GL_CULL_FACE);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Clears obey the masks, and applyStencil may have left the stencil mask at 0 and the colour
    // mask off; without these resets the clear below could do nothing.
    gl_.StencilMask(0xFF);
    gl_.Viewport(0, 0, static_cast<GLsizei>(framePixels_.width), static_cast<GLsizei>(framePixels_.height));
    gl_.ClearColor(clearColor_.r, clearColor_.g, clearColor_.b, clearColor_.a);
    gl_.ClearStencil(0);
    // Damage rectangles in whole pixels, inside the frame.
    frameDamage_.clear();
    double damaged = 0;
    const float fw = framePixels_.width, fh = framePixels_.height;
    for (const Rect& r : damage_) {
        // Rounded outward, so a pixel that is only partly damaged is redrawn: 10.3..20.2 becomes
        // 10..21.
        const float x0 = std::max(0.f, std::floor(r.getMinX())), y0 = std::max(0.f, std::floor(r.getMinY()));
        const float x1 = std::min(fw, std::ceil(r.getMaxX())), y1 = std::min(fh, std::ceil(r.getMaxY()));
        if (x1 <= x0 || y1 <= y0) continue;
        frameDamage_.push_back(Rect(x0, y0, x1 - x0, y1 - y0));
        damaged += static_cast<double>(x1 - x0) * (y1 - y0);
    }
    // Taken from the request, not from the clamped list. Damage lying wholly outside the frame
    // still makes a partial frame, one that redraws nothing. The request is then cleared and so
    // holds for one frame only.
    bool partial = !damage_.empty();
    damage_.clear();
    // Frames of a window that keeps its last frame are drawn into the copy;
    // without a copy holding the last frame they are drawn whole.
    drawingKept_ = false;
    if (keep_) {
        // A frame that uses the stencil on the window, or one without a copy, is drawn to the
        // window directly.
        if (!nextClipped_ && ensureKeptFrame(static_cast<int>(fw), static_cast<int>(fh))) {
            drawingKept_ = true;
            targets_[0].fbo = kept_.fbo;
            gl_.BindFramebuffer(GL_FRAMEBUFFER, kept_.fbo);
            // A copy that does not hold the last frame has nothing to keep outside the damage.
            if (!kept_.valid) partial = false;
        } else {
            partial = false;
            // This frame bypasses the copy, which therefore no longer shows the latest picture;
            // the next frame that uses it is drawn whole.
            kept_.valid = false;
        }
        // An empty list is how flush knows to draw without damage rectangles.
        if (!partial) frameDamage_.clear();
    }
    nextClipped_ = false;
    if (!partial) {
        gl_.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        // Nothing damaged draws nothing: one empty rectangle stands for it.
        if (frameDamage_.empty()) frameDamage_.push_back(Rect(0.f, 0.f, 0.f, 0.f));
        // A clear obeys the scissor, so pixels outside the damage keep the last frame.
        gl_.Enable(GL_SCISSOR_TEST);
        for (const Rect& r : frameDamage_) {
            gl_.Scissor(static_cast<GLint>(r.origin.x), static_cast<GLint>(r.origin.y),
                        static_cast<GLsizei>(r.size.width), static_cast<GLsizei>(r.size.height));
            gl_.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        gl_.Disable(GL_SCISSOR_TEST);
        stats_.damageRects = static_cast<int>(frameDamage_.size());
        stats_.redrawnShare = fw > 0 && fh > 0 ? static_cast<float>(damaged / (static_cast<double>(fw) * fh)) : 0.f;
    }
    gl_.Enable(GL_BLEND);
    blendEnabled_ = true;

    // One vertex is 20 bytes: two floats of position at 0, two of texture coordinates at 8 and
    // four colour bytes at 16, which GL scales to 0..1. flush refills the same buffer object, so
    // this layout holds for the whole frame.
    gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    gl_.EnableVertexAttribArray(0);
    gl_.EnableVertexAttribArray(1);
    gl_.EnableVertexAttribArray(2);
    gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    gl_.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(8));
    gl_.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
    gl_.ActiveTexture(GL_TEXTURE0);
    // Comes last because the clear above needed the full frame; from here on the viewport is the
    // window's part that shows the scene.
    applyTarget();
}

// Draws what is still gathered, closes open targets, shows the kept copy and does the cache's
// housekeeping. lastStats_ then holds this frame's counts.
void GlRenderer::endFrame() {
    flush();
    // Render targets left open by a faulty caller are closed here, so the
    // next frame starts on the window.
    while (targets_.size() > 1) endRenderTexture();
    if (drawingKept_) {
        // The kept copy, now this frame, to the window.
        const int w = kept_.width, h = kept_.height;
        // A blit obeys the scissor, so a clip left open would copy just part of the frame.
        gl_.Disable(GL_SCISSOR_TEST);
        gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl_.BindFramebuffer(GlApi::kReadFramebuffer, kept_.fbo);
        gl_.BindFramebuffer(GlApi::kDrawFramebuffer, 0);
        // Source and destination have the same size, so pixels are copied one to one and nearest
        // sampling is exact.
        gl_.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
        // An error leaves the copy in doubt, so the next frame is drawn whole.
        kept_.valid = gl_.GetError() == GL_NO_ERROR;
        drawingKept_ = false;
        // The window's target had been pointed at the copy. writeFramebufferPng and
        // readFramebuffer bind this target again when done, and after the frame that must be the
        // window.
        targets_[0].fbo = 0;
    }
    lastStats_ = stats_;
    stats_ = RenderStats{};

    // Drop label pictures not drawn for a while (oldest first).
    if (frame_ % 60 == 0) {
        // The list runs from least to most recently drawn, so the first picture still young enough
        // ends the search.
        while (!labels_->order.empty()) {
            const std::string& oldest = labels_->order.front();
            auto it = labels_->entries.find(oldest);
            if (it != labels_->entries.end() && frame_ - it->second.lastUsed <= kLabelKeepFrames) break;
            // Copied because evictLabel erases the list node that `oldest` refers to.
            const std::string key = oldest;
            evictLabel(key);
            if (it == labels_->entries.end()) labels_->order.pop_front();
        }
    }
}

// --- state --------------------------------------------------------------

GlRenderer::Program GlRenderer::currentProgram() const {
    // With a threshold of 1 or more the whole quad counts as mask, whatever its alpha, so the
    // plain shader is enough.
    const TargetState& t = targets_.back();
    return (t.writingStencil && t.alphaThreshold < 1.f) ? Program::AlphaTest : Program::Plain;
}

// Sets everything that depends on the top target. Callers flush before they change the stack, or
// gathered quads would land in the wrong framebuffer.
void GlRenderer::applyTarget() {
    const TargetState& t = targets_.back();
    gl_.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    gl_.Viewport(static_cast<GLint>(std::lround(t.viewport.origin.x)), static_cast<GLint>(std::lround(t.viewport.origin.y)),
                 static_cast<GLsizei>(std::lround(t.viewport.size.width)),
                 static_cast<GLsizei>(std::lround(t.viewport.size.height)));
    programApplied_ = false;
    applyScissor();
    applyStencil();
}

// Each edge is rounded to the nearest pixel by itself, so two clips sharing an edge meet without a
// gap or an overlap: 10.4 becomes 10 and 10.5 becomes 11 for both. flush repeats this rounding for
// its damage rectangles.
void GlRenderer::applyScissor() {
    const TargetState& t = targets_.back();
    if (t.scissors.empty()) {
        gl_.Disable(GL_SCISSOR_TEST);
        return;
    }
    const Rect& r = t.scissors.back();
    gl_.Enable(GL_SCISSOR_TEST);
    const GLint x0 = static_cast<GLint>(std::floor(r.getMinX() + 0.5f)), y0 = static_cast<GLint>(std::floor(r.getMinY() + 0.5f));
    const GLint x1 = static_cast<GLint>(std::floor(r.getMaxX() + 0.5f)), y1 = static_cast<GLint>(std::floor(r.getMaxY() + 0.5f));
    gl_.Scissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

// Derives the whole stencil state from the target's list of levels, so it can be called after any
// change to that list. Level i uses bit i; with level 0 normal and level 1 inverted, mask is 3 and
// ref is 1, and content shows where bit 0 is set and bit 1 is clear.
void GlRenderer::applyStencil() {
    const TargetState& t = targets_.back();
    GLuint mask = 0, ref = 0;
    int level = 0;
    for (const StencilLevel& s : t.stencils) {
        if (s.active) {
            const GLuint bit = 1u << level;
            mask |= bit;
            if (!s.inverted) ref |= bit;
        }
        ++level;
    }
    // Mask phase: shapes go into the stencil only and leave no colour.
    if (t.writingStencil) {
        const size_t top = t.stencils.size() - 1;
        if (!t.stencils.back().active) {
            // Past the last bit: the mask draws nowhere, content is not clipped.
            gl_.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            gl_.Disable(GL_STENCIL_TEST);
            return;
        }
        const GLuint bit = 1u << top;
        gl_.Enable(GL_STENCIL_TEST);
        gl_.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        // Only this level's bit can be written, so the outer levels' shapes survive. The new shape
        // is not clipped by them here; the content test later compares the bits of all active
        // levels together.
        gl_.StencilMask(bit);
        // Test fails always, and the failing fragment writes the bit.
        gl_.StencilFunc(GL_NEVER, static_cast<GLint>(bit), bit);
        gl_.StencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
        return;
    }
    // Content phase: colour is written again, after the mask phase switched it off.
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (mask == 0) {
        gl_.Disable(GL_STENCIL_TEST);
        return;
    }
    gl_.Enable(GL_STENCIL_TEST);
    // Content tests the stencil but must not change it.
    gl_.StencilMask(0);
    gl_.StencilFunc(GL_EQUAL, static_cast<GLint>(ref), mask);
    gl_.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

// Draws all gathered quads under the current target and clips, then empties the list. Anything
// that changes that state calls this first. The counter rises even when nothing is gathered, so it
// numbers calls, not draws.
void GlRenderer::flush() {
    ++flushes_;
    if (pendingQuads_ == 0 || targets_.empty()) {
        pendingCount_ = pendingQuads_ = 0;
        return;
    }
    const Program prog = currentProgram();
    const int pi = prog == Program::AlphaTest ? 1 : 0;
    const TargetState& t = targets_.back();
    if (!programApplied_ || appliedProgram_ != prog) {
        gl_.UseProgram(programs_[pi]);
        gl_.Uniform1i(texLoc_[pi], 0);
        appliedProgram_ = prog;
        programApplied_ = true;
    }
    // Scene (0..w, 0..h) onto clip space (-1..1).
    gl_.Uniform4f(projLoc_[pi], 2.f / t.scene.width, 2.f / t.scene.height, -1.f, -1.f);
    // Set on each flush, since nested masks can have different thresholds while the program stays
    // the same.
    if (prog == Program::AlphaTest) gl_.Uniform1f(alphaRefLoc_, t.alphaThreshold);

    // Batches are laid end to end in drawing order, which is why drawBatches can find each one by
    // counting the quads before it.
    upload_.clear();
    for (size_t i = 0; i < pendingCount_; ++i)
        upload_.insert(upload_.end(), pending_[i].vertices.begin(), pending_[i].vertices.end());
    gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    // A fresh store of the size needed (the old one stays with the draws already queued).
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upload_.size() * sizeof(Vertex)), upload_.data(), GL_STREAM_DRAW);

    // Damage is given in window pixels, so it does not apply to render targets; those are drawn
    // whole.
    if (frameDamage_.empty() || targets_.size() > 1) {
        drawBatches(pendingCount_);
    } else {
        // The window, redrawn only inside the damage: each rectangle (within
        // the current scissor) takes every batch.
        const bool clipped = !t.scissors.empty();
        const Rect clip = clipped ? t.scissors.back() : Rect();
        // The same rounding as applyScissor, so a partial frame clips at the same pixels as a
        // whole one.
        GLint c0x = 0, c0y = 0, c1x = 0, c1y = 0;
        if (clipped) {
            c0x = static_cast<GLint>(std::floor(clip.getMinX() + 0.5f));
            c0y = static_cast<GLint>(std::floor(clip.getMinY() + 0.5f));
            c1x = static_cast<GLint>(std::floor(clip.getMaxX() + 0.5f));
            c1y = static_cast<GLint>(std::floor(clip.getMaxY() + 0.5f));
        }
        gl_.Enable(GL_SCISSOR_TEST);
        bool drawn = false;
        for (const Rect& r : frameDamage_) {
            GLint x0 = static_cast<GLint>(r.getMinX()), y0 = static_cast<GLint>(r.getMinY());
            GLint x1 = static_cast<GLint>(r.getMaxX()), y1 = static_cast<GLint>(r.getMaxY());
            if (clipped) {
                x0 = std::max(x0, c0x);
                y0 = std::max(y0, c0y);
                x1 = std::min(x1, c1x);
                y1 = std::min(y1, c1y);
            }
            // Skips damage outside the clip, and also the empty rectangle that stands for "nothing
            // damaged".
            if (x1 <= x0 || y1 <= y0) continue;
            gl_.Scissor(x0, y0, x1 - x0, y1 - y0);
            drawBatches(pendingCount_);
            drawn = true;
        }
        // No rectangle was left to draw in. A count of 0 draws nothing but still adds the batches
        // to the statistics.
        if (!drawn) drawBatches(0);
        // Puts the target's own clip back. The clear in beginStencil relies on it.
        applyScissor();
    }
    // Clearing keeps the vectors' memory, so the slots are filled again without new allocations.
    for (size_t i = 0; i < pendingCount_; ++i) {
        pending_[i].vertices.clear();
        pending_[i].boxes.clear();
    }
    pendingCount_ = pendingQuads_ = 0;
}

// Issues one draw call for each of the first `count` batches; later ones are only counted. It
// relies on flush having just uploaded the vertices, and may run several times per flush, once for
// each damage rectangle.
void GlRenderer::drawBatches(size_t count) {
    // Statistics count each batch once, however many rectangles draw it.
    const bool counted = statsBatches_ == flushes_;
    // Since flushes_ rises with every flush, an equal number means these batches were counted for
    // an earlier rectangle.
    statsBatches_ = flushes_;
    size_t firstQuad = 0;
    for (size_t i = 0; i < pendingCount_; ++i) {
        PendingBatch& batch = pending_[i];
        const size_t quads = batch.vertices.size() / 4;
        if (!counted) {
            ++stats_.drawCalls;
            stats_.quads += static_cast<int>(quads);
        }
        // Advanced for skipped batches too, so the offsets match the uploaded vertices.
        const size_t first = firstQuad;
        firstQuad += quads;
        if (i >= count) continue;
        // blendEnabled_ mirrors GL's switch; it is touched only when this batch needs the other
        // setting.
        if (batch.opaque != !blendEnabled_) {
            if (batch.opaque) gl_.Disable(GL_BLEND);
            else gl_.Enable(GL_BLEND);
            blendEnabled_ = !batch.opaque;
        }
        // Opaque batches leave the remembered blend as it was, since GL keeps its blend function
        // while blending is off. The alpha channel uses ONE, ONE_MINUS_SRC_ALPHA whatever the
        // batch asks for, so a render target gathers proper coverage.
        if (!batch.opaque && (!blendApplied_ || appliedBlend_ != batch.blend)) {
            // Colours are premultiplied, so a source factor of SrcAlpha is already applied.
            const GLenum src = batch.blend.src == BlendFactor::SrcAlpha ? GL_ONE : toGl(batch.blend.src);
            gl_.BlendFuncSeparate(src, toGl(batch.blend.dst), GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            appliedBlend_ = batch.blend;
            blendApplied_ = true;
        }
        // Bound for each batch without a cache, because uploads during the frame bind textures of
        // their own.
        gl_.BindTexture(GL_TEXTURE_2D, batch.texture);
        gl_.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_SHORT,
                         reinterpret_cast<void*>(first * 6 * sizeof(uint16_t)));
    }
}

// Adds one quad to the gathered batches, moving it back to an earlier batch where the picture
// stays the same. Drawing order matters only between quads that overlap, so a quad may pass those
// it does not touch.
void GlRenderer::appendQuad(GLuint texture, const BlendFunc& blend, const AffineTransform& w, const Rect& d,
                            float u0, float v0, float u1, float v1, const Color4F& c, bool opaqueTexture) {
    // The index buffer covers kMaxQuads quads, so one more would read past it.
    if (pendingQuads_ + 1 > kMaxQuads) flush();
    // Premultiplied vertex colour.
    const uint8_t r = toByte(c.r * c.a), g = toByte(c.g * c.a), b = toByte(c.b * c.a), a = toByte(c.a);
    // An opaque picture at full alpha blended (ONE, ONE_MINUS_SRC_ALPHA) is
    // its own colour: drawing it with blending off gives the same pixels for
    // less work per pixel.
    const bool opaque = opaqueTexture && a == 255 && blend == BlendFunc::ALPHA;
    // Corners are transformed here rather than in the shader, so quads of different nodes can
    // share one draw call.
    const Vec2 p0 = w.apply({d.getMinX(), d.getMinY()});
    const Vec2 p1 = w.apply({d.getMaxX(), d.getMinY()});
    const Vec2 p2 = w.apply({d.getMinX(), d.getMaxY()});
    const Vec2 p3 = w.apply({d.getMaxX(), d.getMaxY()});
    // The upright box around the corners. For a rotated quad it is larger than the quad, so the
    // overlap test can only err towards keeping the order.
    const float x0 = std::min({p0.x, p1.x, p2.x, p3.x}), x1 = std::max({p0.x, p1.x, p2.x, p3.x});
    const float y0 = std::min({p0.y, p1.y, p2.y, p3.y}), y1 = std::max({p0.y, p1.y, p2.y, p3.y});
    const Rect box(x0, y0, x1 - x0, y1 - y0);

    // The latest batch of this texture and blend that the quad can join
    // without passing over anything it overlaps.
    size_t target = pendingCount_;
    size_t tests = 0;
    const size_t stop = pendingCount_ > kLookback ? pendingCount_ - kLookback : 0;
    // Walks from the newest batch back. With batches A (texture 1) and B (texture 2), a new quad
    // of texture 1 joins A if it touches nothing in B; if it overlaps a quad in B it must be drawn
    // after B and opens a third batch.
    for (size_t i = pendingCount_; i > stop; --i) {
        const PendingBatch& batch = pending_[i - 1];
        // Tested before the overlap, because joining a batch puts the quad after everything in it,
        // which is already the right order.
        if (batch.texture == texture && batch.blend == blend && batch.opaque == opaque) {
            target = i - 1;
            break;
        }
        // One test against the batch's bounds often saves testing its quads one by one.
        if (!overlaps(box, batch.bounds)) continue;
        bool hit = false;
        for (const Rect& other : batch.boxes) {
            // The count runs over all batches this quad looks at. Past the limit the quad is
            // treated as overlapping, which costs a batch but leaves the picture right.
            if (++tests > kMaxOverlapTests || overlaps(box, other)) {
                hit = true;
                break;
            }
        }
        if (hit) break;
    }
    // Slots beyond pendingCount_ are left from earlier flushes and are reused with their memory.
    if (target == pendingCount_) {
        if (pending_.size() <= pendingCount_) pending_.emplace_back();
        PendingBatch& fresh = pending_[pendingCount_++];
        fresh.texture = texture;
        fresh.blend = blend;
        fresh.opaque = opaque;
        fresh.vertices.clear();
        fresh.boxes.clear();
        fresh.bounds = box;
    } else if (target + 1 != pendingCount_) {
        ++stats_.quadsMoved;
    }
    PendingBatch& batch = pending_[target];
    // In a fresh batch the bounds are this box already.
    if (!batch.boxes.empty()) batch.bounds = unite(batch.bounds, box);
    batch.boxes.push_back(box);
    // v0 is the top of the picture, v1 its bottom.
    batch.vertices.push_back({p0.x, p0.y, u0, v1, r, g, b, a});
    batch.vertices.push_back({p1.x, p1.y, u1, v1, r, g, b, a});
    batch.vertices.push_back({p2.x, p2.y, u0, v0, r, g, b, a});
    batch.vertices.push_back({p3.x, p3.y, u1, v0, r, g, b, a});
    ++pendingQuads_;
}

// --- textures ---------------------------------------------------------------

namespace {

// Scales rows down by area averaging (premultiplied RGBA in, premultiplied
// RGBA out), one source row at a time; each finished band of output rows
// goes to `emit`.
class RowScaler {
public:
    // Works out the column weights once, since they are the same for every row. Scaling 3 columns
    // to 2, output column 0 covers source 0..1.5 and takes 2/3 of column 0 and 1/3 of column 1;
    // column 1 takes 1/3 and 2/3 of the last two.
    RowScaler(int srcW, int srcH, int dstW, int dstH, int bandRows)
        : srcH_(srcH), dstW_(dstW), dstH_(dstH), band_(bandRows),
          sy_(static_cast<double>(srcH) / dstH), acc_(static_cast<size_t>(dstW) * 4, 0.0), line_(acc_.size()) {
        const double sx = static_cast<double>(srcW) / dstW;
        for (int x = 0; x < dstW; ++x) {
            const double a = x * sx, b = std::min<double>(srcW, (x + 1) * sx);
            first_.push_back(static_cast<int>(weights_.size()));
            for (int i = static_cast<int>(a); i < srcW && i < b; ++i) {
                const double w = (std::min<double>(b, i + 1) - std::max<double>(a, i)) / (b - a);
                if (w > 0) weights_.push_back({i, static_cast<float>(w)});
            }
        }
        // The closing entry, so the weights of column x run from first_[x] up to first_[x + 1] for
        // the last column too.
        first_.push_back(static_cast<int>(weights_.size()));
        out_.reserve(static_cast<size_t>(dstW) * 4 * bandRows);
    }
    // Rows must come once each, in order from 0, because sums carry over from row to row. The row
    // is shrunk sideways first, then shared out among the output rows it covers. `emit` gets a
    // pointer that holds only during the call, since the band's buffer is reused.
    template <class Emit>
    void row(int y, const uint8_t* rgba, Emit&& emit) {
        for (int x = 0; x < dstW_; ++x) {
            float c[4] = {0, 0, 0, 0};
            for (int k = first_[x]; k < first_[x + 1]; ++k) {
                const uint8_t* p = rgba + static_cast<size_t>(weights_[k].src) * 4;
                for (int i = 0; i < 4; ++i) c[i] += p[i] * weights_[k].w;
            }
            for (int i = 0; i < 4; ++i) line_[static_cast<size_t>(x) * 4 + i] = c[i];
        }
        // A source row spans y to y + 1. Scaling 3 rows to 2, each output row is 1.5 tall, so
        // source row 1 gives half to output row 0 and half to row 1.
        double top = y;
        const double bottom = y + 1;
        while (top < bottom && outY_ < dstH_) {
            // The last output row ends exactly at the source height, so rounding in sy_ cannot
            // leave it unfinished.
            const double outBottom = outY_ + 1 == dstH_ ? srcH_ : (outY_ + 1) * sy_;
            const double part = std::min(bottom, outBottom) - top;
            for (size_t i = 0; i < acc_.size(); ++i) acc_[i] += line_[i] * part;
            covered_ += part;
            top += part;
            // The output row still needs source rows. The small tolerance absorbs rounding in the
            // running position.
            if (top < outBottom - 1e-9) break;
            for (size_t i = 0; i < acc_.size(); ++i) {
                // Dividing by the height actually added keeps the average exact; the added 0.5
                // turns truncation into rounding.
                const double v = acc_[i] / covered_ + 0.5;
                out_.push_back(static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)));
                acc_[i] = 0;
            }
            covered_ = 0;
            ++outY_;
            // The last band may be shorter than band_, so its row count is passed along.
            if (outY_ - outFirst_ == band_ || outY_ == dstH_) {
                emit(outFirst_, out_.data(), outY_ - outFirst_);
                out_.clear();
                outFirst_ = outY_;
            }
        }
    }

private:
    struct Weight {
        int src;
        float w;
    };
    int srcH_, dstW_, dstH_, band_;
    double sy_;
    std::vector<int> first_;
    std::vector<Weight> weights_;
    std::vector<double> acc_;
    std::vector<float> line_;
    std::vector<uint8_t> out_;
    // Source rows, in fractions, added to acc_ for the current output row.
    double covered_ = 0;
    // outY_ is the output row being summed, outFirst_ the first row of the band not yet handed
    // over.
    int outY_ = 0, outFirst_ = 0;
};

}  // namespace

// Factor by which a picture is shrunk when it is loaded. Content scale 3 at 1.5 pixels a unit
// gives 0.5; content scale 2 at 1.9 gives 0.95, too small a saving, so 1. The floor of 1 on the
// density means 0.5 pixels a unit still gives 1/3, not 1/6.
float GlRenderer::textureScaleFor(float contentScale, float pixelsPerUnit) {
    // Pictures made for a larger scale than the window shows (the "fhd" art in
    // a window between the two scales) are kept at the window's own density.
    if (!(contentScale > 1.f) || !(pixelsPerUnit > 0.f)) return 1.f;
    const float scale = std::max(1.f, pixelsPerUnit) / contentScale;
    return scale < 0.9f ? scale : 1.f;
}

// Gives the GL texture for a picture, decoding the file the first time, after a change of context,
// or when the stored size has become too small. An id of 0 means there is nothing to draw, for a
// null texture or a file that could not be read.
GlRenderer::GlTextureInfo GlRenderer::textureFor(Texture2D* texture) {
    GlTextureInfo info;
    if (!texture) return info;
    if (texture->isRenderTarget()) return renderTargetTexture(texture, nullptr);
    auto* data = dynamic_cast<GlTextureData*>(texture->getBackendData());
    // The density asked for is that of the current target. A texture 1000 wide stored at 500 is
    // loaded again when 0.75 is wanted (500 is below 735), while the 2% slack ignores small
    // changes. One stored larger than needed is kept.
    const float wanted = downscale_ ? textureScaleFor(Director::getInstance()->getContentScaleFactor(), pixelScale()) : 1.f;
    // A texture kept smaller than the window now needs (it grew) is made again.
    const bool tooSmall = data && data->texture && data->storedWidth < data->width &&
                          static_cast<float>(data->storedWidth) < wanted * data->width * 0.98f;
    if (!data || data->generation != gGeneration.load() || tooSmall) {
        if (tooSmall && pendingQuads_ > 0) flush();  // gathered quads may still sample the old texture
        auto fresh = std::make_unique<GlTextureData>();
        fresh->generation = gGeneration.load();
        // Decoded and uploaded a band of rows at a time: the driver's copy is
        // the only whole one (an fhd atlas is 62 MB of RGBA).
        struct Upload : PngRowSink {
            GlRenderer& r;
            GlTextureData& d;
            float scale;
            std::unique_ptr<RowScaler> scaler;
            Upload(GlRenderer& renderer, GlTextureData& data, float s) : r(renderer), d(data), scale(s) {}
            // Learns the picture's size before any row arrives and allocates the texture at its
            // stored size, rounded up and at least 1 x 1.
            bool begin(int width, int height) override {
                d.width = width;
                d.height = height;
                d.storedWidth = width;
                d.storedHeight = height;
                if (scale < 1.f) {
                    d.storedWidth = std::max(1, static_cast<int>(std::ceil(width * scale)));
                    d.storedHeight = std::max(1, static_cast<int>(std::ceil(height * scale)));
                    scaler = std::make_unique<RowScaler>(width, height, d.storedWidth, d.storedHeight, 64);
                }
                Image blank;
                blank.width = d.storedWidth;
                blank.height = d.storedHeight;
                d.texture = r.uploadRgba(blank);
                // Starts true and is cleared by the first band that has a pixel with alpha below
                // 255.
                d.opaque = true;
                return d.texture != 0;
            }
            // Writes finished rows at their place in the stored texture; firstRow counts stored
            // rows, which differ from the file's when scaling.
            void store(int firstRow, const uint8_t* rgba, int count) {
                r.gl_.BindTexture(GL_TEXTURE_2D, d.texture);
                r.gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, d.storedWidth, count, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            }
            // Multiplies colours by alpha in place, then stores the rows or feeds them to the
            // scaler. Averaging must come after the multiplication, or the colour of transparent
            // pixels would bleed into the edges. The 127 rounds to nearest: 200 at alpha 128
            // becomes 100.
            void rows(int firstRow, uint8_t* rgba, int count) override {
                const size_t bytes = static_cast<size_t>(d.width) * count * 4;
                bool opaque = true;
                for (size_t i = 0; i < bytes; i += 4) {
                    const unsigned a = rgba[i + 3];
                    opaque = opaque && a == 255;
                    for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>((rgba[i + c] * a + 127) / 255);
                }
                d.opaque = d.opaque && opaque;
                if (!scaler) {
                    store(firstRow, rgba, count);
                    return;
                }
                for (int i = 0; i < count; ++i)
                    scaler->row(firstRow + i, rgba + static_cast<size_t>(d.width) * 4 * i,
                                [this](int y, const uint8_t* out, int n) { store(y, out, n); });
            }
        } upload(*this, *fresh, wanted);
        // A file that fails part way has already made a texture; it is deleted so that no
        // half-filled picture shows.
        if (!readPngRows(texture->getPath(), upload) && fresh->texture) {
            gl_.DeleteTextures(1, &fresh->texture);
            fresh->texture = 0;
            fresh->width = fresh->height = fresh->storedWidth = fresh->storedHeight = 0;
            fresh->opaque = false;
        }
        // The pointer is taken before the move, which empties `fresh`; from then on the Texture2D
        // owns the data.
        data = fresh.get();
        texture->setBackendData(std::move(fresh));  // a failed decode is remembered (draws nothing)
    }
    info.id = data->texture;
    info.width = data->width;
    info.height = data->height;
    info.opaque = data->opaque;
    return info;
}

// GPU bytes of the stored picture, which can be fewer than the file's size implies. Asking does
// not load anything: a texture not yet uploaded, or from another context, counts 0.
size_t GlRenderer::textureBytes(Texture2D* texture) {
    auto* data = texture ? dynamic_cast<GlTextureData*>(texture->getBackendData()) : nullptr;
    if (!data || !data->texture || data->generation != gGeneration.load()) return 0;
    return static_cast<size_t>(data->storedWidth) * data->storedHeight * 4;
}

// Makes a render target's texture and framebuffer on first use. beginRenderTexture passes `fbo` to
// draw into it; textureFor passes null because it only wants the picture.
GlRenderer::GlTextureInfo GlRenderer::renderTargetTexture(Texture2D* texture, GLuint* fbo) {
    GlTextureInfo info;
    auto* data = dynamic_cast<GlTextureData*>(texture->getBackendData());
    if (!data || data->generation != gGeneration.load()) {
        auto fresh = std::make_unique<GlTextureData>();
        fresh->generation = gGeneration.load();
        fresh->width = fresh->storedWidth = std::max(1, texture->getPixelsWide());
        fresh->height = fresh->storedHeight = std::max(1, texture->getPixelsHigh());
        Image blank;
        blank.width = fresh->width;
        blank.height = fresh->height;
        fresh->texture = uploadRgba(blank);
        gl_.GenFramebuffers(1, &fresh->fbo);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, fresh->fbo);
        gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fresh->texture, 0);
        gl_.GenRenderbuffers(1, &fresh->depthStencil);
        gl_.BindRenderbuffer(GL_RENDERBUFFER, fresh->depthStencil);
        // ES 2 has no combined attachment point, so the one packed renderbuffer is attached twice.
        // Without packed storage the target gets a stencil and no depth; depth testing is off
        // anyway.
        if (gl_.packedDepthStencil) {
            gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, fresh->width, fresh->height);
            gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fresh->depthStencil);
            gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, fresh->depthStencil);
        } else {
            gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, fresh->width, fresh->height);
            gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, fresh->depthStencil);
        }
        if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Without a stencil the target still takes colour.
            gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        // Creation can happen in the middle of a frame, when a quad first uses the target's
        // picture, so the framebuffer in use is bound again.
        const GLuint current = targets_.empty() ? 0 : targets_.back().fbo;
        gl_.BindFramebuffer(GL_FRAMEBUFFER, current);
        data = fresh.get();
        texture->setBackendData(std::move(fresh));
    }
    info.id = data->texture;
    info.width = data->width;
    info.height = data->height;
    // GL draws with row 0 at the bottom, while decoded files are stored top row first. The flag
    // makes drawQuads mirror the vertical coordinates.
    info.flipV = true;
    if (fbo) *fbo = data->fbo;
    return info;
}

// --- drawing ----------------------------------------------------------------

void GlRenderer::drawColorRect(const AffineTransform& world, const Rect& rect, const Color4F& color) {
    if (targets_.empty() || rect.size.width == 0.f || rect.size.height == 0.f) return;
    // Fully transparent rectangles change no pixel, but in the mask phase a shape can count by its
    // area alone, so there they are kept.
    if (color.a <= 0.f && !targets_.back().writingStencil) return;
    // Passed as opaque because the texel is white at full alpha; at colour alpha 1 the rectangle
    // is drawn without blending.
    appendQuad(white_, BlendFunc::ALPHA, world, rect, 0.f, 0.f, 1.f, 1.f, color, true);
}

// The texture is resolved for each quad, so one call may mix textures; appendQuad sorts them into
// batches. Quads whose texture is missing are passed over and the rest still drawn.
void GlRenderer::drawQuads(const AffineTransform& world, const TexturedQuad* quads, size_t count,
                           const BlendFunc& blend) {
    if (targets_.empty()) return;
    for (size_t i = 0; i < count; ++i) {
        const TexturedQuad& q = quads[i];
        if (q.color.a <= 0.f && !targets_.back().writingStencil) continue;
        const GlTextureInfo tex = textureFor(q.texture);
        if (!tex.id || tex.width <= 0 || tex.height <= 0) continue;
        // Divided by the picture's own size, not the stored one, so a picture kept at half size
        // needs no other coordinates: source 250..500 of 1000 gives 0.25..0.5 either way.
        float u0 = q.source.getMinX() / tex.width, u1 = q.source.getMaxX() / tex.width;
        float v0 = q.source.getMinY() / tex.height, v1 = q.source.getMaxY() / tex.height;  // top, bottom
        if (tex.flipV) {
            v0 = 1.f - v0;
            v1 = 1.f - v1;
        }
        // Flipping swaps texture coordinates only; the quad stays where it is on screen.
        if (q.flipX) std::swap(u0, u1);
        if (q.flipY) std::swap(v0, v1);
        appendQuad(tex.id, blend, world, q.dest, u0, v0, u1, v1, q.color, tex.opaque);
    }
}

// Halves the four bytes of a texel to two. This loses nothing as long as red, green and blue are
// equal, which holds for white label pictures; green and blue are not looked at.
void GlRenderer::toLuminanceAlpha(const uint8_t* rgba, int texels, uint8_t* out) {
    for (int i = 0; i < texels; ++i) {
        out[2 * i] = rgba[4 * i];          // red = green = blue: the premultiplied white
        out[2 * i + 1] = rgba[4 * i + 3];  // coverage
    }
}

// Removes one picture from the cache and gives back its GPU room; an unknown key does nothing. It
// may flush, so it can draw in the middle of a call that only meant to look up a label.
void GlRenderer::evictLabel(const std::string& key) {
    auto it = labels_->entries.find(key);
    if (it == labels_->entries.end()) return;
    LabelCache::Entry& e = it->second;
    // Quads gathered since the last flush may still sample the picture: draw them first.
    if (e.lastFlush == flushes_ && pendingQuads_ > 0) flush();
    // The slot's texels are left as they are; the next picture there overwrites them together with
    // its border.
    if (e.page >= 0 && static_cast<size_t>(e.page) < labels_->pages.size())
        LabelCache::release(labels_->pages[static_cast<size_t>(e.page)], e.shelf, e.x, e.w);
    if (e.texture) {
        gl_.DeleteTextures(1, &e.texture);
        // The subtraction is capped, as an unsigned count would wrap around to a huge value below
        // zero.
        labels_->ownBytes -= std::min(labels_->ownBytes, e.bytes);
    }
    labels_->order.erase(e.lru);
    labels_->entries.erase(it);
}

// Finds room in a page for a picture and uploads it there, filling `slot`. False, with nothing
// uploaded, sends the caller to a texture of its own; that is the case for a picture over 1022
// texels on a side, since the border adds 2.
bool GlRenderer::placeLabel(const Image& pic, LabelSlot& slot) {
    const int w = pic.width + 2 * kLabelPad, h = pic.height + 2 * kLabelPad;
    if (w > kPageSize || h > kPageSize) return false;
    auto& pages = labels_->pages;
    int shelf = -1, x = 0, y = 0;
    slot.page = -1;
    // Tries the existing pages, then adds a page if count and budget allow, then evicts the oldest
    // picture and tries again. Each eviction shortens the list, so the loop ends.
    for (;;) {
        for (size_t i = 0; i < pages.size() && slot.page < 0; ++i)
            if (LabelCache::place(pages[i], w, h, shelf, x, y)) slot.page = static_cast<int>(i);
        if (slot.page >= 0) break;
        if (pages.size() < kMaxPages && labels_->bytes() + kPageBytes <= kLabelByteBudget) {
            LabelCache::Page page;
            page.texture = uploadLabelTexture(kPageSize, kPageSize, nullptr);
            pages.push_back(page);
            continue;
        }
        // Nothing is left to evict and there is still no room.
        if (labels_->order.empty()) return false;
        // Full: the picture drawn least recently gives its room.
        const std::string oldest = labels_->order.front();
        evictLabel(oldest);
    }
    // The picture inside a transparent border, written together.
    std::vector<uint8_t> padded(static_cast<size_t>(w) * h * kLabelTexelBytes, 0);
    // Picture row 0 starts at texel 1 of padded row 1; the rest of the buffer stays zero and forms
    // the border.
    for (int row = 0; row < pic.height; ++row)
        toLuminanceAlpha(pic.rgba.data() + static_cast<size_t>(row) * pic.width * 4, pic.width,
                         padded.data() + (static_cast<size_t>(row + kLabelPad) * w + kLabelPad) * kLabelTexelBytes);
    gl_.BindTexture(GL_TEXTURE_2D, pages[static_cast<size_t>(slot.page)].texture);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, padded.data());
    ++stats_.textureUploads;
    slot.shelf = shelf;
    slot.x = x;
    slot.w = w;
    // Coordinates of the inner part: a slot at x = 10 with a picture 50 wide gives 11/1024 to
    // 61/1024.
    slot.uv[0] = static_cast<float>(x + kLabelPad) / kPageSize;
    slot.uv[1] = static_cast<float>(y + kLabelPad) / kPageSize;
    slot.uv[2] = static_cast<float>(x + kLabelPad + pic.width) / kPageSize;
    slot.uv[3] = static_cast<float>(y + kLabelPad + pic.height) / kPageSize;
    return true;
}

// Looks a label's picture up, making it on a miss, and marks it as the most recently drawn.
// Returns the texture to sample, or 0 when the label has no picture; nodeRect and uv are filled in
// either case.
GLuint GlRenderer::labelPicture(const Label& label, float scale, Rect& nodeRect, float uv[4]) {
    const std::string key = TextRasterizer::cacheKey(label, scale);
    auto& entries = labels_->entries;
    auto it = entries.find(key);
    if (it == entries.end()) {
        // Room is made before the new entry is added, so the count stays within the limit.
        while (entries.size() >= kLabelCacheLimit && !labels_->order.empty()) {
            const std::string oldest = labels_->order.front();
            evictLabel(oldest);
        }
        TextPicture pic;
        LabelCache::Entry e;
        ++stats_.labelRasterized;
        // If rasterizing gives nothing, the entry is stored without page or texture, and later
        // calls return 0 without trying again.
        if (text_->rasterize(label, scale, pic)) {
            e.nodeRect = pic.nodeRect;
            LabelSlot slot;
            if (placeLabel(pic.image, slot)) {
                e.page = slot.page;
                e.shelf = slot.shelf;
                e.x = slot.x;
                e.w = slot.w;
                std::copy_n(slot.uv, 4, e.uv);
            } else {
                // Larger than a page: a texture of its own, within the budget.
                e.bytes = static_cast<size_t>(pic.image.width) * pic.image.height * kLabelTexelBytes;
                // Evicts from the oldest on until the picture fits. One that is too large even
                // then is still made once the list is empty, so a huge label shows despite the
                // budget. Pages stay allocated and keep counting.
                while (labels_->bytes() + e.bytes > kLabelByteBudget && !labels_->order.empty()) {
                    const std::string oldest = labels_->order.front();
                    evictLabel(oldest);
                }
                e.page = -1;
                std::vector<uint8_t> la(e.bytes);
                toLuminanceAlpha(pic.image.rgba.data(), pic.image.width * pic.image.height, la.data());
                e.texture = uploadLabelTexture(pic.image.width, pic.image.height, la.data());
                labels_->ownBytes += e.bytes;
                e.uv[0] = e.uv[1] = 0.f;
                e.uv[2] = e.uv[3] = 1.f;
            }
        }
        // The list node comes first because the entry stores its iterator.
        e.lru = labels_->order.insert(labels_->order.end(), key);
        it = entries.emplace(key, e).first;
    } else {
        // Moves the node to the end, the most recently drawn place, without copying the key or
        // invalidating lru.
        labels_->order.splice(labels_->order.end(), labels_->order, it->second.lru);
    }
    LabelCache::Entry& e = it->second;
    e.lastUsed = frame_;
    e.lastFlush = flushes_;
    GLuint texture = e.texture;
    // The page's texture is looked up now rather than stored in the entry, which holds just the
    // page's index.
    if (e.page >= 0) texture = labels_->pages[static_cast<size_t>(e.page)].texture;
    nodeRect = e.nodeRect;
    std::copy_n(e.uv, 4, uv);
    return texture;
}

// Tells where a label's picture lies in node space without drawing or making it. False means the
// picture is not cached at the window's scale, so its extent is unknown; an empty rectangle means
// the label draws nothing.
bool GlRenderer::labelBounds(const Label& label, Rect& nodeRect) {
    // The window's own scale: this runs between frames. Only pictures made
    // already are known (making one here could push out another the frame
    // still draws, and it would be made twice).
    const float scale = frameScene_.height > 0 ? frameViewport_.size.height / frameScene_.height : 1.f;
    if (label.getLines().empty()) {
        nodeRect = Rect();
        return true;
    }
    // A plain look-up: neither lastUsed nor the order changes, so asking does not keep a picture
    // alive.
    auto it = labels_->entries.find(TextRasterizer::cacheKey(label, scale));
    if (it == labels_->entries.end()) return false;
    const LabelCache::Entry& e = it->second;
    nodeRect = (e.texture || e.page >= 0) ? e.nodeRect : Rect();
    return true;
}

void GlRenderer::drawLabel(const AffineTransform& world, const Label& label) {
    if (targets_.empty()) return;
    const float opacity = label.getDisplayedOpacity() / 255.f;
    const Color4B& tc = label.getTextColor();
    const Color3B& dc = label.getDisplayedColor();
    // The text colour is tinted by the node's colour, and its alpha scaled by the node's opacity.
    // Alpha 128 at opacity 128 gives about 0.25. The picture itself is white, so one cached
    // picture serves all tints.
    const Color4F color(tc.r / 255.f * dc.r / 255.f, tc.g / 255.f * dc.g / 255.f, tc.b / 255.f * dc.b / 255.f,
                        tc.a / 255.f * opacity);
    if (color.a <= 0.f && !targets_.back().writingStencil) return;
    Rect nodeRect;
    float uv[4];
    // The scale is that of the current target, so the picture's texels match the pixels it lands
    // on when the node itself is not scaled.
    const GLuint texture = labelPicture(label, pixelScale(), nodeRect, uv);
    if (!texture) return;
    appendQuad(texture, BlendFunc::ALPHA, world, nodeRect, uv[0], uv[1], uv[2], uv[3], color);
}

// --- clipping ----------------------------------------------------------------

void GlRenderer::pushScissor(const Rect& sceneRect) {
    if (targets_.empty()) return;
    // Quads gathered so far belong to the old clip and are drawn before it changes.
    flush();
    TargetState& t = targets_.back();
    // Turns scene units into pixels of the target. With a viewport at x = 100 that is 1600 wide
    // for a scene of 800, sx is 2 and scene x = 50 becomes pixel 200.
    const float sx = t.viewport.size.width / t.scene.width, sy = t.viewport.size.height / t.scene.height;
    Rect px(t.viewport.origin.x + sceneRect.origin.x * sx, t.viewport.origin.y + sceneRect.origin.y * sy,
            sceneRect.size.width * sx, sceneRect.size.height * sy);
    // Cut to the enclosing clip, so the top of the stack alone is the clip in force and popping it
    // brings the outer one back.
    if (!t.scissors.empty()) px = intersect(px, t.scissors.back());
    t.scissors.push_back(px);
    applyScissor();
}

void GlRenderer::popScissor() {
    // A pop without a matching push is ignored.
    if (targets_.empty() || targets_.back().scissors.empty()) return;
    flush();
    targets_.back().scissors.pop_back();
    applyScissor();
}

// Opens a clip level: what is drawn next is its shape, until useStencil switches to content and
// endStencil closes the level. `inverted` shows content outside the shape instead of inside.
void GlRenderer::beginStencil(float alphaThreshold, bool inverted) {
    if (targets_.empty()) return;
    flush();
    TargetState& t = targets_.back();
    StencilLevel level;
    level.inverted = inverted;
    level.active = static_cast<int>(t.stencils.size()) < kMaxStencilLevels;
    // Pushed even when past the last bit, so that the matching endStencil pops this level and not
    // an outer one.
    t.stencils.push_back(level);
    t.writingStencil = true;
    t.alphaThreshold = alphaThreshold;
    if (level.active) {
        // Clear this level's bit (inside the current scissor, which bounds
        // everything this level can clip anyway).
        const GLuint bit = 1u << (t.stencils.size() - 1);
        // The mask limits the clear to this bit, so the shapes of enclosing levels stay.
        gl_.StencilMask(bit);
        gl_.ClearStencil(0);
        gl_.Clear(GL_STENCIL_BUFFER_BIT);
    }
    applyStencil();
}

// Ends the mask phase of the innermost level. The flush must come before writingStencil changes,
// because it draws the last mask shapes with the mask's program and stencil state.
void GlRenderer::useStencil() {
    if (targets_.empty() || targets_.back().stencils.empty()) return;
    flush();
    targets_.back().writingStencil = false;
    applyStencil();
}

// Closes the innermost level and goes back to the clipping of those around it. Its bit is left in
// the buffer: no test looks at it any more, and beginStencil clears it before the next use.
void GlRenderer::endStencil() {
    if (targets_.empty() || targets_.back().stencils.empty()) return;
    flush();
    TargetState& t = targets_.back();
    t.stencils.pop_back();
    t.writingStencil = false;
    applyStencil();
}

// --- render targets ------------------------------------------------------------

void GlRenderer::beginRenderTexture(RenderTexture* target, bool clear, const Color4F& clearColor) {
    if (targets_.empty() || !target || !target->getTexture()) return;
    // Quads gathered for the outer target are drawn there before the framebuffer changes.
    flush();
    GLuint fbo = 0;
    const GlTextureInfo tex = renderTargetTexture(target->getTexture(), &fbo);
    TargetState t;
    t.fbo = fbo;
    // The whole texture is the viewport, and the target starts without scissors or stencils: clips
    // of the outer target do not reach into it.
    t.viewport = Rect(0.f, 0.f, static_cast<float>(tex.width), static_cast<float>(tex.height));
    Size scene = target->getContentSize();
    // A node without a size would make the projection divide by zero, so one unit then stands for
    // one pixel.
    if (scene.width <= 0 || scene.height <= 0) scene = Size(static_cast<float>(tex.width), static_cast<float>(tex.height));
    t.scene = scene;
    targets_.push_back(t);
    applyTarget();
    if (clear) {
        // Multiplied by alpha because the target holds premultiplied colour, like everything else
        // drawn into it.
        gl_.ClearColor(clearColor.r * clearColor.a, clearColor.g * clearColor.a, clearColor.b * clearColor.a, clearColor.a);
        // The stencil mask may still be limited by the outer target's clipping, which would leave
        // old bits behind.
        gl_.StencilMask(0xFF);
        gl_.ClearStencil(0);
        gl_.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

// Returns to the target below, whose viewport, scissor and stencil applyTarget sets again from its
// saved state. The window itself is not popped.
void GlRenderer::endRenderTexture() {
    if (targets_.size() <= 1) return;
    flush();
    targets_.pop_back();
    applyTarget();
}

// Saves what the window's framebuffer holds. While frames are kept, the picture reaches the window
// only in endFrame, so this belongs after it. Only the bands in work are in memory, not the whole
// image. False for an empty frame or when saving fails.
bool GlRenderer::writeFramebufferPng(const std::string& path) {
    flush();
    const int width = static_cast<int>(framePixels_.width), height = static_cast<int>(framePixels_.height);
    if (width <= 0 || height <= 0) return false;
    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // A band of rows at a time: GL's rows run bottom up, the file's top down.
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> row(stride);
    const bool ok = savePngRows(path, width, height, [&](int firstRow, int count, uint8_t* rgba) {
        // Turns file rows into GL rows: for height 100, the first 10 rows of the file are GL rows
        // 90 to 99.
        gl_.ReadPixels(0, height - firstRow - count, width, count, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // The band arrives bottom row first, so its rows are swapped end for end; with an odd
        // count the middle one stays.
        for (int top = 0, bottom = count - 1; top < bottom; ++top, --bottom) {
            uint8_t* a = rgba + stride * static_cast<size_t>(top);
            uint8_t* b = rgba + stride * static_cast<size_t>(bottom);
            std::copy_n(a, stride, row.data());
            std::copy_n(b, stride, a);
            std::copy_n(row.data(), stride, b);
        }
        return true;
    });
    // Reading needed the window bound; the current target is bound again so that drawing can go
    // on.
    if (!targets_.empty()) gl_.BindFramebuffer(GL_FRAMEBUFFER, targets_.back().fbo);
    return ok;
}

// Returns the window's picture in memory, top row first, or an empty image when the frame has no
// size. Like writeFramebufferPng it reads the window, not the kept copy.
Image GlRenderer::readFramebuffer() {
    flush();
    Image img;
    img.width = static_cast<int>(framePixels_.width);
    img.height = static_cast<int>(framePixels_.height);
    if (img.empty()) return Image{};
    img.rgba.resize(static_cast<size_t>(img.width) * img.height * 4);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_.ReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
    if (!targets_.empty()) gl_.BindFramebuffer(GL_FRAMEBUFFER, targets_.back().fbo);
    // ReadPixels delivers the bottom row first, and callers get the top row first.
    flipRows(img);
    return img;
}

}  // namespace engine::sdl
