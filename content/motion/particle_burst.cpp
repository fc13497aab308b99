/*
 * Throws a set of small meshes out of one object and moves them by hand. Start builds the
 * particles by calling Spawn for each emitter's count, and Update ages, moves and scales them and
 * retires the ones whose life is over. Start reads the emitter list, so SpawnBurst fills it right
 * after adding the component. Particles keep an index into that list, which must therefore not
 * shrink or change order while they fly.
 */
#include "content/motion/particle_burst.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "content/motion/look.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/world.h"
#include "services/comfort.h"

namespace hopper {

namespace {
constexpr float kTwoPi = 6.28318530718f;

// A point too near the centre has no usable direction, and dividing by its length could give NaN,
// so straight up stands in.
glm::vec3 RandomDirection() {
    glm::vec3 v = engine::Random::Effects().insideUnitSphere();
    float len = glm::length(v);
    return len > 1e-4f ? v / len : glm::vec3(0, 1, 0);
}
}  // namespace

// Takes the upper end of each life range, so ranges of 0.2 to 0.5 and 0.3 to 0.8 give 0.8.
// Emitters that throw nothing are left out, and an empty list gives 0.
float ParticleBurst::MaxLife(const BurstTuning& emitters) {
    float m = 0.0f;
    for (const ParticleEmitter& e : emitters)
        if (e.count > 0) m = std::max(m, e.life.y);
    return m;
}

// A particle made with an object stops counting as soon as that object is gone, even before Update
// marks it dead.
int ParticleBurst::liveParticles() const {
    int n = 0;
    for (const Particle& p : particles_)
        if (p.live && (!p.shown || p.obj)) ++n;
    return n;
}

void ParticleBurst::Start() {
    particles_.clear();
    // Particles copied along with a live burst are stale: this burst throws its own.
    std::vector<engine::GameObject*> stale;
    // Gathered first and destroyed afterwards, so the child list does not change while it is being
    // walked.
    for (engine::Transform* ch : transform().children())
        if (ch->gameObject().name() == kParticle) stale.push_back(&ch->gameObject());
    for (engine::GameObject* g : stale) engine::DestroyImmediate(*g);

    for (size_t e = 0; e < emitters.size(); ++e) {
        const ParticleEmitter& em = emitters[e];
        // A box stands in when no model is named or the named one is not found. In the second case
        // it starts white, because Spawn tints it, and the colour is applied once.
        engine::MeshPtr mesh = em.model.empty() ? nullptr : engine::ModelLibrary::Get(em.model);
        if (!mesh) mesh = motion::PlainBox(em.boxSize, em.model.empty() ? em.color : glm::vec4(1.0f));
        for (int i = 0; i < em.count; ++i) Spawn(e, i, mesh);
    }
    // Without this flag, an Update before Start would find no particles and could destroy the
    // burst.
    spawned_ = true;
}

void ParticleBurst::Spawn(size_t emitter, int index, const engine::MeshPtr& mesh) {
    using engine::Random;
    const ParticleEmitter& em = emitters[emitter];
    engine::World* world = gameObject().world();
    if (!world) return;

    Particle p;
    p.emitter = emitter;
    p.position = em.offset + glm::vec3(Random::Effects().Range(-1.0f, 1.0f) * em.spawnExtent.x,
                                       Random::Effects().Range(-1.0f, 1.0f) * em.spawnExtent.y,
                                       Random::Effects().Range(-1.0f, 1.0f) * em.spawnExtent.z);
    glm::vec3 dir;
    // With a count of 8 the slots are 45 degrees apart and the jitter is at most 13.5 either way,
    // so neighbours stay at least 18 degrees apart. The count is at least 1 here, since Start's
    // loop calls Spawn that many times.
    if (em.ring) {
        // Evenly round the ring, each a little off its slot.
        float a = kTwoPi * (static_cast<float>(index) + Random::Effects().Range(-0.3f, 0.3f)) /
                  static_cast<float>(em.count);
        dir = glm::vec3(std::cos(a), 0.0f, std::sin(a));
    } else {
        // A spread of 0 keeps the emitter's direction exactly; larger values let the random part
        // outweigh it.
        dir = em.direction + RandomDirection() * em.spread;
        float len = glm::length(dir);
        dir = len > 1e-4f ? dir / len : glm::vec3(0, 1, 0);
    }
    // The upward speed is added after the direction is scaled, so flat ring particles can rise
    // too.
    p.velocity = dir * Random::Effects().Range(em.speed.x, em.speed.y) +
                 glm::vec3(0.0f, Random::Effects().Range(em.upSpeed.x, em.upSpeed.y), 0.0f);
    p.spinAxis = RandomDirection();
    p.spin = Random::Effects().Range(em.spin.x, em.spin.y);
    p.angle = 0.0f;
    p.size = Random::Effects().Range(em.size.x, em.size.y);
    p.life = Random::Effects().Range(em.life.x, em.life.y);
    // The draws above are made whoever watches (the effects stream stays where it would be); the
    // object that shows the particle only when someone may see it.
    p.shown = motion::Shown(*this);
    if (!p.shown) {
        particles_.push_back(p);
        return;
    }

    engine::GameObject& obj = world->CreateGameObject(kParticle, &transform());
    obj.transform().SetLocalPosition(p.position);
    obj.transform().SetLocalScale(glm::vec3(p.size));
    motion::ShowMesh(obj, mesh, em.castShadows);
    if (!em.model.empty() && em.color != glm::vec4(1.0f))
        obj.GetComponent<engine::MeshRenderer>()->material().SetColor("_Color", em.color);
    p.obj = obj.ref();
    particles_.push_back(p);
}

void ParticleBurst::Update() {
    if (!spawned_) return;
    const float dt = engine::Time::deltaTime();
    engine::World* world = gameObject().world();
    // Particle positions are relative to the burst, so a burst at height 0.5 over ground at 0 has
    // its floor at -0.5.
    const float floor = groundY - transform().position().y;  // bursts are spawned unturned and unscaled
    const bool shown = motion::Shown(*this);
    bool any = false;
    for (Particle& p : particles_) {
        if (!p.live) continue;
        engine::GameObject* obj = p.obj.get();
        if (p.shown && !obj) {  // its object went with something else
            p.live = false;
            continue;
        }
        const ParticleEmitter& em = emitters[p.emitter];
        p.age += dt;
        if (p.age >= p.life) {
            if (obj) {
                obj->SetActive(false);
                if (world) world->Destroy(*obj);
            }
            p.obj = {};
            p.live = false;
            continue;
        }
        // Set before the pause check, so a paused or unseen burst still counts as running.
        any = true;
        if (dt <= 0.0f || !obj) continue;  // a particle no one sees is its age only
        p.velocity.y += em.gravity * dt;
        // The clamp stops a long frame from reversing the flight: drag 5 over 0.3 s would
        // otherwise give a factor of -0.5.
        p.velocity *= std::max(0.0f, 1.0f - em.drag * dt);
        p.position += p.velocity * dt;
        // A particle falling at 5 leaves the floor at 2, and loses 40 percent of its sideways
        // speed and spin.
        if (em.bounce && p.position.y < floor) {
            p.position.y = floor;
            p.velocity.y = -0.4f * p.velocity.y;
            p.velocity.x *= 0.6f;
            p.velocity.z *= 0.6f;
            p.spin *= 0.6f;
        }
        p.angle = std::fmod(p.angle + p.spin * dt, 360.0f);
        if (!shown) continue;
        const float a = p.age / p.life;
        float scale = p.size * (1.0f + em.grow * a);
        // Age is below life here, so the base stays above 0. Size 0.2 with grow 1 and shrink 1
        // gives 0.2 * 1.5 * 0.5 = 0.15 at half life.
        if (em.shrink > 0.0f) scale *= std::pow(1.0f - a, em.shrink);
        engine::Transform& t = obj->transform();
        t.SetLocalPosition(p.position);
        t.SetLocalRotation(glm::angleAxis(glm::radians(p.angle), p.spinAxis));
        t.SetLocalScale(glm::vec3(scale));
    }
    if (!any && destroyWhenDone && world) world->Destroy(gameObject());
}

engine::GameObject* SpawnBurst(const std::string& name, const glm::vec3& position) {
    engine::World* world = engine::World::Current();
    if (!world) return nullptr;
    engine::GameObject& obj = world->CreateGameObject(name);
    obj.transform().SetPosition(position);
    auto& burst = obj.AddComponent<ParticleBurst>();
    auto it = Motion().bursts.find(name);
    if (it != Motion().bursts.end()) burst.emitters = it->second;
    // The filter works on the burst's own list, so the shared motion data keeps its flashes.
    if (Comfort::ReducedMotion())
        std::erase_if(burst.emitters, [](const ParticleEmitter& e) { return e.flash; });
    burst.destroyWhenDone = true;
    return &obj;
}

engine::GameObject* SpawnBlast(const glm::vec3& position) {
    engine::GameObject* blast = SpawnBurst("tntBlast", position);
    // Renamed afterwards because the name passed to SpawnBurst is also the key into the motion
    // data.
    if (blast) blast->SetName("TNTBlast");
    return blast;
}

}  // namespace hopper
