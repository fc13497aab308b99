#include "screens/text_box.h"

namespace hopper {

namespace {
const std::string kNoText;
}

void TextBox::LookUp() {
    textParent = GetComponent<engine::ui::Text>();
    textShadow = nullptr;
    if (textParent && textParent->gameObject().transform().childCount() > 0)
        textShadow =
            textParent->gameObject().transform().GetChild(0)->gameObject().GetComponent<engine::ui::Text>();
}

void TextBox::OnEnable() {
    LookUp();
}

const std::string& TextBox::text() const {
    return textParent ? textParent->text : kNoText;
}

void TextBox::SetText(const std::string& value) {
    // Written before the object was ever enabled (scene set-up): find the labels now.
    if (!textParent) LookUp();
    if (!textParent) return;
    textParent->text = value;
    if (textShadow) textShadow->text = value;
}

void TextBox::Update() {
    if (!textParent || !textShadow) return;
    // Style changes of the main label reach the shadow within a frame.
    textShadow->font = textParent->font;
    textShadow->material = textParent->material;
    textShadow->fontSize = textParent->fontSize;
}

}  // namespace hopper
