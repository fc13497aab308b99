#pragma once
// The page's canvas as the game's screen: a WebGL 2 context (the same GLES 3.0 API the desktop
// renders with), every finger from the touch events, the mouse and the arrow keys for desktop
// browsers, and the page being hidden or shown. Input arrives between frames and is handed out
// once a frame as an engine::InputFrame: positions in framebuffer pixels, origin bottom-left.
#include <functional>
#include <memory>
#include <string>

#include "engine/input.h"
#include "engine/touch_tracker.h"

namespace platform::web {

class WebCanvas {
public:
    // Makes a WebGL 2 context on the canvas (a CSS selector, "#canvas") current and listens to its
    // input. Null, after one log line, when the browser has no WebGL 2.
    static std::unique_ptr<WebCanvas> Create(const std::string& selector);
    ~WebCanvas();
    WebCanvas(const WebCanvas&) = delete;
    WebCanvas& operator=(const WebCanvas&) = delete;

    // This frame's input; the framebuffer is the canvas's drawing size (the page keeps it at its
    // CSS size times the device pixel ratio, at most 2).
    engine::InputFrame TakeFrame();
    bool hidden() const { return hidden_; }
    // Called at once when the page is hidden (tab switched, phone locked, page left) or shown.
    std::function<void(bool hidden)> onHiddenChanged;
    // The page says it was hidden or shown; every finger on it is lifted.
    void SetHidden(bool hidden);

private:
    WebCanvas() = default;
    friend struct WebCanvasEvents;
    glm::vec2 ToFramebuffer(double cssX, double cssY) const;
    // A point of the page's viewport (CSS pixels) as a framebuffer point of the canvas.
    glm::vec2 FromPage(double clientX, double clientY) const;

    std::string selector_;
    int context_ = 0;
    engine::TouchTracker touches_;
    bool mouseDown_ = false;  // went down since the last frame
    bool mouseHeld_ = false;  // is down now
    bool mouseUp_ = false;    // went up since the last frame
    glm::vec2 mouse_{0.0f};
    bool leftDown_ = false, rightDown_ = false, spaceDown_ = false, escapeDown_ = false;
    bool hidden_ = false;
};

// Browsers start sound only inside a user gesture. The first touchend / pointerup / keydown
// resumes the sound output (emscripten's own resume listens to touchstart, which a phone may not
// count as a gesture once the game has taken the touch).
void UnlockAudioOnFirstGesture();

}  // namespace platform::web
