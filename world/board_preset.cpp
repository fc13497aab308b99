#include "world/board_preset.h"

#include "engine/asset_reader.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "content/templates.h"

#ifndef HOPPER_ASSET_DIR
#define HOPPER_ASSET_DIR "assets"
#endif

namespace hopper {

namespace {

using nlohmann::json;

struct PresetError {
    std::string message;
};

std::shared_ptr<const BoardPreset>& defaultPreset() {
    static std::shared_ptr<const BoardPreset> p;
    return p;
}

class Reader {
public:
    Reader(const json& obj, std::string source) : obj_(obj), source_(std::move(source)) {}

    [[noreturn]] void Fail(const std::string& field, const std::string& problem) const {
        throw PresetError{source_ + ": " + field + ": " + problem};
    }

    const json& Field(const std::string& name) const {
        auto it = obj_.find(name);
        if (it == obj_.end()) Fail(name, "missing");
        return *it;
    }

    // A weight: a finite number >= 0 (at most `max`).
    float Weight(const std::string& name, float max = INFINITY) const {
        return WeightOf(Field(name), name, max);
    }

    float WeightOf(const json& v, const std::string& name, float max) const {
        if (!v.is_number()) Fail(name, "expected a number, found " + std::string(v.type_name()));
        double d = v.get<double>();
        if (!std::isfinite(d) || d < 0.0) Fail(name, "must be a number of at least 0");
        if (d > max) Fail(name, "must be at most " + FormatMax(max));
        return static_cast<float>(d);
    }

    bool Flag(const std::string& name) const {
        const json& v = Field(name);
        if (!v.is_boolean()) Fail(name, "expected true or false, found " + std::string(v.type_name()));
        return v.get<bool>();
    }

private:
    static std::string FormatMax(float m) {
        std::ostringstream s;
        s << m;
        return s.str();
    }
    const json& obj_;
    std::string source_;
};

const char* const kFields[] = {"safeLandPriority",       "slippyLandActive",  "slippyLandPriority",
                               "enemyLandActive",        "enemyLandPriority", "treePriority",
                               "obstacleStaticPriority", "obstacles",         "coinPriority",
                               "armorPriority",          "birdPriority"};

}  // namespace

std::shared_ptr<const BoardPreset> ParseBoardPreset(const std::string& text, const std::string& source,
                                                    std::string* error) {
    try {
        json doc;
        try {
            doc = json::parse(text);
        } catch (const json::parse_error& e) {
            throw PresetError{source + ": not valid JSON (" + e.what() + ")"};
        }
        if (!doc.is_object()) throw PresetError{source + ": expected an object of preset fields"};
        Reader r(doc, source);
        for (auto& [key, value] : doc.items()) {
            if (!key.empty() && key[0] == '_') continue;  // notes for the designer
            bool known = false;
            for (const char* f : kFields) known = known || key == f;
            if (!known) r.Fail(key, "unknown field");
        }

        auto p = std::make_shared<BoardPreset>();
        p->safeLandPriority = r.Weight("safeLandPriority");
        p->slippyLandActive = r.Flag("slippyLandActive");
        p->slippyLandPriority = r.Weight("slippyLandPriority");
        p->enemyLandActive = r.Flag("enemyLandActive");
        p->enemyLandPriority = r.Weight("enemyLandPriority");
        p->treePriority = r.Weight("treePriority");
        p->obstacleStaticPriority = r.Weight("obstacleStaticPriority");

        const json& list = r.Field("obstacles");
        if (!list.is_array()) r.Fail("obstacles", "expected a list, found " + std::string(list.type_name()));
        for (size_t i = 0; i < list.size(); ++i) {
            std::string at = "obstacles[" + std::to_string(i) + "]";
            const json& o = list[i];
            if (!o.is_object()) r.Fail(at, "expected an object with priority and template");
            for (auto& [key, value] : o.items())
                if (key != "priority" && key != "template" && (key.empty() || key[0] != '_'))
                    r.Fail(at + "." + key, "unknown field");
            Obstacle ob;
            auto pr = o.find("priority");
            if (pr == o.end()) r.Fail(at + ".priority", "missing");
            ob.priority = r.WeightOf(*pr, at + ".priority", 1.0f);
            auto tp = o.find("template");
            if (tp == o.end()) r.Fail(at + ".template", "missing");
            if (!tp->is_string() || tp->get<std::string>().empty())
                r.Fail(at + ".template", "expected the name of a template");
            ob.prefab = content::Find(tp->get<std::string>());
            if (!ob.prefab) r.Fail(at + ".template", "no template named \"" + tp->get<std::string>() + "\"");
            p->obstacles.push_back(ob);
        }
        if (p->obstacleStaticPriority > 0.0f && p->obstacles.empty())
            r.Fail("obstacles", "must name at least one template while obstacleStaticPriority is above 0");

        p->coinPriority = r.Weight("coinPriority", 1.0f);
        p->armorPriority = r.Weight("armorPriority", 1.0f);
        p->birdPriority = r.Weight("birdPriority", 1.0f);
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
    return ParseBoardPreset(text.value(), path, error);
}

std::string DefaultBoardPresetPath() {
    return engine::Assets::PathOf("data/board_preset.json");
}

std::shared_ptr<const BoardPreset> DefaultBoardPreset() {
    return defaultPreset();
}
void SetDefaultBoardPreset(std::shared_ptr<const BoardPreset> preset) {
    defaultPreset() = std::move(preset);
}

}  // namespace hopper
