// Traps on small hand-built boards with the real tiles and the real player.
#include "hazards/trap_controller.h"

#include <gtest/gtest.h>

#include "content/motion/trap_look.h"
#include "hazards/on_trigger.h"
#include "tests/hazards/hazard_fixture.h"

namespace hopper::testing {
namespace {

class TrapTest : public HazardFixture {};

// The controller sits on a part below the tile's root, so activeSelf() is asked of that part: it
// is what a spent charge switches off, not the root that Put returns.
engine::GameObject& PartOf(TrapController& t) {
    return t.gameObject();
}

// Each case lands on the charge with the first hop, which lights the fuse, then either waits there
// or hops on to one of the two cells the blast reaches. Two ways of dying are told apart: on the
// charge the player object is removed, while on a neighbour it stays in the world and falls
// because its ground is gone.
TEST_F(TrapTest, TntKillsOnItsCellKillsANeighbourWhoseCellGoesAndSparesARoad) {
    // TNT at (1,0); its blast runs on to (2,0) along +x and (1,1) along +z.
    struct Case {
        const char* name;
        float secondHop;        // 0: stays on the TNT
        const char* plusZCell;  // what stands at (1,1)
        bool dies;
        bool destroyed;  // the player object itself goes (blown up) rather than falling
    };
    const Case cases[] = {
        {"stays on the charge", 0.0f, content::kLandSafeA, true, true},
        {"hops on to +x, whose cell the blast takes", kLeftX, content::kLandSafeA, true, false},
        {"hops on to a road at +z", kRightX, content::kLandRoadLeft, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // Both cells are left out of the safe square because the charge and the case's own +z tile
        // fill them; a safe cell left under either would still be ground after the blast.
        SafeSquare(4, {{1, 0}, {1, 1}});
        TrapController& tnt = Trap(content::kTrapTnt, 1, 0);
        engine::GameObject& plusZ = Put(c.plusZCell, 1, 1);
        // Held from before the blast, since the plain reference may outlive its object. The ref
        // turns false once the tile is destroyed, which is what the check after the blast reads.
        auto plusZRef = plusZ.ref();
        Start();
        Hop(kLeftX);
        ASSERT_EQ(Count("trap"), 1);
        EXPECT_EQ(events.back()["type"], "tnt");
        if (c.secondHop != 0.0f) Hop(c.secondHop);
        // Read after the last hop and before the fuse ends, so the fall is measured from the
        // height the player stood at.
        const glm::vec3 before = Pos();
        Seconds(1.2f);
        EXPECT_FALSE(PartOf(tnt).activeSelf()) << "the charge is gone after its fuse";
        EXPECT_EQ(Deaths(), c.dies ? 1 : 0);
        if (c.dies) {
            EXPECT_EQ(LastCause(), "tnt");
        }
        EXPECT_EQ(Alive(), !c.destroyed);
        // The height is read only where the player died but its object remains; after being blown
        // up on the charge there is no object left to ask for a position.
        if (c.dies && !c.destroyed) {
            EXPECT_LT(Pos().y, before.y - 0.5f) << "the player falls with its cell gone";
        }
        if (!c.dies) {
            EXPECT_EQ(gm->GameState(), GameState::Playing);
        }
        // Wrapping one side in std::string compares the text of the names instead of two pointers.
        EXPECT_EQ(static_cast<bool>(plusZRef), std::string(c.plusZCell) == content::kLandRoadLeft)
            << "the +z neighbour goes unless it is a road";
        EXPECT_EQ(Count("die"), c.dies ? 1 : 0) << "one death, not two";
    }
}

// The fuses add up. Lit at 0 s, the first charge is gone by the look at 1.1 s and its blast lights
// the second at about 1 s. At 1.1 + 0.8 = 1.9 s the second still stands, and at 2.2 s it is gone.
// Had the blast set it off at once, the look at 1.1 s would already find it inactive.
TEST_F(TrapTest, TwoChargesInLineChainAfterTheFuse) {
    SafeSquare(5, {{1, 0}, {2, 0}});
    TrapController& first = Trap(content::kTrapTnt, 1, 0);
    TrapController& second = Trap(content::kTrapTnt, 2, 0);
    Start(glm::vec3(0, 0, 3));  // well away from both
    // Triggered by a direct call, so the player can stay at (0, 0, 3), beyond the reach of both
    // blasts, and any death counted would be a wrong one.
    first.OnTriggerTrap(*player);
    Seconds(1.1f);
    EXPECT_FALSE(PartOf(first).activeSelf());
    EXPECT_TRUE(PartOf(second).activeSelf()) << "the second burns its own fuse";
    Seconds(0.8f);
    EXPECT_TRUE(PartOf(second).activeSelf());
    Seconds(0.3f);
    EXPECT_FALSE(PartOf(second).activeSelf());
    EXPECT_EQ(Deaths(), 0);
}

// Being caught and sinking are checked apart: a sink time of 0 leaves the mud and the player at
// their height, yet whoever stays still dies.
TEST_F(TrapTest, MudCatchesWhoLingersAndLetsAQuickHopperGo) {
    struct Case {
        const char* name;
        bool hopOff;
        float sinkTime;
        bool caught;
    };
    const Case cases[] = {
        {"hops off at once", true, 1.5f, false},
        {"stays", false, 1.5f, true},
        {"stays on mud that never sinks", false, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        SafeSquare(3, {{1, 0}});
        TrapController& mud = Trap(content::kTrapMud, 1, 0);
        // Set before the player lands, because the landing is what starts the mud.
        mud.mudMovingSpeed = c.sinkTime;
        // The mud tile itself moves down, so its starting height has to be taken before the hop.
        const float mudY = mud.transform().position().y;
        Start();
        Hop(kLeftX);  // lands and the landing check starts the mud within these frames
        ASSERT_EQ(Count("trap"), 1);
        if (c.hopOff) Hop(kLeftX);
        Seconds(2.0f);
        EXPECT_EQ(Deaths(), c.caught ? 1 : 0);
        if (c.caught) {
            EXPECT_EQ(LastCause(), "mud");
        }
        // An assertion that ends the test, since the checks below read the player's position and
        // need the object to exist.
        ASSERT_TRUE(Alive()) << "mud swallows, it does not remove";
        if (c.sinkTime > 0.0f) {
            EXPECT_LT(mud.transform().position().y, mudY - 1.0f) << "the mud sinks either way";
            // Compared as two booleans so it works both ways: a caught player must be below -1,
            // and one who hopped off to (2, 0) must not be.
            EXPECT_EQ(Pos().y < -1.0f, c.caught) << "a caught player goes down with it";
        } else {
            EXPECT_FLOAT_EQ(mud.transform().position().y, mudY);
            EXPECT_FLOAT_EQ(Pos().y, 0.0f);
        }
    }
}

// The effect toggles the player's inversion, so a tile that worked twice would cancel itself. The
// player's flag, the animator's trigger count and the number of trap events must all stay as the
// first landing left them.
TEST_F(TrapTest, TheInverseTileWorksOnce) {
    SafeSquare(3, {{1, 0}});
    TrapController& tile = Trap(content::kTrapInverse, 1, 0);
    Start();
    Hop(kLeftX);
    EXPECT_TRUE(player->isInverseActive);
    EXPECT_TRUE(tile.isInverseActive);
    auto* anim = tile.GetComponent<engine::Animator>();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->TriggerCount("Trigger"), 1);
    tile.OnTriggerTrap(*player);  // a second landing on it
    EXPECT_TRUE(player->isInverseActive) << "a second effect would have switched inversion off";
    EXPECT_EQ(anim->TriggerCount("Trigger"), 1);
    EXPECT_EQ(Count("trap"), 1);
}

// With armor, the landing check leaves every trap alone; a relay only spares the armored player from
// spikes. The relay here is one more trigger volume under the trap part, as a template could have.
TEST_F(TrapTest, ArmorStopsTrapsOfTheLandingCheckButOnlySpikesOfARelay) {
    struct Case {
        const char* tile;
        bool actsThroughRelay;
    };
    // Each tile runs twice, once per way of being triggered, which makes ten runs. The flag
    // matters only for the relay run: armored on mud, the landing check gives no trap event and no
    // death, while the relay gives one death.
    const Case cases[] = {{content::kTrapSpike, false},
                          {content::kTrapMud, true},
                          {content::kTrapTnt, true},
                          {content::kTrapLava, true},
                          {content::kTrapInverse, true}};
    for (const Case& c : cases) {
        for (bool relay : {false, true}) {
            SCOPED_TRACE(std::string(c.tile) + (relay ? " through a relay" : " through the landing check"));
            Fresh();
            SafeSquare(3, {{1, 0}});
            TrapController& trap = Trap(c.tile, 1, 0);
            // The spike already carries an OnTrigger of its own, so a second volume is built just
            // for the other tiles.
            if (relay && trap.trapType != TrapType::TRAP_SPIKE) {
                world->BeginBuild();
                engine::GameObject& v = world->CreateGameObject("relay", &trap.transform());
                v.transform().SetLocalPosition(glm::vec3(0.0f));
                auto& box = v.AddComponent<engine::BoxCollider>();
                box.isTrigger = true;
                // With a height of 0.8 around 0.5 the box spans 0.1 to 0.9 above the part and
                // reaches 0.3 to each side. It meets a character standing on this cell but not one
                // at the centre of the next, a whole unit away.
                box.center = glm::vec3(0.0f, 0.5f, 0.0f);
                box.size = glm::vec3(0.6f, 0.8f, 0.6f);
                v.AddComponent<OnTrigger>();
                world->EndBuild();
            }
            Start();
            // Comes after Start, which creates the player, and before the hop, so that the armor
            // is already on at the landing.
            Armor();
            // A relay that has fired shows isStay as true, as the last check of this test relies
            // on. Setting it beforehand makes the spike's relay count as spent, so it does not act
            // on the landing.
            if (!relay && trap.trapType == TrapType::TRAP_SPIKE) {
                // Only what the landing check finds: keep the spike's own relay out of it.
                trap.spike->GetComponent<OnTrigger>()->isStay = true;
            }
            Hop(kLeftX);
            Seconds(1.6f);  // the spike is up within 1.1 s; the TNT's fuse is 1 s
            const bool acted = relay && c.actsThroughRelay;
            EXPECT_EQ(Count("trap") > 0, acted);
            // TNT and lava remove the player object when they kill, so the player may be read only
            // while there has been no death.
            if (Deaths() == 0) {
                ASSERT_TRUE(player->isInInvincibleMode) << "the armor lasts the whole test";
            }
            // The outcome is read where each kind leaves its mark: inversion on the player, a
            // death for mud, TNT and lava, and for spikes no death in either run.
            if (trap.trapType == TrapType::TRAP_INVERSE) {
                EXPECT_EQ(player->isInverseActive, acted);
            } else if (trap.trapType != TrapType::TRAP_SPIKE) {
                EXPECT_EQ(Deaths(), acted ? 1 : 0);
            } else {
                EXPECT_EQ(Deaths(), 0);
                // Zero deaths would also result if the spike had missed the player. In the relay
                // run isStay shows that the two did meet and that the armor is what spared it.
                EXPECT_TRUE(!relay || trap.spike->GetComponent<OnTrigger>()->isStay)
                    << "the spike's relay did fire";
            }
        }
    }
}

TEST_F(TrapTest, ASpikeStartsMovingWithinASecondAndCyclesUpAndDown) {
    float earliest = 10.0f, latest = 0.0f;
    // No player is needed here. The generator is seeded before the tile is made, so the tile's
    // random start delay follows from the seed and each run of the test sees the same 24 delays.
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        Fresh();
        engine::Random::InitState(seed);
        TrapController& trap = Trap(content::kTrapSpike, 4, 4);
        engine::GameObject* spike = trap.spike.get();
        ASSERT_NE(spike, nullptr);
        const float rest = spike->transform().position().y;
        int frame = 0;
        // The cap of 120 frames ends the wait for a spike that stays still; firstMove is then 2 s
        // and fails the limit below, which allows 1 s and two frames.
        while (spike->transform().position().y == rest && frame < 120) {
            Frames(1);
            ++frame;
        }
        const float firstMove = frame / 60.0f;
        EXPECT_LE(firstMove, 1.0f + 2.0f / 60.0f) << "seed " << seed;
        earliest = std::min(earliest, firstMove);
        latest = std::max(latest, firstMove);
        // Times count from the first movement: 0.5 s in, the spikes stand one unit up, and 1.5 s
        // in they are back down. One seed is enough, as the seed is there to vary the start.
        if (seed == 1) {
            Seconds(0.5f);
            EXPECT_NEAR(spike->transform().position().y, rest + 1.0f, 1e-4f) << "up for a second";
            Seconds(1.0f);
            EXPECT_NEAR(spike->transform().position().y, rest, 1e-4f) << "then down for two";
        }
    }
    EXPECT_LT(earliest, 0.35f) << "start times are spread over the second";
    EXPECT_GT(latest, 0.65f);
}

// The spikes warn before every rise, long enough to react and hop off (0.15 s a hop), and only
// then; the warning moves their model alone, so they rise on the very frames they did without it.
TEST_F(TrapTest, SpikesWarnBeforeEveryRiseAndRiseWhenTheyWouldHaveWithoutIt) {
    struct Trace {
        std::vector<int> rises;            // frames where the spikes start up
        std::vector<int> warnedFor;        // frames of warning right before each rise
        int warnedWhileUp = 0;             // frames warning while not resting down
        bool modelBackAtRest = true;       // the look is back in place whenever it does not warn
    };
    // Plays ten seconds of one spike tile frame by frame. Run twice with the same seed, with the
    // look enabled and disabled, it must give identical rise frames, which shows that the warning
    // neither delays the cycle nor disturbs its random start.
    auto trace = [&](uint64_t seed, bool withLook) {
        Fresh();
        engine::Random::InitState(seed);
        TrapController& trap = Trap(content::kTrapSpike, 4, 4);
        auto* look = trap.GetComponent<TrapLook>();
        EXPECT_NE(look, nullptr);
        if (look && !withLook) look->SetEnabled(false);
        // Two transforms are watched: the trap's cycle moves the part, while the look moves the
        // model below it. Measuring the part in world space and the model in local space keeps the
        // warning's motion out of the rise detection.
        engine::Transform& part = trap.spike->transform();
        engine::Transform* model = part.Find("Model");
        const glm::vec3 rest = model->localPosition();
        const float down = part.position().y;
        Trace t;
        float was = down;
        int warned = 0;
        for (int frame = 1; frame <= 60 * 10; ++frame) {
            Frames(1);
            const float y = part.position().y;
            const bool warning = look && look->spikesWarning();
            const auto resting = [&](float h) { return std::abs(h - down) < 1e-3f; };
            // A rise counts on its first frame only, when the height before was at rest and the
            // new one is above it. On the next frame the previous height is no longer at rest, so
            // the same climb is not counted again.
            if (y > was + 1e-3f && resting(was)) {
                t.rises.push_back(frame);
                t.warnedFor.push_back(warned);
            }
            // Updated after the rise check, so the count stored for a rise covers the unbroken run
            // of warning frames up to the frame before it. One frame without warning sets it back
            // to 0.
            warned = warning ? warned + 1 : 0;
            if (warning && !resting(y)) ++t.warnedWhileUp;
            if (!warning && model->localPosition() != rest) t.modelBackAtRest = false;
            was = y;
        }
        return t;
    };
    for (uint64_t seed : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(seed);
        const Trace with = trace(seed, true), without = trace(seed, false);
        // Guards the loop below, which starts at the second rise and would pass without checking
        // anything if the spikes rose once or not at all.
        ASSERT_GE(with.rises.size(), 3u);
        EXPECT_EQ(with.rises, without.rises) << "the look changes nothing of when they rise";
        for (size_t i = 1; i < with.warnedFor.size(); ++i)  // the first comes 0-1 s after the tile
            EXPECT_GE(with.warnedFor[i], static_cast<int>(TrapLook::kSpikeWarning * 60.0f) - 2) << "rise " << i;
        EXPECT_EQ(with.warnedWhileUp, 0);
        EXPECT_TRUE(with.modelBackAtRest);
    }
}

// No time is let pass after the hop: lava has no fuse, so the death is already there when Hop
// returns, and the player object is gone with it.
TEST_F(TrapTest, LavaKillsOnLanding) {
    SafeSquare(3, {{1, 0}});
    Trap(content::kTrapLava, 1, 0);
    Start();
    Hop(kLeftX);
    EXPECT_EQ(Deaths(), 1);
    EXPECT_EQ(LastCause(), "lava");
    EXPECT_FALSE(Alive());
}

// Only the spikes kill, and only once they stand through the player's feet: the plate under them
// is plain ground.
TEST_F(TrapTest, SpikesKillWhoeverStandsThereWhenTheyAreUpAndSpareWhoLandsWhileTheyAreDown) {
    struct Case {
        const char* name;
        bool upAtLanding;
        bool riseWhileStanding;
        bool hopOffFirst;
        bool dies;
    };
    const Case cases[] = {
        {"lands while down and stays down", false, false, false, false},
        {"lands while down, hops off before they rise", false, true, true, false},
        {"lands while down, still there when they rise", false, true, false, true},
        {"lands while they are up", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        SafeSquare(3, {{1, 0}});
        TrapController& trap = Trap(content::kTrapSpike, 1, 0);
        Start();
        // The tile's own cycle starts after a random delay and could raise the spikes in a case
        // that needs them down. It is stopped before the height is set by hand, or it could move
        // them again.
        trap.StopAllCoroutines();  // the cycle runs when the case says
        trap.spikeMovingSpeed = 0.1f;
        // Local height 1 is fully up and 0 is at rest, the same one-unit travel the cycle makes.
        trap.spike->transform().SetLocalPosition(glm::vec3(0, c.upAtLanding ? 1.0f : 0.0f, 0));
        Hop(kLeftX);
        Seconds(0.5f);
        // Hopping off comes before the cycle is started, so the spikes rise through an empty cell.
        if (c.hopOffFirst) Hop(kLeftX);
        if (c.riseWhileStanding) {
            trap.StartCoroutine(trap.MoveThorn());
            Seconds(0.5f);
        }
        EXPECT_EQ(Deaths(), c.dies ? 1 : 0);
        EXPECT_EQ(Alive(), !c.dies);
        if (c.dies) {
            EXPECT_EQ(LastCause(), "spike");
            EXPECT_NE(world->Find(content::kFxSpikeHit), nullptr) << "a spike leaves its hit effect";
            if (c.riseWhileStanding) {  // the cycle runs: the spikes that caught it stay up over it
                const float up = trap.spike->transform().localPosition().y;
                // Longer than a second up and two down, so a cycle that carried on would have
                // lowered the spikes by now. The case that lands on raised spikes is left out,
                // since no cycle runs there and staying up would prove nothing.
                Seconds(3.5f);
                EXPECT_NEAR(trap.spike->transform().localPosition().y, up, 1e-4f);
                EXPECT_NEAR(up, 1.0f, 1e-4f);
            }
        } else {
            EXPECT_EQ(gm->GameState(), GameState::Playing);
        }
    }
}

}  // namespace
}  // namespace hopper::testing
