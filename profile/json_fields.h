#pragma once
// Reads the fields of one authored JSON object (a character, a mystery box) with their types
// checked, so that every problem is reported as "<file>: <list>[i].<field> <what is wrong>".
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
    bool Int(const char* name, int& out, bool required) {
        const nlohmann::json* v = Get(name, required);
        if (!v) return ok();
        if (!v->is_number_integer()) return Fail(name, "must be a whole number");
        auto n = v->get<int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return Fail(name, "is out of range");
        out = static_cast<int>(n);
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
            if (!known.count(key)) return Fail(key.c_str(), "is not a known field");
        return true;
    }
    bool Fail(const char* field, const std::string& what) {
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
