/*
 * Follows particle bursts from the throw until the last particle is gone, reading the particles as
 * child transforms of the burst's object. Most of it runs hand-made emitters in the fixture's
 * world; the last test needs no world and holds the shipped lifetimes against the game's own
 * clean-up delays.
 */
#include "content/motion/particle_burst.h"

#include <vector>

#include "engine/asset_reader.h"
#include "motion_fixture.h"

using namespace motiontest;
using hopper::ParticleBurst;

namespace {

hopper::ParticleEmitter Sparks() {
    hopper::ParticleEmitter e;
    e.count = 6;
    e.spread = 1.0f;
    e.speed = {1.0f, 3.0f};
    e.spin = {-300.0f, 300.0f};
    e.life = {0.2f, 0.3f};
    e.bounce = true;
    return e;
}

class ParticleBurstTest : public MotionWorld {
protected:
    // The emitters are assigned after AddComponent has returned, so they must be in place before
    // the first frame runs.
    ParticleBurst& Burst(glm::vec3 at, hopper::BurstTuning emitters) {
        engine::GameObject& o = world.CreateGameObject("burst");
        o.transform().SetPosition(at);
        auto& b = o.AddComponent<ParticleBurst>();
        b.emitters = std::move(emitters);
        return b;
    }
    std::vector<glm::vec3> ParticlePositions(ParticleBurst& b) {
        std::vector<glm::vec3> out;
        for (engine::Transform* ch : b.transform().children()) out.push_back(ch->position());
        return out;
    }
};

TEST_F(ParticleBurstTest, ParticlesAreGoneAfterTheirLifetime) {
    auto& b = Burst({0, 0.5f, 0}, {Sparks()});
    Frames(1);
    EXPECT_EQ(b.liveParticles(), 6);
    EXPECT_EQ(ChildrenNamed(b.gameObject(), ParticleBurst::kParticle), 6);
    // The longest life is 0.3 s, or 18 frames. The cast may cut that to 17 if the float quotient
    // falls just short, and the two extra frames cover it.
    Frames(static_cast<int>(0.3f / kDt) + 2);
    EXPECT_EQ(b.liveParticles(), 0);
    EXPECT_EQ(ChildrenNamed(b.gameObject(), ParticleBurst::kParticle), 0);
    EXPECT_TRUE(b.gameObject().alive());  // the spawner removes the burst itself
}

TEST_F(ParticleBurstTest, SameSeedSameParticlesAnotherSeedOthers) {
    auto run = [&](uint64_t seed) {
        engine::World w;
        engine::World::SetCurrent(&w);
        // Seeding comes before the burst exists, so all its random draws follow from the seed.
        engine::Random::InitState(seed);
        engine::GameObject& o = w.CreateGameObject("burst");
        o.AddComponent<ParticleBurst>().emitters = {Sparks()};
        // Eight frames are about 0.13 s, under the shortest life of 0.2 s, so all six particles
        // are still there to compare.
        for (int i = 0; i < 8; ++i) w.Frame(kDt);
        std::vector<glm::vec3> out;
        for (engine::Transform* ch : o.transform().children()) out.push_back(ch->position());
        // The local world dies when the lambda returns, so the fixture's world is made current
        // again first.
        engine::World::SetCurrent(&world);
        return out;
    };
    std::vector<glm::vec3> a = run(42), b = run(42), c = run(43);
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(ParticleBurstTest, BouncingParticlesStayAboveTheGround) {
    hopper::ParticleEmitter heavy = Sparks();
    heavy.direction = {0, -1, 0};
    heavy.spread = 0.2f;
    heavy.gravity = -30.0f;
    auto& b = Burst({2, 0.3f, 5}, {heavy});
    // Looking after every frame catches a dip below the ground that a single look at the end would
    // miss; the small tolerance is for float rounding.
    for (int i = 0; i < 15; ++i) {
        Frames(1);
        for (const glm::vec3& p : ParticlePositions(b)) EXPECT_GE(p.y, -1e-4f);
    }
}

TEST_F(ParticleBurstTest, BlastRemovesItselfOnceBurntOut) {
    engine::GameObject* blast = hopper::SpawnBlast({4, 0, 4});
    ASSERT_NE(blast, nullptr);
    // The raw pointer must not be used once the blast has removed itself; the ref can still be
    // asked, and tests false when the object is gone.
    auto ref = blast->ref();
    const float life = ParticleBurst::MaxLife(hopper::Motion().bursts.at("tntBlast"));
    Frames(2);
    EXPECT_GT(blast->GetComponent<ParticleBurst>()->liveParticles(), 10);
    Frames(static_cast<int>(life / kDt) + 2);
    EXPECT_FALSE(ref);
}

TEST(ShippedBursts, AreGoneBeforeTheGameClearsThem) {
    hopper::ResetMotionData();
    std::string error;
    ASSERT_TRUE(hopper::LoadMotionFile(engine::Assets::PathOf("data/motion.json"), &error)) << error;
    // The game destroys the landing dust after 0.5 s and a spike hit after 3 s.
    EXPECT_LT(ParticleBurst::MaxLife(hopper::Motion().bursts.at("landingDust")), 0.5f);
    EXPECT_LT(ParticleBurst::MaxLife(hopper::Motion().bursts.at("spikeHit")), 3.0f);
    hopper::ResetMotionData();
}

}  // namespace
