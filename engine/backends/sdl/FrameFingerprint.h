// FrameFingerprint: a UiRenderer that draws nothing and sums up everything
// a frame would draw (every quad with its texture, source, place, flips,
// colour and blend; label lines, font, size, alignment and colours; colour
// rectangles; scissor, stencil and render-target calls in their order) into
// one 64-bit value. Two visits of a scene that give the same value draw the
// same picture, so the windowed loop can leave an unchanged frame undrawn.
// The value depends on what is drawn, not on why it changed: a setter, an
// action, a timer or new text all show up alike.
// With recording on it also keeps every drawn item (a quad, a label, a
// colour rectangle) as a key of all that decides its pixels (the clip
// included) and its box on screen (scene units of the window, clipped), so
// two frames can be compared item by item (damageBetween).
// Leaves out: texture contents (a texture is known by its object and size).
// Depends on engine/ui (UiRenderer, Label, Texture2D, RenderTexture).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/ui/UiRenderer.h"

namespace engine::sdl {

// One drawn item of a recorded frame.
struct DrawnItem {
    uint64_t key = 0;  // everything that decides the item's pixels, its place and clip included
    Rect box;          // where it can touch the window, scene units, inside its scissor
    bool operator==(const DrawnItem& o) const {
        return key == o.key && box.origin.x == o.box.origin.x && box.origin.y == o.box.origin.y &&
               box.size.width == o.box.size.width && box.size.height == o.box.size.height;
    }
};

// Where two recorded frames of the same window, drawn over the same clear
// colour, can differ: the boxes of items only one frame has, and of items
// both have whose order relative to the others changed (the rest keep the
// longest common order). Every pixel outside the answer is drawn by the same
// items in the same order in both frames. The boxes are merged until at most
// maxRects remain (each merge takes the pair whose union adds the least area).
std::vector<Rect> damageBetween(const std::vector<DrawnItem>& before, const std::vector<DrawnItem>& after,
                                size_t maxRects);

class FrameFingerprint : public UiRenderer {
public:
    void reset() {
        h_ = kSeed;
        items_.clear();
        scissors_.clear();
        incomplete_ = stencilsWindow_ = false;
        targetDepth_ = 0;
    }
    uint64_t value() const { return h_; }

    // Keep the drawn items (off by default). labelBounds tells the node-space
    // rectangle a label's picture covers; without it labels make the frame
    // incomplete().
    void setRecording(bool on) { recording_ = on; }
    void setLabelBounds(std::function<bool(const Label&, Rect&)> bounds) { labelBounds_ = std::move(bounds); }
    const std::vector<DrawnItem>& items() const { return items_; }
    std::vector<DrawnItem> takeItems() { return std::move(items_); }
    // The frame draws something its items do not tell: stencil clipping,
    // render targets, a render target's picture, a label whose picture is
    // unknown.
    bool incomplete() const { return incomplete_; }
    // The frame clips the window itself with the stencil.
    bool stencilsWindow() const { return stencilsWindow_; }

    void add(uint64_t v) {
        h_ ^= v + 0x9e3779b97f4a7c15ull + (h_ << 6) + (h_ >> 2);
        h_ *= 0x100000001b3ull;
    }
    void add(float f) {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        add(static_cast<uint64_t>(bits));
    }
    void add(const Rect& r);
    void add(const AffineTransform& t);
    void add(const Color4F& c);
    void add(const char* bytes, size_t size);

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
    bool drawsPixels() const override { return false; }

private:
    static constexpr uint64_t kSeed = 0xcbf29ce484222325ull;
    // Starts an item: the running value is saved and the item's own key is
    // folded from kSeed; endItem restores the running value and folds the key in.
    uint64_t beginItem();
    void endItem(uint64_t saved, const AffineTransform& world, const Rect& local);

    uint64_t h_ = kSeed;
    bool recording_ = false;
    bool incomplete_ = false;
    bool stencilsWindow_ = false;
    int targetDepth_ = 0;  // render targets open
    std::vector<DrawnItem> items_;
    std::vector<Rect> scissors_;  // scene units, intersected
    std::function<bool(const Label&, Rect&)> labelBounds_;
};

}  // namespace engine::sdl
