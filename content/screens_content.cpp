#include "content/screens_content.h"

#include <cmath>
#include <string>

#include "camera/gradient_background.h"
#include "content/game.h"
#include "content/screens_art.h"
#include "content/screens_kit.h"
#include "engine/render.h"
#include "screens/service_overlays.h"
#include "screens/ui_manager_character.h"
#include "screens/ui_manager_game.h"
#include "screens/ui_manager_menu.h"
#include "screens/ui_manager_menu_v2.h"
#include "screens/ui_manager_settings.h"
#include "screens/ui_manager_spin_game.h"
#include "services/ad_manager.h"

namespace hopper::content {

namespace {

using art::Glyph;
using engine::GameObject;
using engine::Transform;
using engine::World;
using engine::ui::Button;
using engine::ui::Image;
using engine::ui::Text;
namespace c = kit::color;

// Anchors are fractions of the parent's rectangle, x from the left and y from the bottom.
// Positions are offsets from the anchor to the widget's centre, so a widget hung from the top
// needs a negative y and one hung from the right a negative x to stay inside.
constexpr glm::vec2 kTop{0.5f, 1.0f}, kBottom{0.5f, 0.0f}, kMiddle{0.5f, 0.5f};
constexpr glm::vec2 kTopLeft{0.0f, 1.0f}, kTopRight{1.0f, 1.0f};
constexpr glm::vec2 kLeft{0.0f, 0.5f}, kRight{1.0f, 0.5f};
// The same values as kLeft and kRight, but passed as the alignment of text inside its own box, not
// as the place of the box in its parent.
constexpr glm::vec2 kAlignLeft{0.0f, 0.5f}, kAlignRight{1.0f, 0.5f};

// Turns a live component into the handle that the screen components store. T is deduced from the
// argument's static type, so the handle's type follows from how the widget was declared: a Text
// gives a Ref to Text, a TextBox a Ref to TextBox.
template <class T>
engine::Ref<T> R(T& x) {
    // The template keyword is required because x has a dependent type; without it the compiler
    // would read the angle bracket as a less-than sign.
    return x.template ref<T>();
}
// A GameObject's ref() takes no type argument, so it needs its own overload. Being a non-template,
// it wins over the one above for a GameObject.
engine::Ref<GameObject> R(GameObject& g) {
    return g.ref();
}

// The kit takes parents as Transform pointers, so this is the short way to name an object as a
// parent.
Transform* T(GameObject& g) {
    return &g.transform();
}

// A backing for its parent label, painted under it (and under the label's shadow).
void Behind(GameObject& g) {
    // The object must already carry an Image, because the result of the lookup is used unchecked.
    // Cards from the kit do.
    g.GetComponent<Image>()->behindParent = true;
}

// A dark pill under a label that stands over the bright sky, so its white reads.
void Backed(GameObject& label, glm::vec2 size) {
    // The pill is a child of the label, centred on it, so it moves, shows and hides with the
    // label. Its size is given by the caller and does not follow the text: a longer caption needs
    // a larger size here.
    Behind(kit::Card(*label.world(), label.name() + "Pill", &label.transform(), {0.5f, 0.5f}, {0, 0}, size,
                     kit::color::kPill));
}
void Backed(Text& label, glm::vec2 size) {
    Backed(label.gameObject(), size);
}
void Backed(TextBox& label, glm::vec2 size) {
    Backed(label.gameObject(), size);
}

// A full-screen colour ramp behind a 2-D screen.
void Backdrop(World& w, Transform* parent, glm::vec4 bottom, glm::vec4 top) {
    // Call this before adding anything else to the parent, so that the ramp lies beneath its
    // siblings. Some callers also reach the ramp afterwards as the parent's first child.
    GameObject& g = kit::Fill(w, "backdrop", parent);
    // On a stretched rectangle sizeDelta is added to the parent's size, so the ramp is 4000 units
    // wider than its parent and just as tall. A caller that wants it to stay within a card has to
    // set this back to zero, as the ad stage does.
    kit::Rect(g).sizeDelta = {4000.0f, 0.0f};
    Image& img = g.AddComponent<Image>();
    img.sprite = art::Backdrop(bottom, top);
    // The ramp lets taps through by default. The splash turns this back on, because there it has
    // to cover the menu.
    img.raycastTarget = false;
}

// A dark translucent pill with a coin and a number: the player's coins at the top right.
TextBox& CoinPill(World& w, const std::string& labelName, Transform* parent, glm::vec2 anchor,
                  glm::vec2 pos) {
    // The number is right-aligned next to the coin and grows to the left. Its box is centred 140
    // from the left edge and 240 wide, so it ends at 260, while the 96-wide coin centred at 380 -
    // 66 = 314 begins at 266: a gap of 6.
    GameObject& pill = kit::Card(w, "coinPill", parent, anchor, pos, {380, 120}, c::kPill);
    kit::Picture(w, "coinIcon", T(pill), kRight, {-66, 0}, {96, 96}, art::Coin());
    return kit::ShadowText(w, labelName, T(pill), kLeft, {140, 0}, {240, 100}, "0", 72, kAlignRight);
}

// The camera over the row of figures, under a sky; returns the parent of the figures.
GameObject& CarouselStage(World& w, float viewSize = 5.4f, float lookAtY = -0.2f) {
    // Shared by both carousel screens and the older menu. The view size sets how much of the world
    // is seen, and lookAtY is the height of the world point in the middle of the screen.
    GameObject& cam = w.CreateGameObject("Main Camera");
    cam.SetTag("MainCamera");
    // Looking down at 45 degrees from the front: the figures' own turn (45, 225, 30) stands them
    // upright facing us, +x runs to the right of the screen and the current figure steps towards us.
    cam.transform().SetEulerAngles({45.0f, 180.0f, 0.0f});
    // The rotation has to be set first, since forward() depends on it. Stepping back 20 units
    // along a 45 degree slope raises the camera by about 14.1, so with the default lookAtY of -0.2
    // it stands at a height of about 13.9. The projection is orthographic, so this distance does
    // not change the size of the figures.
    cam.transform().SetPosition(glm::vec3(0.0f, lookAtY, 0.0f) - cam.transform().forward() * 20.0f);
    auto& camera = cam.AddComponent<engine::Camera>();
    camera.orthographic = true;
    camera.orthographicSize = viewSize;
    camera.clearFlags = engine::CameraClearFlags::SolidColor;
    camera.backgroundColor = {0.55f, 0.83f, 0.96f, 1.0f};
    auto& sky = cam.AddComponent<GradientBackground>();
    // Reset comes before the type and the colours so that it cannot overwrite them.
    sky.Reset();
    sky.gradientType = GradientType::Vertical;
    sky.gradient.colorKeys = {{{1.00f, 0.86f, 0.62f, 1.0f}, 0.0f},
                              {{0.62f, 0.87f, 0.98f, 1.0f}, 0.45f},
                              {{0.36f, 0.70f, 0.95f, 1.0f}, 1.0f}};
    // An empty object for the carousel to put its figures under. The world owns it, and a caller
    // that shows no row of figures can ignore the result.
    return w.CreateGameObject("Characters");
}

// The price line's pill, with a coin beside the number when the line is a price.
void PricePill(World& w, TextBox& price) {
    // The pill and the coin are both children of the price label, so hiding the label takes the
    // whole price line away. The pill is painted behind the label's text, while the coin sits at
    // the left end of its box.
    Behind(kit::Card(w, "pricePill", T(price.gameObject()), kMiddle, {0, 0}, {360, 110}, c::kPill));
    auto& coin = kit::Picture(w, "priceCoin", T(price.gameObject()), kLeft, {30, 0}, {76, 76}, art::Coin());
    auto& look = price.gameObject().AddComponent<kit::CoinBesideNumber>();
    look.coin = coin.gameObject().ref();
}

// The character picker under the row of figures: the animal's name above it; below it the price,
// the one action the animal allows (the screen's own, unlock, or locked: one shows at a time) and
// the swipe hint.
struct Picker {
    TextBox* name;
    TextBox* price;
    Button* select;
    Button* unlock;
    Button* lock;

    template <class Screen>
    void WireTo(Screen& screen) const {
        screen.characterNameText = R(*name);
        screen.priceText = R(*price);
        screen.btnSelect = R(*select);
        screen.btnUnlock = R(*unlock);
        screen.btnLock = R(*lock);
    }
};
struct PickerLook {
    float nameY, nameWidth, nameBackWidth;
    const char* action;
    Glyph actionIcon;
    float actionSize;
    // The swipe hint between the price and the big button, narrowed to touch neither the arrows nor
    // the button, so the foot is free (the main menu's today's board sits there).
    bool hintAbovePlay = false;
};
Picker CharacterPicker(World& w, Transform* parent, const PickerLook& look) {
    Picker p{};
    p.name = &kit::ShadowText(w, "characterNameText", parent, kTop, {0, look.nameY}, {look.nameWidth, 120}, "", 88);
    Backed(*p.name, {look.nameBackWidth, 136});
    p.price = &kit::ShadowText(w, "priceText", parent, kBottom, {0, 660}, {320, 100}, "", 72);
    PricePill(w, *p.price);
    p.select = &kit::Button(w, "btnSelect", parent, kBottom, {0, 420}, {600, 210}, c::kGreen, look.action,
                            art::Icon(look.actionIcon), look.actionSize);
    p.unlock = &kit::Button(w, "btnUnlock", parent, kBottom, {0, 420}, {600, 210}, c::kOrange, "UNLOCK",
                            art::Coin(), 80);
    p.lock = &kit::Button(w, "btnLock", parent, kBottom, {0, 420}, {600, 210}, c::kGrey, "LOCKED",
                          art::Icon(Glyph::Lock), 80);
    p.unlock->gameObject().SetActive(false);
    p.lock->gameObject().SetActive(false);
    if (look.hintAbovePlay)
        Backed(kit::Label(w, "swipeHint", parent, kBottom, {0, 558}, {560, 56}, "Swipe to pick your animal", 42),
               {570, 62});
    else
        Backed(kit::Label(w, "swipeHint", parent, kBottom, {0, 190}, {800, 70}, "Swipe to pick your animal",
                          kit::kSmall),
               {700, 86});
    return p;
}

// Takes the carousel base, so the newer menu and the character screen get the same row: same
// centre, scale, step and silhouette colour. A change here alters both screens.
void SetCarousel(CharacterCarousel& cc, GameObject& figures) {
    cc.parentObject = figures.ref();
    cc.centerPoint = glm::vec3(0.0f, 0.0f, 0.0f);
    cc.originalScale = glm::vec3(1.25f);
    cc.moveForwardAmount = 1.2f;  // seen from above, a smaller step keeps the row level
    cc.lockColor = glm::vec4(0.16f, 0.18f, 0.34f, 1.0f);  // a night-blue silhouette
}

// The modal "info" cards share a look: a title band, wrapped text and one button out.
struct InfoCard {
    // The panel is the whole modal with its veil, and is what a screen shows and hides; the card
    // is the sheet inside it, and is the parent for further widgets. These are plain pointers to
    // objects the world owns, meant for use while building; what outlives the build is kept as a
    // Ref.
    GameObject* panel = nullptr;
    GameObject* card = nullptr;
    Text* body = nullptr;
};
// Makes the modal with its title and body but no button, in spite of the shared look: the caller
// adds its own at the foot of the card. Nothing here decides when the panel is shown.
InfoCard Info(World& w, const std::string& panelName, Transform* parent, const std::string& title,
              const std::string& body, glm::vec2 size = {860, 760}) {
    InfoCard out;
    out.card = &kit::Modal(w, panelName, parent, size, title, &out.panel);
    // The body box leaves 60 units free on each side and 460 of the height for the title and the
    // button. The default 860 by 760 card gives it 740 by 300.
    out.body = &kit::Label(w, "body", T(*out.card), kMiddle, {0, 30}, {size.x - 120, size.y - 460}, body,
                           kit::kBody);
    out.body->wrap = true;
    // The label's shadow is a Text of its own in the label's first child. It has to wrap as well,
    // or its lines would break in other places than those of the text it lies under.
    if (auto* shadow = out.body->gameObject().transform().GetChild(0)->gameObject().GetComponent<Text>())
        shadow->wrap = true;
    return out;
}

// A yes/no card: its two answers side by side at its foot.
struct Choice {
    // Holds what AskCard built, so that the caller can hand the panel and both answers to its
    // screen component.
    InfoCard info;
    Button* yes = nullptr;
    Button* no = nullptr;
};
// Only builds the card; what the answers do is up to the caller. The node names are parameters
// because each screen uses its own.
Choice AskCard(World& w, const std::string& panelName, Transform* parent, const std::string& title,
               const std::string& body, const std::string& yesName, const std::string& yesCaption, Glyph yesIcon,
               glm::vec4 yesColor, const std::string& noName, const std::string& noCaption, Glyph noIcon,
               glm::vec4 noColor) {
    Choice c;
    c.info = Info(w, panelName, parent, title, body);
    // Both answers are 340 wide and centred 190 either side of the middle, so they cover -360 to
    // -20 and 20 to 360. That leaves 40 between them and 70 to each edge of the default 860-wide
    // card.
    c.yes = &kit::Button(w, yesName, T(*c.info.card), kBottom, {-190, 130}, {340, 160}, yesColor, yesCaption,
                         art::Icon(yesIcon));
    c.no = &kit::Button(w, noName, T(*c.info.card), kBottom, {190, 130}, {340, 160}, noColor, noCaption,
                        art::Icon(noIcon));
    return c;
}

// A card with one way out.
struct Notice {
    // The one-button counterpart of Choice: a panel to show and the button that dismisses it.
    InfoCard info;
    Button* ok = nullptr;
};
// Uses the default card size, so the message has to fit the 740 by 300 body box. The button is
// only created here and closes nothing until someone attaches a handler.
Notice OkCard(World& w, const std::string& panelName, Transform* parent, const std::string& title,
              const std::string& body, const std::string& okName) {
    Notice n;
    n.info = Info(w, panelName, parent, title, body);
    n.ok = &kit::Button(w, okName, T(*n.info.card), kBottom, {0, 130}, {480, 160}, c::kGreen, "OK",
                        art::Icon(Glyph::Check));
    return n;
}

// The spin offers and the leaving question that both menus carry.
Choice FreeSpinCard(World& w, Transform* parent) {
    return AskCard(w, "panelSpinInfoFree", parent, "FREE SPIN", "Watch a short video for a free spin of the wheel?",
                   "btnYesSpinInfoFree", "YES", Glyph::Video, c::kGreen, "btnNoSpinInfoFree", "NO", Glyph::Cross,
                   c::kRed);
}
Notice NoSpinsCard(World& w, Transform* parent) {
    // The hourly period is plain wording and is not read from the timer, so the two have to be
    // kept in step by hand.
    return OkCard(w, "panelSpinInfoTime", parent, "NO SPINS LEFT",
                  "A new spin comes every hour. Watch the timer under the wheel!", "btnCloseSpinInfoTime");
}
// The colours are the reverse of the free-spin card: leaving is the red answer and staying the
// green one. Only the node names differ between the two menus.
Choice LeavingCard(World& w, Transform* parent, const std::string& panelName, const std::string& yesName,
                   const std::string& noName) {
    return AskCard(w, panelName, parent, "LEAVING?", "See you soon! Your coins and animals are saved.", yesName, "BYE",
                   Glyph::Cross, c::kRed, noName, "STAY", Glyph::Play, c::kGreen);
}

// A row of bright "not modal" news: the mystery box and mission announcements.
GameObject& Toast(World& w, const std::string& name, Transform* parent, glm::vec2 pos,
                  const std::string& titleName, const std::string& detailName, Text** title, Text** detail) {
    GameObject& card = kit::Card(w, name, parent, kTop, pos, {940, 250}, {0.72f, 0.28f, 0.02f, 0.97f});
    card.AddComponent<kit::Announcement>();
    card.GetComponent<Image>()->edgeHeight = 12.0f;
    kit::Picture(w, "star", T(card), kLeft, {110, 6}, {130, 130}, art::Icon(Glyph::Star));
    *title = &kit::Label(w, titleName, T(card), kMiddle, {80, 44}, {700, 90}, "", 58);
    *detail = &kit::Label(w, detailName, T(card), kMiddle, {80, -52}, {700, 80}, "", kit::kSmall);
    return card;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The run's HUD

void AddHud(World& w) {
    w.BeginBuild();
    GameObject& ui = kit::Canvas(w, "UI", 10);

    // In the run: the score big at the top, the coins at the top right, the pause button at the
    // top left. Only the button catches taps: every other tap is a hop.
    GameObject& inGame = kit::Fill(w, "panelInGame", T(ui));
    Button& btnPause =
        kit::IconButton(w, "btnPause", T(inGame), kTopLeft, {kit::kMargin + 75, -kit::kMargin - 75}, kit::kCornerButton,
                        c::kBlue, art::Icon(Glyph::Pause));
    // Between the pause button and the coins with room to spare on the narrowest phone: a long score
    // shrinks to its pill rather than reach the coins.
    Text& textScore =
        kit::Label(w, "textScore", T(inGame), kTop, {0, -kit::kMargin - 90}, {330, 190}, "0", 170);
    // Outlined in ink: the score stays readable over white ice and bright grass alike.
    kit::Outline(w, textScore.gameObject(), 9.0f);
    Text& flipped = kit::Label(w, "textControlsFlipped", T(inGame), kTop, {0, -kit::kMargin - 230}, {760, 80},
                               "CONTROLS FLIPPED", kit::kSmall, kMiddle, glm::vec4(0.85f, 0.7f, 1.0f, 1.0f));
    kit::Outline(w, flipped.gameObject(), 4.0f);
    flipped.gameObject().AddComponent<kit::FlippedCue>();
    GameObject& coins = kit::Card(w, "coinPill", T(inGame), kTopRight,
                                  {-kit::kMargin - 150, -kit::kMargin - 60}, {300, 120}, c::kPill);
    kit::Picture(w, "coinIcon", T(coins), kRight, {-64, 0}, {92, 92}, art::Coin());
    Text& textCoin = kit::Label(w, "textCoin", T(coins), kLeft, {105, 0}, {170, 100}, "0", 72, kAlignRight);

    // The start hint, gone with the first hop.
    GameObject& tutorial = kit::Fill(w, "panelTutorial", T(ui));
    // The tutorial, on the first run until it is closed once: the run waits behind it, its veil
    // takes every tap (none is a hop), and a tap anywhere or its button closes it.
    InfoCard how =
        Info(w, "panelInfoTutorial", T(ui), "HOW TO PLAY",
             "Tap left to hop left,\ntap right to hop right.\nGrab coins, dodge traffic\nand keep moving!",
             {900, 900});
    kit::Rect(*how.card).anchoredPosition.y = 190.0f;
    Image& veil = *how.panel->transform().GetChild(0)->gameObject().GetComponent<Image>();
    veil.color.a = 0.4f;
    Button& btnClose = kit::Button(w, "btnCloseInfoTutorial", T(*how.card), kBottom, {0, 130}, {560, 170},
                                   c::kGreen, "GOT IT!", art::Icon(Glyph::Check));

    // Low on the screen, between the two arrows: the character stands just above, in plain view.
    Backed(kit::Label(w, "hint", T(tutorial), kBottom, {0, 280}, {500, 110}, "Tap to hop!", kit::kTitle),
           {560, 130});
    kit::Picture(w, "left", T(tutorial), kBottom, {-380, 290}, {150, 150}, art::Icon(Glyph::Left));
    Backed(kit::Label(w, "leftText", T(tutorial), kBottom, {-380, 170}, {170, 70}, "LEFT", kit::kSmall),
           {180, 76});
    kit::Picture(w, "right", T(tutorial), kBottom, {380, 290}, {150, 150}, art::Icon(Glyph::Right));
    Backed(kit::Label(w, "rightText", T(tutorial), kBottom, {380, 170}, {190, 70}, "RIGHT", kit::kSmall),
           {200, 76});

    Text *boxTitle = nullptr, *boxReward = nullptr;
    GameObject& boxPanel = Toast(w, "panelMysteryBox", T(ui), {0, -400}, "textMsyteryBox", "textRewardInfo",
                                 &boxTitle, &boxReward);

    // Game over.
    GameObject* gameOver = nullptr;
    GameObject& overCard = kit::Modal(w, "panelGameOver", T(ui), {880, 1280}, "GAME OVER", &gameOver);
    // Under the title: how the run ended, a small picture before the words.
    GameObject& cause = kit::Node(w, "panelCauseGameOver", T(overCard), kTop, {0, -232}, {800, 100});
    Image& causePicture = kit::Picture(w, "imageCauseGameOver", T(cause), kMiddle, {0, 0}, {96, 96}, nullptr);
    Text& causeWords = kit::Label(w, "textCauseGameOver", T(cause), kMiddle, {0, 0}, {680, 90}, "", kit::kBody);
    auto& causeRow = cause.AddComponent<kit::PictureBeforeText>();
    causeRow.picture = causePicture.gameObject().ref();
    causeRow.label = R(causeWords);
    Text& scoreCaption = kit::Label(w, "scoreCaption", T(overCard), kTop, {0, -340}, {600, 70}, "SCORE",
                                    kit::kSmall, kMiddle, c::kGold);
    // The card waits off-screen while the death plays out in view, then slides up.
    auto& slide = overCard.AddComponent<kit::SlideIn>();
    overCard.AddComponent<engine::ui::CanvasGroup>();  // it fades in instead, for less motion
    slide.delay = 1.3f;
    slide.veil = R(*gameOver->transform().GetChild(0)->gameObject().GetComponent<Image>());
    // A run that beat the best gets its moment where the caption was.
    Text& newBest = kit::Label(w, "newBest", T(overCard), kTop, {0, -340}, {640, 90}, "NEW BEST!", 80,
                               kMiddle, c::kGold);
    kit::Outline(w, newBest.gameObject(), 5.0f);
    auto& badge = newBest.gameObject().AddComponent<kit::NewBestBadge>();
    badge.card = R(slide);
    badge.run = R(ui.AddComponent<kit::RunRecord>());
    badge.hide = R(scoreCaption.gameObject());
    TextBox& textScoreGameOver =
        kit::ShadowText(w, "textScoreGameOver", T(overCard), kTop, {0, -470}, {700, 200}, "0", 180);
    kit::Label(w, "bestScore", T(overCard), kTop, {0, -610}, {600, 70}, "", kit::kSmall, kMiddle, c::kGold)
        .gameObject()
        .AddComponent<kit::BestScoreLabel>();
    GameObject& reward = kit::Card(w, "panelRewardGameOver", T(overCard), kMiddle, {0, -180}, {760, 330},
                                   glm::vec4(0.20f, 0.14f, 0.42f, 1.0f));
    kit::Picture(w, "coinIcon", T(reward), kTop, {-200, -80}, {90, 90}, art::Coin());
    // Beside the coin, not over it: the icon ends 155 px left of the middle.
    Text& textCoinGameOver = kit::Label(w, "textCoinGameOver", T(reward), kTop, {80, -80}, {440, 90},
                                        "Bonus Coin 5", kit::kBody, kAlignLeft);
    Button& btnReward = kit::Button(w, "btnReward", T(reward), kBottom, {0, 100}, {560, 150}, c::kPurple,
                                    "WATCH", art::Icon(Glyph::Video));
    // Another go is the big green button; the way home sits beside it.
    Button& btnRetry = kit::Button(w, "btnRetry", T(overCard), kBottom, {-160, 150}, {440, 200}, c::kGreen,
                                   "AGAIN", art::Icon(Glyph::Play), 76);
    // Another go starts as the finger lands: on a slow phone the lift is a frame or more later.
    btnRetry.clickOnPress = true;
    Button& btnContinue = kit::Button(w, "btnContinue", T(overCard), kBottom, {230, 150}, {320, 200},
                                      c::kOrange, "MENU", art::Icon(Glyph::Home), 60);
    // Below the card: a link that plays this run (shown when a score server is set).
    Button& btnShare = kit::Button(w, "btnShare", T(overCard), kBottom, {0, -115}, {520, 150}, c::kBlue,
                                   "SHARE RUN", art::Icon(Glyph::Share), kit::kSmall);
    auto& fit = overCard.AddComponent<kit::HeightFollows>();
    fit.part = reward.ref();
    fit.withPart = 1280.0f;
    fit.withoutPart = 980.0f;

    // Pause.
    GameObject* pause = nullptr;
    GameObject& pauseCard = kit::Modal(w, "panelPause", T(ui), {820, 760}, "PAUSED", &pause);
    Button& btnResume = kit::Button(w, "btnResume", T(pauseCard), kMiddle, {0, 20}, {600, 180}, c::kGreen,
                                    "RESUME", art::Icon(Glyph::Play), 68);
    Button& btnBackToMenu = kit::Button(w, "btnBackToMenu", T(pauseCard), kBottom, {0, 130}, {600, 160},
                                        c::kOrange, "MENU", art::Icon(Glyph::Home));

    // Watching someone's run: a bar at the foot with whose run it is, the way out and the speed.
    GameObject& watch = kit::Fill(w, "panelWatch", T(ui));
    GameObject& watchBar = kit::Card(w, "watchBar", T(watch), kBottom, {0, kit::kMargin + 170}, {980, 340},
                                     c::kPill, true);
    Text& watchWho =
        kit::Label(w, "textWatchWho", T(watchBar), kTop, {0, -75}, {900, 100}, "", kit::kBody, kMiddle, c::kGold);
    Button& watchLeave = kit::Button(w, "btnWatchLeave", T(watchBar), kBottom, {-300, 110}, {320, 150}, c::kRed,
                                     "LEAVE", art::Icon(Glyph::Cross), kit::kSmall);
    Button& speed1 =
        kit::Button(w, "btnWatchSpeed1", T(watchBar), kBottom, {-10, 110}, {170, 150}, c::kGreen, "1\u00d7");
    Button& speed2 =
        kit::Button(w, "btnWatchSpeed2", T(watchBar), kBottom, {175, 110}, {170, 150}, c::kBlue, "2\u00d7");
    Button& speed4 =
        kit::Button(w, "btnWatchSpeed4", T(watchBar), kBottom, {360, 110}, {170, 150}, c::kBlue, "4\u00d7");
    // Its end: what the run scored, then the same board to play.
    GameObject* watchOver = nullptr;
    GameObject& watchCard = kit::Modal(w, "panelWatchOver", T(ui), {880, 1120}, "RUN OVER", &watchOver);
    auto& watchSlide = watchCard.AddComponent<kit::SlideIn>();
    watchSlide.veil = R(*watchOver->transform().GetChild(0)->gameObject().GetComponent<Image>());
    Text& watchOverWho = kit::Label(w, "textWatchOverWho", T(watchCard), kTop, {0, -240}, {780, 80}, "",
                                    kit::kSmall, kMiddle, c::kGold);
    TextBox& watchOverScore =
        kit::ShadowText(w, "textWatchOverScore", T(watchCard), kTop, {0, -380}, {700, 200}, "0", 180);
    Button& playBoard = kit::Button(w, "btnWatchPlayBoard", T(watchCard), kBottom, {0, 420}, {700, 190},
                                    c::kGreen, "PLAY THIS BOARD", art::Icon(Glyph::Play), kit::kBody);
    Button& watchAgain = kit::Button(w, "btnWatchAgain", T(watchCard), kBottom, {-185, 150}, {330, 170}, c::kBlue,
                                     "AGAIN", art::Icon(Glyph::Left), kit::kSmall);
    Button& watchMenu = kit::Button(w, "btnWatchMenu", T(watchCard), kBottom, {185, 150}, {330, 170}, c::kOrange,
                                    "MENU", art::Icon(Glyph::Home), kit::kSmall);

    auto& hud = ui.AddComponent<UIManagerGame>();
    hud.panelWatch = R(watch);
    hud.textWatchWho = R(watchWho);
    hud.btnWatchLeave = R(watchLeave);
    hud.btnWatchSpeed1 = R(speed1);
    hud.btnWatchSpeed2 = R(speed2);
    hud.btnWatchSpeed4 = R(speed4);
    hud.panelWatchOver = R(*watchOver);
    hud.textWatchOverWho = R(watchOverWho);
    hud.textWatchOverScore = R(watchOverScore);
    hud.btnWatchPlayBoard = R(playBoard);
    hud.btnWatchAgain = R(watchAgain);
    hud.btnWatchMenu = R(watchMenu);
    hud.textScore = R(textScore);
    // The run's score reads over any land: a dark pill under it.
    Backed(textScore, {360, 200});
    hud.textCoin = R(textCoin);
    hud.btnResume = R(btnResume);
    hud.panelInGame = R(inGame);
    hud.panelTutorial = R(tutorial);
    hud.panelMysteryBox = R(boxPanel);
    hud.textMsyteryBox = R(*boxTitle);
    hud.textRewardInfo = R(*boxReward);
    hud.panelPause = R(*pause);
    hud.btnPause = R(btnPause);
    hud.btnBackToMenu = R(btnBackToMenu);
    hud.panelGameOver = R(*gameOver);
    hud.textScoreGameOver = R(textScoreGameOver);
    hud.panelRewardGameOver = R(reward);
    hud.textCoinGameOver = R(textCoinGameOver);
    hud.btnContinue = R(btnContinue);
    hud.btnRetry = R(btnRetry);
    hud.btnShare = R(btnShare);
    hud.panelCauseGameOver = R(cause);
    hud.textCauseGameOver = R(causeWords);
    hud.imageCauseGameOver = R(causePicture);
    hud.causePicture = [](const std::string& name) { return art::DeathPicture(name); };
    hud.btnReward = R(btnReward);
    hud.panelInfoTutorial = R(*how.panel);
    hud.btnCloseInfoTutorial = R(btnClose);
    w.EndBuild();
}

// ---------------------------------------------------------------------------------------------
// The main menu

namespace {

// The spin wheel's button group: the wheel picture, the countdown under it and, beside the wheel
// (`offerAt` from it), the free-spin offer.
struct SpinGroup {
    // The three parts of the group that a menu has to control; the caption and the timer's pill
    // need no handle, as they are children of these.
    Button* btnSpin = nullptr;
    Text* textTimer = nullptr;
    Button* btnReward = nullptr;
};
SpinGroup Spin(World& w, Transform* parent, glm::vec2 anchor, glm::vec2 pos, glm::vec2 offerAt) {
    SpinGroup s;
    GameObject& spin = kit::Node(w, "btnSpin", parent, anchor, pos, {200, 200});
    Image& img = spin.AddComponent<Image>();
    img.sprite = art::SpinEnabled();
    s.btnSpin = &spin.AddComponent<Button>();
    Backed(kit::Label(w, "caption", T(spin), kBottom, {0, -15}, {200, 50}, "SPIN", kit::kLeastFont),
           {150, 58});
    s.textTimer = &kit::Label(w, "textTimer", parent, anchor, pos + glm::vec2(0, -178), {190, 60}, "60:00",
                              kit::kLeastFont);
    // The pill belongs to the timer: it shows and hides with it.
    Behind(kit::Card(w, "timerPill", T(s.textTimer->gameObject()), kMiddle, {0, 0}, {210, 64}, c::kPill));
    s.btnReward = &kit::Button(w, "btnReward", parent, anchor, pos + offerAt, {270, 150}, c::kPurple, "FREE",
                               art::Icon(Glyph::Video), kit::kSmall);
    return s;
}

// The wheel's two cards: the free-spin offer and the wait for the next spin.
struct SpinCards {
    Choice free;
    Notice wait;
};
SpinCards SpinOffers(World& w, Transform* parent) {
    SpinCards cards;
    cards.free = FreeSpinCard(w, parent);
    cards.wait = NoSpinsCard(w, parent);
    return cards;
}
// Both menus reach the wheel's button group and its cards by the same names.
template <class Menu>
void WireSpin(Menu& menu, const SpinGroup& spin, const SpinCards& cards) {
    menu.btnSpin = R(*spin.btnSpin);
    menu.spriteSpinEnable = art::SpinEnabled();
    menu.spriteSpinDisable = art::SpinDisabled();
    menu.textTimer = R(*spin.textTimer);
    menu.btnReward = R(*spin.btnReward);
    menu.panelSpinInfoFree = R(*cards.free.info.panel);
    menu.btnYesSpinInfoFree = R(*cards.free.yes);
    menu.btnNoSpinInfoFree = R(*cards.free.no);
    menu.panelSpinInfoTime = R(*cards.wait.info.panel);
    menu.btnCloseSpinInfoTime = R(*cards.wait.ok);
}

}  // namespace

void AddMenuV2(World& w) {
    w.BeginBuild();
    GameObject& figures = CarouselStage(w);
    GameObject& ui = kit::Canvas(w, "MenuUI");

    // Top: best and last score at the left, coins at the right.
    GameObject& scores = kit::Card(w, "scorePill", T(ui), kTopLeft, {kit::kMargin + 210, -kit::kMargin - 100},
                                   {420, 200}, c::kPill);
    kit::Picture(w, "bestIcon", T(scores), kTopLeft, {70, -56}, {70, 70}, art::Icon(Glyph::Trophy));
    kit::Label(w, "bestCaption", T(scores), kTopLeft, {185, -56}, {140, 60}, "BEST", kit::kLeastFont, kAlignLeft,
               c::kGold);
    TextBox& textBestScore = kit::ShadowText(w, "textBestScore", T(scores), kTopRight, {-110, -56}, {180, 80},
                                             "0", 64, kAlignRight);
    kit::Label(w, "lastCaption", T(scores), kTopLeft, {185, -146}, {140, 60}, "LAST", kit::kLeastFont, kAlignLeft);
    TextBox& textScore =
        kit::ShadowText(w, "textScore", T(scores), kTopRight, {-110, -146}, {180, 80}, "0", 56, kAlignRight);
    TextBox& textCoin = CoinPill(w, "textCoin", T(ui), kTopRight, {-kit::kMargin - 190, -kit::kMargin - 60});

    // The side columns: services at the left, the wheel at the right. Both end above the row of
    // animals, whose neighbours peek in at the edges of a short screen (320 x 568 is as short as
    // the reference canvas): nothing stands in front of them.
    const float colX = kit::kMargin + 90;
    Button& btnLeaderboard = kit::IconButton(w, "btnLeaderboard", T(ui), kTopLeft, {colX, -340}, 150,
                                             c::kTeal, art::Icon(Glyph::Podium));
    Button& btnAchievement = kit::IconButton(w, "btnAchievement", T(ui), kTopLeft, {colX, -506}, 150,
                                             c::kOrange, art::Icon(Glyph::Trophy));
    Button& btnSetting = kit::IconButton(w, "btnSetting", T(ui), kTopLeft, {colX, -672}, 150, c::kGrey,
                                         art::Icon(Glyph::Gear));
    Button& btnRating =
        kit::IconButton(w, "btnRating", T(ui), kTopLeft, {colX, -838}, 150, c::kGold, art::Icon(Glyph::Star));
    // The free-spin offer waits to the wheel's left, clear of the animal's name below.
    SpinGroup spin = Spin(w, T(ui), kTopRight, {-colX - 10, -360}, {-250, -20});

    // The current character: name above, price below, the big action under it.
    const Picker picker = CharacterPicker(w, T(ui), {-700, 480, 540, "PLAY", Glyph::Play, 92, true});
    // The arrows flank the price, below the row of figures: a neighbour is never hidden behind one.
    Button& btnPrev =
        kit::IconButton(w, "btnPrev", T(ui), kBottom, {-370, 660}, 150, c::kBlue, art::Icon(Glyph::Left));
    Button& btnNext =
        kit::IconButton(w, "btnNext", T(ui), kBottom, {370, 660}, 150, c::kBlue, art::Icon(Glyph::Right));
    Button& btnInfo =
        kit::IconButton(w, "btnInfo", T(ui), kBottom, {400, 420}, 150, c::kBlue, art::Icon(Glyph::Info));
    // Today's board: the same for every player on the day, the time it has left and how the player
    // stands on it.
    // A deeper purple than the kit's, so the gold of the player's best reads on it.
    Button& btnToday = kit::Button(w, "btnToday", T(ui), kBottom, {0, 185}, {820, 180},
                                   glm::vec4(0.36f, 0.17f, 0.62f, 1.0f), "");
    kit::Picture(w, "todayIcon", T(btnToday.gameObject()), kLeft, {90, 8}, {100, 100}, art::Icon(Glyph::Star));
    kit::Label(w, "todayTitle", T(btnToday.gameObject()), kLeft, {430, 40}, {540, 70}, "TODAY'S BOARD", 56,
               kAlignLeft);
    Text& todayBest = kit::Label(w, "textTodayBest", T(btnToday.gameObject()), kLeft, {340, -30}, {360, 56},
                                 "Not played yet", kit::kSmall, kAlignLeft, c::kGold);
    Text& todayTime = kit::Label(w, "textTodayTime", T(btnToday.gameObject()), kRight, {-150, -30}, {260, 56},
                                 "", kit::kSmall, kAlignRight);

    // Panels, topmost last.
    Text *missionText = nullptr, *missionReward = nullptr;
    GameObject& panelMission = Toast(w, "panelMission", T(ui), {0, -330}, "textMission", "textRewardInfo",
                                     &missionText, &missionReward);

    InfoCard info = Info(w, "panelInfoMisteryBox", T(ui), "", "");
    TextBox& infoName =
        kit::ShadowText(w, "infoCharacterName", T(*info.card), kTop, {0, -110}, {700, 120}, "", kit::kTitle);
    Button& btnInfoClose = kit::Button(w, "btnInfoClose", T(*info.card), kBottom, {0, 130}, {480, 160},
                                       c::kGreen, "OK", art::Icon(Glyph::Check));

    const SpinCards spinCards = SpinOffers(w, T(ui));

    Choice leaving = LeavingCard(w, T(ui), "panelExit", "btnYesExit", "btnNoExit");
    InfoCard& exit = leaving.info;
    Button& btnYesExit = *leaving.yes;
    Button& btnNoExit = *leaving.no;

    // Said once, when part of the saved progress could not be read back.
    Notice unreadable = OkCard(w, "panelProgressUnreadable", T(ui), "SORRY!",
                               "Some of your saved progress could not be read. Everything else is safe.",
                               "btnCloseProgressUnreadable");

    // The first visit's splash: the name of the game for three seconds.
    GameObject& splash = kit::Fill(w, "panelSplash", T(ui));
    // A deep sky: the white name stands out from it.
    Backdrop(w, T(splash), {0.12f, 0.30f, 0.66f, 1.0f}, {0.06f, 0.16f, 0.45f, 1.0f});
    splash.transform().GetChild(0)->gameObject().GetComponent<Image>()->raycastTarget =
        true;  // covers the menu
    kit::Picture(w, "glow", T(splash), kMiddle, {0, 160}, {900, 900}, art::Glow()).color =
        glm::vec4(1, 1, 1, 0.16f);
    kit::Picture(w, "logoCoin", T(splash), kMiddle, {0, 330}, {220, 220}, art::Coin());
    kit::Label(w, "logo", T(splash), kMiddle, {0, 80}, {1000, 240}, "HOPPER", 210);
    kit::Label(w, "tagline", T(splash), kMiddle, {0, -110}, {900, 90}, "hop, dodge, collect!", kit::kBody,
               kMiddle, c::kGold);

    auto& menu = ui.AddComponent<UIManagerMenuV2>();
    SetCarousel(menu, figures);
    picker.WireTo(menu);
    menu.btnInfo = R(btnInfo);
    menu.panelInfoMisteryBox = R(*info.panel);
    menu.infoCharacterName = R(infoName);
    menu.infoMisteryDesc = R(*info.body);
    menu.btnInfoClose = R(btnInfoClose);
    menu.panelSplash = R(splash);
    menu.btnLeaderboard = R(btnLeaderboard);
    menu.btnAchievement = R(btnAchievement);
    menu.btnRating = R(btnRating);
    menu.btnSetting = R(btnSetting);
    menu.btnNext = R(btnNext);
    menu.btnPrev = R(btnPrev);
    menu.textCoin = R(textCoin);
    menu.textScore = R(textScore);
    menu.textBestScore = R(textBestScore);
    WireSpin(menu, spin, spinCards);
    menu.panelMission = R(panelMission);
    menu.textMission = R(*missionText);
    menu.textRewardInfo = R(*missionReward);
    menu.panelExit = R(*exit.panel);
    menu.btnYesExit = R(btnYesExit);
    menu.btnNoExit = R(btnNoExit);
    menu.panelProgressUnreadable = R(*unreadable.info.panel);
    menu.btnCloseProgressUnreadable = R(*unreadable.ok);
    menu.btnToday = R(btnToday);
    menu.textTodayTime = R(todayTime);
    menu.textTodayBest = R(todayBest);
    w.EndBuild();
}

// ---------------------------------------------------------------------------------------------
// The older menu and the character screen

void AddMenu(World& w) {
    w.BeginBuild();
    CarouselStage(w, 2.3f, 0.3f);  // the selected character stands at the origin under the same sky
    GameObject& ui = kit::Canvas(w, "MenuUI");

    GameObject& scores = kit::Card(w, "scorePill", T(ui), kTopLeft, {kit::kMargin + 210, -kit::kMargin - 100},
                                   {420, 200}, c::kPill);
    kit::Label(w, "bestCaption", T(scores), kTopLeft, {110, -56}, {160, 60}, "BEST", kit::kLeastFont, kAlignLeft,
               c::kGold);
    TextBox& best = kit::ShadowText(w, "textBestScore", T(scores), kTopRight, {-110, -56}, {180, 80}, "0", 64,
                                    kAlignRight);
    kit::Label(w, "lastCaption", T(scores), kTopLeft, {110, -146}, {160, 60}, "LAST", kit::kLeastFont, kAlignLeft);
    TextBox& last =
        kit::ShadowText(w, "textScore", T(scores), kTopRight, {-110, -146}, {180, 80}, "0", 56, kAlignRight);
    TextBox& coins = CoinPill(w, "textCoin", T(ui), kTopRight, {-kit::kMargin - 190, -kit::kMargin - 60});
    Backed(kit::Label(w, "title", T(ui), kTop, {0, -360}, {600, 200}, "HOPPER", 150), {680, 210});

    const float colX = kit::kMargin + 90;
    Button& btnSetting = kit::IconButton(w, "btnSetting", T(ui), kTopLeft, {colX, -580}, 150, c::kGrey,
                                         art::Icon(Glyph::Gear));
    SpinGroup spin = Spin(w, T(ui), kTopRight, {-colX - 10, -590}, {0, -300});

    Button& btnPlay = kit::Button(w, "btnPlay", T(ui), kBottom, {0, 560}, {620, 220}, c::kGreen, "PLAY",
                                  art::Icon(Glyph::Play), 96);
    Button& btnCharacter = kit::Button(w, "btnCharacter", T(ui), kBottom, {0, 330}, {620, 170}, c::kBlue,
                                       "ANIMALS", art::Icon(Glyph::Star), 72);

    const SpinCards spinCards = SpinOffers(w, T(ui));
    Notice skipNotice = OkCard(w, "panelSkipMissionInfo", T(ui), "MISSION", "Finish the mission to win its reward!",
                               "btnCloseSkipMissionInfo");
    InfoCard& skip = skipNotice.info;
    Button& btnSkipOk = *skipNotice.ok;
    Choice leaving = LeavingCard(w, T(ui), "panelQuitInfo", "btnYesQuitInfo", "btnNoQuitInfo");
    InfoCard& quit = leaving.info;
    Button& btnYesQuit = *leaving.yes;
    Button& btnNoQuit = *leaving.no;

    auto& menu = ui.AddComponent<UIManagerMenu>();
    menu.btnCharacter = R(btnCharacter);
    menu.btnPlay = R(btnPlay);
    WireSpin(menu, spin, spinCards);
    menu.btnSetting = R(btnSetting);
    menu.textScore = R(last);
    menu.textBestScore = R(best);
    menu.textCoin = R(coins);
    menu.panelSkipMissionInfo = R(*skip.panel);
    menu.panelQuitInfo = R(*quit.panel);
    menu.btnYesQuitInfo = R(btnYesQuit);
    menu.btnNoQuitInfo = R(btnNoQuit);
    menu.sceneCharacter = hopper::kSceneCharacter;

    // This menu's panels are wired here, in the scene: each closes with its own buttons.
    auto closes = [](Button& b, GameObject& panel, std::function<void()> also = nullptr) {
        b.onClick.Add([p = panel.ref(), also] {
            screens::ClickSound();
            screens::TogglePanel(p);
            if (also) also();
        });
    };
    GameObject& freePanel = *spinCards.free.info.panel;
    closes(*spin.btnReward, freePanel);
    closes(*spinCards.free.yes, freePanel, [] {
        if (auto* ads = AdManager::Instance.get()) ads->RequestReward("BonusSpin");
    });
    closes(*spinCards.free.no, freePanel);
    closes(*spinCards.wait.ok, *spinCards.wait.info.panel);
    closes(btnSkipOk, *skip.panel);
    closes(btnNoQuit, *quit.panel);
    btnYesQuit.onClick.Add([] { screens::SayGoodbye("InMenu"); });
    w.EndBuild();
}

void AddCharacterScreen(World& w) {
    w.BeginBuild();
    GameObject& figures = CarouselStage(w);
    GameObject& ui = kit::Canvas(w, "CharacterUI");

    Button& back = kit::IconButton(w, "btnBack", T(ui), kTopLeft, {kit::kMargin + 75, -kit::kMargin - 75},
                                   kit::kCornerButton, c::kBlue, art::Icon(Glyph::Left));
    TextBox& coins = CoinPill(w, "totalCoins", T(ui), kTopRight, {-kit::kMargin - 190, -kit::kMargin - 60});
    Backed(kit::Label(w, "title", T(ui), kTop, {0, -300}, {900, 120}, "ANIMALS", kit::kTitle), {560, 140});
    const Picker picker = CharacterPicker(w, T(ui), {-620, 700, 640, "CHOOSE", Glyph::Check, 84});

    Text *missionText = nullptr, *missionDetail = nullptr;
    GameObject& panelMission = Toast(w, "panelMission", T(ui), {0, -460}, "textMission", "missionDetail",
                                     &missionText, &missionDetail);

    auto& screen = ui.AddComponent<UIManagerCharacter>();
    SetCarousel(screen, figures);
    picker.WireTo(screen);
    screen.totalCoins = R(coins);
    screen.panelMission = R(panelMission);
    screen.textMission = R(*missionText);
    // The scene's back control.
    back.onClick.Add([s = screen.ref<UIManagerCharacter>()] {
        screens::ClickSound();
        if (auto* sc = s.get()) sc->Exit();
    });
    w.EndBuild();
}

// ---------------------------------------------------------------------------------------------
// The spin wheel

void AddSpin(World& w) {
    w.BeginBuild();
    GameObject& ui = kit::Canvas(w, "SpinUI");
    Backdrop(w, T(ui), {0.18f, 0.10f, 0.40f, 1.0f}, {0.55f, 0.30f, 0.85f, 1.0f});
    kit::Picture(w, "glow", T(ui), kMiddle, {0, 0}, {1300, 1300}, art::Glow()).color =
        glm::vec4(1.0f, 0.85f, 0.5f, 0.35f);

    GameObject& header = kit::Fill(w, "panelTopHeader", T(ui));
    kit::Label(w, "title", T(header), kTop, {0, -250}, {900, 130}, "SPIN THE WHEEL", kit::kTitle);
    kit::Label(w, "subtitle", T(header), kTop, {0, -360}, {900, 70}, "Win up to 15 coins!", kit::kSmall);

    // The wheel; each prize label sits where the wheel's rest angle brings it under the pointer.
    const float wheelSize = 900.0f;
    GameObject& wheel = kit::Node(w, "Circle", T(ui), kMiddle, {0, 0}, {wheelSize, wheelSize});
    wheel.AddComponent<Image>().sprite = art::Wheel();
    wheel.GetComponent<Image>()->raycastTarget = false;
    for (int k = 0; k < 8; ++k) {
        const float a = 45.0f * static_cast<float>(k);  // counter-clockwise from the top
        const int coins = UIManagerSpinGame::PrizeForAngle(-(45 * k % 360));
        const float r = wheelSize * 0.31f, rad = glm::radians(a);
        GameObject& prize = kit::Node(w, "prize" + std::to_string(k), T(wheel), kMiddle,
                                      {-std::sin(rad) * r, std::cos(rad) * r}, {170, 200});
        prize.transform().SetLocalEulerAngles({0.0f, 0.0f, a});
        Text& number = kit::Label(w, "coins", T(prize), kTop, {0, -50}, {170, 100}, std::to_string(coins), 84,
                                  kMiddle, art::LabelColorOnSector(coins, k));
        // A dark number needs no dark shadow under it.
        if (art::LabelColorOnSector(coins, k).r < 0.5f)
            number.gameObject().transform().GetChild(0)->gameObject().SetActive(false);
        if (coins > 0) kit::Picture(w, "coin", T(prize), kBottom, {0, 50}, {74, 74}, art::Coin());
    }
    kit::Picture(w, "pointer", T(ui), kMiddle, {0, wheelSize * 0.5f - 10}, {110, 138}, art::WheelPointer());

    Button& spin = kit::Button(w, "spinButton", T(ui), kBottom, {0, 300}, {560, 210}, c::kGreen, "SPIN!",
                               art::Icon(Glyph::Play), 96);
    Button& back = kit::IconButton(w, "backButton", T(ui), kTopLeft, {kit::kMargin + 75, -kit::kMargin - 75},
                                   kit::kCornerButton, c::kBlue, art::Icon(Glyph::Left));
    // In the spin button's place when there is neither a token nor a free spin.
    GameObject& noSpin = kit::Card(w, "panelNoSpin", T(ui), kBottom, {0, 300}, {760, 210}, c::kInk);
    Text& textNoSpin = kit::Label(w, "textNoSpin", T(noSpin), kMiddle, {0, 0}, {700, 120}, "", kit::kBody);
    noSpin.SetActive(false);

    GameObject* rewardPanel = nullptr;
    GameObject& card = kit::Modal(w, "panelRewardAnimation", T(ui), {820, 880}, "YOUR PRIZE", &rewardPanel);
    kit::Picture(w, "glow", T(card), kMiddle, {0, 60}, {560, 560}, art::Glow()).color =
        glm::vec4(1.0f, 0.85f, 0.4f, 0.16f);
    kit::Picture(w, "coin", T(card), kMiddle, {-150, 60}, {170, 170}, art::Coin());
    Text& textPrice =
        kit::Label(w, "textPrice", T(card), kMiddle, {120, 60}, {300, 220}, "0", 190, kAlignLeft, c::kGold);
    kit::Label(w, "coinsWord", T(card), kMiddle, {0, -110}, {600, 80}, "coins", kit::kBody);
    Button& cont = kit::Button(w, "continueButton", T(card), kBottom, {0, 140}, {560, 180}, c::kGreen,
                               "COLLECT", art::Icon(Glyph::Check), 72);

    auto& game = ui.AddComponent<UIManagerSpinGame>();
    game.spinButton = R(spin);
    game.backButton = R(back);
    game.continueButton = R(cont);
    game.Circle = R(wheel);
    game.panelTopHeader = R(header);
    game.panelRewardAnimation = R(*rewardPanel);
    game.textPrice = R(textPrice);
    game.panelNoSpin = R(noSpin);
    game.textNoSpin = R(textNoSpin);
    w.EndBuild();
}

// ---------------------------------------------------------------------------------------------
// Settings

void AddSettings(World& w) {
    w.BeginBuild();
    GameObject& ui = kit::Canvas(w, "SettingsUI");
    // Deep enough a blue for the white title.
    Backdrop(w, T(ui), {0.08f, 0.22f, 0.50f, 1.0f}, {0.14f, 0.36f, 0.70f, 1.0f});
    Button& back = kit::IconButton(w, "btnBack", T(ui), kTopLeft, {kit::kMargin + 75, -kit::kMargin - 75},
                                   kit::kCornerButton, c::kBlue, art::Icon(Glyph::Left));
    kit::Label(w, "title", T(ui), kTop, {0, -300}, {900, 130}, "SETTINGS", kit::kTitle);

    // Three switches from the top (the vibration one only where the device can buzz), the two
    // buttons at the foot; the card is as tall as its rows.
    GameObject& card = kit::Card(w, "settingsCard", T(ui), kMiddle, {0, 40}, {960, 1020}, c::kCard, true);
    card.GetComponent<Image>()->edgeHeight = 16.0f;
    struct Row {
        GameObject* row = nullptr;
        engine::ui::Toggle* toggle = nullptr;
        Image* icon = nullptr;
    };
    auto switchRow = [&](const std::string& name, const std::string& toggleName, float y, Glyph icon,
                         const std::string& caption) {
        Row r;
        r.row = &kit::Node(w, name, T(card), kTop, {0, y}, {960, kit::kCornerButton});
        r.icon = &kit::Picture(w, name + "Icon", T(*r.row), kLeft, {110, 0}, {110, 110}, art::Icon(icon));
        kit::Label(w, name + "Label", T(*r.row), kLeft, {405, 0}, {420, 100}, caption, kit::kBody, kAlignLeft);
        GameObject& sw = kit::Node(w, toggleName, T(*r.row), kRight, {-190, 0}, {270, kit::kCornerButton});
        Image& track = sw.AddComponent<Image>();
        track.cornerRadius = 75.0f;
        track.edgeHeight = 10.0f;
        r.toggle = &sw.AddComponent<engine::ui::Toggle>();
        GameObject& knob = kit::Node(w, "knob", T(sw), kMiddle, {70, 5}, {116, 116});
        Image& knobImg = knob.AddComponent<Image>();
        knobImg.cornerRadius = 58.0f;
        knobImg.raycastTarget = false;
        sw.AddComponent<kit::SwitchLook>().knob = knob.ref();
        return r;
    };
    Row sound = switchRow("sound", "toggleSound", -140, Glyph::Speaker, "Sound");
    Image& soundIcon = *sound.icon;
    auto& toggle = *sound.toggle;
    Row motion = switchRow("motion", "toggleReducedMotion", -310, Glyph::Motion, "Reduce motion");
    Row haptics = switchRow("haptics", "toggleHaptics", -480, Glyph::Vibrate, "Vibration");
    auto& fitRows = card.AddComponent<kit::HeightFollows>();
    fitRows.part = haptics.row->ref();
    fitRows.withPart = 1020.0f;
    fitRows.withoutPart = 850.0f;

    Button& about = kit::Button(w, "btnAbout", T(card), kBottom, {0, 330}, {620, 170}, c::kTeal, "ABOUT",
                                art::Icon(Glyph::Info), 68);
    Button& logout = kit::Button(w, "btnLogout", T(card), kBottom, {0, 140}, {620, 170}, c::kOrange,
                                 "SIGN OUT", art::Icon(Glyph::Home), 68);

    InfoCard aboutCard =
        Info(w, "panelAbout", T(ui), "ABOUT",
             "Hopper 1.0\nHop across the endless board, grab coins and collect all 21 animals.\n"
             "Made with love by the Hopper team.",
             {900, 980});
    Button& closeAbout = kit::Button(w, "btnBackAbout", T(*aboutCard.card), kBottom, {0, 130}, {480, 160},
                                     c::kGreen, "CLOSE", art::Icon(Glyph::Check));

    InfoCard logoutCard = Info(w, "panelLogout", T(ui), "SIGN OUT?",
                               "Sign out of the game services? Your progress stays on this device.");
    Button& yes = kit::Button(w, "btnYesLogout", T(*logoutCard.card), kBottom, {-190, 130}, {340, 160},
                              c::kRed, "YES", art::Icon(Glyph::Check));
    Button& no = kit::Button(w, "btnNoLogout", T(*logoutCard.card), kBottom, {190, 130}, {340, 160},
                             c::kGreen, "NO", art::Icon(Glyph::Cross));

    auto& settings = ui.AddComponent<UIManagerSettings>();
    settings.toggleSound = R(toggle);
    settings.btnBack = R(back);
    settings.btnAbout = R(about);
    settings.panelAbout = R(*aboutCard.panel);
    settings.btnBackAbout = R(closeAbout);
    settings.btnLogout = R(logout);
    settings.panelLogout = R(*logoutCard.panel);
    settings.btnYesLogout = R(yes);
    settings.btnNoLogout = R(no);
    settings.imageSound = R(soundIcon);
    settings.spriteSoundOn = art::Icon(Glyph::Speaker);
    settings.spriteSoundOff = art::Icon(Glyph::SpeakerOff);
    settings.panelSettings = R(card);
    settings.toggleReducedMotion = R(*motion.toggle);
    settings.toggleHaptics = R(*haptics.toggle);
    settings.rowHaptics = R(*haptics.row);
    w.EndBuild();
}

// ---------------------------------------------------------------------------------------------
// The house clients' overlays

void AddServiceOverlays(World& w) {
    w.BeginBuild();
    GameObject& root = kit::Canvas(w, "ServiceOverlays", 100);

    // The video: a full-screen stage with our own game's ad.
    GameObject& ad = kit::Fill(w, "panelAd", T(root));
    GameObject& veil = kit::Dimmer(w, T(ad));
    veil.GetComponent<Image>()->color = glm::vec4(0.02f, 0.02f, 0.06f, 0.94f);
    GameObject& stage = kit::Card(w, "stage", T(ad), kMiddle, {0, 120}, {960, 1100}, c::kCard);
    Backdrop(w, T(stage), {1.0f, 0.72f, 0.35f, 1.0f}, {0.36f, 0.70f, 0.95f, 1.0f});
    kit::Rect(stage.transform().GetChild(0)->gameObject()).sizeDelta = {0.0f, 0.0f};
    GameObject& hopper = kit::Node(w, "adArt", T(stage), kBottom, {0, 220}, {240, 240});
    hopper.AddComponent<Image>().sprite = art::Coin();
    hopper.GetComponent<Image>()->raycastTarget = false;
    kit::Label(w, "adTitle", T(stage), kTop, {0, -250}, {860, 200}, "HOPPER", 180);
    kit::Label(w, "adLine", T(stage), kTop, {0, -420}, {860, 90}, "Hop the endless board!", kit::kBody,
               kMiddle, c::kInk);
    Text& kind = kit::Label(w, "textAdKind", T(ad), kTopLeft, {kit::kMargin + 170, -kit::kMargin - 50},
                            {340, 80}, "AD", kit::kSmall, kAlignLeft, c::kGold);
    GameObject& timerDot = kit::Card(w, "timerDot", T(ad), kTopRight,
                                     {-kit::kMargin - 60, -kit::kMargin - 60}, {120, 120}, c::kPill);
    Text& timer = kit::Label(w, "textAdTimer", T(timerDot), kMiddle, {0, 0}, {110, 100}, "5", 64);
    Text& hint = kit::Label(w, "textAdHint", T(ad), kBottom, {0, 440}, {980, 80}, "", kit::kSmall);
    Button& skip = kit::Button(w, "btnSkipAd", T(ad), kBottom, {0, 250}, {460, 160}, c::kGrey, "SKIP",
                               art::Icon(Glyph::Right));
    Button& close = kit::Button(w, "btnCloseAd", T(ad), kBottom, {0, 250}, {460, 160}, c::kRed, "CLOSE",
                                art::Icon(Glyph::Cross));

    // The leaderboard: today's board and the board of every run, a tab each; a row is tapped to watch
    // the run that made it.
    GameObject* board = nullptr;
    GameObject& boardCard = kit::Modal(w, "panelLeaderboard", T(root), {940, 1800}, "LEADERBOARD", &board);
    Button& tabToday = kit::Button(w, "btnTabToday", T(boardCard), kTop, {-205, -255}, {390, 150}, c::kTeal,
                                   "TODAY", nullptr, kit::kBody);
    Button& tabAllTime = kit::Button(w, "btnTabAllTime", T(boardCard), kTop, {205, -255}, {390, 150}, c::kGrey,
                                     "ALL TIME", nullptr, kit::kBody);
    Text& note = kit::Label(w, "textLeaderboardNote", T(boardCard), kTop, {0, -371}, {880, 56}, "", 42, kMiddle,
                            c::kGold);
    std::vector<engine::Ref<GameObject>> rows;
    for (int i = 0; i < 8; ++i) {
        Button& row = kit::Button(w, "row" + std::to_string(i), T(boardCard), kTop, {0, -472.0f - 142.0f * i},
                                  {860, 128}, glm::vec4(1, 1, 1, 0.10f), "");
        Transform* r = T(row.gameObject());
        kit::Label(w, "rank", r, kLeft, {70, 6}, {110, 70}, "", kit::kSmall, kMiddle, c::kGold);
        kit::Label(w, "player", r, kLeft, {320, 6}, {380, 70}, "", kit::kSmall, kAlignLeft);
        kit::Label(w, "score", r, kRight, {-200, 6}, {200, 70}, "", kit::kSmall, kAlignRight);
        kit::Picture(w, "watch", r, kRight, {-58, 6}, {64, 64}, art::Icon(Glyph::Play));
        rows.push_back(row.gameObject().ref());
    }
    Text& empty = kit::Label(w, "textLeaderboardEmpty", T(boardCard), kMiddle, {0, 60}, {800, 90},
                             "No scores yet. Go hop!", kit::kBody);
    Button& closeBoard = kit::Button(w, "btnCloseLeaderboard", T(boardCard), kBottom, {0, 115}, {480, 150},
                                     c::kGreen, "CLOSE", art::Icon(Glyph::Check));

    // The achievements, eight to a page.
    GameObject* list = nullptr;
    GameObject& listCard = kit::Modal(w, "panelAchievements", T(root), {960, 1560}, "ACHIEVEMENTS", &list);
    Text& count = kit::Label(w, "textAchievementsCount", T(listCard), kTop, {0, -210}, {800, 70}, "",
                             kit::kSmall, kMiddle, c::kGold);
    std::vector<engine::Ref<GameObject>> achievementRows;
    for (int i = 0; i < 8; ++i) {
        GameObject& row =
            kit::Card(w, "achievement" + std::to_string(i), T(listCard), kTop, {0, -320.0f - 112.0f * i},
                      {860, 100}, i % 2 ? glm::vec4(1, 1, 1, 0.06f) : glm::vec4(1, 1, 1, 0.12f));
        // The icon tells done (a star) from locked (a lock); the title has the rest of the row, on two
        // lines when it must.
        kit::Picture(w, "icon", T(row), kLeft, {60, 0}, {70, 70}, art::Icon(Glyph::Lock));
        Text& title = kit::Label(w, "title", T(row), kLeft, {475, 0}, {710, 100}, "", kit::kSmall, kAlignLeft);
        title.wrap = true;
        title.lineSpacing = 1.05f;
        title.minFontSize = kit::kLeastFont;
        if (auto* shadow = title.gameObject().transform().GetChild(0)->gameObject().GetComponent<Text>())
            shadow->wrap = true, shadow->lineSpacing = 1.05f, shadow->minFontSize = kit::kLeastFont;
        achievementRows.push_back(row.ref());
    }
    Button& prev = kit::IconButton(w, "btnAchievementsPrev", T(listCard), kBottom, {-330, 300}, kit::kCornerButton, c::kBlue,
                                   art::Icon(Glyph::Left));
    Text& page =
        kit::Label(w, "textAchievementsPage", T(listCard), kBottom, {0, 300}, {300, 80}, "", kit::kBody);
    Button& next = kit::IconButton(w, "btnAchievementsNext", T(listCard), kBottom, {330, 300}, kit::kCornerButton, c::kBlue,
                                   art::Icon(Glyph::Right));
    Button& closeList = kit::Button(w, "btnCloseAchievements", T(listCard), kBottom, {0, 120}, {480, 150},
                                    c::kGreen, "CLOSE", art::Icon(Glyph::Check));

    Notice notice = OkCard(w, "panelNotice", T(root), "SORRY!", "", "btnCloseNotice");

    auto& o = root.AddComponent<ServiceOverlays>();
    o.panelNotice = R(*notice.info.panel);
    o.textNotice = R(*notice.info.body);
    o.btnCloseNotice = R(*notice.ok);
    o.panelAd = R(ad);
    o.textAdKind = R(kind);
    o.textAdTimer = R(timer);
    o.textAdHint = R(hint);
    o.adArt = R(hopper);
    o.btnSkipAd = R(skip);
    o.btnCloseAd = R(close);
    o.panelLeaderboard = R(*board);
    o.btnTabToday = R(tabToday);
    o.btnTabAllTime = R(tabAllTime);
    o.textLeaderboardNote = R(note);
    o.tabOn = c::kTeal;
    o.tabOff = c::kGrey;
    o.leaderboardRows = rows;
    o.textLeaderboardEmpty = R(empty);
    o.btnCloseLeaderboard = R(closeBoard);
    o.panelAchievements = R(*list);
    o.achievementRows = achievementRows;
    o.spriteUnlocked = art::Icon(Glyph::Star);
    o.spriteLocked = art::Icon(Glyph::Lock);
    o.textAchievementsPage = R(page);
    o.textAchievementsCount = R(count);
    o.btnAchievementsPrev = R(prev);
    o.btnAchievementsNext = R(next);
    o.btnCloseAchievements = R(closeList);
    w.EndBuild();
}

}  // namespace hopper::content
