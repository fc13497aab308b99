#pragma once
// The tunable numbers of every procedural clip and particle effect, authored in
// assets/data/motion.json. The game carries a copy of the shipped file, built in: that is the
// shipped look, and a file read at start-up overrides any of its values. The field values below
// only fill what neither gives (a new entry's fields left out).
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <string>
#include <vector>

namespace hopper {

// One hop of the visible figure, and what it does when bumping or dying.
struct HopTuning {
    float duration = 0.15f;      // seconds of the ground motion the arc fits into
    float arcHeight = 0.5f;      // top of the arc, in cells
    float anticipation = 0.18f;  // share of the hop spent crouching before take-off
    float landing = 0.22f;       // share spent squashing on landing
    float squash = 0.24f;        // crouch / landing: height shrinks by this share, width grows by half of it
    float stretch = 0.16f;       // in the air: height grows by this share
    float bumpDuration = 0.25f;  // the lean toward an obstacle and back
    float bumpLean = 18.0f;      // degrees
    float bumpLift = 0.05f;      // cells
    float dieDuration = 0.3f;    // the splat when run over
    float dieSquash = 0.8f;      // height lost at the splat (share)
    float dieSpread = 0.5f;      // width gained at the splat (share)
    float dieSpin = 200.0f;      // degrees the pancake turns while it splats
    float fallTumble = 420.0f;   // degrees per second while falling off the board

    bool operator==(const HopTuning&) const = default;
};

// A constant turn about an axis, with an optional bob.
struct SpinTuning {
    float degreesPerSecond = 120.0f;
    glm::vec3 axis{0.0f, 1.0f, 0.0f};
    float bobHeight = 0.0f;  // cells up and down
    float bobPeriod = 1.5f;  // seconds per bob

    bool operator==(const SpinTuning&) const = default;
};

// One kind of particle in a burst.
struct ParticleEmitter {
    std::string model;      // a model of the library; empty: a plain box of `color`
    glm::vec4 color{1.0f};  // tint of the model, or the colour of the plain box
    float boxSize = 0.1f;   // edge of the plain box
    int count = 6;
    glm::vec3 offset{0.0f};       // spawn centre in the burst's space
    glm::vec3 spawnExtent{0.0f};  // half extents of the box the particles start in
    glm::vec3 direction{0.0f, 1.0f, 0.0f};
    float spread = 0.5f;            // 0: along `direction`; larger: toward any direction
    bool ring = false;              // evenly round a flat ring instead (dust along the ground)
    glm::vec2 speed{1.0f, 2.0f};    // along the chosen direction
    glm::vec2 upSpeed{0.0f, 0.0f};  // added straight up
    float gravity = -9.8f;          // vertical acceleration (positive: rises, like smoke)
    float drag = 0.0f;              // share of the speed lost per second
    glm::vec2 spin{0.0f, 0.0f};     // degrees per second
    glm::vec2 size{1.0f, 1.0f};     // scale at birth
    glm::vec2 life{0.5f, 0.5f};     // seconds
    float grow = 0.0f;              // extra size gained over the life (smoke swells)
    float shrink = 1.0f;            // how fast it fades to nothing at the end (0: never)
    bool bounce = false;            // bounces on the ground (y = 0) instead of passing through
    bool castShadows = false;
    bool flash = false;  // a flash of light: left out for a player who asked for reduced motion

    bool operator==(const ParticleEmitter&) const = default;
};
using BurstTuning = std::vector<ParticleEmitter>;

// How a trap or an enemy answers its animator's "Trigger".
enum class TriggerStyle { Bounce, Wobble, Fuse, Pulse };
struct TriggerTuning {
    TriggerStyle style = TriggerStyle::Bounce;
    float duration = 0.3f;   // one reaction, seconds
    float amount = 0.08f;    // bounce height, wobble size or pulse swell
    float frequency = 3.0f;  // wobbles per second
    // Fuse: a spark at the fuse's tip blinks faster and swells while the trigger keeps firing.
    glm::vec3 fuseTip{-0.23f, 0.15f, -0.32f};
    std::string sparkModel = "fx_spark";
    float fuseTime = 1.0f;    // seconds the fuse is expected to burn (the blink speeds up over it)
    float blinkStart = 4.0f;  // blinks per second at the start of the fuse
    float blinkEnd = 14.0f;   // and at its end
    float sparkSwell = 0.8f;  // the spark's extra size at the end of the fuse
    float swell = 0.08f;      // the crate's extra size at the end of the fuse
    // Pulse: the look is tinted by this colour at the peak.
    glm::vec4 flash{1.6f, 1.5f, 1.8f, 1.0f};
    // Wobble: a burst of bubbles (a name in `bursts`, empty for none).
    std::string bubbles;

    bool operator==(const TriggerTuning&) const = default;
};

// Wing flaps of a bird: boxes further than `wingSplitX` from the body's centre line are the wings,
// hinged at the shoulder.
struct FlyTuning {
    std::string clip = "Fly";
    float wingSplitX = 0.07f;
    glm::vec2 shoulder{0.075f, 0.165f};  // hinge: distance from the centre line, height
    float spreadAngle = 90.0f;           // folded wings open by this much in flight
    float flapAngle = 35.0f;             // up and down around the spread
    float flapsPerSecond = 1.2f;         // at clip speed 1
    float idleSpeed = 0.0f;              // flap speed of a bird with no clip (the eagle)

    bool operator==(const FlyTuning&) const = default;
};

// The sea around the strip: tiles that follow the view in whole cells; the renderer moves their tops.
struct WaterTuning {
    std::string model = "land_water";
    float height = -0.3f;  // the sea's surface sits this far below the land
    int rowsBehind = 14;   // rows (x + z) kept behind the view's centre
    int rowsAhead = 18;    // and ahead of it
    int acrossHalf = 12;   // cells (x - z) kept to each side

    bool operator==(const WaterTuning&) const = default;
};

struct MotionData {
    HopTuning hop;
    std::map<std::string, SpinTuning> spinners;     // "coin", "armor", "shield"
    std::map<std::string, BurstTuning> bursts;      // "landingDust", "spikeHit", "tntBlast", "mudBubbles"
    std::map<std::string, TriggerTuning> triggers;  // "mud", "tnt", "inverse", "enemy"
    std::map<std::string, FlyTuning> fly;           // "bird", "eagle"
    WaterTuning water;

    bool operator==(const MotionData&) const = default;
};

// The shipped look, read from the built-in copy of data/motion.json: what the game shows where the
// file it reads says nothing more.
MotionData DefaultMotionData();

// The tuning in force (the defaults until a file was loaded).
const MotionData& Motion();

// Reads and checks a motion file. All or nothing: on any error the tuning in force is kept and
// *error names the file and the field. Keys starting with "_" are notes; unknown keys are errors,
// so a typo never silently drops a value.
bool LoadMotionText(const std::string& text, const std::string& source, std::string* error);
bool LoadMotionFile(const std::string& path, std::string* error);
// The first model name in the tuning that `known` does not know, as "<field>: no model named ...";
// empty when every name resolves.
std::string UnknownMotionModel(const MotionData& data, const std::function<bool(const std::string&)>& known);
// Back to the shipped look (tests).
void ResetMotionData();

}  // namespace hopper
