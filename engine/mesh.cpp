// The models file: every look of the game as coloured boxes.
//
//   {
//     "palette": { "grass": "#8fd14f", "glass": "#9fd8ff66", ... },      optional
//     "models": {
//       "land_safe_a": {
//         "use":   ["other_model", ...],     optional: that model's boxes come first (same file)
//         "boxes": [
//           { "c": [x, y, z],                centre, in cells (one cell = one world unit)
//             "s": [w, h, d],                full size, every component > 0
//             "rgb": "#rrggbb" | "#rrggbbaa" | "grass",     a colour or a palette name
//             "a": 0.4,                      optional alpha in [0, 1], wins over the colour's own
//             "mirror": "x" | "z" | "xz" },  optional: also the copy reflected across x = 0 and/or
//                                            z = 0 (ears, legs, eyes are authored once)
//           ...
//         ]
//       },
//       ...
//     }
//   }
//
// Keys that start with "_" are notes for the artist and are skipped; any other unknown key is an
// error, so a typo never silently drops a part. A file loads whole or not at all.
//
// Conventions the game relies on (checked by the tests):
//   - land tiles ("land_*") span x, z in [-0.5, 0.5] with their top face at y = 0 and extend down;
//   - whatever stands on a cell starts at y = 0 and goes up;
//   - characters ("animal_*") stand on y = 0, fit in 0.8 x 0.9 x 0.8 and face +z, as do enemies
//     and the eagle: the game turns a model about up to face its way.
#include "engine/mesh.h"

#include <cmath>
#include <functional>
#include <glm/common.hpp>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

#include "engine/asset_reader.h"
#include "engine/context.h"
#include "engine/json_text.h"

namespace engine {
namespace {

using nlohmann::json;

// The models read and the names asked for in vain: the game's built data, shared with every world
// made inside the context that read them.
struct Library {
    static constexpr bool kSharedWithNewWorlds = true;
    std::map<std::string, MeshPtr> models;
    std::set<std::string> missing;
};

std::map<std::string, MeshPtr>& library() {
    return Context::Current().Get<Library>().models;
}
std::set<std::string>& missing() {
    return Context::Current().Get<Library>().missing;
}

// Thrown inside one load only; carries the message that names file, model and field.
struct LoadError {
    std::string message;
};

constexpr double kMaxModelReach = 16.0;

std::string jsonKind(const json& v) {
    return v.type_name();
}

int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

bool parseHexColor(const std::string& text, glm::vec4* out) {
    if (text.size() != 7 && text.size() != 9) return false;
    if (text[0] != '#') return false;
    float parts[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (size_t i = 1, k = 0; i < text.size(); i += 2, ++k) {
        int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        parts[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    *out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

class Reader {
public:
    explicit Reader(std::string source) : source_(std::move(source)) {}

    std::map<std::string, MeshPtr> Read(const json& root) {
        if (!root.is_object()) fail("", "", "the file must hold an object, found " + jsonKind(root));
        for (const auto& [key, value] : root.items()) {
            if (key == "palette" || key == "models" || isNote(key)) continue;
            fail("", "", "unknown field '" + OneLine(key) + "'");
        }
        if (root.contains("palette")) readPalette(root["palette"]);
        if (!root.contains("models")) fail("", "", "field 'models' is missing");
        const json& models = root["models"];
        if (!models.is_object()) fail("", "", "field 'models' must be an object, found " + jsonKind(models));

        for (const auto& [name, model] : models.items()) {
            if (isNote(name)) continue;
            if (name.empty()) fail("", "", "a model has an empty name");
            readModel(name, model);
        }
        std::map<std::string, MeshPtr> done;
        for (const auto& entry : raw_) resolve(entry.first, done);
        return done;
    }

    [[noreturn]] void fail(const std::string& model, const std::string& field,
                           const std::string& what) const {
        std::string m = source_ + ": ";
        if (!model.empty()) m += "model '" + OneLine(model) + "': ";
        if (!field.empty()) m += field + ": ";
        throw LoadError{m + what};
    }

private:
    struct RawModel {
        std::vector<std::string> uses;
        std::vector<VoxelBox> boxes;
    };

    static bool isNote(const std::string& key) { return !key.empty() && key[0] == '_'; }

    void readPalette(const json& palette) {
        if (!palette.is_object())
            fail("", "field 'palette'", "must be an object, found " + jsonKind(palette));
        for (const auto& [name, value] : palette.items()) {
            if (isNote(name)) continue;
            glm::vec4 c;
            if (!value.is_string() || !parseHexColor(value.get<std::string>(), &c))
                fail("", "palette entry '" + OneLine(name) + "'",
                     "must be a colour \"#rrggbb\" or \"#rrggbbaa\"");
            palette_[name] = c;
        }
    }

    void readModel(const std::string& name, const json& model) {
        if (!model.is_object()) fail(name, "", "must be an object, found " + jsonKind(model));
        RawModel raw;
        for (const auto& [key, value] : model.items()) {
            if (key == "boxes" || key == "use" || isNote(key)) continue;
            fail(name, "field '" + OneLine(key) + "'", "unknown field");
        }
        if (model.contains("use")) {
            const json& use = model["use"];
            if (!use.is_array()) fail(name, "field 'use'", "must be a list of model names");
            for (const auto& u : use) {
                if (!u.is_string()) fail(name, "field 'use'", "must be a list of model names");
                raw.uses.push_back(u.get<std::string>());
            }
        }
        if (!model.contains("boxes")) {
            if (raw.uses.empty()) fail(name, "field 'boxes'", "is missing");
        } else {
            const json& boxes = model["boxes"];
            if (!boxes.is_array()) fail(name, "field 'boxes'", "must be a list, found " + jsonKind(boxes));
            for (size_t i = 0; i < boxes.size(); ++i) readBox(name, i, boxes[i], &raw.boxes);
        }
        if (raw.boxes.empty() && raw.uses.empty()) fail(name, "field 'boxes'", "is empty");
        raw_[name] = std::move(raw);
    }

    // Each number from `lo` to `hi` cells, checked as written (1e308 is refused, not infinity).
    glm::vec3 readVec3(const std::string& model, const std::string& where, const json& box, const char* key,
                       double lo, double hi) {
        const std::string field = where + " field '" + key + "'";
        if (!box.contains(key)) fail(model, field, "is missing");
        const json& v = box[key];
        if (!v.is_array() || v.size() != 3) fail(model, field, "must be a list of 3 numbers");
        glm::vec3 out;
        for (size_t k = 0; k < 3; ++k) {
            if (!v[k].is_number()) fail(model, field, "must be a list of 3 numbers");
            std::optional<float> d = JsonFloat(v[k]);
            if (!d || *d < lo || *d > hi)
                fail(model, field, "each number must be from " + RangeText(lo, hi, "cells"));
            out[static_cast<int>(k)] = *d;
        }
        return out;
    }

    void readBox(const std::string& model, size_t index, const json& box, std::vector<VoxelBox>* out) {
        const std::string where = "box " + std::to_string(index);
        if (!box.is_object()) fail(model, where, "must be an object, found " + jsonKind(box));
        for (const auto& [key, value] : box.items()) {
            if (key == "c" || key == "s" || key == "rgb" || key == "a" || key == "mirror" || isNote(key))
                continue;
            fail(model, where + " field '" + OneLine(key) + "'", "unknown field");
        }
        VoxelBox b;
        // A look stays within a few cells of its object; the largest today is about one cell.
        b.center = readVec3(model, where, box, "c", -kMaxModelReach, kMaxModelReach);
        b.size = readVec3(model, where, box, "s", -kMaxModelReach, kMaxModelReach);
        if (b.size.x <= 0.0f || b.size.y <= 0.0f || b.size.z <= 0.0f)
            fail(model, where + " field 's'", "every size must be greater than 0");

        const std::string rgbField = where + " field 'rgb'";
        if (!box.contains("rgb")) fail(model, rgbField, "is missing");
        if (!box["rgb"].is_string()) fail(model, rgbField, "must be a text");
        const std::string rgb = box["rgb"].get<std::string>();
        if (!rgb.empty() && rgb[0] == '#') {
            if (!parseHexColor(rgb, &b.color))
                fail(model, rgbField, "'" + OneLine(rgb) + "' is not a colour \"#rrggbb\" or \"#rrggbbaa\"");
        } else {
            auto it = palette_.find(rgb);
            if (it == palette_.end())
                fail(model, rgbField, "'" + OneLine(rgb) + "' is neither a colour nor a palette name");
            b.color = it->second;
        }
        if (box.contains("a")) {
            const json& a = box["a"];
            std::optional<float> alpha = JsonFloat(a);
            if (!alpha || !(*alpha >= 0.0f && *alpha <= 1.0f))
                fail(model, where + " field 'a'", "must be a number in [0, 1] (opacity)");
            b.color.a = *alpha;
        }

        std::string mirror;
        if (box.contains("mirror")) {
            const json& m = box["mirror"];
            if (!m.is_string() || (m != "x" && m != "z" && m != "xz"))
                fail(model, where + " field 'mirror'", "must be \"x\", \"z\" or \"xz\"");
            mirror = m.get<std::string>();
        }
        out->push_back(b);
        // A copy on the mirror plane itself would only double the box.
        const bool mx = mirror.find('x') != std::string::npos && std::abs(b.center.x) > 1e-6f;
        const bool mz = mirror.find('z') != std::string::npos && std::abs(b.center.z) > 1e-6f;
        if (mx) out->push_back({{-b.center.x, b.center.y, b.center.z}, b.size, b.color});
        if (mz) out->push_back({{b.center.x, b.center.y, -b.center.z}, b.size, b.color});
        if (mx && mz) out->push_back({{-b.center.x, b.center.y, -b.center.z}, b.size, b.color});
    }

    // Builds a model after the models it uses; a loop of uses is an error.
    MeshPtr resolve(const std::string& name, std::map<std::string, MeshPtr>& done) {
        if (auto it = done.find(name); it != done.end()) return it->second;
        if (!visiting_.insert(name).second) fail(name, "field 'use'", "uses itself through other models");
        const RawModel& raw = raw_.at(name);
        auto mesh = std::make_shared<Mesh>();
        mesh->name = name;
        for (const auto& u : raw.uses) {
            if (!raw_.count(u)) fail(name, "field 'use'", "unknown model '" + OneLine(u) + "'");
            const MeshPtr base = resolve(u, done);
            mesh->boxes.insert(mesh->boxes.end(), base->boxes.begin(), base->boxes.end());
        }
        mesh->boxes.insert(mesh->boxes.end(), raw.boxes.begin(), raw.boxes.end());
        mesh->boundsMin = glm::vec3(INFINITY);
        mesh->boundsMax = glm::vec3(-INFINITY);
        for (const auto& b : mesh->boxes) {
            mesh->boundsMin = glm::min(mesh->boundsMin, b.center - b.size * 0.5f);
            mesh->boundsMax = glm::max(mesh->boundsMax, b.center + b.size * 0.5f);
        }
        visiting_.erase(name);
        done[name] = mesh;
        return mesh;
    }

    std::string source_;
    std::map<std::string, glm::vec4> palette_;
    std::map<std::string, RawModel> raw_;
    std::set<std::string> visiting_;
};

}  // namespace

bool ModelLibrary::LoadText(const std::string& text, const std::string& source, std::string* error) {
    Reader reader(source);
    std::map<std::string, MeshPtr> loaded;
    auto root = ParseJsonText(text);
    if (!root) {
        if (error) *error = source + ": " + root.error();
        return false;
    }
    try {
        loaded = reader.Read(*root);
    } catch (const LoadError& e) {
        if (error) *error = e.message;
        return false;
    }
    for (auto& [name, mesh] : loaded) library()[name] = std::move(mesh);
    return true;
}

bool ModelLibrary::LoadFile(const std::string& path, std::string* error) {
    // Files come through the platform's asset reader: the engine itself touches no file system.
    auto text = Assets::ReadFile(path);
    if (!text.ok()) {
        if (error) *error = text.error();
        return false;
    }
    return LoadText(text.value(), path, error);
}

MeshPtr ModelLibrary::Get(const std::string& name) {
    auto it = library().find(name);
    return it == library().end() ? nullptr : it->second;
}

MeshPtr ModelLibrary::Want(const std::string& name) {
    MeshPtr mesh = Get(name);
    if (!mesh) missing().insert(name);
    return mesh;
}

std::vector<std::string> ModelLibrary::Missing() {
    return {missing().begin(), missing().end()};
}

std::vector<std::string> ModelLibrary::Names() {
    std::vector<std::string> names;
    names.reserve(library().size());
    for (const auto& entry : library()) names.push_back(entry.first);
    return names;
}

void ModelLibrary::Clear() {
    library().clear();
    missing().clear();
}

}  // namespace engine
