/*
 * Keeps the settings switches, the speaker picture and the cards in step with state that lives
 * elsewhere: mute in SoundManager, motion and vibration in Comfort. Awake copies that state into
 * the widgets, Start then attaches the handlers, and OnDestroy detaches them. A handler changes
 * the owning service first and redraws from it afterwards, so the screen holds no copy of its own.
 */
#include "screens/ui_manager_settings.h"

#include "engine/event_log.h"
#include "engine/world.h"
#include "services/comfort.h"
#include "services/google_play_manager.h"
#include "services/sound_manager.h"

namespace hopper {

using screens::ClickSound;
using screens::TogglePanel;

void UIManagerSettings::Awake() {
    // Before any handler is attached, so reflecting the state does not flip it.
    SoundManager* sm = SoundManager::Instance.get();
    // The switch means "sound on", the inverse of muted: muted gives off, and with no SoundManager
    // it shows on.
    if (auto* t = toggleSound.get()) t->SetIsOnWithoutNotify(!(sm && sm->IsMuted()));
    if (auto* t = toggleReducedMotion.get()) t->SetIsOnWithoutNotify(Comfort::ReducedMotion());
    if (auto* t = toggleHaptics.get()) t->SetIsOnWithoutNotify(Comfort::Haptics());
    screens::SetShown(rowHaptics, Comfort::HapticsAvailable());
    screens::SetShown(panelAbout, false);
    screens::SetShown(panelLogout, false);
    ShowSoundState();
    ShowCards();
}

void UIManagerSettings::ShowSoundState() {
    SoundManager* sm = SoundManager::Instance.get();
    if (auto* img = imageSound.get()) img->sprite = sm && sm->IsMuted() ? spriteSoundOff : spriteSoundOn;
}

// Derived from the two other cards, so it must run after each change to either: with panelAbout up
// the settings card hides, with both down it returns.
void UIManagerSettings::ShowCards() {
    screens::SetShown(panelSettings, !screens::IsShown(panelAbout) && !screens::IsShown(panelLogout));
}

void UIManagerSettings::Start() {
    // The new value is ignored because OnValueChange flips the mute; the two agree only because
    // Awake matched them first.
    if (auto* t = toggleSound.get()) toggleHandle_ = t->onValueChanged.Add([this](bool) { OnValueChange(); });
    if (auto* t = toggleReducedMotion.get())
        motionHandle_ = t->onValueChanged.Add([](bool on) {
            ClickSound();
            Comfort::SetReducedMotion(on);
            engine::EventLog::Emit("setting", {{"name", "reducedMotion"}, {"on", on}});
        });
    if (auto* t = toggleHaptics.get())
        hapticsHandle_ = t->onValueChanged.Add([](bool on) {
            ClickSound();
            Comfort::SetHaptics(on);
            engine::EventLog::Emit("setting", {{"name", "haptics"}, {"on", on}});
            Comfort::HopBuzz();  // switched on: a tick says what it is
        });
    buttons_.Add(btnBack, [this] { OnButtonBack(); });
    buttons_.Add(btnAbout, [this] { OnButtonAbout(); });
    // Shares the handler of btnAbout, since the toggle both opens and closes the card.
    buttons_.Add(btnBackAbout, [this] { OnButtonAbout(); });
    buttons_.Add(btnLogout, [this] {
        ClickSound();
        TogglePanel(panelLogout);
        ShowCards();
    });
    buttons_.Add(btnNoLogout, [this] {
        ClickSound();
        TogglePanel(panelLogout);
        ShowCards();
    });
    buttons_.Add(btnYesLogout, [this] {
        ClickSound();
        if (auto* gp = GooglePlayManager::Instance.get()) gp->Logout();
        // Set rather than toggled, so the card ends hidden even when there was no
        // GooglePlayManager to sign out of.
        screens::SetShown(panelLogout, false);
        ShowCards();
    });
}

void UIManagerSettings::OnDestroy() {
    if (auto* t = toggleSound.get()) t->onValueChanged.Remove(toggleHandle_);
    if (auto* t = toggleReducedMotion.get()) t->onValueChanged.Remove(motionHandle_);
    if (auto* t = toggleHaptics.get()) t->onValueChanged.Remove(hapticsHandle_);
    buttons_.RemoveAll();
}

void UIManagerSettings::OnValueChange() {
    // The click is asked for while the old mute state still holds.
    ClickSound();
    if (auto* sm = SoundManager::Instance.get()) {
        sm->ToggleMute();
        engine::EventLog::Emit("mute", {{"muted", sm->IsMuted()}});
    }
    // Has to follow ToggleMute, as it reads the mute state afresh.
    ShowSoundState();
}

void UIManagerSettings::OnButtonBack() {
    ClickSound();
    engine::SceneManager::LoadScene("InMenuV2");
}

void UIManagerSettings::OnButtonAbout() {
    ClickSound();
    TogglePanel(panelAbout);
    ShowCards();
}

}  // namespace hopper
