// UiRenderer: the drawing hooks of the UI node kinds. A backend that draws
// derives its renderer from this class; the node kinds call it from draw()
// and visit() when the renderer they are given is one (headless runs pass
// none, so nothing is drawn and only the logic runs).
//
// Coordinates: `world` maps node space (design units, y up) to scene space;
// rectangles in node space are design units. Texture rectangles are texture
// pixels with the origin at the texture's top-left corner (y down), as the
// atlas description stores them.
// Leaves out: meshes, custom shaders, 3D.
// Depends on Renderer (engine/core) and Geometry.
#pragma once

#include <cstddef>

#include "engine/base/Geometry.h"
#include "engine/core/Renderer.h"

namespace engine {

class Label;
class RenderTexture;
class Texture2D;

enum class BlendFactor { Zero, One, SrcAlpha, OneMinusSrcAlpha, DstColor, OneMinusSrcColor, DstAlpha, OneMinusDstAlpha };

struct BlendFunc {
    BlendFactor src = BlendFactor::SrcAlpha;
    BlendFactor dst = BlendFactor::OneMinusSrcAlpha;
    constexpr bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
    constexpr bool operator!=(const BlendFunc& o) const { return !(*this == o); }

    static const BlendFunc ALPHA;     // straight alpha, the default
    static const BlendFunc ADDITIVE;  // glows and lights
};
inline constexpr BlendFunc BlendFunc::ALPHA{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
inline constexpr BlendFunc BlendFunc::ADDITIVE{BlendFactor::SrcAlpha, BlendFactor::One};

// One textured rectangle.
struct TexturedQuad {
    Texture2D* texture = nullptr;  // not retained; valid during the call
    Rect source;                   // texture pixels, top-left origin, y down
    bool rotated = false;          // source stored turned 90 degrees clockwise in the atlas
    Rect dest;                     // node space, design units
    bool flipX = false;            // mirror the picture inside dest
    bool flipY = false;
    Color4F color{1.f, 1.f, 1.f, 1.f};  // tint x displayed colour; a = displayed opacity (straight alpha)
};

class UiRenderer : public Renderer {
public:
    // Quads of one texture and blend function, drawn in order.
    virtual void drawQuads(const AffineTransform& world, const TexturedQuad* quads, size_t count,
                           const BlendFunc& blend) {}
    // A label: its lines (Label::getLines), font file, font size and colours.
    // Backends rasterize at font size x view scale and cache the result.
    virtual void drawLabel(const AffineTransform& world, const Label& label) {}

    // Scissor in scene space (design units), intersected with the current
    // one; push/pop nest.
    virtual void pushScissor(const Rect& sceneRect) {}
    virtual void popScissor() {}

    // Stencil clipping, nesting like the scissor:
    //   beginStencil -> draws write the mask only (pixels whose alpha passes
    //   the threshold; threshold >= 1 means every drawn pixel) ->
    //   useStencil -> draws are clipped to the mask (or to its outside when
    //   inverted) -> endStencil restores the previous clip.
    virtual void beginStencil(float alphaThreshold, bool inverted) {}
    virtual void useStencil() {}
    virtual void endStencil() {}

    // Draws between these land in the render texture (origin at its lower
    // left, design units, its own size as the viewport).
    virtual void beginRenderTexture(RenderTexture* target, bool clear, const Color4F& clearColor) {}
    virtual void endRenderTexture() {}

    // False for a renderer that only looks at what a frame would draw (the
    // windowed backend's frame recorder): work a node does once, when it is
    // drawn (a render texture's pending batch), is left for the real frame.
    virtual bool drawsPixels() const { return true; }
};

// The renderer as a UiRenderer, or null (headless, or a renderer without the
// UI hooks).
inline UiRenderer* asUiRenderer(Renderer* r) { return dynamic_cast<UiRenderer*>(r); }

}  // namespace engine
