#pragma once
// The desktop window: a GLFW window with an OpenGL ES 3.0 context (the same API the web build gets
// through WebGL 2) and the raw mouse and keyboard state of each frame. Turning clicks and arrow keys
// into touches is the engine input's job; this only reports what the devices did.
#include <memory>
#include <string>

#include <glm/vec2.hpp>

struct GLFWwindow;

namespace platform {

struct WindowOptions {
    // Window size in screen coordinates; on a high-DPI monitor the framebuffer has more pixels.
    int width = 540;
    int height = 960;
    bool visible = true;  // a screenshot run may render into a hidden window
    bool resizable = true;
    std::string title = "Hopper";
    int msaaSamples = 0;  // multisampling asked for; dropped when the driver cannot give it
    bool vsync = true;
};

// What the mouse and keyboard did since the previous PollInput. Coordinates are framebuffer pixels
// with the origin at the BOTTOM-LEFT corner, the convention of touches in the game.
struct RawInput {
    bool mouseDown = false;  // button 0 went down this frame
    bool mouseHeld = false;  // button 0 is down now
    bool mouseUp = false;    // button 0 went up this frame
    glm::vec2 cursor{0.0f};  // framebuffer pixels, origin bottom-left

    // Keys that went down this frame (auto-repeat ignored).
    bool leftDown = false;
    bool rightDown = false;
    bool spaceDown = false;
    bool escapeDown = false;

    int framebufferWidth = 0;
    int framebufferHeight = 0;
    bool closeRequested = false;
};

class GlfwWindow {
public:
    // Opens the window and makes its GL ES 3.0 context current. Returns null (and writes why to
    // the log) when there is no display or no ES 3.0 driver.
    static std::unique_ptr<GlfwWindow> Create(const WindowOptions& options = {});
    ~GlfwWindow();
    GlfwWindow(const GlfwWindow&) = delete;
    GlfwWindow& operator=(const GlfwWindow&) = delete;

    // Processes pending window events and returns this frame's input.
    RawInput PollInput();
    void SwapBuffers();
    // Puts text on the desktop's clipboard (a link the player pastes elsewhere).
    void SetClipboard(const std::string& text);
    bool ShouldClose() const;
    void RequestClose();

    glm::ivec2 FramebufferSize() const;
    glm::ivec2 WindowSize() const;
    // "EGL" or "native": which context creation path succeeded.
    const std::string& ContextApi() const { return contextApi_; }

private:
    GlfwWindow() = default;
    static void OnKey(GLFWwindow* w, int key, int scancode, int action, int mods);
    static void OnMouseButton(GLFWwindow* w, int button, int action, int mods);

    GLFWwindow* window_ = nullptr;
    std::string contextApi_;
    RawInput pending_;  // edges collected by the callbacks since the last poll
    bool held_ = false;
};

}  // namespace platform
