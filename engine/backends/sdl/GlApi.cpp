// GlApi: entry points from SDL_GL_GetProcAddress; framebuffer calls fall
// back to their EXT names on old desktop drivers.
#include "engine/backends/sdl/GlApi.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <string>

namespace engine::sdl {

namespace {

void* lookup(const char* name) {
    if (void* p = SDL_GL_GetProcAddress(name)) return p;
    // Desktop GL before 3.0 spells the framebuffer object calls with EXT.
    std::string ext = std::string(name) + "EXT";
    return SDL_GL_GetProcAddress(ext.c_str());
}

}  // namespace

bool GlApi::load(GlFlavour f) {
    flavour = f;
    bool ok = true;
#define PROVERB_GL_LOAD(ret, name, args)                                          \
    name = reinterpret_cast<ret(GL_APIENTRY*) args>(lookup("gl" #name));          \
    if (!name) ok = false;
    PROVERB_GL_FUNCTIONS(PROVERB_GL_LOAD)
#undef PROVERB_GL_LOAD
    if (!ok) return false;
    const char* version = reinterpret_cast<const char*>(GetString(GL_VERSION));
    const char* exts = reinterpret_cast<const char*>(GetString(GL_EXTENSIONS));
    auto has = [exts](const char* name) { return exts && std::strstr(exts, name) != nullptr; };
    bool blit = false;
    if (f == GlFlavour::Desktop21) {
        packedDepthStencil = true;  // GL 3.0 / EXT_packed_depth_stencil on every driver we meet
        // A desktop version string starts with its major number.
        blit = (version && version[0] >= '3' && version[0] <= '9') || has("GL_EXT_framebuffer_blit") ||
               has("GL_ARB_framebuffer_object");
    } else {
        const bool es3 = version && std::strstr(version, "OpenGL ES 3") != nullptr;
        packedDepthStencil = es3 || has("GL_OES_packed_depth_stencil");
        blit = es3;
    }
    // Asked for only where the context has it: some loaders answer any name.
    BlitFramebuffer = blit ? reinterpret_cast<decltype(BlitFramebuffer)>(lookup("glBlitFramebuffer")) : nullptr;
    return true;
}

}  // namespace engine::sdl
