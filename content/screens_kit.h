#pragma once
// The house style of every screen, as builders of widgets on the 1080 x 1920 reference canvas: one
// rounded font in three sizes, white text with a dark drop shadow, rounded buttons with a darker
// lower edge that sink when pressed, cards on a dimmed background. Positions are reference pixels
// from an anchor point of the parent (0,0 bottom-left .. 1,1 top-right).
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/ui.h"
#include "engine/world.h"
#include "screens/screen_util.h"
#include "screens/text_box.h"

namespace hopper {
class PlayerController;
}

namespace hopper::content::kit {

namespace color {
inline constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr glm::vec4 kInk{0.13f, 0.11f, 0.27f, 1.0f};  // shadows, dark text
inline constexpr glm::vec4 kShadow{0.08f, 0.06f, 0.20f, 0.55f};
inline constexpr glm::vec4 kDim{0.05f, 0.04f, 0.14f, 0.68f};
inline constexpr glm::vec4 kCard{0.27f, 0.20f, 0.55f, 1.0f};  // panels
inline constexpr glm::vec4 kCardHeader{0.36f, 0.27f, 0.70f, 1.0f};
// Deep enough that white captions read at 4.5 : 1 or better on every one of them.
inline constexpr glm::vec4 kPill{0.10f, 0.08f, 0.25f, 0.72f};   // info pills over the sky
inline constexpr glm::vec4 kGreen{0.16f, 0.52f, 0.14f, 1.0f};   // play, yes
inline constexpr glm::vec4 kOrange{0.76f, 0.30f, 0.02f, 1.0f};  // unlock, menu
inline constexpr glm::vec4 kBlue{0.09f, 0.42f, 0.80f, 1.0f};
inline constexpr glm::vec4 kTeal{0.04f, 0.47f, 0.45f, 1.0f};
inline constexpr glm::vec4 kPurple{0.50f, 0.26f, 0.80f, 1.0f};
inline constexpr glm::vec4 kRed{0.80f, 0.18f, 0.22f, 1.0f};   // no, close
inline constexpr glm::vec4 kGrey{0.38f, 0.40f, 0.50f, 1.0f};  // locked
inline constexpr glm::vec4 kGold{1.00f, 0.82f, 0.25f, 1.0f};
}  // namespace color

// Font sizes.
inline constexpr float kTitle = 96.0f;
inline constexpr float kBody = 60.0f;
inline constexpr float kSmall = 44.0f;
inline constexpr float kMargin = 48.0f;  // the least distance to the screen's edges
// The least a touch target measures either way: 44 CSS pixels on the narrowest phone (320 wide,
// where a reference pixel is 0.296 CSS pixels). Labels are never set under kLeastFont (12 CSS px).
inline constexpr float kCornerButton = 150.0f;
inline constexpr float kLeastFont = 42.0f;

using engine::GameObject;
using engine::Transform;
using engine::World;

engine::ui::RectTransform& Rect(GameObject& g);

// A canvas (its own object, drawn in `order`).
GameObject& Canvas(World& w, const std::string& name, int order = 0);
// An invisible node filling its parent (inset pixels from every edge).
GameObject& Fill(World& w, const std::string& name, Transform* parent, float inset = 0.0f);
// An invisible node at an anchor point.
GameObject& Node(World& w, const std::string& name, Transform* parent, glm::vec2 anchor, glm::vec2 pos,
                 glm::vec2 size);

// A whole-screen dark veil that catches every tap (modal panels).
GameObject& Dimmer(World& w, Transform* parent);
// A rounded card; it lets taps through unless `catchTaps`.
GameObject& Card(World& w, const std::string& name, Transform* parent, glm::vec2 anchor, glm::vec2 pos,
                 glm::vec2 size, glm::vec4 color = color::kCard, bool catchTaps = false);
// A modal panel: a full-screen node with a dimmer and a centred card with a title. Returns the card.
GameObject& Modal(World& w, const std::string& panelName, Transform* parent, glm::vec2 cardSize,
                  const std::string& title, GameObject** panelOut = nullptr);

// A label with its drop shadow (the shadow follows the label's text as painted).
engine::ui::Text& Label(World& w, const std::string& name, Transform* parent, glm::vec2 anchor, glm::vec2 pos,
                        glm::vec2 size, const std::string& text, float fontSize = kBody,
                        glm::vec2 align = {0.5f, 0.5f}, glm::vec4 color = color::kWhite);
// A label whose shadow is a TextBox copy.
TextBox& ShadowText(World& w, const std::string& name, Transform* parent, glm::vec2 anchor, glm::vec2 pos,
                    glm::vec2 size, const std::string& text, float fontSize = kBody,
                    glm::vec2 align = {0.5f, 0.5f}, glm::vec4 color = color::kWhite);
// A picture; it catches taps only when asked.
engine::ui::Image& Picture(World& w, const std::string& name, Transform* parent, glm::vec2 anchor,
                           glm::vec2 pos, glm::vec2 size, engine::ui::SpritePtr sprite,
                           bool catchTaps = false);
// A rounded button with a lower edge, a caption (a TextBox: its first child label) and an icon.
engine::ui::Button& Button(World& w, const std::string& name, Transform* parent, glm::vec2 anchor,
                           glm::vec2 pos, glm::vec2 size, glm::vec4 color, const std::string& caption,
                           engine::ui::SpritePtr icon = nullptr, float fontSize = kBody);
// A round button with only an icon.
engine::ui::Button& IconButton(World& w, const std::string& name, Transform* parent, glm::vec2 anchor,
                               glm::vec2 pos, float size, glm::vec4 color, engine::ui::SpritePtr icon);

// Marks a short-lived announcement (a box opened, a mission done): it comes over whatever is on the
// screen for a few seconds and then goes, as a notice does.
class Announcement : public engine::Behaviour<Announcement> {};

// The on/off switch look of a toggle: the knob slides and the track takes the "on" colour.
class SwitchLook : public engine::Behaviour<SwitchLook> {
public:
    engine::Ref<engine::GameObject> knob;
    glm::vec4 onColor = color::kGreen, offColor = color::kGrey;
    float travel = 70.0f;  // reference pixels either side of the middle
    void Update() override;
};

// A card that is taller while a part of it (an offer) is shown, so nothing gapes when it is not.
class HeightFollows : public engine::Behaviour<HeightFollows> {
public:
    engine::Ref<engine::GameObject> part;
    float withPart = 0.0f, withoutPart = 0.0f;
    void Update() override;
};

// A label that shows the player's best score while it is on screen.
class BestScoreLabel : public engine::Behaviour<BestScoreLabel> {
public:
    void Update() override;
};

// Shows a coin picture next to a label only while the label reads as a number (a price).
class CoinBesideNumber : public engine::Behaviour<CoinBesideNumber> {
public:
    engine::Ref<engine::GameObject> coin;
    void Update() override;
};

// A dark outline round a label's letters (eight copies of its text behind it), so it reads over
// any ground, white ice included.
void Outline(World& w, GameObject& label, float thickness, glm::vec4 color = color::kInk);

// A panel that enters instead of popping up: shown, it first holds off-screen below for `delay`
// seconds (what happened behind it stays in view), then slides up into place while its veil
// darkens. Real time, so a pause or a freeze of the game does not hold it back.
class SlideIn : public engine::Behaviour<SlideIn> {
public:
    float delay = 1.0f;
    float duration = 0.4f;
    float travel = 1900.0f;               // reference pixels below its place it starts
    engine::Ref<engine::ui::Image> veil;  // faded in with the slide
    bool arrived() const { return age_ >= delay + duration; }
    void OnEnable() override;
    void Update() override;

private:
    void Place();
    float age_ = 0.0f;
    bool rested_ = false;
    glm::vec2 rest_{0.0f};
    float veilAlpha_ = 0.0f;
};

// A picture just before a label's text, the two centred together where the label stands (the
// game-over card's row that names how the run ended, whose words vary in length).
class PictureBeforeText : public engine::Behaviour<PictureBeforeText> {
public:
    engine::Ref<engine::GameObject> picture;
    engine::Ref<engine::ui::Text> label;
    float gap = 24.0f;  // reference pixels between the two
    void Update() override;

private:
    std::string laidOut_;
    bool withPicture_ = false;
    bool done_ = false;
};

// "CONTROLS FLIPPED" under the score for as long as an inverse tile has the character's left and
// right swapped; it pulses so it is noticed without hiding the board.
class FlippedCue : public engine::Behaviour<FlippedCue> {
public:
    bool showing() const { return showing_; }
    void Start() override;
    void Update() override;

private:
    std::vector<std::pair<engine::Ref<engine::ui::Text>, float>> texts_;  // and their own alpha
    engine::Ref<hopper::PlayerController> player_;
    bool searched_ = false;
    bool showing_ = false;
    float age_ = 0.0f;
};

// The best score as the run found it, and the score the run ended with (on the HUD's root, which is
// live from the start of the run; the game-over card reads it).
class RunRecord : public engine::Behaviour<RunRecord> {
public:
    int bestAtStart = -1;
    int finalScore = -1;  // -1 until the run is over
    bool beatBest() const { return finalScore > 0 && bestAtStart >= 0 && finalScore > bestAtStart; }
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    screens::Subscriptions events_;
};

// "NEW BEST!" on the game-over card: only when the run beat the best score it started with, popping
// in once the card has arrived and then gently beating.
class NewBestBadge : public engine::Behaviour<NewBestBadge> {
public:
    engine::Ref<SlideIn> card;
    engine::Ref<RunRecord> run;
    engine::Ref<engine::GameObject> hide;  // what the badge stands in for while shown
    bool shown() const { return shown_; }
    void Start() override;
    void Update() override;

private:
    void Apply(float scale);
    struct Look {
        engine::Ref<engine::ui::Text> text;
        float fontSize = 0.0f, alpha = 1.0f;
    };
    std::vector<Look> looks_;
    bool shown_ = false;
    float age_ = 0.0f;
};

}  // namespace hopper::content::kit
