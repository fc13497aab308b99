#include "platform/glfw_window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/log.h"

namespace platform {
namespace {

// GLFW stays initialised once started, for the life of the process: shutting it down unloads the
// GL driver, after which leak reports at exit can no longer name the driver's own allocations.
bool g_glfwStarted = false;
std::string g_lastGlfwError;

void OnGlfwError(int code, const char* description) {
    g_lastGlfwError = std::string(description ? description : "unknown") + " (" + std::to_string(code) + ")";
}

bool InitGlfw() {
    if (g_glfwStarted) return true;
#if defined(__SANITIZE_ADDRESS__)
    // Mesa writes its shader cache from a background thread that can still be running at exit,
    // where it crashes the sanitizer build's leak check. Only sanitizer builds go without it.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
#endif
    glfwSetErrorCallback(OnGlfwError);
    if (glfwInit() != GLFW_TRUE) {
        engine::Debug::LogError("window: cannot start GLFW: " + g_lastGlfwError);
        return false;
    }
    g_glfwStarted = true;
    return true;
}

GLFWwindow* TryOpen(const WindowOptions& o, int contextApi, int samples) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, contextApi);
    glfwWindowHint(GLFW_VISIBLE, o.visible ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, o.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_STENCIL_BITS, 8);  // the shadows of what moves darken each pixel once
    glfwWindowHint(GLFW_SAMPLES, samples);
    return glfwCreateWindow(o.width, o.height, o.title.c_str(), nullptr, nullptr);
}

}  // namespace

std::unique_ptr<GlfwWindow> GlfwWindow::Create(const WindowOptions& options) {
    if (options.width <= 0 || options.height <= 0) {
        engine::Debug::LogError("window: size must be positive, got " + std::to_string(options.width) + "x" +
                                std::to_string(options.height));
        return nullptr;
    }
    if (!InitGlfw()) return nullptr;

    // EGL first: it is what the Mesa software driver under Xvfb and most ES drivers serve best.
    struct Attempt {
        int api;
        const char* name;
        int samples;
    };
    std::vector<Attempt> attempts;
    if (options.msaaSamples > 0) {
        attempts.push_back({GLFW_EGL_CONTEXT_API, "EGL", options.msaaSamples});
        attempts.push_back({GLFW_NATIVE_CONTEXT_API, "native", options.msaaSamples});
    }
    attempts.push_back({GLFW_EGL_CONTEXT_API, "EGL", 0});
    attempts.push_back({GLFW_NATIVE_CONTEXT_API, "native", 0});
    GLFWwindow* handle = nullptr;
    std::string api;
    std::string errors;
    for (const Attempt& a : attempts) {
        g_lastGlfwError.clear();
        handle = TryOpen(options, a.api, a.samples);
        if (handle) {
            api = a.name;
            break;
        }
        errors += std::string(errors.empty() ? "" : "; ") + a.name + ": " + g_lastGlfwError;
    }
    if (!handle) {
        engine::Debug::LogError("window: no OpenGL ES 3.0 context: " + errors);
        return nullptr;
    }

    std::unique_ptr<GlfwWindow> w(new GlfwWindow());
    w->window_ = handle;
    w->contextApi_ = api;
    glfwSetWindowUserPointer(handle, w.get());
    glfwSetKeyCallback(handle, &GlfwWindow::OnKey);
    glfwSetMouseButtonCallback(handle, &GlfwWindow::OnMouseButton);
    glfwMakeContextCurrent(handle);
    glfwSwapInterval(options.vsync ? 1 : 0);
    return w;
}

GlfwWindow::~GlfwWindow() {
    if (!window_) return;
    if (glfwGetCurrentContext() == window_) glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(window_);
}

void GlfwWindow::OnKey(GLFWwindow* handle, int key, int, int action, int) {
    if (action != GLFW_PRESS) return;  // repeats are not new presses
    auto* self = static_cast<GlfwWindow*>(glfwGetWindowUserPointer(handle));
    switch (key) {
        case GLFW_KEY_LEFT: self->pending_.leftDown = true; break;
        case GLFW_KEY_RIGHT: self->pending_.rightDown = true; break;
        case GLFW_KEY_SPACE: self->pending_.spaceDown = true; break;
        case GLFW_KEY_ESCAPE: self->pending_.escapeDown = true; break;
        default: break;
    }
}

void GlfwWindow::OnMouseButton(GLFWwindow* handle, int button, int action, int) {
    if (button != GLFW_MOUSE_BUTTON_LEFT) return;
    auto* self = static_cast<GlfwWindow*>(glfwGetWindowUserPointer(handle));
    // Edges are latched so a click shorter than one frame is still seen as a down and an up.
    if (action == GLFW_PRESS) {
        self->pending_.mouseDown = true;
        self->held_ = true;
    } else if (action == GLFW_RELEASE) {
        self->pending_.mouseUp = true;
        self->held_ = false;
    }
}

RawInput GlfwWindow::PollInput() {
    glfwPollEvents();
    RawInput in = pending_;
    pending_ = RawInput{};
    in.mouseHeld = held_;

    glm::ivec2 fb = FramebufferSize();
    glm::ivec2 win = WindowSize();
    in.framebufferWidth = fb.x;
    in.framebufferHeight = fb.y;

    // The cursor comes in window coordinates from the top-left; touches want framebuffer pixels
    // from the bottom-left, which differ on high-DPI screens.
    double cx = 0.0, cy = 0.0;
    glfwGetCursorPos(window_, &cx, &cy);
    float sx = win.x > 0 ? static_cast<float>(fb.x) / static_cast<float>(win.x) : 1.0f;
    float sy = win.y > 0 ? static_cast<float>(fb.y) / static_cast<float>(win.y) : 1.0f;
    in.cursor = glm::vec2(static_cast<float>(cx) * sx, static_cast<float>(fb.y) - static_cast<float>(cy) * sy);

    in.closeRequested = ShouldClose();
    return in;
}

void GlfwWindow::SwapBuffers() { glfwSwapBuffers(window_); }

void GlfwWindow::SetClipboard(const std::string& text) { glfwSetClipboardString(window_, text.c_str()); }
bool GlfwWindow::ShouldClose() const { return glfwWindowShouldClose(window_) == GLFW_TRUE; }
void GlfwWindow::RequestClose() { glfwSetWindowShouldClose(window_, GLFW_TRUE); }

glm::ivec2 GlfwWindow::FramebufferSize() const {
    int w = 0, h = 0;
    glfwGetFramebufferSize(window_, &w, &h);
    return {w, h};
}

glm::ivec2 GlfwWindow::WindowSize() const {
    int w = 0, h = 0;
    glfwGetWindowSize(window_, &w, &h);
    return {w, h};
}

}  // namespace platform
