/*
 * Collects browser input between frames and owns the WebGL 2 context the game draws with. The
 * touch, mouse and key callbacks only record state in the WebCanvas; TakeFrame later copies it
 * into an InputFrame and clears the one-shot flags. Hiding takes another path: SetHidden acts at
 * once, reached from the visibility callback or, through a file-wide pointer, from the pagehide
 * hook. Both paths need the WebCanvas to stay at one address until its destructor cuts them off.
 */
#include "platform/web/web_canvas.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>

#include "engine/log.h"

namespace platform::web {

// Emscripten takes plain function pointers, so these are static and get their WebCanvas back
// through the user data. EM_TRUE suppresses the browser's default action, EM_FALSE leaves it.
struct WebCanvasEvents {
    static EM_BOOL Touch(int type, const EmscriptenTouchEvent* e, void* data) {
        auto* c = static_cast<WebCanvas*>(data);
        for (int i = 0; i < e->numTouches; ++i) {
            const EmscriptenTouchPoint& t = e->touches[i];
            // The list also holds fingers that merely rest on the screen. Without this check,
            // lifting one of two fingers would end both.
            if (!t.isChanged) continue;
            glm::vec2 p = c->FromPage(t.clientX, t.clientY);
            switch (type) {
                case EMSCRIPTEN_EVENT_TOUCHSTART:
                    c->touches_.Begin(static_cast<int>(t.identifier), p);
                    break;
                case EMSCRIPTEN_EVENT_TOUCHMOVE:
                    c->touches_.Move(static_cast<int>(t.identifier), p);
                    break;
                case EMSCRIPTEN_EVENT_TOUCHEND:
                    c->touches_.End(static_cast<int>(t.identifier), p);
                    break;
                default:
                    c->touches_.End(static_cast<int>(t.identifier), p, /*canceled=*/true);
                    break;
            }
        }
        // Taken: no scrolling, zooming or mouse events made up from the touch.
        return EM_TRUE;
    }
    static EM_BOOL Mouse(int type, const EmscriptenMouseEvent* e, void* data) {
        auto* c = static_cast<WebCanvas*>(data);
        if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
        c->mouse_ = c->ToFramebuffer(e->targetX, e->targetY);
        if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
            c->mouseDown_ = c->mouseHeld_ = true;
        } else if (type == EMSCRIPTEN_EVENT_MOUSEUP && c->mouseHeld_) {
            // The release is heard on the whole window, so it counts only after a press on the
            // canvas; otherwise a click elsewhere on the page would report a pointer-up with no
            // pointer-down.
            c->mouseHeld_ = false;
            c->mouseUp_ = true;
        }
        return EM_TRUE;
    }
    static EM_BOOL Key(int type, const EmscriptenKeyboardEvent* e, void* data) {
        auto* c = static_cast<WebCanvas*>(data);
        // Holding a key counts as one press: auto-repeat would set the flag again for later
        // frames.
        if (e->repeat) return EM_FALSE;
        if (!std::strcmp(e->key, "ArrowLeft"))
            c->leftDown_ = true;
        else if (!std::strcmp(e->key, "ArrowRight"))
            c->rightDown_ = true;
        else if (!std::strcmp(e->key, " "))
            c->spaceDown_ = true;
        else if (!std::strcmp(e->key, "Escape"))
            c->escapeDown_ = true;
        else
            return EM_FALSE;  // the browser keeps its other keys
        return EM_TRUE;
    }
    static EM_BOOL Visibility(int, const EmscriptenVisibilityChangeEvent* e, void* data) {
        static_cast<WebCanvas*>(data)->SetHidden(e->hidden);
        return EM_FALSE;
    }
    static EM_BOOL Blur(int, const EmscriptenFocusEvent*, void* data) {
        static_cast<WebCanvas*>(data)->touches_.CancelAll();
        return EM_FALSE;
    }
};

namespace {

WebCanvas* pageCanvas = nullptr;  // for the page-hide hook, which has no user data

// clang-format off
// `pagehide` has no emscripten callback; leaving the page is the last chance to save.
EM_JS(void, hopper_listen_pagehide, (), {
    window.addEventListener('pagehide', function() { Module._hopper_page_hidden(1); });
    window.addEventListener('pageshow', function(e) { if (e.persisted) Module._hopper_page_hidden(0); });
});
EM_JS(double, hopper_canvas_left, (const char* selector), {
    const c = document.querySelector(UTF8ToString(selector));
    return c ? c.getBoundingClientRect().left : 0;
});
EM_JS(double, hopper_canvas_top, (const char* selector), {
    const c = document.querySelector(UTF8ToString(selector));
    return c ? c.getBoundingClientRect().top : 0;
});
// Each gesture asks the OpenAL contexts that are not running to resume. That finishes later, so
// the listeners stay until a gesture finds nothing pending: with one suspended context, the first
// tap resumes it and the second removes the listeners.
EM_JS(void, hopper_unlock_audio, (), {
    const resume = function() {
        let pending = false;
        if (typeof AL !== 'undefined' && AL.contexts) {
            for (const id in AL.contexts) {
                const c = AL.contexts[id];
                if (c && c.audioCtx && c.audioCtx.state !== 'running') {
                    pending = true;
                    c.audioCtx.resume().catch(function() {});
                }
            }
        }
        if (!pending) {
            for (const t of ['touchend', 'pointerup', 'keydown']) window.removeEventListener(t, resume, true);
        }
    };
    for (const t of ['touchend', 'pointerup', 'keydown']) window.addEventListener(t, resume, true);
});
// clang-format on

}  // namespace

// The page's script calls this by its plain exported name, hence the C linkage and keep-alive. Its
// listeners outlast the canvas, so the pointer may be null.
extern "C" EMSCRIPTEN_KEEPALIVE void hopper_page_hidden(int hidden) {
    if (pageCanvas) pageCanvas->SetHidden(hidden != 0);
}

std::unique_ptr<WebCanvas> WebCanvas::Create(const std::string& selector) {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_TRUE;
    attrs.stencil = EM_TRUE;  // the shadows of what moves darken each pixel once
    attrs.antialias = EM_FALSE;
    attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_DEFAULT;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(selector.c_str(), &attrs);
    if (context <= 0) {
        engine::Debug::LogError("web: this browser gives no WebGL 2 context");
        return nullptr;
    }
    emscripten_webgl_make_context_current(context);

    std::unique_ptr<WebCanvas> c(new WebCanvas());
    c->selector_ = selector;
    c->context_ = static_cast<int>(context);
    const char* s = c->selector_.c_str();
    // The callbacks keep this raw address. It stays valid when the unique_ptr is returned, since
    // only the ownership moves.
    void* d = c.get();
    // Fingers anywhere on the page: a phone held sideways shows the game between two bars, and a tap
    // on a bar steers as a tap on that side of the game does.
    const char* page = EMSCRIPTEN_EVENT_TARGET_DOCUMENT;
    emscripten_set_touchstart_callback(page, d, EM_TRUE, WebCanvasEvents::Touch);
    emscripten_set_touchmove_callback(page, d, EM_TRUE, WebCanvasEvents::Touch);
    emscripten_set_touchend_callback(page, d, EM_TRUE, WebCanvasEvents::Touch);
    emscripten_set_touchcancel_callback(page, d, EM_TRUE, WebCanvasEvents::Touch);
    emscripten_set_mousedown_callback(s, d, EM_TRUE, WebCanvasEvents::Mouse);
    emscripten_set_mousemove_callback(s, d, EM_TRUE, WebCanvasEvents::Mouse);
    // A button let go outside the canvas still ends the press.
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, d, EM_TRUE, WebCanvasEvents::Mouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, d, EM_TRUE, WebCanvasEvents::Key);
    emscripten_set_visibilitychange_callback(d, EM_TRUE, WebCanvasEvents::Visibility);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, d, EM_TRUE, WebCanvasEvents::Blur);
    pageCanvas = c.get();
    hopper_listen_pagehide();
    EmscriptenVisibilityChangeEvent v;
    // Written directly, not through SetHidden: a page that opens in the background announces no
    // change, and the caller can read it from hidden().
    if (emscripten_get_visibility_status(&v) == EMSCRIPTEN_RESULT_SUCCESS) c->hidden_ = v.hidden;
    return c;
}

// The pointer and the listeners go first, because they lead to this object. The emscripten call
// drops every html5 callback in the program, not just this canvas's.
WebCanvas::~WebCanvas() {
    if (pageCanvas == this) pageCanvas = nullptr;
    emscripten_html5_remove_all_event_listeners();
    if (context_ > 0) emscripten_webgl_destroy_context(context_);
}

glm::vec2 WebCanvas::FromPage(double clientX, double clientY) const {
    const std::string& sel = selector_;
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(sel.c_str(), &cssW, &cssH);
    double x = clientX - hopper_canvas_left(sel.c_str()), y = clientY - hopper_canvas_top(sel.c_str());
    // Beside the canvas (the bars of a phone held sideways): just past its edge on that side, where
    // no widget is, so the tap steers by its side and presses nothing.
    if (x < 0.0) x = -1.0;
    // With a canvas 400 CSS pixels wide starting at 100, a touch at 520 gives 420 and becomes 401;
    // one at 50 gives -50 and becomes -1.
    if (x > cssW) x = cssW + 1.0;
    y = std::clamp(y, 0.0, cssH);
    return ToFramebuffer(x, y);
}

// Both sizes are asked afresh, so a resize needs no notice here. An 800 by 1200 drawing buffer
// shown at 400 by 600 maps (100, 150) to (200, 900): scaled by 2, then y flipped. A zero CSS size
// falls back to scale 1 instead of dividing by zero.
glm::vec2 WebCanvas::ToFramebuffer(double cssX, double cssY) const {
    int w = 0, h = 0;
    double cssW = 0, cssH = 0;
    emscripten_get_canvas_element_size(selector_.c_str(), &w, &h);
    emscripten_get_element_css_size(selector_.c_str(), &cssW, &cssH);
    const double sx = cssW > 0 ? w / cssW : 1.0, sy = cssH > 0 ? h / cssH : 1.0;
    return {static_cast<float>(cssX * sx), static_cast<float>(h - cssY * sy)};
}

void WebCanvas::SetHidden(bool hidden) {
    // Comes before the early return, so a repeated hidden report still lifts the fingers, while
    // onHiddenChanged fires once per change even if visibilitychange and pagehide both report it.
    if (hidden) touches_.CancelAll();
    if (hidden == hidden_) return;
    hidden_ = hidden;
    if (onHiddenChanged) onHiddenChanged(hidden);
}

// Reading consumes the one-shot flags, so call it once a frame. While the tracker holds touches,
// the mouse flags wait for a frame without any.
engine::InputFrame WebCanvas::TakeFrame() {
    engine::InputFrame f;
    emscripten_get_canvas_element_size(selector_.c_str(), &f.screenWidth, &f.screenHeight);
    const float w = static_cast<float>(f.screenWidth), h = static_cast<float>(f.screenHeight);
    if (!touches_.empty()) {
        touches_.Fill(f);
    } else {
        // A mouse press is a finger on a phone; the game itself never reads a mouse.
        f.pointerDown = mouseDown_;
        // A click shorter than a frame arrives with down and up set but held already false. It is
        // reported as down and held now, and as up in the next frame.
        f.pointerHeld = mouseHeld_ || mouseDown_;
        f.pointerUp = mouseUp_ && !mouseDown_;
        f.pointerPosition = mouse_;
        if (mouseDown_)
            f.touches.push_back({0, mouse_, engine::TouchPhase::Began});
        else if (mouseHeld_)
            f.touches.push_back({0, mouse_, engine::TouchPhase::Stationary});
        else if (mouseUp_)
            f.touches.push_back({0, mouse_, engine::TouchPhase::Ended});
        // A press and release between two frames: the release shows in the next one.
        mouseUp_ = mouseDown_ && !mouseHeld_;
        mouseDown_ = false;
    }
    // An arrow key becomes a tap in the middle of its half: on a screen 800 wide, x is 200 or 600.
    // Its id differs from the mouse's 0.
    if (leftDown_) f.touches.push_back({1001, {w / 4.0f, h / 2.0f}, engine::TouchPhase::Began});
    if (rightDown_) f.touches.push_back({1002, {3.0f * w / 4.0f, h / 2.0f}, engine::TouchPhase::Began});
    f.spaceDown = spaceDown_;
    f.escapeDown = escapeDown_;
    leftDown_ = rightDown_ = spaceDown_ = escapeDown_ = false;
    return f;
}

void UnlockAudioOnFirstGesture() {
    hopper_unlock_audio();
}

}  // namespace platform::web
