#pragma once
// The user-interface toolkit: widgets as components on scene objects, laid out on a portrait
// reference canvas of 1080 x 1920 and scaled to any window; pointer presses turned into clicks;
// the "pointer over a widget" answer the player relies on; and a flat draw list for the renderer.
//
// Layout (reference pixels): a RectTransform sits in its parent's rectangle by anchors (fractions of
// the parent), a pivot, an offset and a size delta, as follows:
//   anchor box = parent.min + anchorMin * parent.size .. parent.min + anchorMax * parent.size
//   size       = anchor box size + sizeDelta
//   pivot pos  = anchor box min + anchor box size * pivot + anchoredPosition
// The canvas's own rectangle is the whole screen divided by its scale factor
// min(screen w / 1080, screen h / 1920), so the reference layout always fits and anchors reach the
// real edges.
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/game_object.h"

namespace engine {
class World;
}

namespace engine::ui {

// A picture made in code (no downloaded art): RGBA8 rows, first row at the top.
struct Sprite {
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // A picture drawn in code may come undrawn: `draw` makes it the first time it is shown, so a world
    // that shows nothing (a headless run, a check) draws no picture. What is shown is Drawn().
    std::function<std::shared_ptr<const Sprite>()> draw;
    const Sprite& Drawn() const;
    mutable std::shared_ptr<const Sprite> drawn;  // what `draw` made
};
using SpritePtr = std::shared_ptr<const Sprite>;

class RectTransform : public Behaviour<RectTransform> {
public:
    glm::vec2 anchorMin{0.5f}, anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 sizeDelta{100.0f, 100.0f};

    // Screen rectangle in pixels (origin bottom-left), from the latest layout pass.
    glm::vec2 screenMin{0.0f}, screenMax{0.0f};
    glm::vec2 screenCenter() const { return (screenMin + screenMax) * 0.5f; }
    glm::vec2 screenSize() const { return screenMax - screenMin; }
    bool Contains(glm::vec2 p) const {
        return p.x >= screenMin.x && p.x <= screenMax.x && p.y >= screenMin.y && p.y <= screenMax.y;
    }

    // Shorthands for common placements.
    void Stretch(float inset = 0.0f);                             // fill the parent
    void Place(glm::vec2 anchor, glm::vec2 pos, glm::vec2 size);  // anchored at one point of the parent
};

class Canvas : public Behaviour<Canvas> {
public:
    glm::vec2 referenceResolution{1080.0f, 1920.0f};
    int sortingOrder = 0;
    float scaleFactor = 1.0f;  // computed by the layout pass

    // Enabled canvases are listed in their world (World::canvases), which the UI walks each frame.
    void OnEnable() final;
    void OnDisable() final;
};

// Anything drawn: a colour and whether it catches the pointer.
class Graphic : public Component {
public:
    glm::vec4 color{1.0f};
    bool raycastTarget = true;
    // Painted right before the parent's own graphics instead of after them (a drop shadow that is a
    // child of the text it shades). Several such children stack with the first one nearest its parent.
    bool behindParent = false;
    Graphic() = default;
    Graphic(const Graphic& o)
        : Component(o), color(o.color), raycastTarget(o.raycastTarget), behindParent(o.behindParent) {}
};

class Image : public Behaviour<Image, Graphic> {
public:
    SpritePtr sprite;           // null: a plain (rounded) rectangle in `color`
    float cornerRadius = 0.0f;  // reference pixels
    float edgeHeight = 0.0f;    // a darker lower edge under the face (buttons)
    glm::vec4 edgeColor{0.0f};  // alpha 0: the face colour darkened
};

class Text : public Behaviour<Text, Graphic> {
public:
    std::string text;
    float fontSize = 56.0f;  // reference pixels
    std::string font = "Comfortaa-Bold";
    std::string material;
    glm::vec2 alignment{0.5f, 0.5f};  // where in its rectangle the text sits (0,0 bottom-left)
    bool bestFit = true;              // shrink to fit the rectangle's width (and height, when wrapping)
    float minFontSize = 20.0f;
    bool wrap = false;         // break into lines at spaces to fit the rectangle's width
    float lineSpacing = 1.2f;  // wrapped lines, in font sizes
    // A drop shadow that says whatever the parent's label says, read when painted.
    bool followParentText = false;
    Text() { raycastTarget = false; }
};

// Fades a widget and everything under it together: every colour painted below it has its alpha
// multiplied by `alpha` (nested groups multiply). Taps are not affected.
class CanvasGroup : public Behaviour<CanvasGroup> {
public:
    float alpha = 1.0f;
};

// Widgets that react to presses.
class Selectable : public Component {
public:
    bool interactable = true;
    bool isPressed() const { return pressed_; }
    Selectable() = default;
    Selectable(const Selectable& o) : Component(o), interactable(o.interactable) {}

private:
    friend class UISystem;
    bool pressed_ = false;
};

class Button : public Behaviour<Button, Selectable> {
public:
    Event<> onClick;
    // Clicks as the finger lands instead of as it lifts: for a way on that should not wait for the
    // lift (on a slow phone a frame or two), at the cost of no sliding off to think again.
    bool clickOnPress = false;
    // The press clicks like a player's tap would (tests and scripted runs).
    void Click() {
        if (interactable && isActiveAndEnabled()) onClick.Raise();
    }
    Button() = default;
    Button(const Button& o) : Behaviour(o), clickOnPress(o.clickOnPress) {}  // listeners stay with the original
};

class Toggle : public Behaviour<Toggle, Selectable> {
public:
    Event<bool> onValueChanged;
    bool isOn() const { return isOn_; }
    void SetIsOn(bool v) {
        if (v == isOn_) return;
        isOn_ = v;
        onValueChanged.Raise(v);
    }
    void SetIsOnWithoutNotify(bool v) { isOn_ = v; }
    Toggle() = default;
    Toggle(const Toggle& o) : Behaviour(o), isOn_(o.isOn_) {}

private:
    bool isOn_ = true;
};

// One thing to paint, in screen pixels (origin bottom-left), in painting order.
struct DrawItem {
    enum class Kind { Rect, Image, Text } kind = Kind::Rect;
    glm::vec2 position{0.0f}, size{0.0f};
    glm::vec4 color{1.0f};
    float radius = 0.0f;
    float edgeHeight = 0.0f;
    glm::vec4 edgeColor{0.0f};
    // Counter-clockwise, about the rectangle's centre (rects, images) or the text's anchor `position`.
    // A widget turned about z (the spin wheel) carries its children round its centre.
    float rotationDeg = 0.0f;
    SpritePtr sprite;
    std::string text;
    float pixelSize = 0.0f;
    glm::vec2 pivot{0.5f};
    std::string font;
};

class UISystem {
public:
    // Lays out every active canvas, turns this frame's pointer into presses and clicks. The world
    // runs it once a frame right before the components' Update.
    static void Process(World& world);
    static void Layout(World& world);
    // The pointer-over test behind EventSystem::IsPointerOverGameObject.
    static bool IsPointerOverWidget(World& world, int pointerId);
    static std::optional<glm::vec2> Locate(World& world, const std::string& name);
    static void BuildDrawList(World& world, std::vector<DrawItem>& out);

    // How wide a text is at a pixel size (the font module provides it; a rough guess otherwise).
    using Measure = std::function<float(const std::string& text, float pixelSize)>;
    static void SetMeasure(Measure m);
    static float MeasureWidth(const std::string& text, float pixelSize);
    // The text broken at spaces (and at its own line breaks) into lines no wider than `width`;
    // a word wider than the line stands alone.
    static std::vector<std::string> WrapLines(const std::string& text, float pixelSize, float width);
    // The size a label paints at and its text as painted (lines joined by '\n').
    static std::pair<float, std::string> FitText(const Text& text, glm::vec2 rectSize, float scale);

    // Hooks the engine's input layer to this toolkit for the given world.
    static void Install(World& world);
};

}  // namespace engine::ui
