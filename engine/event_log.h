#pragma once
// The run's event log: one JSON object a line for the headless runner (`--events`). Game code
// emits facts ("hop", "coin", "die", ...) here; nothing is built when no sink listens, so the cost
// in a normal run is one branch.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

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
    // `fields` should not hold "event" or "frame": the sink adds both.
    static void Emit(const std::string& type, nlohmann::json fields = nlohmann::json::object()) {
        if (sink()) sink()(type, std::move(fields));
    }

private:
    static Sink& sink() {
        static Sink s;
        return s;
    }
};

}  // namespace engine
