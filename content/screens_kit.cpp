/*
 * Builds screen widgets as trees of game objects and runs the small behaviours that keep them
 * current. Node and Fill make the bare rectangles; Card, Label, Picture and Button add images,
 * texts and shadows to them, and Modal stacks a dimmer, a card and a title into one panel. The
 * behaviours mostly poll: each Update reads some state (a toggle, a label's text, the profile, the
 * player) and writes it into the widgets. RunRecord instead listens for the game's state changes,
 * and NewBestBadge combines its result with SlideIn's arrival to decide when to appear. Objects
 * that work together are joined through references set from outside, and an unset one is
 * tolerated.
 */
#include "content/screens_kit.h"

#include <algorithm>
#include <cmath>

#include "flow/game_manager.h"
#include "player/player_controller.h"
#include "profile/global_manager.h"
#include "services/comfort.h"

namespace hopper::content::kit {

using engine::ui::Image;
using engine::ui::RectTransform;
using engine::ui::Text;

namespace {
// The shadow sits a little below and right of its label.
constexpr glm::vec2 kShadowOffset{3.0f, -6.0f};

Text& AddText(GameObject& g, const std::string& text, float fontSize, glm::vec2 align, glm::vec4 color) {
    Text& t = g.AddComponent<Text>();
    t.text = text;
    t.fontSize = fontSize;
    t.alignment = align;
    t.color = color;
    // The floor for shrinking never lies above the starting size: a 60 label may go down to 28,
    // while one set at 20 keeps 20.
    t.minFontSize = std::min(fontSize, 28.0f);
    return t;
}

// Gives the label a child that paints the same words behind it. With `follow` the child starts
// empty and takes its words from the parent; without it the words are copied once, here. Size,
// alignment and wrap are copied in both cases, so set them on the label before this call.
GameObject& ShadowChild(World& w, GameObject& label, const Text& main, bool follow) {
    GameObject& s = w.CreateGameObject("shadow", &label.transform());
    auto& r = s.AddComponent<RectTransform>();
    r.Stretch();
    r.anchoredPosition = kShadowOffset;
    Text& t = AddText(s, follow ? "" : main.text, main.fontSize, main.alignment, color::kShadow);
    t.behindParent = true;
    t.followParentText = follow;
    t.wrap = main.wrap;
    t.minFontSize = main.minFontSize;
    return s;
}
}  // namespace

// Gets or adds, so it can be called on an object whether or not a builder has already given it a
// rectangle.
RectTransform& Rect(GameObject& g) {
    auto* r = g.GetComponent<RectTransform>();
    return r ? *r : g.AddComponent<RectTransform>();
}

GameObject& Canvas(World& w, const std::string& name, int order) {
    GameObject& g = w.CreateGameObject(name);
    g.AddComponent<engine::ui::Canvas>().sortingOrder = order;
    return g;
}

GameObject& Fill(World& w, const std::string& name, Transform* parent, float inset) {
    GameObject& g = w.CreateGameObject(name, parent);
    g.AddComponent<RectTransform>().Stretch(inset);
    return g;
}

GameObject& Node(World& w, const std::string& name, Transform* parent, glm::vec2 anchor, glm::vec2 pos,
                 glm::vec2 size) {
    GameObject& g = w.CreateGameObject(name, parent);
    g.AddComponent<RectTransform>().Place(anchor, pos, size);
    return g;
}

GameObject& Dimmer(World& w, Transform* parent) {
    GameObject& g = Fill(w, "dimmer", parent);
    // Wider than any window: a wide screen shows no gap at the sides.
    Rect(g).sizeDelta = {4000.0f, 4000.0f};
    g.AddComponent<Image>().color = color::kDim;
    return g;
}

GameObject& Card(World& w, const std::string& name, Transform* parent, glm::vec2 anchor, glm::vec2 pos,
                 glm::vec2 size, glm::vec4 c, bool catchTaps) {
    GameObject& g = Node(w, name, parent, anchor, pos, size);
    Image& img = g.AddComponent<Image>();
    img.color = c;
    // Half the shorter side is the largest radius that fits, so a low card becomes a pill: 300 x
    // 80 gets 40, while 300 x 140 gets the full 56.
    img.cornerRadius = std::min(56.0f, std::min(size.x, size.y) * 0.5f);
    img.raycastTarget = catchTaps;
    return g;
}

// Content belongs on the returned card. `panelOut` hands back the node above both dimmer and card,
// which is the one to show or hide so that the two go together.
GameObject& Modal(World& w, const std::string& panelName, Transform* parent, glm::vec2 cardSize,
                  const std::string& title, GameObject** panelOut) {
    GameObject& panel = Fill(w, panelName, parent);
    Dimmer(w, &panel.transform());
    GameObject& card =
        Card(w, "card", &panel.transform(), {0.5f, 0.5f}, {0, 0}, cardSize, color::kCard, true);
    Image& img = *card.GetComponent<Image>();
    img.edgeHeight = 16.0f;
    img.edgeColor = glm::vec4(0.17f, 0.12f, 0.38f, 1.0f);
    if (!title.empty()) {
        // The band keeps 30 pixels free on either side of the card and the title another 30 inside
        // it: a 900 wide card has an 840 band and a 780 title.
        GameObject& band = Card(w, "header", &card.transform(), {0.5f, 1.0f}, {0, -90},
                                {cardSize.x - 60, 140}, color::kCardHeader);
        Label(w, "title", &band.transform(), {0.5f, 0.5f}, {0, 0}, {cardSize.x - 120, 130}, title,
              kTitle * 0.8f);
    }
    if (panelOut) *panelOut = &panel;
    return card;
}

Text& Label(World& w, const std::string& name, Transform* parent, glm::vec2 anchor, glm::vec2 pos,
            glm::vec2 size, const std::string& text, float fontSize, glm::vec2 align, glm::vec4 c) {
    GameObject& g = Node(w, name, parent, anchor, pos, size);
    Text& t = AddText(g, text, fontSize, align, c);
    ShadowChild(w, g, t, true);
    return t;
}

// This shadow does not follow its label, so later text should go through the returned TextBox;
// words written straight to the Text are not passed on by the shadow child itself.
TextBox& ShadowText(World& w, const std::string& name, Transform* parent, glm::vec2 anchor, glm::vec2 pos,
                    glm::vec2 size, const std::string& text, float fontSize, glm::vec2 align, glm::vec4 c) {
    GameObject& g = Node(w, name, parent, anchor, pos, size);
    Text& t = AddText(g, text, fontSize, align, c);
    ShadowChild(w, g, t, false);
    return g.AddComponent<TextBox>();
}

Image& Picture(World& w, const std::string& name, Transform* parent, glm::vec2 anchor, glm::vec2 pos,
               glm::vec2 size, engine::ui::SpritePtr sprite, bool catchTaps) {
    GameObject& g = Node(w, name, parent, anchor, pos, size);
    Image& img = g.AddComponent<Image>();
    img.sprite = std::move(sprite);
    img.raycastTarget = catchTaps;
    return img;
}

// Lays icon and caption out from the left edge. For 400 x 160 with both, the edge is 16 and the
// icon 80, centred at x -124 (36 in from the left). The caption is 236 wide, centred at 58, so it
// runs from -60 to 176: 24 after the icon and 24 short of the right edge. With only one of the
// two, that one is centred.
engine::ui::Button& Button(World& w, const std::string& name, Transform* parent, glm::vec2 anchor,
                           glm::vec2 pos, glm::vec2 size, glm::vec4 c, const std::string& caption,
                           engine::ui::SpritePtr icon, float fontSize) {
    GameObject& g = Node(w, name, parent, anchor, pos, size);
    Image& img = g.AddComponent<Image>();
    img.color = c;
    img.cornerRadius = std::min(48.0f, size.y * 0.5f);
    // A tenth of the height, held between 10 and 18, so small buttons still show an edge and tall
    // ones do not get a thick slab.
    img.edgeHeight = std::clamp(size.y * 0.1f, 10.0f, 18.0f);
    auto& button = g.AddComponent<engine::ui::Button>();
    // The face sits above the edge: centre what is on it on the face.
    const float lift = img.edgeHeight * 0.5f;
    const float iconSize = std::min(size.y * 0.5f, 110.0f);
    float textLeft = 0.0f;
    if (icon) {
        float x = caption.empty() ? 0.0f : -size.x * 0.5f + 36.0f + iconSize * 0.5f;
        Picture(w, "icon", &g.transform(), {0.5f, 0.5f}, {x, lift}, {iconSize, iconSize}, icon);
        if (!caption.empty()) textLeft = 36.0f + iconSize;
    }
    if (!caption.empty()) {
        float width = size.x - 48.0f - textLeft;
        GameObject& cap =
            Node(w, "caption", &g.transform(), {0.5f, 0.5f}, {textLeft * 0.5f, lift}, {width, size.y * 0.7f});
        Text& t = AddText(cap, caption, fontSize, {0.5f, 0.5f}, color::kWhite);
        ShadowChild(w, cap, t, false);
        cap.AddComponent<TextBox>();
    }
    return button;
}

engine::ui::Button& IconButton(World& w, const std::string& name, Transform* parent, glm::vec2 anchor,
                               glm::vec2 pos, float size, glm::vec4 c, engine::ui::SpritePtr icon) {
    return Button(w, name, parent, anchor, pos, {size, size}, c, "", std::move(icon));
}

// Reads the toggle every frame rather than listening to it, so the look is right however the value
// was changed. Only the knob's x is written; its height stays as built.
void SwitchLook::Update() {
    auto* toggle = GetComponent<engine::ui::Toggle>();
    if (!toggle) return;
    const bool on = toggle->isOn();
    if (auto* img = GetComponent<Image>()) img->color = on ? onColor : offColor;
    if (engine::GameObject* k = knob.get())
        if (auto* r = k->GetComponent<RectTransform>()) r->anchoredPosition.x = on ? travel : -travel;
}

// A missing part counts as hidden. Only the part's own active flag is asked, so hiding a parent of
// it does not change the height.
void HeightFollows::Update() {
    engine::GameObject* p = part.get();
    if (auto* r = GetComponent<RectTransform>())
        r->sizeDelta.y = p && p->activeSelf() ? withPart : withoutPart;
}

void Outline(World& w, GameObject& label, float thickness, glm::vec4 c) {
    const Text* main = label.GetComponent<Text>();
    if (!main) return;
    // 0.7071 is one over the square root of two: the diagonal copies then lie as far out as the
    // straight ones. A thickness of 6 gives 4.24 each way.
    const float d = thickness * 0.7071f;
    const glm::vec2 offsets[] = {{thickness, 0}, {-thickness, 0}, {0, thickness}, {0, -thickness},
                                 {d, d},         {-d, d},         {d, -d},        {-d, -d}};
    for (glm::vec2 o : offsets) {
        GameObject& s = w.CreateGameObject("outline", &label.transform());
        auto& r = s.AddComponent<RectTransform>();
        r.Stretch();
        r.anchoredPosition = o;
        Text& t = AddText(s, "", main->fontSize, main->alignment, c);
        t.behindParent = true;
        t.followParentText = true;
        t.minFontSize = main->minFontSize;
    }
}

// Placing at once, before the first Update, keeps the card from being seen at its resting place
// for a frame. Each new showing plays the entrance again.
void SlideIn::OnEnable() {
    age_ = 0.0f;
    Place();
}

void SlideIn::Update() {
    age_ += engine::Time::unscaledDeltaTime();
    Place();
}

void SlideIn::Place() {
    auto* r = GetComponent<RectTransform>();
    if (!r) return;
    // Taken once only: on a later showing the card may still be displaced and the veil faded, and
    // those values would become the new rest. The veil must be set before this first pass, or its
    // remembered alpha stays 0 and it never darkens.
    if (!rested_) {
        rest_ = r->anchoredPosition;
        if (auto* v = veil.get()) veilAlpha_ = v->color.a;
        rested_ = true;
    }
    // Stays 0 through the delay, then climbs to 1: with the defaults, 1.2 seconds gives 0.5.
    // `duration` is a divisor and must be above zero.
    float k = std::clamp((age_ - delay) / duration, 0.0f, 1.0f);
    if (auto* v = veil.get()) v->color.a = veilAlpha_ * k;
    auto* group = GetComponent<engine::ui::CanvasGroup>();
    if (hopper::Comfort::ReducedMotion()) {
        // Less motion asked for: the card fades in where it rests, in the same time.
        r->anchoredPosition = rest_;
        if (group) group->alpha = k;
        return;
    }
    // Undoes a partial fade if reduced motion is turned off while the card is entering.
    if (group) group->alpha = 1.0f;
    // Ease out with a little overshoot: it lands, it does not just stop.
    const float back = 1.4f;
    // Runs from 0 at k = 0 to exactly 1 at k = 1, passing 1 on the way: k = 0.5 gives 1.05, which
    // with a travel of 1900 puts the card 95 pixels above its place.
    const float e = 1.0f + (back + 1.0f) * std::pow(k - 1.0f, 3.0f) + back * std::pow(k - 1.0f, 2.0f);
    r->anchoredPosition = rest_ - glm::vec2(0.0f, travel * (1.0f - e));
}

// Keeps each text's own alpha, so the pulse scales label and shadow alike and a faint shadow stays
// fainter than its letters.
void FlippedCue::Start() {
    for (Text* t : gameObject().GetComponentsInChildren<Text>(true))
        texts_.push_back({t->ref<Text>(), t->color.a});
}

void FlippedCue::Update() {
    // Found once: the character lives as long as the run (a scan every frame would cost a run dear).
    if (!player_ && !searched_) {
        if (auto* pc = engine::FindObjectOfType<hopper::PlayerController>())
            player_ = pc->ref<hopper::PlayerController>();
        // Set even when nothing was found, so the character must exist by the first Update; one
        // created later is not picked up.
        searched_ = true;
    }
    const hopper::PlayerController* p = player_.get();
    const bool on = p && p->isInverseActive;
    // Restarting the clock on each new flip makes the cosine begin at its peak, so the cue appears
    // at full strength.
    if (on && !showing_) age_ = 0.0f;
    showing_ = on;
    age_ += engine::Time::unscaledDeltaTime();
    // Swings between 1.0 and 0.3 about once every 0.9 seconds; 0 hides the texts while the object
    // stays active and keeps watching.
    const float pulse = on ? 0.65f + 0.35f * std::cos(age_ * 7.0f) : 0.0f;
    for (auto& [text, alpha] : texts_)
        if (Text* t = text.get()) t->color.a = alpha * pulse;
}

// Must run before the run's own score reaches the profile, or the record would be compared with
// itself. Without a profile the value stays -1 and beatBest() is false.
void RunRecord::Start() {
    if (hopper::GlobalManager* profile = hopper::GlobalManager::Instance.get())
        bestAtStart = profile->BestScore();
}

void RunRecord::OnEnable() {
    // A later game over in the same run overwrites the score. The handler holds `this`, so
    // OnDisable has to drop it.
    events_.Add(hopper::GameManager::OnGameStateChanged, [this](hopper::GameState s, int score, int) {
        if (s == hopper::GameState::GameOver) finalScore = score;
    });
}

void RunRecord::OnDisable() {
    events_.RemoveAll();
}

// The looks are read before Apply(0) changes them; in the other order the badge would remember its
// hidden state as its full size.
void NewBestBadge::Start() {
    for (Text* t : gameObject().GetComponentsInChildren<Text>(true))
        looks_.push_back({t->ref<Text>(), t->fontSize, t->color.a});
    Apply(0.0f);
}

void NewBestBadge::Apply(float scale) {
    // Widgets are laid out by their rectangles, not by their transforms: the letters themselves grow.
    for (Look& l : looks_)
        if (Text* t = l.text.get()) {
            // Scales from the remembered size, so repeated calls do not compound. The size stops
            // at 1 and the alpha does the hiding.
            t->fontSize = std::max(1.0f, l.fontSize * scale);
            t->color.a = scale > 0.0f ? l.alpha : 0.0f;
        }
}

void NewBestBadge::Update() {
    const RunRecord* r = run.get();
    const bool beat = r && r->beatBest();
    SlideIn* slide = card.get();
    const bool ready = beat && (!slide || slide->arrived());
    if (ready && !shown_) age_ = 0.0f;
    shown_ = ready;
    // Switches the other object only when its state is wrong, not on every frame.
    if (GameObject* h = hide.get(); h && h->activeSelf() == shown_) h->SetActive(!shown_);
    float scale = 0.0f;
    if (shown_) {
        age_ += engine::Time::unscaledDeltaTime();
        // Pops past full size, settles, then beats like a heart.
        const float pop = std::min(age_ / 0.25f, 1.0f);
        // At 0.125 seconds the scale is 0.65 and it nears 1.3 just before 0.25; from there it
        // starts at 1.0 and sways between 0.94 and 1.06.
        scale = pop < 1.0f ? 1.3f * pop : 1.0f + 0.06f * std::sin((age_ - 0.25f) * 6.0f);
    }
    Apply(scale);
}

void PictureBeforeText::Update() {
    Text* t = label.get();
    GameObject* pic = picture.get();
    if (!t) return;
    const bool with = pic && pic->activeSelf();
    // Skips measuring until the words or the picture's visibility change; a new font size, gap or
    // picture size alone is not noticed. `done_` forces the first pass, since an empty label
    // without a picture matches the initial values.
    if (done_ && t->text == laidOut_ && with == withPicture_) return;
    done_ = true;
    laidOut_ = t->text;
    withPicture_ = with;
    auto* textRect = t->gameObject().GetComponent<RectTransform>();
    auto* picRect = pic ? pic->GetComponent<RectTransform>() : nullptr;
    if (!textRect) return;
    const float room = textRect->sizeDelta.x * 0.96f;
    const float words = std::min(room, engine::ui::UISystem::MeasureWidth(t->text, t->fontSize));
    const float art = with && picRect ? picRect->sizeDelta.x + gap : 0.0f;
    const float whole = art + words;
    // Both x values count from the anchors, so label and picture need the same anchor point and
    // the text must be centred in its box. Words of 300, a picture of 80 and a gap of 24 make 404:
    // the text goes to 52 and the picture to -162, spanning -202 to 202 together.
    textRect->anchoredPosition.x = whole * 0.5f - words * 0.5f;
    if (with && picRect) picRect->anchoredPosition.x = -whole * 0.5f + (art - gap) * 0.5f;
}

void BestScoreLabel::Update() {
    auto* label = GetComponent<Text>();
    hopper::GlobalManager* profile = hopper::GlobalManager::Instance.get();
    // Without a profile the label keeps the text it has.
    if (label && profile) label->text = "BEST " + std::to_string(profile->BestScore());
}

void CoinBesideNumber::Update() {
    auto* label = GetComponent<Text>();
    engine::GameObject* c = coin.get();
    if (!label || !c) return;
    const std::string& t = label->text;
    // Digits only: "250" shows the coin, while an empty label, "FREE" or "1,200" hides it.
    const bool number =
        !t.empty() && std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    if (c->activeSelf() != number) c->SetActive(number);
}

}  // namespace hopper::content::kit
