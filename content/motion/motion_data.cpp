/*
 * Turns motion JSON into checked tuning values and holds the tuning in force for the current
 * engine context. Text goes through ReadMotion, which hands each top-level key to its reader; the
 * readers check type and range and throw a Bad carrying a dotted path, which ReadMotion catches
 * and turns into one error message. Reading works on a copy of a base tuning: the plain field
 * values for the built-in text, the built-in tuning for a loaded file. That copy replaces the
 * tuning in force only when the whole text has passed. Model names are the exception:
 * UnknownMotionModel checks them in a separate step, as it needs the caller's list of models.
 */
#include "content/motion/motion_data.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "engine/asset_reader.h"
#include "engine/context.h"
#include "engine/json_text.h"
#include "engine/log.h"

namespace hopper {

// The shipped data/motion.json, compiled in by the build (cmake/embed_text.cmake).
extern const char kShippedMotionJson[];
// Passed along with the pointer when the text is made into a string, so reading does not depend on
// a terminating zero.
extern const unsigned long kShippedMotionJson_size;

namespace {

using nlohmann::json;

// Read once from the game's data; shared with every world made inside the context that read it.
struct Loaded {
    static constexpr bool kSharedWithNewWorlds = true;
    // Starting from the shipped look means that Motion() has a full tuning to give before any file
    // has been loaded.
    MotionData data = DefaultMotionData();
};

// The one way to the stored tuning, for readers and writers alike. It is looked up through the
// current context on every call, so a load or a reset changes the tuning of that context and not a
// program-wide one.
MotionData& current() {
    return engine::Context::Current().Get<Loaded>().data;
}

// A field that failed its check: where it is (a dotted path) and what is wrong with it.
struct Bad {
    // Empty when the document itself is at fault; ReadMotion then leaves out the "field: " part of
    // the message.
    std::string where;
    std::string what;
};

// Ranges are checked on the number as written, before it becomes a float or an int.
float Float(const json& v, const std::string& where, float lo, float hi, const char* unit = "") {
    const std::string range = engine::RangeText(lo, hi, unit);
    if (!v.is_number()) throw Bad{where, "expected a number from " + range};
    std::optional<float> f = engine::JsonFloat(v);
    // Both ends of the range are allowed. The test is written as "not inside" because a NaN fails
    // both comparisons: it is refused here, while a test for "below lo or above hi" would let it
    // through.
    if (!f || !(*f >= lo && *f <= hi)) throw Bad{where, "must be from " + range};
    return *f;
}

// A number written with a fraction is refused even when it is whole: 6.0 is stored by the JSON
// library as a floating-point number, so only 6 passes.
int Int(const json& v, const std::string& where, int lo, int hi, const char* unit) {
    const std::string range = engine::RangeText(lo, hi, unit);
    if (!v.is_number_integer()) throw Bad{where, "expected a whole number from " + range};
    std::optional<int64_t> i = engine::JsonInt(v);
    // Compared while still 64 bits wide. Narrowed first, 4294967297 would become 1 and pass a
    // range of 0 to 200.
    if (!i || *i < lo || *i > hi) throw Bad{where, "must be from " + range};
    return static_cast<int>(*i);
}

// Numbers do not stand in for booleans: 0 and 1 are refused.
bool Bool(const json& v, const std::string& where) {
    if (!v.is_boolean()) throw Bad{where, "expected true or false"};
    return v.get<bool>();
}

std::string Text(const json& v, const std::string& where) {
    if (!v.is_string()) throw Bad{where, "expected a text"};
    return v.get<std::string>();
}

template <int N>
glm::vec<N, float> Vec(const json& v, const std::string& where, float lo, float hi, const char* unit) {
    // The length must match exactly, so a short list is an error and does not leave the last
    // components at some default. A bad element is reported with its index, as in
    // "bursts.spikeHit[0].offset[2]".
    if (!v.is_array() || v.size() != N)
        throw Bad{where, "expected a list of " + std::to_string(N) + " numbers"};
    glm::vec<N, float> out;
    for (int i = 0; i < N; ++i)
        out[i] = Float(v[static_cast<size_t>(i)], where + "[" + std::to_string(i) + "]", lo, hi, unit);
    return out;
}

// [least, most]
glm::vec2 Span(const json& v, const std::string& where, float lo, float hi, const char* unit) {
    glm::vec2 r = Vec<2>(v, where, lo, hi, unit);
    // Equal ends are allowed and give a fixed value, such as [0.5, 0.5]. Code that uses a span can
    // count on x <= y for spans read here.
    if (r.x > r.y) throw Bad{where, "the first number (least) is above the second (most)"};
    return r;
}

// Gives 0 to 15, or -1 for any other character; the caller has to test for -1 before it uses the
// value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#rrggbb", "#rrggbbaa", or 3 or 4 numbers (a tint may go above 1 to brighten).
glm::vec4 Color(const json& v, const std::string& where) {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        // These two lengths leave 6 or 8 characters after the '#', so the loop below finds a
        // second digit for each first one and fills at most four parts.
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            // Alpha starts at 1, so the six-digit form gives an opaque colour.
            float parts[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            bool ok = true;
            for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
                int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
                if (hi < 0 || lo < 0) ok = false;
                // For "#ff8000" the parts become 255/255 = 1, 128/255 = about 0.5 and 0. After a
                // bad digit the value is meaningless, but ok is then false and the parts are not
                // used.
                parts[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (ok) return {parts[0], parts[1], parts[2], parts[3]};
        }
        throw Bad{where, "expected a colour like \"#rrggbb\" or a list of 3 or 4 numbers"};
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        // A list of three numbers leaves the fourth component, alpha, at 1.
        glm::vec4 c(1.0f);
        for (size_t i = 0; i < v.size(); ++i)
            c[static_cast<int>(i)] =
                Float(v[i], where + "[" + std::to_string(i) + "]", 0.0f, 4.0f, "(a tint)");
        return c;
    }
    throw Bad{where, "expected a colour like \"#rrggbb\" or a list of 3 or 4 numbers"};
}

// The keys of one object, each read by its handler; any other key (not a "_" note) is an error.
class Fields {
public:
    // Keeps a reference to the object, not a copy, so the JSON value must outlive this reader. The
    // readers below use it as a temporary within one statement, which meets that.
    Fields(const json& obj, std::string where) : obj_(obj), where_(std::move(where)) {
        if (!obj_.is_object()) throw Bad{where_, "expected an object"};
    }
    // Runs the handler at once, so fields are read in the order of the on() calls and not in the
    // order of the file. A key the file leaves out is still recorded as known, and its target
    // keeps the value it had; this is how a file overrides just the fields it names.
    Fields& on(const char* key, const std::function<void(const json&, const std::string&)>& read) {
        known_.insert(key);
        auto it = obj_.find(key);
        if (it != obj_.end()) read(*it, Path(key));
        return *this;
    }
    // Has to come after the last on(), because a key not yet registered would be reported as
    // unknown. By then the known fields have already been written to their targets, so a caller
    // that gets the exception must drop the target.
    void done() const {
        for (auto it = obj_.begin(); it != obj_.end(); ++it) {
            const std::string& k = it.key();
            if (!k.empty() && k[0] == '_') continue;
            if (!known_.count(k)) throw Bad{Path(engine::OneLine(k)), "unknown field"};
        }
    }

private:
    // Top-level keys have no parent path and so get no leading dot: "hop", then "hop.squash".
    std::string Path(const std::string& key) const { return where_.empty() ? key : where_ + "." + key; }
    const json& obj_;
    std::string where_;
    std::set<std::string> known_;
};

// Writes straight into h, so a throw can leave it half updated. ReadMotion passes part of its
// working copy, which is dropped on an error.
void ReadHop(const json& j, const std::string& where, HopTuning& h) {
    Fields(j, where)
        .on("duration", [&](auto& v, auto& w) { h.duration = Float(v, w, 0.01f, 2.0f, "seconds"); })
        .on("arcHeight", [&](auto& v, auto& w) { h.arcHeight = Float(v, w, 0.0f, 3.0f, "cells"); })
        .on("anticipation",
            [&](auto& v, auto& w) { h.anticipation = Float(v, w, 0.0f, 0.45f, "of the hop"); })
        .on("landing", [&](auto& v, auto& w) { h.landing = Float(v, w, 0.0f, 0.45f, "of the hop"); })
        .on("squash", [&](auto& v, auto& w) { h.squash = Float(v, w, 0.0f, 0.9f, "of the height"); })
        .on("stretch", [&](auto& v, auto& w) { h.stretch = Float(v, w, 0.0f, 1.0f, "of the height"); })
        .on("bumpDuration", [&](auto& v, auto& w) { h.bumpDuration = Float(v, w, 0.01f, 2.0f, "seconds"); })
        .on("bumpLean", [&](auto& v, auto& w) { h.bumpLean = Float(v, w, -60.0f, 60.0f, "degrees"); })
        .on("bumpLift", [&](auto& v, auto& w) { h.bumpLift = Float(v, w, 0.0f, 1.0f, "cells"); })
        .on("dieDuration", [&](auto& v, auto& w) { h.dieDuration = Float(v, w, 0.01f, 3.0f, "seconds"); })
        .on("dieSquash", [&](auto& v, auto& w) { h.dieSquash = Float(v, w, 0.0f, 0.95f, "of the height"); })
        .on("dieSpread", [&](auto& v, auto& w) { h.dieSpread = Float(v, w, 0.0f, 2.0f, "of the width"); })
        .on("dieSpin", [&](auto& v, auto& w) { h.dieSpin = Float(v, w, -1080.0f, 1080.0f, "degrees"); })
        .on("fallTumble",
            [&](auto& v, auto& w) { h.fallTumble = Float(v, w, -2000.0f, 2000.0f, "degrees per second"); })
        .done();
    // Checked after both fields are settled, since either may come from the file or from the base.
    // Each may be 0.45 on its own, but together they reach 0.9 and are refused, so more than a
    // tenth of the hop is left for the air.
    if (h.anticipation + h.landing >= 0.9f)
        throw Bad{where, "anticipation and landing together leave no time in the air"};
}

// The bob period has a lower bound above zero, so a period read here can be divided by. The axis
// may have any length that passes the check below; it is not normalised here.
void ReadSpin(const json& j, const std::string& where, SpinTuning& s) {
    Fields(j, where)
        .on("degreesPerSecond",
            [&](auto& v, auto& w) {
                s.degreesPerSecond = Float(v, w, -3600.0f, 3600.0f, "degrees per second");
            })
        .on("axis",
            [&](auto& v, auto& w) {
                s.axis = Vec<3>(v, w, -1.0f, 1.0f, "");
                // Compares the squared length, so the limit is a length of 0.001. [0, 0, 0] has no
                // direction to turn about and is refused; [0.01, 0, 0] gives 0.0001 and passes.
                if (s.axis.x * s.axis.x + s.axis.y * s.axis.y + s.axis.z * s.axis.z < 1e-6f)
                    throw Bad{w, "the axis must not be zero"};
            })
        .on("bobHeight", [&](auto& v, auto& w) { s.bobHeight = Float(v, w, 0.0f, 2.0f, "cells"); })
        .on("bobPeriod", [&](auto& v, auto& w) { s.bobPeriod = Float(v, w, 0.05f, 60.0f, "seconds"); })
        .done();
}

// The model name is taken as any text, and an empty one stands for the plain box. Whether the name
// exists is left to UnknownMotionModel.
void ReadEmitter(const json& j, const std::string& where, ParticleEmitter& e) {
    Fields(j, where)
        .on("model", [&](auto& v, auto& w) { e.model = Text(v, w); })
        .on("color", [&](auto& v, auto& w) { e.color = Color(v, w); })
        .on("boxSize", [&](auto& v, auto& w) { e.boxSize = Float(v, w, 0.005f, 5.0f, "cells"); })
        .on("count", [&](auto& v, auto& w) { e.count = Int(v, w, 0, 200, "particles"); })
        .on("offset", [&](auto& v, auto& w) { e.offset = Vec<3>(v, w, -10.0f, 10.0f, "cells"); })
        .on("spawnExtent", [&](auto& v, auto& w) { e.spawnExtent = Vec<3>(v, w, 0.0f, 10.0f, "cells"); })
        .on("direction", [&](auto& v, auto& w) { e.direction = Vec<3>(v, w, -1.0f, 1.0f, ""); })
        .on("spread", [&](auto& v, auto& w) { e.spread = Float(v, w, 0.0f, 10.0f, ""); })
        .on("ring", [&](auto& v, auto& w) { e.ring = Bool(v, w); })
        .on("speed", [&](auto& v, auto& w) { e.speed = Span(v, w, 0.0f, 100.0f, "cells per second"); })
        .on("upSpeed", [&](auto& v, auto& w) { e.upSpeed = Span(v, w, -100.0f, 100.0f, "cells per second"); })
        .on("gravity",
            [&](auto& v, auto& w) { e.gravity = Float(v, w, -100.0f, 100.0f, "cells per second squared"); })
        .on("drag", [&](auto& v, auto& w) { e.drag = Float(v, w, 0.0f, 50.0f, "of the speed per second"); })
        .on("spin", [&](auto& v, auto& w) { e.spin = Span(v, w, -5000.0f, 5000.0f, "degrees per second"); })
        .on("size", [&](auto& v, auto& w) { e.size = Span(v, w, 0.0f, 20.0f, "times"); })
        .on("life", [&](auto& v, auto& w) { e.life = Span(v, w, 0.01f, 30.0f, "seconds"); })
        .on("grow", [&](auto& v, auto& w) { e.grow = Float(v, w, 0.0f, 20.0f, "times"); })
        .on("shrink", [&](auto& v, auto& w) { e.shrink = Float(v, w, 0.0f, 10.0f, "per second"); })
        .on("bounce", [&](auto& v, auto& w) { e.bounce = Bool(v, w); })
        .on("castShadows", [&](auto& v, auto& w) { e.castShadows = Bool(v, w); })
        .on("flash", [&](auto& v, auto& w) { e.flash = Bool(v, w); })
        .done();
}

// A burst is replaced as a whole, unlike the entries of the other tables. Each emitter starts from
// the plain field defaults and not from the shipped emitter at the same place, so a file that
// changes one number of a burst must repeat the burst's other emitters and fields. An empty list
// is accepted and gives a burst without particles.
void ReadBurst(const json& j, const std::string& where, BurstTuning& b) {
    if (!j.is_array()) throw Bad{where, "expected a list of particle kinds"};
    BurstTuning out;
    for (size_t i = 0; i < j.size(); ++i) {
        ParticleEmitter e;
        ReadEmitter(j[i], where + "[" + std::to_string(i) + "]", e);
        out.push_back(e);
    }
    // Assigned after every emitter has been read, so the old list goes only when the new one is
    // complete.
    b = std::move(out);
}

// The match is exact and case-sensitive: "Bounce" is an error.
TriggerStyle Style(const json& v, const std::string& where) {
    std::string s = Text(v, where);
    if (s == "bounce") return TriggerStyle::Bounce;
    if (s == "wobble") return TriggerStyle::Wobble;
    if (s == "fuse") return TriggerStyle::Fuse;
    if (s == "pulse") return TriggerStyle::Pulse;
    throw Bad{where, "expected \"bounce\", \"wobble\", \"fuse\" or \"pulse\""};
}

// Fields are accepted whatever the style is, so a wobble may carry fuse values. The burst named by
// "bubbles" is looked up later, in ReadMotion, where the burst table is at hand.
void ReadTrigger(const json& j, const std::string& where, TriggerTuning& t) {
    Fields(j, where)
        .on("style", [&](auto& v, auto& w) { t.style = Style(v, w); })
        .on("duration", [&](auto& v, auto& w) { t.duration = Float(v, w, 0.01f, 10.0f, "seconds"); })
        .on("amount", [&](auto& v, auto& w) { t.amount = Float(v, w, 0.0f, 1.0f, "cells"); })
        .on("frequency", [&](auto& v, auto& w) { t.frequency = Float(v, w, 0.0f, 30.0f, "per second"); })
        .on("fuseTip", [&](auto& v, auto& w) { t.fuseTip = Vec<3>(v, w, -2.0f, 2.0f, "cells"); })
        .on("sparkModel", [&](auto& v, auto& w) { t.sparkModel = Text(v, w); })
        .on("fuseTime", [&](auto& v, auto& w) { t.fuseTime = Float(v, w, 0.05f, 30.0f, "seconds"); })
        .on("blinkStart",
            [&](auto& v, auto& w) { t.blinkStart = Float(v, w, 0.0f, 60.0f, "blinks per second"); })
        .on("blinkEnd", [&](auto& v, auto& w) { t.blinkEnd = Float(v, w, 0.0f, 60.0f, "blinks per second"); })
        .on("sparkSwell", [&](auto& v, auto& w) { t.sparkSwell = Float(v, w, 0.0f, 5.0f, "times"); })
        .on("swell", [&](auto& v, auto& w) { t.swell = Float(v, w, 0.0f, 1.0f, "times"); })
        .on("flash", [&](auto& v, auto& w) { t.flash = Color(v, w); })
        .on("bubbles", [&](auto& v, auto& w) { t.bubbles = Text(v, w); })
        .done();
}

// Each field is checked on its own, none against another. The two shoulder numbers, distance and
// height, share one range.
void ReadFly(const json& j, const std::string& where, FlyTuning& f) {
    Fields(j, where)
        .on("clip", [&](auto& v, auto& w) { f.clip = Text(v, w); })
        .on("wingSplitX", [&](auto& v, auto& w) { f.wingSplitX = Float(v, w, 0.0f, 5.0f, "cells"); })
        .on("shoulder", [&](auto& v, auto& w) { f.shoulder = Vec<2>(v, w, -5.0f, 5.0f, "cells"); })
        .on("spreadAngle", [&](auto& v, auto& w) { f.spreadAngle = Float(v, w, -180.0f, 180.0f, "degrees"); })
        .on("flapAngle", [&](auto& v, auto& w) { f.flapAngle = Float(v, w, 0.0f, 90.0f, "degrees"); })
        .on("flapsPerSecond",
            [&](auto& v, auto& w) { f.flapsPerSecond = Float(v, w, 0.0f, 30.0f, "flaps per second"); })
        .on("idleSpeed", [&](auto& v, auto& w) { f.idleSpeed = Float(v, w, 0.0f, 30.0f, "times"); })
        .done();
}

// There is one sea, so this reads a single object over the base values and not a table of named
// entries.
void ReadWater(const json& j, const std::string& where, WaterTuning& t) {
    Fields(j, where)
        .on("model", [&](auto& v, auto& w) { t.model = Text(v, w); })
        .on("height", [&](auto& v, auto& w) { t.height = Float(v, w, -5.0f, 1.0f, "cells"); })
        .on("rowsBehind", [&](auto& v, auto& w) { t.rowsBehind = Int(v, w, 0, 100, "rows"); })
        .on("rowsAhead", [&](auto& v, auto& w) { t.rowsAhead = Int(v, w, 0, 100, "rows"); })
        .on("acrossHalf", [&](auto& v, auto& w) { t.acrossHalf = Int(v, w, 0, 100, "cells"); })
        .done();
}

// A table of named entries: each one starts from the shipped entry of that name (or the plain
// defaults for a new name) and takes the fields the file gives.
template <class T, class Read>
void ReadTable(const json& j, const std::string& where, std::map<std::string, T>& table, Read read) {
    if (!j.is_object()) throw Bad{where, "expected an object of named entries"};
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!it.key().empty() && it.key()[0] == '_') continue;
        // Works on a copy of the entry. If the file gives "coin" just a bobHeight, the coin keeps
        // its shipped speed and axis. Shipped entries the file does not name stay as they are, so
        // a file can add or change entries but not remove them.
        T entry = table.count(it.key()) ? table[it.key()] : T{};
        read(it.value(), where + "." + engine::OneLine(it.key()), entry);
        // Reached only when read did not throw, so a faulty entry is not stored.
        table[it.key()] = entry;
    }
}

// The tuning `text` gives over `base`; nothing, and *error naming the field, when it is not a
// motion file.
std::optional<MotionData> ReadMotion(const std::string& text, const std::string& source, MotionData base,
                                     std::string* error) {
    // Gives the empty result that callers test for, and lets them pass a null error pointer when
    // they do not want the message.
    auto fail = [&](const std::string& msg) -> std::optional<MotionData> {
        if (error) *error = source + ": " + msg;
        return std::nullopt;
    };
    auto parsed = engine::ParseJsonText(text);
    if (!parsed) return fail(parsed.error());
    const json& doc = *parsed;
    // base was taken by value, so d is a private working copy. A throw halfway through leaves the
    // caller's tuning untouched, which is what makes a load all or nothing.
    MotionData& d = base;
    try {
        Fields(doc, "")
            .on("hop", [&](auto& v, auto& w) { ReadHop(v, w, d.hop); })
            .on("spinners", [&](auto& v, auto& w) { ReadTable(v, w, d.spinners, ReadSpin); })
            .on("bursts", [&](auto& v, auto& w) { ReadTable(v, w, d.bursts, ReadBurst); })
            .on("triggers", [&](auto& v, auto& w) { ReadTable(v, w, d.triggers, ReadTrigger); })
            .on("fly", [&](auto& v, auto& w) { ReadTable(v, w, d.fly, ReadFly); })
            .on("water", [&](auto& v, auto& w) { ReadWater(v, w, d.water); })
            .done();
        // Runs after all tables are read, so it also covers triggers that the file did not mention
        // and finds bursts that the file itself adds. It applies to any trigger with a bubbles
        // name, whatever its style.
        for (auto& [name, t] : d.triggers)
            if (!t.bubbles.empty() && !d.bursts.count(t.bubbles))
                throw Bad{"triggers." + engine::OneLine(name) + ".bubbles",
                          "no burst named " + engine::Quoted(t.bubbles)};
    } catch (const Bad& b) {
        // With fail() this gives, for example, "<source>: hop.squash: must be from ...", or just
        // "<source>: expected an object" when the document is not an object.
        return fail((b.where.empty() ? std::string() : b.where + ": ") + b.what);
    }
    return d;
}

}  // namespace

// Returns a copy, so a caller such as LoadMotionText can change it without touching the shared
// original. The text is parsed on the first call only.
MotionData DefaultMotionData() {
    // Read once from the copy of data/motion.json compiled into the game. The game's tests load
    // that same file, so it always reads; were it ever not to, the plain values of each field
    // stand in and the log says why.
    static const MotionData shipped = [] {
        std::string error;
        // The base must be the plain MotionData{} here. Calling DefaultMotionData() would enter
        // this static's initialisation again while it is still running, which C++ does not allow.
        auto d = ReadMotion(std::string(kShippedMotionJson, kShippedMotionJson_size), "data/motion.json (built in)",
                            MotionData{}, &error);
        if (!d) engine::Debug::LogError(error);
        return d.value_or(MotionData{});
    }();
    return shipped;
}

// The reference stays tied to the stored object, whose contents are replaced by a load or a reset.
// Do not keep a pointer or reference to a map entry or a string inside it across such a call; copy
// the value, as HopClip does with its own HopTuning.
const MotionData& Motion() {
    return current();
}

// Changes the stored tuning only. A clip that already holds its own copy keeps the old numbers.
void ResetMotionData() {
    current() = DefaultMotionData();
}

bool LoadMotionText(const std::string& text, const std::string& source, std::string* error) {
    // Starts from the shipped look and not from the tuning in force, so loads do not pile up. If
    // one file sets hop.duration and the next does not mention it, the shipped duration is back
    // after the second load.
    auto d = ReadMotion(text, source, DefaultMotionData(), error);
    if (!d) return false;
    // The stored tuning is replaced in this one step, after every check has passed.
    current() = std::move(*d);
    return true;
}

// Works on the data passed in and not on the tuning in force, so a tuning can be checked without
// being loaded. The maps are walked in name order, so the "first" unknown name is the first by
// key, not by its place in the file.
std::string UnknownMotionModel(const MotionData& data, const std::function<bool(const std::string&)>& known) {
    auto missing = [&](const std::string& where, const std::string& model) {
        return where + ": no model named " + engine::Quoted(model) + " in data/models.json";
    };
    // An emitter without a model draws a plain box, so an empty name is skipped and not reported.
    for (const auto& burst : data.bursts)
        for (size_t i = 0; i < burst.second.size(); ++i)
            if (const std::string& m = burst.second[i].model; !m.empty() && !known(m))
                return missing("bursts." + engine::OneLine(burst.first) + "[" + std::to_string(i) + "].model",
                               m);
    // Other styles keep a sparkModel value too, but it matters for Fuse alone, so theirs may be
    // unknown. There is no exemption for an empty name here: a fuse must name a model that `known`
    // accepts.
    for (const auto& trigger : data.triggers)
        if (trigger.second.style == TriggerStyle::Fuse && !known(trigger.second.sparkModel))
            return missing("triggers." + engine::OneLine(trigger.first) + ".sparkModel",
                           trigger.second.sparkModel);
    // Checked without condition, so an empty water model is put to `known` like any other name.
    if (!known(data.water.model)) return missing("water.model", data.water.model);
    return {};
}

// An unreadable file leaves the tuning in force as it was, just as a faulty one does. The path
// doubles as the source name that starts the messages about the content.
bool LoadMotionFile(const std::string& path, std::string* error) {
    auto text = engine::Assets::ReadFile(path);
    if (!text) {
        if (error) *error = text.error();  // names the file already
        return false;
    }
    return LoadMotionText(text.value(), path, error);
}

}  // namespace hopper
