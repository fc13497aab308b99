// Render cost of a full board (~3000 boxes) plus the HUD at 540 x 960: CPU submission and the wait
// for the GL to finish (under xvfb-run that is Mesa's software rasteriser). Skips without a display.
//   HOPPER_BENCH_SCREENSHOT=board.png  also saves the benchmarked frame once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "bench/board_scene.h"
#include "platform/font_file.h"
#include "platform/gl_renderer.h"
#include "platform/glfw_window.h"

namespace {

// Draws one prebuilt board again and again in a hidden window, timing the submission and the wait
// for the GPU separately and adding up the renderer's own split of the work. Context creates the
// window and renderer on first use, and the runs with and without shadows share them. Without a
// renderer the benchmark is skipped.
struct Gl {
    // Declared before the renderer so that it is destroyed after it, as the renderer's GL objects
    // live in this window's context.
    std::unique_ptr<platform::GlfwWindow> window;
    std::unique_ptr<platform::GlRenderer> renderer;
};

// Only the first call creates anything, so its size is the one that counts. A failure is
// remembered too: later calls return null without trying again.
Gl* Context(int width, int height) {
    static Gl gl;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (std::getenv("DISPLAY")) {
            platform::WindowOptions o;
            o.width = width;
            o.height = height;
            o.visible = false;
            o.vsync = false;
            gl.window = platform::GlfwWindow::Create(o);
            if (gl.window) gl.renderer = platform::GlRenderer::Create();
            if (gl.renderer) gl.renderer->SetFont(platform::LoadDefaultFont());
        }
    }
    return gl.renderer ? &gl : nullptr;
}

void BM_RenderBoard(benchmark::State& state) {
    const int width = 540, height = 960;
    Gl* gl = Context(width, height);
    if (!gl) {
        state.SkipWithError("no display or no GL ES 3.0 context (run under xvfb-run -a)");
        return;
    }
    platform::FrameDesc frame;
    bench::BuildBoard(frame, width, height);
    frame.shadows.enabled = state.range(0) != 0;
    // The frame is drawn at the framebuffer's size in pixels, which can differ from the requested
    // window size on a scaled display.
    glm::ivec2 fb = gl->window->FramebufferSize();
    frame.width = fb.x;
    frame.height = fb.y;

    using Clock = std::chrono::steady_clock;
    double submit = 0, wait = 0, upload = 0, scene = 0, shadow = 0, ui = 0;
    platform::RenderStats stats;
    for (auto _ : state) {
        frame.time += 1.0f / 60.0f;
        auto t0 = Clock::now();
        stats = gl->renderer->Render(frame);
        auto t1 = Clock::now();
        gl->renderer->WaitForGpu();
        auto t2 = Clock::now();
        submit += std::chrono::duration<double, std::milli>(t1 - t0).count();
        wait += std::chrono::duration<double, std::milli>(t2 - t1).count();
        upload += stats.uploadMs;
        scene += stats.sceneMs;
        shadow += stats.shadowMs;
        ui += stats.uiMs;
    }
    // The times are means over all iterations, while the draw, box and quad counts come from the
    // last frame alone.
    const double n = static_cast<double>(state.iterations());
    state.counters["submit_ms"] = submit / n;
    state.counters["upload_ms"] = upload / n;
    state.counters["gpu_wait_ms"] = wait / n;
    state.counters["shadow_ms"] = shadow / n;
    state.counters["scene_ms"] = scene / n;
    state.counters["ui_ms"] = ui / n;
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["boxes"] = stats.boxInstances;
    state.counters["ui_quads"] = stats.uiQuads;

    static bool saved = false;
    // Runs after the timed loop, so it costs the figures nothing, and only for the run with
    // shadows, once per process.
    if (const char* path = std::getenv("HOPPER_BENCH_SCREENSHOT"); path && !saved && state.range(0)) {
        saved = true;
        gl->renderer->Render(frame);
        platform::SaveScreenshotPng(path, frame.width, frame.height);
    }
}
BENCHMARK(BM_RenderBoard)->ArgName("shadows")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
