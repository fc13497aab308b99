#pragma once
// The screens' pictures, drawn in code once and shared: the coin, the spin button's two looks, the
// wheel and its pointer, and the white glyphs that sit on buttons.
#include <string>

#include "engine/ui.h"

namespace hopper::content::art {

engine::ui::SpritePtr Coin();
engine::ui::SpritePtr SpinEnabled();
engine::ui::SpritePtr SpinDisabled();
// Eight sectors, each coloured by its prize; the sector under the pointer after the wheel comes to
// rest at -a degrees is the one centred a degrees counter-clockwise from the top. The prize labels
// are widgets laid over it (they turn with it).
engine::ui::SpritePtr Wheel();
engine::ui::SpritePtr WheelPointer();
// A soft white disc (glows, dots).
engine::ui::SpritePtr Glow();
// A vertical colour ramp for full-screen backgrounds.
engine::ui::SpritePtr Backdrop(glm::vec4 bottom, glm::vec4 top);

enum class Glyph {
    Play,
    Pause,
    Left,
    Right,
    Podium,
    Trophy,
    Gear,
    Lock,
    Video,
    Speaker,
    Star,
    Check,
    Cross,
    Home,
    Info,
    SpeakerOff,  // the speaker struck out: sound is off
    Share,       // three dots joined: pass it on
    Motion,      // speed lines: the motion switch
    Vibrate,     // a phone between two shakes: the vibration switch
    kLast = Vibrate
};
engine::ui::SpritePtr Icon(Glyph glyph);

// A small picture of how a run ended, in colour, by the cause's name as the run's log writes it
// ("enemy", "eagle", "fall", "lava", "spike", "tnt", "mud", "ground"); null for any other name.
// Drawn when first asked for: a run needs one, at its end.
engine::ui::SpritePtr DeathPicture(const std::string& cause);

// Draws every picture afresh, leaving the shared ones alone (what the first screen pays); the
// number of pictures.
int DrawAllAfresh();

// The colour of the wheel sector that pays `coins`, and of the label on it.
glm::vec4 SectorColor(int coins, int sectorIndex);
// The prize's number on that sector: dark ink on the light ones, white on the deep one.
glm::vec4 LabelColorOnSector(int coins, int sectorIndex);

}  // namespace hopper::content::art
