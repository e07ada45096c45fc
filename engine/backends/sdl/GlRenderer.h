// GlRenderer: the one batched sprite renderer of the windowed backend, an
// implementation of UiRenderer over OpenGL ES 2.0 (or desktop GL 2.1).
//
// Every draw becomes textured quads transformed on the CPU. Between clip
// state changes (scissor, stencil, render target, the end of the frame) the
// quads are gathered into batches of one texture and blend function: a quad
// joins the latest batch of its texture when nothing drawn after that batch
// overlaps it on screen, otherwise it opens a new batch. Each batch is one
// glDrawElements call, so a board of atlas tiles with a character on each
// (tile, label, tile, label ...) costs two calls, not one per node.
// Label pictures share a few 1024 x 1024 page textures (shelf packed, each
// picture inside a transparent border written with it), which is what lets
// labels batch with each other. The cache has a byte budget and evicts the
// least recently drawn pictures one by one; their slots are reused.
// Colours are premultiplied: textures are premultiplied when uploaded and
// vertex colours before they are stored, and blending is
// (ONE, ONE_MINUS_SRC_ALPHA) for colour and alpha alike, so render targets
// stay opaque where opaque pictures were drawn.
// Clipping: scissor rectangles nest by intersection; stencil clipping uses
// one stencil bit per nesting level (at most 8; deeper levels do not clip),
// the alpha threshold through a discarding shader. Render textures are
// framebuffer objects with a packed depth 24 / stencil 8 buffer.
// Labels are rasterized with SDL2_ttf (TextRasterizer) at font size x pixel
// scale in white and tinted by the vertex colour; the pictures are cached
// by text, font, pixel size and line layout (not colour).
// Partial frames (setDamage) clear and draw only inside damage rectangles
// with the scissor; windows keep a copy of the last frame for them
// (setKeepFrames).
// Leaves out: rotated atlas frames (drawn unrotated), meshes, custom
// shaders, depth testing, mipmaps.
// Depends on GlApi (a current GL context), engine/ui (UiRenderer, Texture2D,
// Label, RenderTexture), TextRasterizer, Image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/backends/sdl/GlApi.h"
#include "engine/backends/sdl/Image.h"
#include "engine/ui/UiRenderer.h"

namespace engine::sdl {

class TextRasterizer;

// Per frame, reset by beginFrame.
struct RenderStats {
    int drawCalls = 0;       // glDrawElements calls
    int quads = 0;           // quads drawn
    int textureUploads = 0;  // textures (files, label pictures) sent to the GPU
    int labelRasterized = 0; // label pictures made (cache misses)
    int quadsMoved = 0;      // quads that joined an earlier batch of their texture
    int damageRects = 0;     // 0: the whole frame was drawn; else the rectangles redrawn
    float redrawnShare = 1.f;  // the share of the frame's pixels redrawn
};

class GlRenderer : public UiRenderer {
public:
    // gl must be loaded and its context current for the renderer's life.
    explicit GlRenderer(GlApi& gl);
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the shaders and makes the buffers; false when GL refuses.
    bool init();

    // Where the scene lands in the window: frame size in pixels, the design
    // area's rectangle in the frame (pixels, y up) and the scene size in
    // design units that covers that rectangle.
    void setFrameTarget(const Size& framePixels, const Rect& viewportPixels, const Size& sceneSize);
    void setClearColor(const Color4F& c) { clearColor_ = c; }
    const Color4F& clearColor() const { return clearColor_; }

    // The next frame redraws only these rectangles of the window (pixels,
    // y up; clear, quads and labels alike, scissored), leaving the rest of
    // the framebuffer as the last frame left it. Only for a framebuffer whose
    // content survives the swap, and only when every pixel outside them
    // would come out the same. Used by one beginFrame; empty: all of it.
    void setDamage(std::vector<Rect> pixelRects) { damage_ = std::move(pixelRects); }

    // For a window whose back buffer is undefined after a swap: frames are
    // drawn into a kept copy (a renderbuffer of the frame's size, 4 bytes a pixel)
    // and the copy is blitted to the window (glBlitFramebuffer, exact), so the
    // next frame may redraw only its damage into it. The copy has no
    // stencil: a frame announced with setNextFrameClipped(true) is drawn
    // straight into the window, whole, and the copy is made again by the next
    // whole frame. Every frame goes through the same colour buffer, so a
    // partial frame equals a whole one. Off by default; needs canKeepFrames().
    bool canKeepFrames() const { return gl_.BlitFramebuffer != nullptr; }
    void setKeepFrames(bool on);
    bool keepsFrames() const { return keep_; }
    // The next frame uses stencil clipping or render targets.
    void setNextFrameClipped(bool clipped) { nextClipped_ = clipped; }
    // Bytes the kept copy holds (0 when none).
    size_t keptFrameBytes() const { return static_cast<size_t>(kept_.width) * kept_.height * 4; }

    // The node-space rectangle the label's picture covers in the window;
    // false when its picture is not made yet. Frames are compared with it
    // before they are drawn.
    bool labelBounds(const Label& label, Rect& nodeRect);

    void beginFrame() override;
    void endFrame() override;

    void drawColorRect(const AffineTransform& world, const Rect& rect, const Color4F& color) override;
    void drawQuads(const AffineTransform& world, const TexturedQuad* quads, size_t count,
                   const BlendFunc& blend) override;
    void drawLabel(const AffineTransform& world, const Label& label) override;

    void pushScissor(const Rect& sceneRect) override;
    void popScissor() override;

    void beginStencil(float alphaThreshold, bool inverted) override;
    void useStencil() override;
    void endStencil() override;

    void beginRenderTexture(RenderTexture* target, bool clear, const Color4F& clearColor) override;
    void endRenderTexture() override;

    // Frames begun since the renderer was made.
    uint64_t drawnFrames() const { return frame_; }
    // The statistics of the last finished frame, and of the frame so far.
    const RenderStats& lastFrameStats() const { return lastStats_; }
    const RenderStats& currentStats() const { return stats_; }

    // The window's framebuffer as it is now (call after endFrame, before the
    // buffers are swapped); row 0 at the top.
    Image readFramebuffer();
    // The same picture written to a PNG file a band of rows at a time (no
    // whole copy of the frame in memory); false when it cannot be written.
    bool writeFramebufferPng(const std::string& path);
    // Pixels per design unit of the current target (labels rasterize at it).
    float pixelScale() const;

    // A GL context generation: textures uploaded under an older context are
    // uploaded again rather than used.
    static uint64_t currentGeneration();

    TextRasterizer& textRasterizer() { return *text_; }
    // GPU bytes the label pictures hold now (pages and own textures), and
    // the most they may hold.
    size_t labelCacheBytes() const;
    static size_t labelCacheBudget();

    // Pictures drawn at a larger content scale than the target shows
    // (Director::getContentScaleFactor() above the pixels per design unit)
    // are uploaded scaled down, by area averaging, to the target's density
    // and made again if a later target needs more; on by default. Texture
    // coordinates are unchanged: they refer to the picture's own size.
    void setDownscaleTextures(bool on) { downscale_ = on; }
    // The share of a picture's size kept for a content scale and pixels per
    // design unit (1: as it is).
    static float textureScaleFor(float contentScale, float pixelsPerUnit);
    // Bytes the texture of a picture holds now (0 before its first draw).
    static size_t textureBytes(Texture2D* texture);

private:
    struct Vertex {
        float x, y, u, v;
        uint8_t r, g, b, a;
    };
    // Quads of one texture and blend function waiting for the flush, with
    // their screen boxes (scene units) for the overlap test.
    struct PendingBatch {
        GLuint texture = 0;
        BlendFunc blend;
        bool opaque = false;  // drawn with blending off: the result is the same
        std::vector<Vertex> vertices;
        std::vector<Rect> boxes;
        Rect bounds;
    };
    enum class Program { Plain, AlphaTest };
    struct StencilLevel {
        bool inverted = false;
        bool active = false;  // false past the 8th level: no clipping
    };
    struct TargetState {
        GLuint fbo = 0;
        Rect viewport;   // pixels
        Size scene;      // design units covering the viewport
        std::vector<Rect> scissors;  // pixels, already intersected
        std::vector<StencilLevel> stencils;
        bool writingStencil = false;
        float alphaThreshold = 1.f;
    };
    struct GlTextureInfo {
        GLuint id = 0;
        int width = 0, height = 0;
        bool flipV = false;  // rows stored bottom-up (render targets)
        bool opaque = false; // every texel has full alpha
    };
    struct LabelCache;
    struct LabelSlot {
        int page = -1, shelf = -1, x = 0, w = 0;
        float uv[4] = {0, 0, 1, 1};
    };

    GlTextureInfo textureFor(Texture2D* texture);
    GlTextureInfo renderTargetTexture(Texture2D* texture, GLuint* fbo);
    void appendQuad(GLuint texture, const BlendFunc& blend, const AffineTransform& world, const Rect& dest,
                    float u0, float v0, float u1, float v1, const Color4F& color, bool opaqueTexture = false);
    void flush();
    void applyTarget();
    void applyScissor();
    void applyStencil();
    Program currentProgram() const;
    GLuint compile(const char* vertex, const char* fragment);
    GLuint uploadRgba(const Image& premultiplied);
    // A label texture: two bytes a texel (null: left empty).
    GLuint uploadLabelTexture(int width, int height, const uint8_t* luminanceAlpha);
    // Premultiplied white RGBA texels as luminance + alpha pairs.
    static void toLuminanceAlpha(const uint8_t* rgba, int texels, uint8_t* out);
    bool placeLabel(const Image& picture, LabelSlot& slot);
    void evictLabel(const std::string& key);
    // The cached picture of a label at a pixel scale, made when missing:
    // its texture (0: nothing to draw), node rectangle and texture corners.
    GLuint labelPicture(const Label& label, float scale, Rect& nodeRect, float uv[4]);
    void drawBatches(size_t count);

    GlApi& gl_;
    bool downscale_ = true;
    GLuint programs_[2] = {0, 0};
    GLint projLoc_[2] = {-1, -1};
    GLint texLoc_[2] = {-1, -1};
    GLint alphaRefLoc_ = -1;
    GLuint vbo_ = 0, ibo_ = 0;
    GLuint white_ = 0;

    // Batches of the current clip segment; the first pendingCount_ are in
    // use (the rest keep their storage for the next frames).
    std::vector<PendingBatch> pending_;
    size_t pendingCount_ = 0;
    size_t pendingQuads_ = 0;
    std::vector<Vertex> upload_;
    bool blendApplied_ = false;
    bool blendEnabled_ = true;
    BlendFunc appliedBlend_;
    Program appliedProgram_ = Program::Plain;
    bool programApplied_ = false;

    Size framePixels_;
    Rect frameViewport_;
    Size frameScene_{768.f, 1366.f};
    Color4F clearColor_{0.f, 0.f, 0.f, 1.f};
    std::vector<TargetState> targets_;  // back() is current; [0] is the window
    std::vector<Rect> damage_;          // the next frame's rectangles (setDamage)
    struct KeptFrame {
        GLuint fbo = 0, colour = 0;
        int width = 0, height = 0;
        bool valid = false;  // holds the last frame
    };
    KeptFrame kept_;
    bool keep_ = false;
    bool drawingKept_ = false;  // this frame draws into the kept copy
    bool nextClipped_ = false;
    void dropKeptFrame();
    bool ensureKeptFrame(int width, int height);
    std::vector<Rect> frameDamage_;     // this frame's, pixels, whole pixels

    RenderStats stats_, lastStats_;
    std::unique_ptr<TextRasterizer> text_;
    std::unique_ptr<LabelCache> labels_;
    uint64_t frame_ = 0;
    uint64_t flushes_ = 0;  // flush() calls so far
    uint64_t statsBatches_ = 0;  // the flush whose batches the statistics counted
    bool initialized_ = false;
};

}  // namespace engine::sdl
