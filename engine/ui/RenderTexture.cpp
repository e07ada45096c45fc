// RenderTexture: batches of nodes handed to the backend at the next visit.
#include "engine/ui/RenderTexture.h"

#include <cmath>

#include "engine/core/Director.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Texture.h"
#include "engine/ui/UiRenderer.h"

namespace engine {

namespace {
void releaseAll(std::vector<Node*>& nodes) {
    std::vector<Node*> old = std::move(nodes);
    nodes.clear();
    for (Node* n : old) n->release();
}
}  // namespace

RenderTexture* RenderTexture::create(int width, int height, PixelFormat format, DepthStencil depth) {
    RenderTexture* rt = new (std::nothrow) RenderTexture();
    if (rt && rt->initWithSize(width, height, format, depth)) {
        rt->autorelease();
        return rt;
    }
    delete rt;
    return nullptr;
}

bool RenderTexture::initWithSize(int width, int height, PixelFormat, DepthStencil depth) {
    if (width <= 0 || height <= 0 || !init()) return false;
    const float scale = Director::getInstance()->getContentScaleFactor();
    texture_ = Texture2D::createRenderTarget(int(std::lround(width * scale)), int(std::lround(height * scale)));
    if (!texture_) return false;
    texture_->retain();
    sprite_ = Sprite::createWithTexture(texture_);
    if (!sprite_) return false;
    // The picture's design size is the asked size even when rounding moved a pixel.
    sprite_->setContentSize(Size(float(width), float(height)));
    depth_ = depth;
    setContentSize(Size(float(width), float(height)));
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    sprite_->setPosition(width * 0.5f, height * 0.5f);
    addChild(sprite_);
    return true;
}

RenderTexture::~RenderTexture() {
    releaseAll(recordingNodes_);
    releaseAll(pending_);
    if (texture_) texture_->release();
}

void RenderTexture::begin() {
    releaseAll(recordingNodes_);
    recording_ = true;
    recordingClear_ = false;
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    begin();
    recordingClear_ = true;
    recordingColor_ = Color4F(r, g, b, a);
}

void RenderTexture::renderNode(Node* node) {
    if (!recording_ || !node) return;
    node->retain();
    recordingNodes_.push_back(node);
}

void RenderTexture::end() {
    if (!recording_) return;
    recording_ = false;
    releaseAll(pending_);
    pending_ = std::move(recordingNodes_);
    recordingNodes_.clear();
    pendingClear_ = recordingClear_;
    clearColor_ = recordingColor_;
}

void RenderTexture::dropPending() {
    releaseAll(pending_);
    pendingClear_ = false;
}

void RenderTexture::visit(Renderer* renderer, const AffineTransform& parentToWorld, unsigned flags) {
    if (hasPendingBatch()) {
        UiRenderer* r = asUiRenderer(renderer);
        if (r && !r->drawsPixels()) {
            // Looked at, not drawn: the batch stays for the frame that draws it.
            const std::vector<Node*> batch = pending_;
            r->beginRenderTexture(this, pendingClear_, clearColor_);
            for (Node* n : batch) n->visit(renderer, AffineTransform::IDENTITY, flags | kVisitTransformDirty);
            r->endRenderTexture();
        } else if (r) {
            r->beginRenderTexture(this, pendingClear_, clearColor_);
            // Keep the nodes alive even if drawing one releases another.
            std::vector<Node*> batch = std::move(pending_);
            pending_.clear();
            for (Node* n : batch) n->visit(renderer, AffineTransform::IDENTITY, flags | kVisitTransformDirty);
            r->endRenderTexture();
            releaseAll(batch);
            pendingClear_ = false;
        } else {
            dropPending();
        }
    }
    Node::visit(renderer, parentToWorld, flags);
}

}  // namespace engine
