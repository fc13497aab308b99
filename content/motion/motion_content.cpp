/*
 * Loads the motion tuning, registers the effect templates built from it, and attaches clips filled
 * with the matching entries. BuildMotionTemplates must come first: the Add helpers read Motion()
 * at the moment they are called, so a clip set up earlier holds the earlier tuning. The enum kinds
 * become table keys through the Name overloads, and Entry does the lookup.
 */
#include "content/motion/motion_content.h"

#include "content/templates.h"
#include "engine/asset_reader.h"
#include "engine/log.h"
#include "engine/mesh.h"

namespace hopper::content {

namespace {

template <class T>
const T& Entry(const std::map<std::string, T>& table, const std::string& name) {
    // Static because a reference to it is returned; there is one per entry type.
    static const T fallback{};
    auto it = table.find(name);
    if (it != table.end()) return it->second;
    engine::Debug::LogError("motion: no entry \"" + name + "\"; using plain defaults");
    return fallback;
}

const char* Name(SpinKind k) {
    switch (k) {
        case SpinKind::Coin:
            return "coin";
        case SpinKind::Armor:
            return "armor";
        case SpinKind::Shield:
            return "shield";
    }
    // Reached only by a value outside the enum; it also gives the function a result on every path.
    return "coin";
}
const char* Name(TriggerKind k) {
    switch (k) {
        case TriggerKind::Mud:
            return "mud";
        case TriggerKind::Tnt:
            return "tnt";
        case TriggerKind::Inverse:
            return "inverse";
        case TriggerKind::Enemy:
            return "enemy";
    }
    return "enemy";
}
const char* Name(FlyKind k) {
    return k == FlyKind::Eagle ? "eagle" : "bird";
}

void EffectTemplate(const char* name, const std::string& burst) {
    engine::GameObject& fx = engine::Templates::Create(name);
    AddBurst(fx, burst);
    Register(name, fx);
}

}  // namespace

bool BuildMotionTemplates(std::string* error) {
    const std::string path = engine::Assets::PathOf("data/motion.json");
    if (!LoadMotionFile(path, error)) return false;
    // Runs after the load because it inspects the tuning now in force. The first unknown model
    // stops the build before any effect template is registered.
    std::string unknown = UnknownMotionModel(
        Motion(), [](const std::string& m) { return engine::ModelLibrary::Get(m) != nullptr; });
    if (!unknown.empty()) {
        if (error) *error = path + ": " + unknown;
        return false;
    }
    EffectTemplate(kFxLandingDust, "landingDust");
    EffectTemplate(kFxSpikeHit, "spikeHit");
    EffectTemplate(kFxTntBlast, "tntBlast");
    return true;
}

HopClip& AddHopClip(engine::GameObject& player) {
    auto& clip = player.AddComponent<HopClip>();
    clip.tuning = Motion().hop;
    return clip;
}

Spinner& AddSpinner(engine::GameObject& obj, SpinKind kind) {
    auto& s = obj.AddComponent<Spinner>();
    s.tuning = Entry(Motion().spinners, Name(kind));
    return s;
}

TriggerClip& AddTriggerClip(engine::GameObject& obj, TriggerKind kind) {
    auto& c = obj.AddComponent<TriggerClip>();
    c.tuning = Entry(Motion().triggers, Name(kind));
    // An empty name means no bubbles; looking it up would log a missing entry.
    if (!c.tuning.bubbles.empty()) c.bubbles = Entry(Motion().bursts, c.tuning.bubbles);
    return c;
}

FlyClip& AddFlyClip(engine::GameObject& bird, FlyKind kind) {
    auto& f = bird.AddComponent<FlyClip>();
    f.tuning = Entry(Motion().fly, Name(kind));
    return f;
}

ParticleBurst& AddBurst(engine::GameObject& obj, const std::string& burst) {
    auto& b = obj.AddComponent<ParticleBurst>();
    b.emitters = Entry(Motion().bursts, burst);
    return b;
}

void AddSea(engine::World& world) {
    engine::GameObject& sea = world.CreateGameObject("Sea");
    sea.AddComponent<WaterWaves>().tuning = Motion().water;
}

}  // namespace hopper::content
