#pragma once
// Small helpers every screen controller uses: the click sound, showing, hiding and toggling panels,
// and click handlers that are attached while a screen is enabled and all removed when it is not.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/ui.h"

namespace hopper {
class Character;
}

namespace hopper::screens {

// The button sound at a volume cap (0.85 for a click, 1.0 for the carousel's snap).
void ClickSound(float maxVolumeScale = 0.85f);

inline void SetShown(const engine::Ref<engine::GameObject>& panel, bool shown) {
    if (auto* g = panel.get()) g->SetActive(shown);
}
template <class T>
void SetShown(const engine::Ref<T>& widget, bool shown) {
    if (auto* w = widget.get()) w->gameObject().SetActive(shown);
}
// Makes this figure the one to play with: the profile's index and its stored copy (both screens).
void StoreSelectedCharacter(const Character& info);

// The exit panel's yes: the app ends where it can (a desktop window closes); where it cannot (a
// browser tab, a phone), the menu starts over, which closes the panel.
void SayGoodbye(const std::string& menuScene);

// Shows a panel that is hidden in the hierarchy, hides it otherwise.
inline void TogglePanel(const engine::Ref<engine::GameObject>& panel) {
    if (auto* g = panel.get()) g->SetActive(!g->activeInHierarchy());
}
inline bool IsShown(const engine::Ref<engine::GameObject>& panel) {
    return panel && panel->activeInHierarchy();
}
template <class T>
bool IsShown(const engine::Ref<T>& widget) {
    return widget && widget->gameObject().activeInHierarchy();
}

inline void SetText(const engine::Ref<engine::ui::Text>& label, std::string text) {
    if (auto* t = label.get()) t->text = std::move(text);
}

// Click handlers added to buttons, remembered so that they can all be removed again.
class ButtonHandlers {
public:
    void Add(const engine::Ref<engine::ui::Button>& button, std::function<void()> handler) {
        if (auto* b = button.get()) attached_.push_back({button, b->onClick.Add(std::move(handler))});
    }
    void RemoveAll() {
        for (auto& [button, handle] : attached_)
            if (auto* b = button.get()) b->onClick.Remove(handle);
        attached_.clear();
    }
    bool empty() const { return attached_.empty(); }

private:
    std::vector<std::pair<engine::Ref<engine::ui::Button>, engine::EventHandle>> attached_;
};

// Subscriptions to class-level events, removed together.
class Subscriptions {
public:
    template <class E, class F>
    void Add(E& event, F&& handler) {
        auto handle = event.Add(std::forward<F>(handler));
        removers_.push_back([&event, handle] { event.Remove(handle); });
    }
    void RemoveAll() {
        for (auto& r : removers_) r();
        removers_.clear();
    }

private:
    std::vector<std::function<void()>> removers_;
};

}  // namespace hopper::screens
