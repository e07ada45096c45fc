// FrameFingerprint: the draw calls of a frame folded into one value.
#include "engine/backends/sdl/FrameFingerprint.h"

#include <algorithm>
#include <unordered_map>

#include "engine/ui/Label.h"
#include "engine/ui/RenderTexture.h"
#include "engine/ui/Texture.h"

namespace engine::sdl {

namespace {
enum Op : uint64_t { kRect = 1, kQuads, kLabel, kPushScissor, kPopScissor, kBeginStencil, kUseStencil, kEndStencil,
                     kBeginTarget, kEndTarget };

Rect boundsOf(const AffineTransform& w, const Rect& r) {
    const Vec2 p[4] = {w.apply({r.getMinX(), r.getMinY()}), w.apply({r.getMaxX(), r.getMinY()}),
                       w.apply({r.getMinX(), r.getMaxY()}), w.apply({r.getMaxX(), r.getMaxY()})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Vec2& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect intersection(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.getMinX(), b.getMinX()), y0 = std::max(a.getMinY(), b.getMinY());
    const float x1 = std::min(a.getMaxX(), b.getMaxX()), y1 = std::min(a.getMaxY(), b.getMaxY());
    return Rect(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0));
}

Rect unionOf(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.getMinX(), b.getMinX()), y0 = std::min(a.getMinY(), b.getMinY());
    const float x1 = std::max(a.getMaxX(), b.getMaxX()), y1 = std::max(a.getMaxY(), b.getMaxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool isEmpty(const Rect& r) { return !(r.size.width > 0.f) || !(r.size.height > 0.f); }
double area(const Rect& r) { return isEmpty(r) ? 0.0 : static_cast<double>(r.size.width) * r.size.height; }

bool touches(const Rect& a, const Rect& b) {
    return a.getMinX() <= b.getMaxX() && b.getMinX() <= a.getMaxX() && a.getMinY() <= b.getMaxY() &&
           b.getMinY() <= a.getMaxY();
}

}  // namespace

std::vector<Rect> damageBetween(const std::vector<DrawnItem>& before, const std::vector<DrawnItem>& after,
                                size_t maxRects) {
    // Pair equal items in order (the n-th copy of an item with the n-th).
    struct ItemHash {
        size_t operator()(const DrawnItem& d) const { return static_cast<size_t>(d.key); }
    };
    std::unordered_map<DrawnItem, std::vector<size_t>, ItemHash> where;
    where.reserve(before.size());
    for (size_t i = before.size(); i-- > 0;) where[before[i]].push_back(i);  // popped from the back: first first
    std::vector<bool> keptBefore(before.size(), false);
    std::vector<std::pair<size_t, size_t>> pairs;  // (after index, before index)
    std::vector<Rect> boxes;
    for (size_t i = 0; i < after.size(); ++i) {
        auto it = where.find(after[i]);
        if (it == where.end() || it->second.empty()) {
            boxes.push_back(after[i].box);
            continue;
        }
        pairs.emplace_back(i, it->second.back());
        it->second.pop_back();
    }
    // The longest run of pairs whose order is the same in both frames stays;
    // every other pair changed its place among the others.
    std::vector<size_t> tailIndex, tailValue, previous(pairs.size(), SIZE_MAX);
    for (size_t k = 0; k < pairs.size(); ++k) {
        const size_t v = pairs[k].second;
        const size_t pos = static_cast<size_t>(std::lower_bound(tailValue.begin(), tailValue.end(), v) - tailValue.begin());
        if (pos > 0) previous[k] = tailIndex[pos - 1];
        if (pos == tailValue.size()) {
            tailValue.push_back(v);
            tailIndex.push_back(k);
        } else {
            tailValue[pos] = v;
            tailIndex[pos] = k;
        }
    }
    std::vector<bool> inOrder(pairs.size(), false);
    for (size_t k = tailIndex.empty() ? SIZE_MAX : tailIndex.back(); k != SIZE_MAX; k = previous[k]) inOrder[k] = true;
    for (size_t k = 0; k < pairs.size(); ++k) {
        keptBefore[pairs[k].second] = true;
        if (!inOrder[k]) boxes.push_back(after[pairs[k].first].box);
    }
    for (size_t i = 0; i < before.size(); ++i)
        if (!keptBefore[i]) boxes.push_back(before[i].box);

    // Merge: touching boxes first, then the cheapest pairs until few remain.
    std::vector<Rect> out;
    for (const Rect& b : boxes) {
        if (isEmpty(b)) continue;
        Rect r = b;
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t j = 0; j < out.size(); ++j) {
                if (!touches(out[j], r)) continue;
                r = unionOf(out[j], r);
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
                break;
            }
        }
        out.push_back(r);
    }
    const size_t limit = std::max<size_t>(1, maxRects);
    while (out.size() > limit) {
        size_t bi = 0, bj = 1;
        double best = -1;
        for (size_t i = 0; i < out.size(); ++i)
            for (size_t j = i + 1; j < out.size(); ++j) {
                const double extra = area(unionOf(out[i], out[j])) - area(out[i]) - area(out[j]);
                if (best < 0 || extra < best) {
                    best = extra;
                    bi = i;
                    bj = j;
                }
            }
        out[bi] = unionOf(out[bi], out[bj]);
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    return out;
}

uint64_t FrameFingerprint::beginItem() {
    const uint64_t saved = h_;
    h_ = kSeed;
    if (!scissors_.empty()) add(scissors_.back());
    return saved;
}

void FrameFingerprint::endItem(uint64_t saved, const AffineTransform& world, const Rect& local) {
    const uint64_t key = h_;
    h_ = saved;
    add(key);
    if (!recording_) return;
    Rect box = boundsOf(world, local);
    if (!scissors_.empty()) box = intersection(box, scissors_.back());
    items_.push_back({key, box});
}

void FrameFingerprint::add(const Rect& r) {
    add(r.origin.x);
    add(r.origin.y);
    add(r.size.width);
    add(r.size.height);
}

void FrameFingerprint::add(const AffineTransform& t) {
    add(t.a);
    add(t.b);
    add(t.c);
    add(t.d);
    add(t.tx);
    add(t.ty);
}

void FrameFingerprint::add(const Color4F& c) {
    add(c.r);
    add(c.g);
    add(c.b);
    add(c.a);
}

void FrameFingerprint::add(const char* bytes, size_t size) {
    add(static_cast<uint64_t>(size));
    uint64_t word = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::memcpy(&word, bytes + i, 8);
        add(word);
    }
    if (i < size) {
        word = 0;
        std::memcpy(&word, bytes + i, size - i);
        add(word);
    }
}

void FrameFingerprint::drawColorRect(const AffineTransform& world, const Rect& rect, const Color4F& color) {
    const uint64_t saved = beginItem();
    add(static_cast<uint64_t>(kRect));
    add(world);
    add(rect);
    add(color);
    endItem(saved, world, rect);
}

void FrameFingerprint::drawQuads(const AffineTransform& world, const TexturedQuad* quads, size_t count,
                                 const BlendFunc& blend) {
    add(static_cast<uint64_t>(kQuads));
    for (size_t i = 0; i < count; ++i) {
        const TexturedQuad& q = quads[i];
        const uint64_t saved = beginItem();
        add(world);
        add(static_cast<uint64_t>(blend.src) << 8 | static_cast<uint64_t>(blend.dst));
        add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(q.texture)));
        if (q.texture) {
            add(static_cast<uint64_t>(q.texture->getPixelsWide()) << 32 |
                static_cast<uint32_t>(q.texture->getPixelsHigh()));
        }
        add(q.source);
        add(q.dest);
        add(static_cast<uint64_t>(q.rotated) | static_cast<uint64_t>(q.flipX) << 1 | static_cast<uint64_t>(q.flipY) << 2);
        add(q.color);
        // A render target's picture changes without its quad changing.
        if (q.texture && q.texture->isRenderTarget()) incomplete_ = true;
        endItem(saved, world, q.dest);
    }
}

void FrameFingerprint::drawLabel(const AffineTransform& world, const Label& label) {
    const uint64_t saved = beginItem();
    add(static_cast<uint64_t>(kLabel));
    add(world);
    const std::string font = label.getFontPath();
    add(font.data(), font.size());
    add(label.getSystemFontSize());
    add(static_cast<uint64_t>(label.getHorizontalAlignment()));
    const Color4B& tc = label.getTextColor();
    const Color3B& dc = label.getDisplayedColor();
    add(static_cast<uint64_t>(tc.r) | static_cast<uint64_t>(tc.g) << 8 | static_cast<uint64_t>(tc.b) << 16 |
        static_cast<uint64_t>(tc.a) << 24 | static_cast<uint64_t>(dc.r) << 32 | static_cast<uint64_t>(dc.g) << 40 |
        static_cast<uint64_t>(dc.b) << 48 | static_cast<uint64_t>(label.getDisplayedOpacity()) << 56);
    for (const Label::Line& line : label.getLines()) {
        add(line.rect);
        add(line.text.data(), line.text.size());
    }
    Rect picture;
    if (recording_ && (!labelBounds_ || !labelBounds_(label, picture))) incomplete_ = true;
    endItem(saved, world, picture);
}

void FrameFingerprint::pushScissor(const Rect& sceneRect) {
    add(static_cast<uint64_t>(kPushScissor));
    add(sceneRect);
    scissors_.push_back(scissors_.empty() ? sceneRect : intersection(sceneRect, scissors_.back()));
}

void FrameFingerprint::popScissor() {
    add(static_cast<uint64_t>(kPopScissor));
    if (!scissors_.empty()) scissors_.pop_back();
}

void FrameFingerprint::beginStencil(float alphaThreshold, bool inverted) {
    add(static_cast<uint64_t>(kBeginStencil));
    incomplete_ = true;
    if (targetDepth_ == 0) stencilsWindow_ = true;
    add(alphaThreshold);
    add(static_cast<uint64_t>(inverted));
}

void FrameFingerprint::useStencil() { add(static_cast<uint64_t>(kUseStencil)); }
void FrameFingerprint::endStencil() { add(static_cast<uint64_t>(kEndStencil)); }

void FrameFingerprint::beginRenderTexture(RenderTexture* target, bool clear, const Color4F& clearColor) {
    add(static_cast<uint64_t>(kBeginTarget));
    incomplete_ = true;
    ++targetDepth_;
    add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(target)));
    if (target) {
        add(target->getContentSize().width);
        add(target->getContentSize().height);
    }
    add(static_cast<uint64_t>(clear));
    add(clearColor);
}

void FrameFingerprint::endRenderTexture() {
    add(static_cast<uint64_t>(kEndTarget));
    if (targetDepth_ > 0) --targetDepth_;
}

}  // namespace engine::sdl
