#pragma once
// Reads the fields of one authored JSON object (a character, a mystery box) with their types
// checked, so that every problem is reported as "<file>: <list>[i].<field> <what is wrong>".
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/json_text.h"

namespace hopper::data {

class JsonFields {
public:
    // `where` names the object: "data/characters.json: characters[3]".
    JsonFields(const nlohmann::json& object, std::string where) : object_(object), where_(std::move(where)) {}

    // Each returns false (and keeps the first error) when the field is missing but required, or has
    // the wrong type. A missing optional field leaves `out` as it is.
    bool Text(const char* name, std::string& out, bool required) {
        const nlohmann::json* v = Get(name, required);
        if (!v) return ok();
        if (!v->is_string()) return Fail(name, "must be a text");
        out = v->get<std::string>();
        return true;
    }
    // A whole number from `lo` to `hi` of `unit`, compared as written (2^64 - 1 is not -1).
    bool Int(const char* name, int& out, bool required, int lo, int hi, const char* unit) {
        const nlohmann::json* v = Get(name, required);
        if (!v) return ok();
        const std::string range = std::to_string(lo) + " to " + std::to_string(hi) + " " + unit;
        if (!v->is_number_integer()) return Fail(name, "must be a whole number from " + range);
        std::optional<int64_t> n = engine::JsonInt(*v);
        if (!n || *n < lo || *n > hi) return Fail(name, "must be from " + range);
        out = static_cast<int>(*n);
        return true;
    }
    bool Bool(const char* name, bool& out, bool required) {
        const nlohmann::json* v = Get(name, required);
        if (!v) return ok();
        if (!v->is_boolean()) return Fail(name, "must be true or false");
        out = v->get<bool>();
        return true;
    }
    // An enumeration written by its member name.
    template <class E>
    bool Enum(const char* name, E& out, const std::vector<std::pair<const char*, E>>& members,
              bool required) {
        const nlohmann::json* v = Get(name, required);
        if (!v) return ok();
        std::string allowed;
        for (const auto& [text, value] : members) {
            if (v->is_string() && v->get_ref<const std::string&>() == text) {
                out = value;
                return true;
            }
            allowed += (allowed.empty() ? "" : ", ") + std::string(text);
        }
        return Fail(name, "must be one of " + allowed);
    }
    // Every field of the object must be one of `known` (a misspelt field is an error, not a default).
    bool OnlyKnown(const std::set<std::string>& known) {
        if (!ok()) return false;
        for (const auto& [key, value] : object_.items())
            if (!known.count(key)) return Fail(engine::OneLine(key), "is not a known field");
        return true;
    }
    bool Fail(const std::string& field, const std::string& what) {
        if (error_.empty()) error_ = where_ + "." + field + " " + what;
        return false;
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    const nlohmann::json* Get(const char* name, bool required) {
        if (!ok()) return nullptr;
        auto it = object_.find(name);
        if (it == object_.end()) {
            if (required) Fail(name, "is missing");
            return nullptr;
        }
        return &*it;
    }

    const nlohmann::json& object_;
    std::string where_;
    std::string error_;
};

}  // namespace hopper::data
