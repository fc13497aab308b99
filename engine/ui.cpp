/*
 * Turns the canvases of a world into screen rectangles, clicks and a flat list of things to draw.
 * Layout passes each parent's rectangle down the tree and stores the result in the RectTransforms;
 * hit tests and painting then read those rectangles, so a layout has to come first. Process does
 * this for the pointer before the world's update, while BuildDrawList and Locate lay out again for
 * themselves. Hit tests and painting share one canvas order, kept with the held widget and the
 * text measure in the context's UiState.
 */
#include "engine/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/context.h"
#include "engine/input.h"
#include "engine/world.h"

namespace engine::ui {

namespace {

// A game's user interface between frames: the text measure its renderer gave, the widget a finger
// went down on, and its canvases in drawing order.
struct UiState {
    UISystem::Measure measure;
    // Set on pointer down and resolved again on pointer up; Process takes a null result as no
    // widget held.
    Ref<Selectable> pressed;
    // Plain pointers, to be followed only while `version` still equals the live list's version.
    std::vector<Canvas*> sorted;
    std::vector<int> orders;  // each one's sorting order when sorted
    uint64_t version = 0;
};

UiState& ui() {
    return Context::Current().Get<UiState>();
}

UISystem::Measure& measure() {
    return ui().measure;
}

Ref<Selectable>& pressed() {
    return ui().pressed;
}

struct Hit {
    Graphic* graphic = nullptr;
};

// The enabled canvases by sorting order (creation order among equals). Sorted again only when a
// canvas came or went, or a sorting order changed since.
const std::vector<Canvas*>& ActiveCanvases(World& w) {
    // The state comes from the world's own context, not from the current one as in ui().
    UiState& state = w.context().Get<UiState>();
    std::vector<Canvas*>& sorted = state.sorted;
    std::vector<int>& orders = state.orders;
    uint64_t& version = state.version;
    LiveList& live = w.canvases();
    bool stale = version != live.version();
    // The version is compared first: when it differs this loop does not run, so pointers to
    // canvases that have gone are never followed. The orders are compared because sortingOrder is
    // a plain field that can change without touching the list.
    for (size_t i = 0; i < sorted.size() && !stale; ++i) stale = sorted[i]->sortingOrder != orders[i];
    if (stale) {
        sorted = live.Items<Canvas>();
        version = live.version();
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
        orders.clear();
        for (Canvas* c : sorted) orders.push_back(c->sortingOrder);
    }
    return sorted;
}

// Gives every active object below `t` its screen rectangle, parents first. An object without a
// RectTransform hands its parent's rectangle on unchanged; an inactive one is skipped with its
// children, whose rectangles keep their old values.
void LayoutTree(Transform& t, glm::vec2 pmin, glm::vec2 pmax, float scale) {
    GameObject& g = t.gameObject();
    if (!g.activeInHierarchy()) return;
    glm::vec2 mn = pmin, mx = pmax;
    if (auto* r = g.GetComponent<RectTransform>()) {
        glm::vec2 psize = pmax - pmin;
        glm::vec2 aMin = pmin + r->anchorMin * psize;
        glm::vec2 aMax = pmin + r->anchorMax * psize;
        // Anchors are fractions of the parent, while sizeDelta and anchoredPosition are canvas
        // units and need the scale. With a parent from 0 to 200, anchors 0 and 1, sizeDelta -20,
        // pivot 0.5 and scale 2, the size is 200 - 40 = 160, the pivot lies at 100 and the result
        // runs from 20 to 180.
        glm::vec2 size = (aMax - aMin) + r->sizeDelta * scale;
        glm::vec2 pivotPos = aMin + (aMax - aMin) * r->pivot + r->anchoredPosition * scale;
        mn = pivotPos - size * r->pivot;
        mx = mn + size;
        r->screenMin = mn;
        r->screenMax = mx;
    }
    for (Transform* ch : t.children()) LayoutTree(*ch, mn, mx, scale);
}

// Painting order: canvases by sorting order, each depth-first, a parent before its children.
template <class F>
void Walk(Transform& t, F& f) {
    if (!t.gameObject().activeInHierarchy()) return;
    f(t.gameObject());
    for (Transform* ch : t.children()) Walk(*ch, f);
}

// Finds the widget that a press at `p` belongs to. Later graphics overwrite earlier ones, so the
// last hit in walking order wins. If that graphic has no Selectable to answer for it the result is
// null, and so a plain panel shields the buttons under it.
Selectable* SelectableAt(World& w, glm::vec2 p) {
    Graphic* top = nullptr;
    for (Canvas* c : ActiveCanvases(w)) {
        auto f = [&](GameObject& g) {
            auto* rt = g.GetComponent<RectTransform>();
            // Only this object is passed over; the walk still visits its children, which may stick
            // out of its rectangle.
            if (!rt || !rt->Contains(p)) return;
            for (auto& comp : g.components())
                if (auto* gr = dynamic_cast<Graphic*>(comp.get());
                    gr && gr->raycastTarget && gr->isActiveAndEnabled())
                    top = gr;
        };
        Walk(c->transform(), f);
    }
    if (!top) return nullptr;
    return top->gameObject().GetComponentInParent<Selectable>();
}

// Unlike SelectableAt, any enabled raycast target counts here, whether or not a Selectable belongs
// to it.
bool AnyWidgetAt(World& w, glm::vec2 p) {
    bool any = false;
    for (Canvas* c : ActiveCanvases(w)) {
        auto f = [&](GameObject& g) {
            if (any) return;
            auto* rt = g.GetComponent<RectTransform>();
            if (!rt || !rt->Contains(p)) return;
            for (auto& comp : g.components())
                if (auto* gr = dynamic_cast<Graphic*>(comp.get());
                    gr && gr->raycastTarget && gr->isActiveAndEnabled())
                    any = true;
        };
        Walk(c->transform(), f);
    }
    return any;
}

}  // namespace

// Draws the picture on first use and keeps it in `drawn`. If `draw` yields nothing, the sprite
// itself is returned and the next call tries again.
const Sprite& Sprite::Drawn() const {
    if (!draw) return *this;
    if (!drawn) drawn = draw();
    return drawn ? *drawn : *this;
}

void Canvas::OnEnable() {
    if (World* w = gameObject().world()) w->canvases().Add(*this);
}
// The list holds the canvas by pointer, so it has to leave when disabled.
void Canvas::OnDisable() {
    if (World* w = gameObject().world()) w->canvases().Remove(*this);
}

void RectTransform::Stretch(float inset) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    anchoredPosition = {0, 0};
    // The inset is taken off both sides, hence twice: in a parent 300 wide, at scale 1, an inset
    // of 10 gives 280, from 10 to 290.
    sizeDelta = {-2 * inset, -2 * inset};
}

void RectTransform::Place(glm::vec2 anchor, glm::vec2 pos, glm::vec2 size) {
    // With both anchors at one point the parent's size adds nothing, so `size` alone sets the
    // extent and `pos` moves the centre from the anchor.
    anchorMin = anchorMax = anchor;
    pivot = {0.5f, 0.5f};
    anchoredPosition = pos;
    sizeDelta = size;
}

void UISystem::SetMeasure(Measure m) {
    measure() = std::move(m);
}

float UISystem::MeasureWidth(const std::string& text, float px) {
    if (measure()) return measure()(text, px);
    // A rough estimate for when no measure is set: five bytes at 20 pixels count as 55. It goes by
    // bytes, so a character of several UTF-8 bytes counts several times.
    return 0.55f * px * static_cast<float>(text.size());
}

// Breaks greedily at spaces and keeps the text's own line breaks. The result has at least one
// line, even for empty text, and FitText relies on that when it subtracts one from the count.
std::vector<std::string> UISystem::WrapLines(const std::string& text, float px, float width) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Reaching the end itself counts as a paragraph, so "a\n" gives "a" and an empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string line;
        size_t at = 0;
        while (at <= para.size()) {
            size_t sp = para.find(' ', at);
            std::string word = para.substr(at, sp == std::string::npos ? std::string::npos : sp - at);
            std::string tryLine = line.empty() ? word : line + " " + word;
            // A word too wide by itself stays whole on its own line; without the empty test an
            // empty line would be put before it.
            if (!line.empty() && MeasureWidth(tryLine, px) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = tryLine;
            }
            if (sp == std::string::npos) break;
            at = sp + 1;
        }
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::pair<float, std::string> UISystem::FitText(const Text& tx, glm::vec2 size, float scale) {
    float px = tx.fontSize * scale;
    // Capped at the wanted size, so a least size above the font size never enlarges the text.
    const float minPx = std::min(px, tx.minFontSize * scale);
    const float room = size.x * 0.96f;
    if (tx.wrap && size.x > 0) {
        // Smaller until the lines fit the height too (never below the least size).
        for (;;) {
            // Wrapped anew in each pass, because the breaks depend on the size.
            std::vector<std::string> lines = WrapLines(tx.text, px, room);
            float widest = 0.0f;
            for (auto& l : lines) widest = std::max(widest, MeasureWidth(l, px));
            // The first line counts one size and each further one lineSpacing sizes: three lines
            // at 20 pixels with spacing 1.2 are 20 * (1 + 2.4) = 68 tall.
            float tall = px * (1.0f + tx.lineSpacing * static_cast<float>(lines.size() - 1));
            bool fits = widest <= room && (size.y <= 0 || tall <= size.y);
            // Without bestFit the first pass is final, fitting or not. Otherwise the clamp below
            // brings px to exactly minPx, where the text is accepted even if it still overflows.
            if (fits || !tx.bestFit || px <= minPx) {
                std::string joined;
                for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
                return {px, joined};
            }
            px = std::max(minPx, px * 0.92f);
        }
    }
    if (tx.bestFit && size.x > 0) {
        float width = MeasureWidth(tx.text, px);
        // Width is taken to grow in step with size, so one step is enough: 240 wide at 30 pixels
        // with room for 192 gives 24.
        if (width > room) px = std::max(minPx, px * room / width);
    }
    return {px, tx.text};
}

void UISystem::Layout(World& w) {
    float W = static_cast<float>(Screen::width()), H = static_cast<float>(Screen::height());
    for (Canvas* c : ActiveCanvases(w)) {
        // The smaller ratio makes the whole reference area fit: 1920x1080 against 1280x800 gives
        // 1.5 and 1.35, so 1.35. It is stored because BuildDrawList paints with it.
        c->scaleFactor = std::min(W / c->referenceResolution.x, H / c->referenceResolution.y);
        LayoutTree(c->transform(), {0, 0}, {W, H}, c->scaleFactor);
    }
}

// A click is a press and a release on the same widget. Down is handled before up, so a tap with
// both in one frame still clicks.
void UISystem::Process(World& w) {
    const InputFrame& in = Input::frame();
    // This frame's layout is for this frame's pointer and touches: a frame with neither has no click,
    // and no pointer-over test reads the layout in it; drawing and Locate lay out for themselves.
    if (!in.pointerDown && !in.pointerHeld && !in.pointerUp && in.touches.empty()) return;
    Layout(w);
    if (in.pointerDown) {
        // A press whose release never arrived is dropped here, so its widget does not stay sunk.
        if (Selectable* old = pressed().get()) old->pressed_ = false;
        pressed().reset();
        if (Selectable* s = SelectableAt(w, in.pointerPosition);
            s && s->interactable && s->isActiveAndEnabled()) {
            if (auto* b = dynamic_cast<Button*>(s); b && b->clickOnPress) {
                // Raised at once and not remembered as pressed, so the release does not raise it a
                // second time.
                b->onClick.Raise();
            } else {
                s->pressed_ = true;
                pressed() = s->ref<Selectable>();
            }
        }
    }
    if (in.pointerUp) {
        Selectable* s = pressed().get();
        // The held state is cleared before any handler runs, and the widget is not touched after
        // its handler returns.
        pressed().reset();
        if (s) {
            s->pressed_ = false;
            // Tested again because the widget may have been disabled, or the pointer may have slid
            // off it, since the press.
            if (s->interactable && s->isActiveAndEnabled() && SelectableAt(w, in.pointerPosition) == s) {
                if (auto* b = dynamic_cast<Button*>(s))
                    b->onClick.Raise();
                else if (auto* t = dynamic_cast<Toggle*>(s))
                    t->SetIsOn(!t->isOn());
            }
        }
    }
}

// A negative id means the primary pointer, others are looked up among this frame's touches. It
// does no layout itself but reads the one Process made this frame.
bool UISystem::IsPointerOverWidget(World& w, int pointerId) {
    const InputFrame& in = Input::frame();
    if (pointerId < 0) {
        if (!in.pointerDown && !in.pointerHeld && !in.pointerUp) return false;
        return AnyWidgetAt(w, in.pointerPosition);
    }
    for (const Touch& t : in.touches)
        if (t.fingerId == pointerId) return AnyWidgetAt(w, t.position);
    return false;
}

// Gives the layout centre of the first match in walking order, before any turn or sinking that
// painting adds.
std::optional<glm::vec2> UISystem::Locate(World& w, const std::string& name) {
    Layout(w);
    std::optional<glm::vec2> found;
    for (Canvas* c : ActiveCanvases(w)) {
        auto f = [&](GameObject& g) {
            if (found || g.name() != name) return;
            auto* rt = g.GetComponent<RectTransform>();
            if (!rt) return;
            glm::vec2 sz = rt->screenSize();
            // An empty rectangle does not end the search; a later object of the same name may
            // still be found.
            if (sz.x <= 0 || sz.y <= 0) return;
            found = rt->screenCenter();
        };
        Walk(c->transform(), f);
    }
    return found;
}

namespace {

// Where a widget's layout lands on the screen: pressed buttons sink, turned widgets carry their
// children round their centre. p' = origin + R(deg) * p.
struct Placement {
    glm::vec2 origin{0.0f};
    float deg = 0.0f;
    float alpha = 1.0f;  // the fade of the groups above
    glm::vec2 Apply(glm::vec2 p) const {
        float r = glm::radians(deg), c = std::cos(r), s = std::sin(r);
        return origin + glm::vec2(p.x * c - p.y * s, p.x * s + p.y * c);
    }
    // This placement followed by a turn of `d` degrees about the layout point `centre`.
    Placement TurnedAbout(glm::vec2 centre, float d) const {
        Placement q = *this;
        q.deg = deg + d;
        float r = glm::radians(d), c = std::cos(r), s = std::sin(r);
        // This is centre - R(d) * centre, the offset that keeps the centre in place. For centre
        // (10, 0) and 90 degrees it is (10, -10); the turned centre (0, 10) plus that is (10, 0)
        // again.
        glm::vec2 turned(centre.x - (centre.x * c - centre.y * s), centre.y - (centre.x * s + centre.y * c));
        q.origin = Apply(turned);
        return q;
    }
    // The offset follows this placement's own axes: at 90 degrees, (0, -6) moves the origin by (6,
    // 0).
    Placement Shifted(glm::vec2 by) const {
        Placement q = *this;
        q.origin = Apply(by);
        return q;
    }
};

// Brings an angle into -180 up to but not including 180: 270 becomes -90, and 180 becomes -180.
float SignedDegrees(float d) {
    d = std::fmod(d, 360.0f);
    if (d >= 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

// The graphics of one widget, with `behind` choosing the ones painted before their parent.
void PaintWidget(GameObject& g, const Placement& at, float scale, bool behind, std::vector<DrawItem>& out) {
    auto* rt = g.GetComponent<RectTransform>();
    if (!rt) return;
    auto* sel = g.GetComponent<Selectable>();
    const bool pressedNow = sel && sel->isPressed();
    const bool dim = sel && !sel->interactable;
    const glm::vec2 mn = rt->screenMin, size = rt->screenSize();
    const float deg = SignedDegrees(at.deg);
    for (auto& comp : g.components()) {
        if (!comp->isActiveAndEnabled()) continue;
        auto* gr = dynamic_cast<Graphic*>(comp.get());
        if (!gr || gr->behindParent != behind) continue;
        if (auto* im = dynamic_cast<Image*>(gr)) {
            DrawItem d;
            d.kind = im->sprite ? DrawItem::Kind::Image : DrawItem::Kind::Rect;
            d.sprite = im->sprite;
            d.color = im->color;
            // Greyed by squeezing each colour channel into 0.25 to 0.85, with alpha kept.
            if (dim) d.color = glm::vec4(glm::vec3(d.color) * 0.6f + 0.25f, d.color.a);
            d.color.a *= at.alpha;
            d.radius = im->cornerRadius * scale;
            // A pressed image keeps 0.4 of its edge; the other 0.6 is the distance PaintTree
            // lowers the widget.
            d.edgeHeight = pressedNow ? im->edgeHeight * scale * 0.4f : im->edgeHeight * scale;
            d.edgeColor = im->edgeColor;
            glm::vec2 faceMin = mn + glm::vec2(0, d.edgeHeight);
            d.size = size - glm::vec2(0, d.edgeHeight);
            // Only the face's centre goes through the placement. The position is the corner of the
            // unturned box about that centre, and the angle travels separately.
            d.position = at.Apply(faceMin + d.size * 0.5f) - d.size * 0.5f;
            d.rotationDeg = deg;
            if (d.size.x > 0 && d.size.y > 0) out.push_back(std::move(d));
        } else if (auto* tx = dynamic_cast<Text*>(gr)) {
            // A following text, such as a shadow, takes its words and size settings from the
            // parent's Text but keeps its own colour, font and alignment.
            const Text* source = tx;
            if (tx->followParentText && g.transform().parent())
                if (auto* pt = g.transform().parent()->gameObject().GetComponent<Text>()) source = pt;
            if (source->text.empty()) continue;
            DrawItem d;
            d.kind = DrawItem::Kind::Text;
            d.color = tx->color;
            d.color.a *= at.alpha;
            d.font = tx->font;
            auto [px, shown] = UISystem::FitText(*source, size, scale);
            d.text = std::move(shown);
            d.pixelSize = px;
            d.pivot = tx->alignment;
            // Alignment picks both the point in the rectangle and the pivot of the text, so 0 puts
            // left edge on left edge and 0.5 centre on centre.
            d.position = at.Apply(mn + size * tx->alignment);
            d.size = size;
            d.rotationDeg = deg;
            out.push_back(std::move(d));
        }
    }
}

// The placement is passed by value, so changes made here reach the descendants but not the
// siblings.
void PaintTree(Transform& t, Placement at, float scale, std::vector<DrawItem>& out) {
    GameObject& g = t.gameObject();
    if (!g.activeInHierarchy()) return;
    if (auto* rt = g.GetComponent<RectTransform>()) {
        // Pressed buttons sink by part of their edge; the offset carries to their children.
        auto* sel = g.GetComponent<Selectable>();
        auto* img = g.GetComponent<Image>();
        // Shifted before the turn, so a turned button sinks along its parent's down direction, not
        // its own.
        if (sel && sel->isPressed() && img) at = at.Shifted(glm::vec2(0, -img->edgeHeight * scale * 0.6f));
        float turn = t.localEulerAngles().z;
        if (turn != 0.0f) at = at.TurnedAbout(rt->screenCenter(), turn);
        if (auto* group = g.GetComponent<CanvasGroup>(); group && group->enabled())
            at.alpha *= std::clamp(group->alpha, 0.0f, 1.0f);
        // Children painted behind their parent stack nearest-first: the first child lies right under it.
        const auto& kids = t.children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if ((*it)->gameObject().activeInHierarchy())
                PaintWidget((*it)->gameObject(), at, scale, true, out);
        PaintWidget(g, at, scale, false, out);
    }
    // Also done for an object without a RectTransform, which paints nothing itself.
    for (Transform* ch : t.children()) PaintTree(*ch, at, scale, out);
}

}  // namespace

// Appends to `out` without clearing it. The layout is made anew because the update may have moved
// widgets since Process ran.
void UISystem::BuildDrawList(World& w, std::vector<DrawItem>& out) {
    Layout(w);
    for (Canvas* c : ActiveCanvases(w)) PaintTree(c->transform(), Placement{}, c->scaleFactor, out);
}

void UISystem::Install(World& w) {
    World* wp = &w;
    w.beforeUpdate.Add([wp] { Process(*wp); });
    // The hooks outlive the world (they are process-wide): they answer only while it is the one
    // playing, so a world torn down (a test's, a run's) is never read through them.
    EventSystem::SetQuery([wp](int id) { return World::Current() == wp && IsPointerOverWidget(*wp, id); });
    // The return type is spelled out so that the bare {} below can become an empty optional.
    EventSystem::SetLocator([wp](const std::string& n) -> decltype(Locate(*wp, n)) {
        if (World::Current() != wp) return {};
        return Locate(*wp, n);
    });
}

}  // namespace engine::ui
