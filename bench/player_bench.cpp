// The cost of the player's frame: one hop from tap to landing check, on a small board.
#include <benchmark/benchmark.h>

#include <string>

#include "content/player_content.h"
#include "content/templates.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "platform/file_assets.h"
#include "player/player_controller.h"

namespace {

void SetTouch(bool down, float x) {
    engine::InputFrame f;
    if (down) f.touches.push_back({0, glm::vec2(x, 960.0f), engine::TouchPhase::Began});
    engine::Input::SetFrame(f);
}

}  // namespace

// Tap, the nine frames of the hop, its closing step and the landing check of the next free frame.
static void BM_HopFromTapToLanding(benchmark::State& state) {
    engine::World world;  // a game of its own: the templates below are its
    platform::InstallFileAssets();
    std::string error;
    if (!hopper::content::BuildPlayerTemplates(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    engine::Random::InitState(1);
    world.BeginBuild();
    for (int x = 0; x < 7; ++x)
        for (int z = 0; z < 7; ++z) {
            engine::GameObject& cell = world.CreateGameObject("cell");
            cell.SetTag("SafeLand");
            cell.transform().SetPosition(glm::vec3(x, 0, z));
            cell.AddComponent<engine::BoxCollider>().center = glm::vec3(0, -0.5f, 0);
        }
    engine::GameObject& obj = world.CreateGameObject("GameManager");
    auto& gm = obj.AddComponent<hopper::GameManager>();
    gm.defaultCharacter = hopper::content::CharacterTemplates().front();
    world.EndBuild();
    auto* player = world.FindObjectOfType<hopper::PlayerController>();
    SetTouch(false, 0);
    world.Frame(1.0 / 60.0);
    int hops = 0;
    for (auto _ : state) {
        SetTouch(true, (hops & 1) ? 810.0f : 270.0f);
        world.Frame(1.0 / 60.0);
        SetTouch(false, 0);
        for (int i = 0; i < 11; ++i) world.Frame(1.0 / 60.0);
        if (++hops % 8 == 0) player->transform().SetPosition(glm::vec3(1, 0, 1));  // stay on the board
    }
    state.counters["score"] = gm.score;
    state.counters["frames/hop"] = 12;
}
BENCHMARK(BM_HopFromTapToLanding)->Unit(benchmark::kMicrosecond);
