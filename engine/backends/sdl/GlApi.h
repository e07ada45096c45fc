// GlApi: the OpenGL ES 2.0 entry points the renderer uses, loaded at run
// time through SDL from whatever context is current, so one binary runs on
// an ES 2 context or, where ES is missing, a desktop GL 2.1 context (the
// framebuffer-object calls then come from GL 3.0 or the EXT extension).
// Types and constants come from the ES 2 headers; nothing links GLESv2.
// Leaves out: every call the renderer does not make.
// Depends on SDL2 (SDL_GL_GetProcAddress), GLES2 headers.
#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace engine::sdl {

// Holds the renderer's OpenGL calls as function pointers, filled in at run time instead of by the
// linker. One macro list names the required calls; GlApi expands it into its members, and load(),
// in GlApi.cpp, expands it again into one lookup per row. A context must be current before load()
// runs, and the caller says which flavour it is; load() stores that and does not detect it. After
// the lookups it reads the context's version and extension strings to set packedDepthStencil and
// to decide whether BlitFramebuffer gets a pointer. GlRenderer reads flavour to pick its shader
// header and packedDepthStencil to pick its stencil storage.
enum class GlFlavour { None, Es2, Desktop21 };

// One row for each required entry point: return type, name without the "gl" prefix, and the
// parameter list in its own parentheses. The list is expanded twice, as members below and as
// lookups in load(), so a new row is declared and loaded without further edits. Each row is
// mandatory: one name that resolves neither plainly nor with "EXT" added makes load() return
// false. A call that some contexts lack therefore belongs outside the list, as BlitFramebuffer
// does.
#define PROVERB_GL_FUNCTIONS(X)                                                               \
    X(void, ActiveTexture, (GLenum))                                                          \
    X(void, AttachShader, (GLuint, GLuint))                                                   \
    X(void, BindAttribLocation, (GLuint, GLuint, const GLchar*))                              \
    X(void, BindBuffer, (GLenum, GLuint))                                                     \
    X(void, BindFramebuffer, (GLenum, GLuint))                                                \
    X(void, BindRenderbuffer, (GLenum, GLuint))                                               \
    X(void, BindTexture, (GLenum, GLuint))                                                    \
    X(void, BlendFuncSeparate, (GLenum, GLenum, GLenum, GLenum))                              \
    X(void, BufferData, (GLenum, GLsizeiptr, const void*, GLenum))                            \
    X(void, BufferSubData, (GLenum, GLintptr, GLsizeiptr, const void*))                       \
    X(GLenum, CheckFramebufferStatus, (GLenum))                                               \
    X(void, Clear, (GLbitfield))                                                              \
    X(void, ClearColor, (GLfloat, GLfloat, GLfloat, GLfloat))                                 \
    X(void, ClearStencil, (GLint))                                                            \
    X(void, ColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))                          \
    X(void, CompileShader, (GLuint))                                                          \
    X(GLuint, CreateProgram, ())                                                              \
    X(GLuint, CreateShader, (GLenum))                                                         \
    X(void, DeleteBuffers, (GLsizei, const GLuint*))                                          \
    X(void, DeleteFramebuffers, (GLsizei, const GLuint*))                                     \
    X(void, DeleteProgram, (GLuint))                                                          \
    X(void, DeleteRenderbuffers, (GLsizei, const GLuint*))                                    \
    X(void, DeleteShader, (GLuint))                                                           \
    X(void, DeleteTextures, (GLsizei, const GLuint*))                                         \
    X(void, Disable, (GLenum))                                                                \
    X(void, DrawElements, (GLenum, GLsizei, GLenum, const void*))                             \
    X(void, Enable, (GLenum))                                                                 \
    X(void, EnableVertexAttribArray, (GLuint))                                                \
    X(void, Finish, ())                                                                       \
    X(void, FramebufferRenderbuffer, (GLenum, GLenum, GLenum, GLuint))                        \
    X(void, FramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint))                    \
    X(void, GenBuffers, (GLsizei, GLuint*))                                                   \
    X(void, GenFramebuffers, (GLsizei, GLuint*))                                              \
    X(void, GenRenderbuffers, (GLsizei, GLuint*))                                             \
    X(void, GenTextures, (GLsizei, GLuint*))                                                  \
    X(GLenum, GetError, ())                                                                   \
    X(void, GetIntegerv, (GLenum, GLint*))                                                    \
    X(void, GetProgramiv, (GLuint, GLenum, GLint*))                                           \
    X(void, GetShaderiv, (GLuint, GLenum, GLint*))                                            \
    X(const GLubyte*, GetString, (GLenum))                                                    \
    X(GLint, GetUniformLocation, (GLuint, const GLchar*))                                     \
    X(void, LinkProgram, (GLuint))                                                            \
    X(void, PixelStorei, (GLenum, GLint))                                                     \
    X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))              \
    X(void, RenderbufferStorage, (GLenum, GLenum, GLsizei, GLsizei))                          \
    X(void, Scissor, (GLint, GLint, GLsizei, GLsizei))                                        \
    X(void, ShaderSource, (GLuint, GLsizei, const GLchar* const*, const GLint*))              \
    X(void, StencilFunc, (GLenum, GLint, GLuint))                                             \
    X(void, StencilMask, (GLuint))                                                            \
    X(void, StencilOp, (GLenum, GLenum, GLenum))                                              \
    X(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
    X(void, TexParameteri, (GLenum, GLenum, GLint))                                           \
    X(void, TexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)) \
    X(void, Uniform1f, (GLint, GLfloat))                                                      \
    X(void, Uniform1i, (GLint, GLint))                                                        \
    X(void, Uniform4f, (GLint, GLfloat, GLfloat, GLfloat, GLfloat))                           \
    X(void, UseProgram, (GLuint))                                                             \
    X(void, VertexAttribPointer, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))    \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))

// The pointers are null until load() has run, and a call through one before that is a call through
// null. After a failed load() some of them may be set and others still null, so the table is
// usable only when load() returned true. The addresses were looked up for the context current at
// that moment, so another context needs its own load().
struct GlApi {
// The parameter list is pasted straight after the pointer's declarator, which is why rows keep
// their parentheses. The row for Clear becomes void(GL_APIENTRY* Clear)(GLbitfield) = nullptr, so
// a call reads like the GL one with a dot: gl_.Clear(bits). GL_APIENTRY carries the platform's
// calling convention; without it the calls could break on platforms where that differs from the
// default.
#define PROVERB_GL_MEMBER(ret, name, args) ret(GL_APIENTRY* name) args = nullptr;
    // The member macro is undefined right after this use, while the list stays defined because
    // GlApi.cpp expands it with its own macro.
    PROVERB_GL_FUNCTIONS(PROVERB_GL_MEMBER)
#undef PROVERB_GL_MEMBER

    GlFlavour flavour = GlFlavour::None;
    // Depth 24 + stencil 8 renderbuffers (render targets with clipping).
    bool packedDepthStencil = false;
    // glBlitFramebuffer (ES 3, GL 3.0 or EXT_framebuffer_blit); null where
    // the context has none. Read and draw framebuffers are bound with the
    // targets below.
    void(GL_APIENTRY* BlitFramebuffer)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield,
                                       GLenum) = nullptr;
    // Binding target for the source of a blit. GL_FRAMEBUFFER binds reading and drawing together,
    // so a copy between two framebuffers needs these separate targets. They are valid only in a
    // context that has the blit, so code should use them only where BlitFramebuffer is not null.
    static constexpr GLenum kReadFramebuffer = 0x8CA8;
    // Binding target for the destination of a blit. GlRenderer::endFrame binds the window here and
    // its kept copy to the read target, then binds GL_FRAMEBUFFER again, which sets both back to
    // the window.
    static constexpr GLenum kDrawFramebuffer = 0x8CA9;

    // Loads every entry point from the current context; false when one is
    // missing (the renderer then refuses to start).
    bool load(GlFlavour flavour);
};

}  // namespace engine::sdl
