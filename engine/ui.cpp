#include "engine/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/input.h"
#include "engine/world.h"

namespace engine::ui {

namespace {

UISystem::Measure& measure() {
    static UISystem::Measure m;
    return m;
}

Ref<Selectable>& pressed() {
    static Ref<Selectable> p;
    return p;
}

struct Hit {
    Graphic* graphic = nullptr;
};

std::vector<Canvas*> ActiveCanvases(World& w) {
    std::vector<Canvas*> cs = w.FindObjectsOfType<Canvas>();
    cs.erase(std::remove_if(cs.begin(), cs.end(), [](Canvas* c) { return !c->isActiveAndEnabled(); }), cs.end());
    std::stable_sort(cs.begin(), cs.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return cs;
}

void LayoutTree(Transform& t, glm::vec2 pmin, glm::vec2 pmax, float scale) {
    GameObject& g = t.gameObject();
    if (!g.activeInHierarchy()) return;
    glm::vec2 mn = pmin, mx = pmax;
    if (auto* r = g.GetComponent<RectTransform>()) {
        glm::vec2 psize = pmax - pmin;
        glm::vec2 aMin = pmin + r->anchorMin * psize;
        glm::vec2 aMax = pmin + r->anchorMax * psize;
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

Selectable* SelectableAt(World& w, glm::vec2 p) {
    Graphic* top = nullptr;
    for (Canvas* c : ActiveCanvases(w)) {
        auto f = [&](GameObject& g) {
            auto* rt = g.GetComponent<RectTransform>();
            if (!rt || !rt->Contains(p)) return;
            for (auto& comp : g.components())
                if (auto* gr = dynamic_cast<Graphic*>(comp.get()); gr && gr->raycastTarget && gr->isActiveAndEnabled())
                    top = gr;
        };
        Walk(c->transform(), f);
    }
    if (!top) return nullptr;
    return top->gameObject().GetComponentInParent<Selectable>();
}

bool AnyWidgetAt(World& w, glm::vec2 p) {
    bool any = false;
    for (Canvas* c : ActiveCanvases(w)) {
        auto f = [&](GameObject& g) {
            if (any) return;
            auto* rt = g.GetComponent<RectTransform>();
            if (!rt || !rt->Contains(p)) return;
            for (auto& comp : g.components())
                if (auto* gr = dynamic_cast<Graphic*>(comp.get()); gr && gr->raycastTarget && gr->isActiveAndEnabled())
                    any = true;
        };
        Walk(c->transform(), f);
    }
    return any;
}

}  // namespace

void RectTransform::Stretch(float inset) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    anchoredPosition = {0, 0};
    sizeDelta = {-2 * inset, -2 * inset};
}

void RectTransform::Place(glm::vec2 anchor, glm::vec2 pos, glm::vec2 size) {
    anchorMin = anchorMax = anchor;
    pivot = {0.5f, 0.5f};
    anchoredPosition = pos;
    sizeDelta = size;
}

void UISystem::SetMeasure(Measure m) { measure() = std::move(m); }

float UISystem::MeasureWidth(const std::string& text, float px) {
    if (measure()) return measure()(text, px);
    return 0.55f * px * static_cast<float>(text.size());
}

void UISystem::Layout(World& w) {
    float W = static_cast<float>(Screen::width()), H = static_cast<float>(Screen::height());
    for (Canvas* c : ActiveCanvases(w)) {
        c->scaleFactor = std::min(W / c->referenceResolution.x, H / c->referenceResolution.y);
        LayoutTree(c->transform(), {0, 0}, {W, H}, c->scaleFactor);
    }
}

void UISystem::Process(World& w) {
    Layout(w);
    const InputFrame& in = Input::frame();
    if (in.pointerDown) {
        if (Selectable* old = pressed().get()) old->pressed_ = false;
        pressed().reset();
        if (Selectable* s = SelectableAt(w, in.pointerPosition); s && s->interactable && s->isActiveAndEnabled()) {
            s->pressed_ = true;
            pressed() = s->ref<Selectable>();
        }
    }
    if (in.pointerUp) {
        Selectable* s = pressed().get();
        pressed().reset();
        if (s) {
            s->pressed_ = false;
            if (s->interactable && s->isActiveAndEnabled() && SelectableAt(w, in.pointerPosition) == s) {
                if (auto* b = dynamic_cast<Button*>(s))
                    b->onClick.Raise();
                else if (auto* t = dynamic_cast<Toggle*>(s))
                    t->SetIsOn(!t->isOn());
            }
        }
    }
}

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

std::optional<glm::vec2> UISystem::Locate(World& w, const std::string& name) {
    Layout(w);
    std::optional<glm::vec2> found;
    for (Canvas* c : ActiveCanvases(w)) {
        auto f = [&](GameObject& g) {
            if (found || g.name() != name) return;
            auto* rt = g.GetComponent<RectTransform>();
            if (!rt) return;
            glm::vec2 sz = rt->screenSize();
            if (sz.x <= 0 || sz.y <= 0) return;
            found = rt->screenCenter();
        };
        Walk(c->transform(), f);
    }
    return found;
}

void UISystem::BuildDrawList(World& w, std::vector<DrawItem>& out) {
    Layout(w);
    for (Canvas* c : ActiveCanvases(w)) {
        float scale = c->scaleFactor;
        // Pressed buttons sink by their edge; the offset carries to their children.
        std::vector<std::pair<Transform*, std::pair<float, float>>> work{{&c->transform(), {0.0f, 0.0f}}};
        while (!work.empty()) {
            auto [t, st] = work.back();
            work.pop_back();
            auto [sink, rotation] = st;
            GameObject& g = t->gameObject();
            if (!g.activeInHierarchy()) continue;
            auto* rt = g.GetComponent<RectTransform>();
            float rotZ = rotation + (rt ? t->localEulerAngles().z : 0.0f);
            if (rotZ >= 180.0f) rotZ -= 360.0f;
            if (rt) {
                auto* sel = g.GetComponent<Selectable>();
                auto* img = g.GetComponent<Image>();
                if (sel && sel->isPressed() && img) sink += img->edgeHeight * scale * 0.6f;
                glm::vec2 pos = rt->screenMin - glm::vec2(0, sink);
                glm::vec2 size = rt->screenSize();
                bool dim = sel && !sel->interactable;
                for (auto& comp : g.components()) {
                    if (!comp->isActiveAndEnabled()) continue;
                    if (auto* im = dynamic_cast<Image*>(comp.get())) {
                        DrawItem d;
                        d.kind = im->sprite ? DrawItem::Kind::Image : DrawItem::Kind::Rect;
                        d.sprite = im->sprite;
                        d.color = im->color;
                        if (dim) d.color = glm::vec4(glm::vec3(d.color) * 0.6f + 0.25f, d.color.a);
                        d.radius = im->cornerRadius * scale;
                        bool pressedNow = sel && sel->isPressed();
                        d.edgeHeight = pressedNow ? im->edgeHeight * scale * 0.4f : im->edgeHeight * scale;
                        d.edgeColor = im->edgeColor;
                        d.position = pos + glm::vec2(0, d.edgeHeight);
                        d.size = size - glm::vec2(0, d.edgeHeight);
                        d.rotationDeg = rotZ;
                        if (d.size.x > 0 && d.size.y > 0) out.push_back(std::move(d));
                    } else if (auto* tx = dynamic_cast<Text*>(comp.get())) {
                        if (tx->text.empty()) continue;
                        DrawItem d;
                        d.kind = DrawItem::Kind::Text;
                        d.text = tx->text;
                        d.color = tx->color;
                        d.font = tx->font;
                        float px = tx->fontSize * scale;
                        if (tx->bestFit && size.x > 0) {
                            float width = MeasureWidth(tx->text, px);
                            float room = size.x * 0.96f;
                            if (width > room) px = std::max(tx->minFontSize * scale, px * room / width);
                        }
                        d.pixelSize = px;
                        d.pivot = tx->alignment;
                        d.position = pos + size * tx->alignment;
                        d.size = size;
                        out.push_back(std::move(d));
                    }
                }
            }
            const auto& kids = t->children();
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.push_back({*it, {sink, rotZ}});
        }
    }
}

void UISystem::Install(World& w) {
    World* wp = &w;
    w.beforeUpdate.Add([wp] { Process(*wp); });
    EventSystem::SetQuery([wp](int id) { return IsPointerOverWidget(*wp, id); });
    EventSystem::SetLocator([wp](const std::string& n) { return Locate(*wp, n); });
}

}  // namespace engine::ui
