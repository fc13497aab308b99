#pragma once
// The three app-wide service managers (sound, ads, game services) as every scene creates them; a
// copy made when a later scene loads removes itself at once.
#include <string>

#include "engine/world.h"

namespace hopper::content {

// Loads and checks the services' configuration (assets/data/config.json: "ads", "gameServices").
// False with a message naming the file and the field when it is missing or malformed.
bool BuildServicesTemplates(std::string* error);

// Adds the objects "SoundManager" (with its audio source), "AdManager" and "GooglePlayManager".
void AddServices(engine::World& world);

}  // namespace hopper::content
