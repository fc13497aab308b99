#pragma once
// What the player does this frame: touches, the primary pointer, two keys and the screen size.
// Positions are pixels with the origin at the bottom-left corner. A platform (desktop window,
// headless runner, test) fills an InputFrame before every World::Frame; game code only reads.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};
    TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode { Escape, Space };

struct InputFrame {
    std::vector<Touch> touches;
    bool pointerDown = false;  // the primary pointer went down this frame
    bool pointerHeld = false;  // it is down now
    bool pointerUp = false;    // it went up this frame
    glm::vec2 pointerPosition{0.0f};
    bool escapeDown = false;
    bool spaceDown = false;
    int screenWidth = 1080;
    int screenHeight = 1920;
};

class Input {
public:
    static void SetFrame(InputFrame f);
    static const InputFrame& frame();

    static const std::vector<Touch>& touches() { return frame().touches; }
    static int touchCount() { return static_cast<int>(frame().touches.size()); }
    static const Touch& GetTouch(int i) { return frame().touches.at(static_cast<size_t>(i)); }
    // The primary pointer: the first touch on a phone, the mouse button on a desktop.
    static bool GetPointerDown() { return frame().pointerDown; }
    static bool GetPointer() { return frame().pointerHeld; }
    static bool GetPointerUp() { return frame().pointerUp; }
    static glm::vec2 pointerPosition() { return frame().pointerPosition; }
    static bool GetKeyDown(KeyCode k);
};

class Screen {
public:
    static int width();
    static int height();
};

// The user-interface layer's "is this pointer over one of my widgets?" (-1: the default pointer).
class EventSystem {
public:
    static bool IsPointerOverGameObject(int pointerId = -1);
    using Query = std::function<bool(int pointerId)>;
    static void SetQuery(Query q);

    // The screen centre (pixels, origin bottom-left) of the visible widget whose scene object has
    // this name; empty when there is none. Scripted runs tap widgets by name through it.
    static std::optional<glm::vec2> LocateWidget(const std::string& objectName);
    using Locator = std::function<std::optional<glm::vec2>(const std::string&)>;
    static void SetLocator(Locator l);
};

}  // namespace engine
