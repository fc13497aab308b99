#pragma once
// The run's event log: one JSON object a line for the headless runner (`--events`). Game code
// emits facts ("hop", "coin", "die", ...) here; nothing is built when no sink listens, so the cost
// in a normal run is one branch.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/context.h"

namespace engine {

class EventLog {
public:
    using Sink = std::function<void(const std::string& type, nlohmann::json fields)>;
    // Returns the sink it replaces.
    static Sink SetSink(Sink s) {
        Sink old = std::move(sink());
        sink() = std::move(s);
        return old;
    }
    static bool enabled() { return static_cast<bool>(sink()); }
    // The line as the run's log writes it: {"event": type, "frame": frame, then the fields in order}.
    static nlohmann::json Line(const std::string& type, int64_t frame, const nlohmann::json& fields) {
        nlohmann::json line = nlohmann::json::object();
        line["event"] = type;
        line["frame"] = frame;
        for (auto& [k, v] : fields.items()) line[k] = v;
        return line;
    }
    // `fields` should not hold "event" or "frame": the sink adds both.
    static void Emit(const std::string& type, nlohmann::json fields = nlohmann::json::object()) {
        if (sink()) sink()(type, std::move(fields));
    }

private:
    struct Listener {
        Sink sink;
    };
    static Sink& sink() { return Context::Current().Get<Listener>().sink; }
};

}  // namespace engine
