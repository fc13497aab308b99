// The world's boxes kept on the GPU (a real GL ES 3.0 context in a hidden window; skipped without
// a display): the picture is the one the plain path draws, and a frame uploads only what changed.
#include "platform/resident_scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/mesh.h"
#include "engine/render.h"
#include "engine/world.h"
#include "platform/gl_renderer.h"
#include "platform/glfw_window.h"
#include "platform/scene_renderer.h"

using namespace platform;

namespace {

constexpr int kWidth = 180, kHeight = 320;

engine::MeshPtr Model(std::vector<engine::VoxelBox> boxes) {
    auto m = std::make_shared<engine::Mesh>();
    m->boxes = std::move(boxes);
    return m;
}

// A land tile: grass over dirt, top face at y = 0.
engine::MeshPtr Tile(glm::vec3 grass) {
    return Model({{{0, -0.05f, 0}, {1, 0.1f, 1}, glm::vec4(grass, 1)}, {{0, -0.35f, 0}, {1, 0.5f, 1}, {0.45f, 0.3f, 0.2f, 1}}});
}

class ResidentSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        WindowOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.visible = false;
        window_ = GlfwWindow::Create(o);
        ASSERT_TRUE(window_);
        renderer_ = SceneRenderer::Create();
        ASSERT_TRUE(renderer_);
        engine::World::SetCurrent(&world_);
        engine::InputFrame screen;
        screen.screenWidth = kWidth;
        screen.screenHeight = kHeight;
        engine::Input::SetFrame(screen);

        // The game's kind of view: orthographic, down the board's diagonal.
        engine::GameObject& cam = world_.CreateGameObject("Main Camera");
        cam.SetTag("MainCamera");
        cam.transform().SetPosition({-6, 8, -6});
        cam.transform().SetRotation(engine::rot::LookRotation(glm::normalize(glm::vec3(6, -8, 6)), {0, 1, 0}));
        auto& c = cam.AddComponent<engine::Camera>();
        c.orthographicSize = 3.0f;
        c.nearClipPlane = -20.0f;
        c.farClipPlane = 40.0f;
        c.backgroundColor = {0.1f, 0.2f, 0.6f, 1};

        row_ = &world_.CreateGameObject("row");
        for (int i = 0; i < 4; ++i) {
            engine::GameObject& cell = Show("cell", Tile(i % 2 ? glm::vec3(0.5f, 0.8f, 0.3f) : glm::vec3(0.4f, 0.7f, 0.25f)),
                                            &row_->transform());
            cell.transform().SetLocalPosition({static_cast<float>(i) - 1.5f, 0, -static_cast<float>(i) + 1.5f});
        }
        tree_ = &Show("tree", Model({{{0, 0.2f, 0}, {0.2f, 0.4f, 0.2f}, {0.4f, 0.25f, 0.1f, 1}},
                                     {{0, 0.7f, 0}, {0.6f, 0.6f, 0.6f}, {0.1f, 0.5f, 0.15f, 1}}}),
                      &row_->transform());
        tree_->transform().SetLocalPosition({-0.5f, 0, 0.5f});
        // Mirrored, as an ear authored once is: it must look like its unmirrored self.
        engine::GameObject& rock = Show("rock", Model({{{0.1f, 0.15f, 0}, {0.5f, 0.3f, 0.4f}, {0.6f, 0.6f, 0.62f, 1}}}),
                                        &row_->transform());
        rock.transform().SetLocalPosition({1.5f, 0, -1.5f});
        rock.transform().SetLocalScale({-1, 1, 1});
        // A flash brighter than white, as the inverse tile's.
        flash_ = &Show("flash", Model({{{0, 0.05f, 0}, {0.6f, 0.1f, 0.6f}, {0.5f, 0.3f, 0.6f, 1}}}), &row_->transform());
        flash_->transform().SetLocalPosition({0.5f, 0, -0.5f});
        flash_->GetComponent<engine::MeshRenderer>()->material().SetColor("_Color", {1.6f, 1.5f, 1.8f, 1});
        // The sea: a water tile that casts nothing.
        engine::GameObject& sea = Show("sea", Model({{{0, -0.3f, 0}, {8, 0.4f, 8}, {0.2f, 0.5f, 0.9f, 1}}}));
        sea.transform().SetPosition({0, -0.4f, 0});
        sea.GetComponent<engine::MeshRenderer>()->castShadows = false;
        sea.GetComponent<engine::MeshRenderer>()->renderFlags |= engine::MeshRenderer::kWater;
    }

    engine::GameObject& Show(const std::string& name, engine::MeshPtr model, engine::Transform* parent = nullptr) {
        engine::GameObject& g = world_.CreateGameObject(name, parent);
        g.AddComponent<engine::MeshFilter>().mesh = std::move(model);
        g.AddComponent<engine::MeshRenderer>();
        return g;
    }

    std::vector<uint8_t> Draw() {
        stats_ = renderer_->Render(world_, kWidth, kHeight);
        return ReadPixelsTopDown(kWidth, kHeight);
    }

    // Pixels whose colour differs by more than `tolerance` in some channel.
    static int Differ(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance = 8) {
        int n = 0;
        for (size_t i = 0; i + 3 < a.size(); i += 4)
            for (int k = 0; k < 3; ++k)
                if (std::abs(a[i + k] - b[i + k]) > tolerance) {
                    ++n;
                    break;
                }
        return n;
    }

    std::unique_ptr<GlfwWindow> window_;
    std::unique_ptr<SceneRenderer> renderer_;
    engine::World world_;
    engine::GameObject* row_ = nullptr;
    engine::GameObject* tree_ = nullptr;
    engine::GameObject* flash_ = nullptr;
    RenderStats stats_;
};

TEST_F(ResidentSceneTest, DrawsThePicturePlainBoxesDraw) {
    renderer_->SetResident(false);
    const std::vector<uint8_t> plain = Draw();
    renderer_->SetResident(true);
    const std::vector<uint8_t> resident = Draw();
    // Only the edges where two pixels' centres fall on a face boundary may round the other way.
    EXPECT_LT(Differ(plain, resident), kWidth * kHeight / 500);
    EXPECT_LT(Differ(plain, resident, 1), kWidth * kHeight / 100);

    // Moved, turned, tinted afresh: once all is still again (what moves throws its shadow on the
    // ground meanwhile), the same picture again.
    row_->transform().SetPosition({0.3f, -0.2f, 0.1f});
    tree_->transform().SetLocalRotation(engine::rot::Euler({0, 30, 0}));
    flash_->GetComponent<engine::MeshRenderer>()->material().SetColor("_Color", {0.5f, 2.0f, 0.5f, 1});
    Draw();
    EXPECT_GT(renderer_->residentScene()->counts().moving, 0);
    for (uint64_t i = 0; i < ResidentScene::kRestFrames; ++i) Draw();
    EXPECT_EQ(renderer_->residentScene()->counts().moving, 0);
    const std::vector<uint8_t> still = Draw();
    renderer_->SetResident(false);
    EXPECT_LT(Differ(Draw(), still), kWidth * kHeight / 500);
}

TEST_F(ResidentSceneTest, AFrameUploadsOnlyWhatChanged) {
    Draw();
    const size_t meshes = renderer_->gl().residentCount();
    EXPECT_EQ(meshes, 8u) << "four cells, a tree, a rock, the flash, the sea";
    Draw();
    EXPECT_EQ(stats_.bytesUploaded, 0) << "nothing moved";

    // The row sinks: its children are placed relative to it; its anchor goes up, and the tinted
    // tile's own, which hangs from the row too.
    row_->transform().Translate({0, -0.1f, 0});
    Draw();
    EXPECT_EQ(stats_.bytesUploaded, 2 * 64);
    EXPECT_EQ(renderer_->residentScene()->counts().built, 0);

    // The tree moves on its own: placed once relative to itself, then its own anchor each move.
    tree_->transform().Translate({0.1f, 0, 0});
    Draw();
    EXPECT_EQ(renderer_->residentScene()->counts().built, 1);
    tree_->transform().Translate({0.1f, 0, 0});
    Draw();
    EXPECT_EQ(stats_.bytesUploaded, 64);
    EXPECT_EQ(renderer_->residentScene()->counts().built, 0);

    // A flash: the tinted tile's own anchor.
    flash_->GetComponent<engine::MeshRenderer>()->material().SetColor("_Color", {1.2f, 1.2f, 1.2f, 1});
    Draw();
    EXPECT_EQ(stats_.bytesUploaded, 64);

    // A renderer gone, disabled or destroyed, leaves the GPU; back again, it is rebuilt.
    flash_->GetComponent<engine::MeshRenderer>()->SetEnabled(false);
    Draw();
    EXPECT_EQ(renderer_->gl().residentCount(), meshes - 1);
    flash_->GetComponent<engine::MeshRenderer>()->SetEnabled(true);
    Draw();
    EXPECT_EQ(renderer_->gl().residentCount(), meshes);
    world_.DestroyImmediate(*row_);
    Draw();
    EXPECT_EQ(renderer_->gl().residentCount(), 1u) << "the sea";
    EXPECT_EQ(renderer_->gl().anchorCount(), 0u) << "the sea hangs from the world itself";
}

TEST_F(ResidentSceneTest, AModelSwappedOrHiddenShowsAtOnce) {
    std::vector<uint8_t> before = Draw();
    auto* filter = tree_->GetComponent<engine::MeshFilter>();
    filter->mesh = Model({{{0, 0.5f, 0}, {0.7f, 1.0f, 0.7f}, {1, 0, 0, 1}}});
    std::vector<uint8_t> swapped = Draw();
    EXPECT_GT(Differ(before, swapped), 100) << "the red block shows";
    tree_->SetActive(false);
    std::vector<uint8_t> hidden = Draw();
    EXPECT_GT(Differ(swapped, hidden), 100);
    renderer_->SetResident(false);
    EXPECT_LT(Differ(Draw(), hidden), kWidth * kHeight / 500) << "the plain path agrees";
}

TEST_F(ResidentSceneTest, TheKeptShadowIsDrawnAgainOnlyWhereACasterChanged) {
    Draw();
    Draw();
    EXPECT_EQ(stats_.shadowRedraws, 0) << "nothing changed: the kept map serves";
    tree_->transform().Translate({0.05f, 0, 0});  // the tree starts moving: it leaves the kept map
    Draw();
    EXPECT_EQ(stats_.shadowRedraws, 1);
    tree_->transform().Translate({0.05f, 0, 0});
    Draw();
    EXPECT_EQ(stats_.shadowRedraws, 0) << "a mover is drawn over a copy of the kept map, never into it";
    for (uint64_t i = 0; i < ResidentScene::kRestFrames; ++i) Draw();
    EXPECT_EQ(stats_.shadowRedraws, 1) << "still long enough: back in the kept map";
    Draw();
    EXPECT_EQ(stats_.shadowRedraws, 0);
}

// Sea tiles wholly inside the land's blocks are not drawn: no view can see them. The game's tile:
// two units wide, half a cell off the land's grid, its top just under the land's earth.
TEST_F(ResidentSceneTest, SeaUnderTheLandIsNotDrawnAndShowsWhenTheLandGoes) {
    world_.DestroyImmediate(*row_);
    engine::GameObject& land = world_.CreateGameObject("land");
    std::vector<engine::GameObject*> cells;
    for (int x = -1; x <= 1; ++x)
        for (int z = -1; z <= 1; ++z) {
            cells.push_back(&Show("cell", Tile({0.4f, 0.7f, 0.25f}), &land.transform()));
            cells.back()->transform().SetLocalPosition({static_cast<float>(x), 0, static_cast<float>(z)});
        }
    engine::GameObject& waves = world_.CreateGameObject("waves");
    waves.transform().SetPosition({0, -0.45f, 0});
    engine::GameObject& tile = Show("wave", Model({{{0, -0.0675f, 0}, {1, 0.105f, 1}, {0.3f, 0.6f, 1.0f, 1}},
                                                   {{0, -0.31f, 0}, {1, 0.38f, 1}, {0.1f, 0.3f, 0.7f, 1}}}),
                                    &waves.transform());
    tile.transform().SetLocalScale({2, 1, 2});
    tile.GetComponent<engine::MeshRenderer>()->castShadows = false;
    tile.GetComponent<engine::MeshRenderer>()->renderFlags |= engine::MeshRenderer::kWater;

    auto covered = [&] { return renderer_->residentScene()->counts().seaCovered; };
    auto samePicture = [&](const char* what) {
        const std::vector<uint8_t> resident = Draw();
        renderer_->SetResident(false);
        EXPECT_LT(Differ(Draw(), resident), kWidth * kHeight / 500) << what;
        renderer_->SetResident(true);
    };
    Draw();
    EXPECT_EQ(covered(), 1);
    samePicture("under the land");

    cells.front()->SetActive(false);  // a corner cell gone: a quarter of the tile shows
    Draw();
    EXPECT_EQ(covered(), 0);
    samePicture("a cell gone");
    cells.front()->SetActive(true);
    Draw();
    EXPECT_EQ(covered(), 1);

    land.transform().Translate({0, -0.2f, 0});  // sinking, still over the sea's surface and waves
    Draw();
    EXPECT_EQ(covered(), 1);
    land.transform().Translate({0, -0.35f, 0});  // sunk: the sea's surface is above the land
    Draw();
    EXPECT_EQ(covered(), 0);
    for (uint64_t i = 0; i < ResidentScene::kRestFrames; ++i) Draw();
    samePicture("sunk");

    land.transform().Translate({0, 0.55f, 0});
    land.transform().SetRotation(engine::rot::Euler({0, 30, 0}));  // turned off the grid
    Draw();
    EXPECT_EQ(covered(), 0);
}

// Where a point on the ground shows on screen, x and y in pixels from the bottom-left.
glm::ivec2 OnScreen(glm::vec3 p) {
    const engine::Camera* cam = engine::Camera::main();
    const glm::vec4 c = cam->projectionMatrix() * cam->worldToCameraMatrix() * glm::vec4(p, 1.0f);
    return {static_cast<int>((c.x / c.w * 0.5f + 0.5f) * kWidth), static_cast<int>((c.y / c.w * 0.5f + 0.5f) * kHeight)};
}

TEST_F(ResidentSceneTest, WhatMovesCastsAsDarkAShadowDrawnEitherWay) {
    // A tall post on the third cell, resting, then moving: its shadow falls on that cell.
    engine::GameObject& post = Show("post", Model({{{0, 0.6f, 0}, {0.2f, 1.2f, 0.2f}, {0.9f, 0.9f, 0.9f, 1}}}));
    post.transform().SetPosition({0.5f, 0, -0.5f});
    world_.DestroyImmediate(*flash_);
    const glm::vec3 light = glm::normalize(LightDesc{}.direction);
    const glm::vec3 up(0.5f, 0.3f, -0.5f);
    const glm::vec3 onGround = up - light * (up.y / light.y);  // where the post's point 0.3 up falls
    const glm::ivec2 at = OnScreen(onGround);
    auto red = [&](const std::vector<uint8_t>& px) { return px[(static_cast<size_t>(kHeight - 1 - at.y) * kWidth + at.x) * 4]; };
    const int resting = red(Draw());
    for (bool inMap : {true, false}) {
        renderer_->shadows().moversInMap = inMap;
        post.transform().Translate({0, 0.001f, 0});
        Draw();
        post.transform().Translate({0, -0.001f, 0});
        const int moving = red(Draw());
        EXPECT_EQ(renderer_->residentScene()->counts().moving, 1);
        post.SetActive(false);
        const int none = red(Draw());
        post.SetActive(true);
        EXPECT_LT(resting + 20, none) << "the kept shadow";
        EXPECT_LT(moving + 20, none) << (inMap ? "drawn into the map" : "thrown on the ground");
        EXPECT_NEAR(moving, resting, 12) << "about as dark";
    }
}

}  // namespace
