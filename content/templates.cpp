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
// The game's templates by name: built data, shared with every world made inside the context that
// built them, as the engine's template store they point into is.
struct Registry {
    static constexpr bool kSharedWithNewWorlds = true;
    std::map<std::string, engine::Prefab> byName;
    bool built = false;
    uint64_t generation = 0;
};

// Once the store is cleared the names all point at freed objects, so they are forgotten and
// everything is built again.
Registry& state() {
    Registry& r = engine::Context::Current().Get<Registry>();
    if (r.generation != engine::Templates::Generation()) {
        r.byName.clear();
        r.built = false;
        r.generation = engine::Templates::Generation();
    }
    return r;
}
std::map<std::string, engine::Prefab>& registry() {
    return state().byName;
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
    auto it = registry().find(name);
    if (it == registry().end()) {
        engine::Debug::LogError("no template named \"" + name + "\"");
        return nullptr;
    }
    return it->second;
}

bool Has(const std::string& name) {
    return registry().count(name) > 0;
}

void Register(const std::string& name, engine::GameObject& tpl) {
    registry()[name] = &tpl;
}

}  // namespace hopper::content
