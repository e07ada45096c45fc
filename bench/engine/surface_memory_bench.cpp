// What the video driver and SDL alone hold for a window of a given size: a
// program that only makes the window and context the way the SDL backend
// requests them (RGBA 8, depth 24, stencil 8, no multisampling, double
// buffered, GL ES 2.0) and draws a few frames, each case in a fresh process.
// The floor under every figure of `bench_screens_bench memory`.
//
//   bench_surface_memory [WIDTHxHEIGHT]   (default: 540 x 960 and 1080 x 1920)
//
// Cases: "clear" clears colour, depth and stencil; "draw" also draws a
// textured quad blended, through a stencil mask and in a scissor (every
// state the game's frames use, so the rasterizer compiles its shaders);
// "no depth/stencil" asks for neither. Offscreen or in a window, as
// SDL_VIDEODRIVER says. Prints the peak resident memory (VmHWM) per case.
#include <sys/wait.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/PeakMemory.h"
#include "engine/backends/sdl/GlApi.h"

namespace {

using bench_support::peakRssMb;

struct Case {
    const char* name;
    bool draw;
    int depth, stencil;
};

GLuint program(engine::sdl::GlApi& gl) {
    const char* vs = "attribute vec2 p; varying vec2 t; void main() { t = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }";
    const char* fs = "precision mediump float; varying vec2 t; uniform sampler2D s;"
                     " void main() { gl_FragColor = texture2D(s, t); }";
    GLuint v = gl.CreateShader(GL_VERTEX_SHADER), f = gl.CreateShader(GL_FRAGMENT_SHADER);
    gl.ShaderSource(v, 1, &vs, nullptr);
    gl.CompileShader(v);
    gl.ShaderSource(f, 1, &fs, nullptr);
    gl.CompileShader(f);
    GLuint p = gl.CreateProgram();
    gl.AttachShader(p, v);
    gl.AttachShader(p, f);
    gl.BindAttribLocation(p, 0, "p");
    gl.LinkProgram(p);
    return p;
}

void run(const Case& c, int width, int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::printf("%-18s no video: %s\n", c.name, SDL_GetError());
        return;
    }
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, c.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, c.stencil);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("surface", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    engine::sdl::GlApi gl;
    if (!context || SDL_GL_MakeCurrent(window, context) != 0 || !gl.load(engine::sdl::GlFlavour::Es2)) {
        std::printf("%-18s no GL ES 2 context: %s\n", c.name, SDL_GetError());
        return;
    }
    SDL_GL_SetSwapInterval(0);
    GLuint prog = 0, tex = 0, vbo = 0;
    if (c.draw) {
        prog = program(gl);
        std::vector<uint8_t> texels(64 * 64 * 4);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 7);
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        gl.GenBuffers(1, &vbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    }
    const GLushort strip[] = {0, 1, 2, 2, 1, 3};
    for (int frame = 0; frame < 30; ++frame) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        gl.Viewport(0, 0, width, height);
        gl.ClearColor(frame / 30.f, 0.5f, 0.2f, 1.f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        if (c.draw) {
            gl.UseProgram(prog);
            gl.EnableVertexAttribArray(0);
            gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
            gl.Enable(GL_BLEND);
            gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, strip);
            gl.Enable(GL_STENCIL_TEST);  // a mask, then a quad through it
            gl.StencilFunc(GL_ALWAYS, 1, 1);
            gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, strip);
            gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            gl.StencilFunc(GL_EQUAL, 1, 1);
            gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, strip);
            gl.Disable(GL_STENCIL_TEST);
            gl.Enable(GL_SCISSOR_TEST);  // opaque, in a scissor
            gl.Scissor(10, 10, width / 2, height / 2);
            gl.Disable(GL_BLEND);
            gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, strip);
            gl.Disable(GL_SCISSOR_TEST);
        }
        gl.Finish();
        SDL_GL_SwapWindow(window);
    }
    int depth = 0, stencil = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    std::printf("%-18s %4dx%-4d depth %2d stencil %d  peak RSS %6.1f MB\n", c.name, width, height, depth, stencil,
                peakRssMb());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const auto sizes = bench_support::windowSizes(argc > 1 ? argv[1] : nullptr);
    if (!sizes) {
        std::fprintf(stderr, "usage: bench_surface_memory [WIDTHxHEIGHT], 64 to 4096\n");
        return 2;
    }
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    std::printf("peak resident memory of the surface alone, %s\n",
                driver && std::strcmp(driver, "offscreen") == 0 ? "offscreen" : "in a window");
    const Case cases[] = {{"clear", false, 24, 8}, {"draw", true, 24, 8}, {"no depth/stencil", true, 0, 0}};
    for (const auto& [w, h] : *sizes)
        for (const Case& c : cases) {
            std::fflush(stdout);
            const pid_t pid = fork();
            if (pid == 0) {
                run(c, w, h);
                std::fflush(stdout);
                _exit(0);
            }
            int status = 0;
            if (pid > 0) waitpid(pid, &status, 0);
        }
    return 0;
}
