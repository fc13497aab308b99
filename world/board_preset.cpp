/*
 * Turns the preset's JSON text into a BoardPreset that is complete and checked, or into one
 * message about the first problem met. LoadBoardPreset reads the file and hands its text to
 * ParseBoardPreset, which pulls the fields through a Reader; a failed check there throws, and the
 * parse catches it at its end, so a half-filled preset never gets out. The default preset is kept
 * apart from this path: it sits in the current engine context and changes only when
 * SetDefaultBoardPreset is called.
 */
#include "world/board_preset.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "engine/asset_reader.h"
#include "engine/context.h"
#include "engine/json_text.h"

namespace hopper {

namespace {

using nlohmann::json;

// Carries a finished message from a failed check to the catch in ParseBoardPreset. It has no
// std::exception base, and that catch takes this type alone, so any other exception passes through
// to the caller.
struct PresetError {
    std::string message;
};

// Read once from the game's data; shared with every world made inside the context that read it.
struct Loaded {
    static constexpr bool kSharedWithNewWorlds = true;
    std::shared_ptr<const BoardPreset> preset;
};

// Hands out the slot itself, not a copy, so the getter and the setter below work on the same
// pointer of whichever context is current at the call.
std::shared_ptr<const BoardPreset>& defaultPreset() {
    return engine::Context::Current().Get<Loaded>().preset;
}

class Reader {
public:
    // Keeps a reference to the object, so the parsed document must outlive the Reader; the source
    // name is its own copy.
    Reader(const json& obj, std::string source) : obj_(obj), source_(std::move(source)) {}

    // Builds messages such as "board.json: obstacles[2].priority: missing". The field may be a key
    // taken from the document, hence the OneLine call.
    [[noreturn]] void Fail(const std::string& field, const std::string& problem) const {
        throw PresetError{source_ + ": " + engine::OneLine(field) + ": " + problem};
    }

    const json& Field(const std::string& name) const {
        auto it = obj_.find(name);
        if (it == obj_.end()) Fail(name, "missing");
        return *it;
    }

    // A weight: a finite number from 0 to `max`; `unit` says what it weighs.
    float Weight(const std::string& name, float max, const char* unit) const {
        return WeightOf(Field(name), name, max, unit);
    }

    // Takes the value itself, so list entries, which Field cannot look up, get the same checks;
    // `name` serves only the message. Both ends are allowed: with a max of 1, the value 1 passes
    // and 1.5 fails with "must be at most 1".
    float WeightOf(const json& v, const std::string& name, float max, const char* unit) const {
        if (!v.is_number()) Fail(name, "expected a number, found " + std::string(v.type_name()));
        std::optional<float> d = engine::JsonFloat(v);
        const std::string range = std::string(" (") + unit + " from " + engine::RangeText(0, max, "") + ")";
        if (!d || *d < 0.0f) Fail(name, "must be a number of at least 0" + range);
        if (*d > max) Fail(name, "must be at most " + FormatMax(max) + range);
        return static_cast<float>(*d);
    }

    bool Flag(const std::string& name) const {
        const json& v = Field(name);
        if (!v.is_boolean()) Fail(name, "expected true or false, found " + std::string(v.type_name()));
        return v.get<bool>();
    }

private:
    // A stream drops trailing zeros: 1000.0f prints as "1000", where std::to_string would give
    // "1000.000000".
    static std::string FormatMax(float m) {
        std::ostringstream s;
        s << m;
        return s.str();
    }
    const json& obj_;
    std::string source_;
};

// Land weights are relative to each other; a bound keeps their sum far from overflowing a float.
constexpr float kMaxLandWeight = 1000.0f;
constexpr const char* kLandUnit = "a weight relative to the other land kinds";
constexpr const char* kChanceUnit = "a chance per cell";

// A new field must be added here as well as read in ParseBoardPreset, or a file that uses it is
// refused as unknown.
const char* const kFields[] = {"safeLandPriority",       "slippyLandActive",  "slippyLandPriority",
                               "enemyLandActive",        "enemyLandPriority", "treePriority",
                               "obstacleStaticPriority", "obstacles",         "coinPriority",
                               "armorPriority",          "birdPriority"};

}  // namespace

std::shared_ptr<const BoardPreset> ParseBoardPreset(const std::string& text, const std::string& source,
                                                    std::string* error) {
    try {
        auto parsed = engine::ParseJsonText(text);
        if (!parsed) throw PresetError{source + ": " + parsed.error()};
        const json& doc = *parsed;
        if (!doc.is_object()) throw PresetError{source + ": expected an object of preset fields"};
        Reader r(doc, source);
        // Unknown keys are looked for before any field is read, so a misspelt "treePriorty" is
        // reported by that spelling and not as a missing treePriority.
        for (const auto& item : doc.items()) {
            const std::string& key = item.key();
            // An empty key is no note; it goes on to the lookup and is refused.
            if (!key.empty() && key[0] == '_') continue;  // notes for the designer
            bool known = false;
            for (const char* f : kFields) known = known || key == f;
            if (!known) r.Fail(key, "unknown field");
        }

        auto p = std::make_shared<BoardPreset>();
        p->safeLandPriority = r.Weight("safeLandPriority", kMaxLandWeight, kLandUnit);
        p->slippyLandActive = r.Flag("slippyLandActive");
        // Required and range-checked even when slippyLandActive is false; the same goes for the
        // enemy pair.
        p->slippyLandPriority = r.Weight("slippyLandPriority", kMaxLandWeight, kLandUnit);
        p->enemyLandActive = r.Flag("enemyLandActive");
        p->enemyLandPriority = r.Weight("enemyLandPriority", kMaxLandWeight, kLandUnit);
        p->treePriority = r.Weight("treePriority", kMaxLandWeight, kLandUnit);
        p->obstacleStaticPriority = r.Weight("obstacleStaticPriority", kMaxLandWeight, kLandUnit);

        const json& list = r.Field("obstacles");
        if (!list.is_array()) r.Fail("obstacles", "expected a list, found " + std::string(list.type_name()));
        for (size_t i = 0; i < list.size(); ++i) {
            // Names the entry by its zero-based place, so the third one reads "obstacles[2]".
            std::string at = "obstacles[" + std::to_string(i) + "]";
            const json& o = list[i];
            if (!o.is_object()) r.Fail(at, "expected an object with priority and template");
            for (const auto& field : o.items())
                if (const std::string& key = field.key();
                    key != "priority" && key != "template" && (key.empty() || key[0] != '_'))
                    r.Fail(at + "." + key, "unknown field");
            Obstacle ob;
            auto pr = o.find("priority");
            if (pr == o.end()) r.Fail(at + ".priority", "missing");
            ob.priority = r.WeightOf(*pr, at + ".priority", 1.0f, kChanceUnit);
            auto tp = o.find("template");
            if (tp == o.end()) r.Fail(at + ".template", "missing");
            // The type is tested first because get<std::string> on another type throws the
            // library's own exception, which the catch below does not take.
            if (!tp->is_string() || tp->get<std::string>().empty())
                r.Fail(at + ".template", "expected the name of a template");
            // Looked up quietly: the one line about a missing template is this loader's.
            const std::string& name = tp->get_ref<const std::string&>();
            ob.prefab = engine::Templates::Find(name);
            if (!ob.prefab) r.Fail(at + ".template", "no template named " + engine::Quoted(name));
            // Entries keep the file's order, and a template named twice gets two entries.
            p->obstacles.push_back(ob);
        }
        // The reverse is accepted: obstacles may be listed while their land weight is 0.
        if (p->obstacleStaticPriority > 0.0f && p->obstacles.empty())
            r.Fail("obstacles", "must name at least one template while obstacleStaticPriority is above 0");

        p->coinPriority = r.Weight("coinPriority", 1.0f, kChanceUnit);
        p->armorPriority = r.Weight("armorPriority", 1.0f, kChanceUnit);
        p->birdPriority = r.Weight("birdPriority", 1.0f, kChanceUnit);
        // Cleared only once every check has passed, so text left from an earlier failure does not
        // outlive a success.
        if (error) error->clear();
        return p;
    } catch (const PresetError& e) {
        if (error) *error = e.message;
        return nullptr;
    }
}

std::shared_ptr<const BoardPreset> LoadBoardPreset(const std::string& path, std::string* error) {
    auto text = engine::Assets::ReadFile(path);
    if (!text.ok()) {
        if (error) *error = text.error();  // names the file and why
        return nullptr;
    }
    // The path doubles as the source name, so parse messages begin with the file.
    return ParseBoardPreset(text.value(), path, error);
}

std::string DefaultBoardPresetPath() {
    return engine::Assets::PathOf("data/board_preset.json");
}

std::shared_ptr<const BoardPreset> DefaultBoardPreset() {
    return defaultPreset();
}
// Replaces only the slot: whoever already holds the former preset keeps it alive and unchanged.
// Passing null empties the default.
void SetDefaultBoardPreset(std::shared_ptr<const BoardPreset> preset) {
    defaultPreset() = std::move(preset);
}

}  // namespace hopper
