#pragma once
// Every template of the game, built once at start-up and kept for the whole program. Each
// subsystem's content file adds its own builder to BuildAllTemplates (content/templates.cpp).
#include <string>

#include "engine/game_object.h"

namespace hopper::content {

// Builds every template once (later calls do nothing). False with a message when authored data
// (assets/data/*.json) is missing or malformed: the game must not start half-configured.
bool BuildAllTemplates(std::string* error);

// A template by name; nullptr (and one error line) when there is none.
engine::Prefab Find(const std::string& name);
// Whether a template of that name is registered (no log line either way).
bool Has(const std::string& name);
// Registers a built template under a name (builders call this).
void Register(const std::string& name, engine::GameObject& tpl);

}  // namespace hopper::content
