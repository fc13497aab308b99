// The settings screen: the sound switch shows and flips the mute state; its two panels.
#include "content/screens_content.h"
#include "screens/ui_manager_settings.h"
#include "engine/device_comfort.h"
#include "services/comfort.h"
#include "tests/screens/screens_fixture.h"

namespace {

using hopper::SoundManager;

// Reads the sound state from three separate places, the switch, the sound manager and the speaker
// picture, so a test can tell when one of them falls out of step. The event log adds the order in
// which things happened.
class SettingsTest : public screenstest::ScreensTest {
protected:
    void Open() {
        AddManagers();
        hopper::content::AddSettings(world());
        Frames(1);
    }
    // On means audible, so this is the opposite of Muted when the screen is right.
    bool SwitchOn() { return Object("toggleSound")->GetComponent<engine::ui::Toggle>()->isOn(); }
    bool Muted() { return SoundManager::Instance->IsMuted(); }
    // The speaker beside the switch: struck out while muted.
    bool SpeakerStruckOut() {
        // Compares with the sprite the screen itself holds for the off state, so the test needs no
        // picture name.
        auto* settings = world().FindObjectOfType<hopper::UIManagerSettings>();
        return Object("soundIcon")->GetComponent<engine::ui::Image>()->sprite == settings->spriteSoundOff;
    }
    // Where the latest click request and mute event stand in the log.
    int Last(const std::string& type, const std::string& name = "") {
        // Searches from the end, so the newest match wins; an empty name accepts any event of the
        // type. Events are appended as they happen, so a smaller index means earlier. Without a
        // match the result is -1.
        for (int i = static_cast<int>(events.size()) - 1; i >= 0; --i)
            if (events[i]["event"] == type && (name.empty() || events[i].value("name", "") == name)) return i;
        return -1;
    }
};

TEST_F(SettingsTest, TheSwitchShowsTheMuteStateAndEachTapFlipsIt) {
    for (bool mutedAtOpen : {false, true}) {
        SCOPED_TRACE(mutedAtOpen ? "muted at open" : "sound on at open");
        // A fresh store and an empty log for each pass, so the mute value saved by the first
        // cannot decide the second.
        NewInstall();
        AddManagers();
        // Muted between the managers and the screen, which is why Open is not used here: the
        // screen has to pick up a state that was set before it existed.
        if (mutedAtOpen) SoundManager::Instance->ToggleMute();
        hopper::content::AddSettings(world());
        Frames(1);
        EXPECT_EQ(SwitchOn(), !mutedAtOpen);
        EXPECT_EQ(SpeakerStruckOut(), mutedAtOpen);
        EXPECT_EQ(Muted(), mutedAtOpen) << "showing the state does not flip it";
        ASSERT_TRUE(Tap("toggleSound"));
        EXPECT_EQ(Muted(), !mutedAtOpen);
        EXPECT_EQ(SwitchOn(), mutedAtOpen);
        EXPECT_EQ(SpeakerStruckOut(), !mutedAtOpen);
        // The click is asked for first, while the old state still holds.
        EXPECT_LT(Last("sound", "button"), Last("mute"));
        // The default of -1 tells a value that was never saved from a saved 0. Starting with sound
        // on, the first tap saves 1; starting muted, it saves 0.
        EXPECT_EQ(hopper::Crypto::GetInt(hopper::Helper::Const::KEY_MUTE_AUDIO(), -1), mutedAtOpen ? 0 : 1);
        ASSERT_TRUE(Tap("toggleSound"));
        EXPECT_EQ(Muted(), mutedAtOpen);
    }
}

TEST_F(SettingsTest, AboutAndSignOutPanelsOpenAndCloseWithTheirButtons) {
    Open();
    EXPECT_FALSE(Shown("panelAbout"));
    EXPECT_FALSE(Shown("panelLogout"));
    ASSERT_TRUE(Tap("btnAbout"));
    EXPECT_TRUE(Shown("panelAbout"));
    EXPECT_FALSE(Shown("settingsCard")) << "no card lies over the settings card";
    ASSERT_TRUE(Tap("btnBackAbout"));
    EXPECT_FALSE(Shown("panelAbout"));
    EXPECT_TRUE(Shown("settingsCard"));
    ASSERT_TRUE(Tap("btnLogout"));
    EXPECT_TRUE(Shown("panelLogout"));
    EXPECT_FALSE(Shown("settingsCard"));
    ASSERT_TRUE(Tap("btnNoLogout"));
    EXPECT_FALSE(Shown("panelLogout"));
    EXPECT_TRUE(Shown("settingsCard"));
    ASSERT_TRUE(Tap("btnLogout"));
    ASSERT_TRUE(Tap("btnYesLogout"));
    EXPECT_FALSE(Shown("panelLogout"));
    // One click for each tap so far: about, back, sign out, no, sign out, yes. The back button
    // below is tapped after the count.
    EXPECT_EQ(Count("button"), 6);
    ASSERT_TRUE(Tap("btnBack"));
    EXPECT_EQ(world().activeSceneName(), "InMenuV2");
}


// Less motion and vibration: each switch shows the state it stands for and sets it; the vibration
// row is only there when the device can buzz.
TEST_F(SettingsTest, TheComfortSwitchesShowTheirStateAndSetIt) {
    using hopper::Comfort;
    auto on = [&](const char* name) { return Object(name)->GetComponent<engine::ui::Toggle>()->isOn(); };
    // Declared outside the loop because the motor keeps a reference to it; the motor is removed at
    // the end, before this list goes away.
    std::vector<int> buzzes;
    for (bool motor : {false, true}) {
        SCOPED_TRACE(motor ? "a phone" : "a desktop");
        NewInstall();
        // The system asks for less motion in both passes, so the tap below sets a choice that goes
        // against it.
        engine::DeviceComfort::SetSystemReducedMotion(true);
        engine::DeviceComfort::SetMotor(motor ? engine::DeviceComfort::Motor([&](int ms) { buzzes.push_back(ms); })
                                              : engine::DeviceComfort::Motor());
        Open();
        EXPECT_TRUE(on("toggleReducedMotion")) << "the system asks for less motion";
        ASSERT_TRUE(Tap("toggleReducedMotion"));
        EXPECT_FALSE(Comfort::ReducedMotion());
        EXPECT_FALSE(on("toggleReducedMotion"));
        EXPECT_EQ(events[Last("setting")]["name"], "reducedMotion");
        EXPECT_LT(Last("sound", "button"), Last("setting")) << "a click, as every switch gives";
        EXPECT_EQ(Shown("haptics"), motor);
        if (motor) {
            EXPECT_TRUE(on("toggleHaptics"));
            ASSERT_TRUE(Tap("toggleHaptics"));
            EXPECT_FALSE(Comfort::Haptics());
            // Switching off must not buzz. The desktop pass has no motor, so the list is still
            // empty when the phone pass starts.
            EXPECT_TRUE(buzzes.empty());
            ASSERT_TRUE(Tap("toggleHaptics"));
            EXPECT_TRUE(Comfort::Haptics());
            EXPECT_EQ(buzzes, std::vector<int>{Comfort::kHopBuzzMs}) << "switched on, it says what it is";
        } else {
            // Tap returns false when no visible widget has the name.
            EXPECT_FALSE(Tap("toggleHaptics")) << "nothing to switch on a desktop";
        }
        // The choice holds on the next visit, whatever the system says.
        Restart();
        Open();
        EXPECT_FALSE(on("toggleReducedMotion"));
    }
    // The motor and the system's wish are set on the class, not on the world, and the fixture does
    // not reset them; left alone, they would carry over into later tests.
    engine::DeviceComfort::SetMotor(nullptr);
    engine::DeviceComfort::SetSystemReducedMotion(false);
}

}  // namespace
