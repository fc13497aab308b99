#pragma once
// The motion of the world, as the other template builders and scenes use it: the tuning file, the
// effect templates, one-line helpers that give a template its clip, and the sea.
//
// BuildMotionTemplates runs right after the models are loaded and before the builders that use
// the effect templates or the Add... helpers (they copy the tuning in force).
#include <string>

#include "content/motion/fly_clip.h"
#include "content/motion/hop_clip.h"
#include "content/motion/particle_burst.h"
#include "content/motion/spinner.h"
#include "content/motion/trigger_clip.h"
#include "content/motion/water_waves.h"
#include "engine/world.h"

namespace hopper::content {

// Effect templates, registered by BuildMotionTemplates. The spawner destroys the clone: the game
// clears the landing dust after 0.5 s and a spike hit after 3 s, and every particle is gone by then.
inline constexpr const char* kFxLandingDust = "fx_landing_dust";  // at the player's feet
inline constexpr const char* kFxSpikeHit = "fx_spike_hit";        // one cell above the trap
inline constexpr const char* kFxTntBlast = "fx_tnt_blast";        // or SpawnBlast(position)

// Loads assets/data/motion.json (false with a message naming the file and the field, the shipped
// tuning kept) and registers the effect templates.
bool BuildMotionTemplates(std::string* error);

enum class SpinKind { Coin, Armor, Shield };
enum class TriggerKind { Mud, Tnt, Inverse, Enemy };
enum class FlyKind { Bird, Eagle };

// On the player (character) template's root, whose child "Character" is the visible figure.
HopClip& AddHopClip(engine::GameObject& player);
// On a pickup (its look turns, its trigger volume does not), or on the armor bubble.
Spinner& AddSpinner(engine::GameObject& obj, SpinKind kind);
// On the object with the animator whose "Trigger" the trap or enemy fires.
TriggerClip& AddTriggerClip(engine::GameObject& obj, TriggerKind kind);
// On the bird (with its legacy clip "Fly") or on the eagle (no clip: it always beats).
FlyClip& AddFlyClip(engine::GameObject& bird, FlyKind kind);
// A burst of the named kind ("landingDust", "spikeHit", "tntBlast", ...) on an object.
ParticleBurst& AddBurst(engine::GameObject& obj, const std::string& burst);

// The sea around the strip (any scene with a camera over the board).
void AddSea(engine::World& world);

// A small stage with a hopping character, a coin, the armor, traps, a bird, bursts and the sea,
// with its own camera: for looking at the motion (screenshots), not part of any scene.
void AddMotionDemo(engine::World& world);

}  // namespace hopper::content
