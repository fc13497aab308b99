#pragma once
// The screens' parts of the scenes: the run's HUD (on the object "UI"), the main menu with its
// carousel stage, the older menu, the character screen, the spin wheel, the settings, and the
// overlays of the house ad service and game services that every scene carries.
#include "engine/world.h"

namespace hopper::content {

void AddHud(engine::World& world);
void AddMenuV2(engine::World& world);
void AddMenu(engine::World& world);
void AddCharacterScreen(engine::World& world);
void AddSpin(engine::World& world);
void AddSettings(engine::World& world);
// App-wide like the managers: add it to every scene; a copy made by a later load removes itself.
void AddServiceOverlays(engine::World& world);

}  // namespace hopper::content
