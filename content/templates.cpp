#include "content/templates.h"

#include <map>

#include "content/hazard_content.h"
#include "content/motion/motion_content.h"
#include "content/player_content.h"
#include "content/profile_content.h"
#include "content/services_content.h"
#include "content/world_content.h"
#include "engine/asset_reader.h"
#include "engine/context.h"
#include "engine/json_text.h"
#include "engine/log.h"
#include "engine/mesh.h"

namespace hopper::content {

namespace {
// Whether every template is built: shared with every world made inside the context that built
// them, as the engine's template store is. A cleared store is built again.
struct Built {
    static constexpr bool kSharedWithNewWorlds = true;
    bool built = false;
    uint64_t generation = 0;
};

Built& state() {
    Built& b = engine::Context::Current().Get<Built>();
    if (b.generation != engine::Templates::Generation()) {
        b.built = false;
        b.generation = engine::Templates::Generation();
    }
    return b;
}
}  // namespace

bool BuildAllTemplates(std::string* error) {
    if (state().built) return true;
    // Looks first: every template takes its model by name from the library.
    if (engine::ModelLibrary::Names().empty() &&
        !engine::ModelLibrary::LoadFile(engine::Assets::PathOf("data/models.json"), error))
        return false;
    // The motion tuning and the effect templates, before the builders that use them.
    if (!BuildMotionTemplates(error)) return false;
    // Each subsystem's builder, in dependency order.
    if (!BuildProfileData(error)) return false;  // characters and boxes, read by the character templates
    if (!BuildServicesTemplates(error)) return false;
    if (!BuildWorldTemplates(error)) return false;
    if (!BuildHazardTemplates(error)) return false;  // equips the world's pickups, vehicles and bird
    if (!BuildPlayerTemplates(error)) return false;
    // A model the templates ask for and the file lacks would leave that thing invisible.
    if (std::vector<std::string> missing = engine::ModelLibrary::Missing(); !missing.empty()) {
        if (error) {
            std::string names;
            for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + engine::Quoted(m);
            *error = engine::Assets::PathOf("data/models.json") + ": no model named " + names +
                     " (the game's templates need " + (missing.size() == 1 ? "it" : "them") + ")";
        }
        return false;
    }
    state().built = true;
    return true;
}

engine::Prefab Find(const std::string& name) {
    engine::Prefab found = engine::Templates::Find(name);
    if (!found) engine::Debug::LogError("no template named \"" + name + "\"");
    return found;
}

bool Has(const std::string& name) {
    return engine::Templates::Find(name) != nullptr;
}

void Register(const std::string& name, engine::GameObject& tpl) {
    engine::Templates::Register(name, tpl);
}

}  // namespace hopper::content
