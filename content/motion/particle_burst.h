#pragma once
// A puff of small boxes: on Start it throws out its particles (children of its object) with random
// speeds, spins and lifetimes from engine::Random, lets them fly under gravity and drag, shrink and
// vanish. Whoever spawned the burst destroys its object (the landing dust after 0.5 s, a spike hit
// after 3 s); with destroyWhenDone it removes itself once the last particle is gone.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "content/motion/motion_data.h"
#include "engine/game_object.h"
#include "engine/mesh.h"
#include "engine/ref.h"

namespace hopper {

class ParticleBurst : public engine::Behaviour<ParticleBurst> {
public:
    BurstTuning emitters;
    bool destroyWhenDone = false;
    float groundY = 0.0f;  // where bouncing particles meet the board

    static constexpr const char* kParticle = "Particle";

    ParticleBurst() = default;
    // A copy takes the tunables only: a cloned burst throws its own particles.
    ParticleBurst(const ParticleBurst& o)
        : Behaviour(o), emitters(o.emitters), destroyWhenDone(o.destroyWhenDone), groundY(o.groundY) {}

    int liveParticles() const;
    // The longest any particle of these emitters can live.
    static float MaxLife(const BurstTuning& emitters);

    void Start() override;
    void Update() override;

private:
    struct Particle {
        engine::Ref<engine::GameObject> obj;  // none in a world no one sees: the particle is only its numbers
        bool live = true;
        bool shown = true;  // made with an object
        size_t emitter = 0;
        glm::vec3 position{0.0f}, velocity{0.0f}, spinAxis{1, 0, 0};
        float spin = 0.0f, angle = 0.0f, size = 1.0f, age = 0.0f, life = 1.0f;
    };
    void Spawn(size_t emitter, int index, const engine::MeshPtr& mesh);

    std::vector<Particle> particles_;
    bool spawned_ = false;
};

// The TNT blast at a position: fire, a flash and smoke, removing itself when it has burnt out.
// Called by the TNT trap when it blows. Null when there is no world.
engine::GameObject* SpawnBlast(const glm::vec3& position);
// Any burst of the motion data by name at a position, removing itself when it is done (a death's
// splash, smoke or bubbles). Null when there is no world; no particles for a name the data lacks.
engine::GameObject* SpawnBurst(const std::string& burst, const glm::vec3& position);

}  // namespace hopper
