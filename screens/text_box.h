#pragma once
// The text label with a drop shadow that names, prices, coins and scores use: the label on this
// object and a copy of it on the object's first child, drawn behind it, that always says the same
// thing in the same font and size.
#include <string>

#include "engine/game_object.h"
#include "engine/ui.h"

namespace hopper {

class TextBox : public engine::Behaviour<TextBox> {
public:
    engine::ui::Text* textParent = nullptr;  // looked up when enabled
    engine::ui::Text* textShadow = nullptr;

    const std::string& text() const;
    void SetText(const std::string& value);

    void OnEnable() override;
    void Update() override;

    TextBox() = default;
    TextBox(const TextBox& o) : Behaviour(o) {}  // a clone looks its own labels up

private:
    void LookUp();
};

}  // namespace hopper
