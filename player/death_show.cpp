#include "player/death_show.h"

#include <algorithm>
#include <cmath>

#include "camera/camera_shake.h"
#include "engine/render.h"
#include "engine/world.h"
#include "hazards/eagle.h"

namespace hopper {

namespace {

const glm::vec3 kUp(0.0f, 1.0f, 0.0f);

float Ease(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return 1.0f - (1.0f - t) * (1.0f - t);
}

void Tint(engine::GameObject& obj, const glm::vec4& c) {
    if (auto* mr = obj.GetComponent<engine::MeshRenderer>()) mr->material().SetColor("_Color", c);
}

glm::vec4 Blend(const glm::vec4& a, const glm::vec4& b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

const glm::vec4 kPlain(1.0f), kSoot(0.28f, 0.24f, 0.24f, 1.0f), kMud(0.62f, 0.45f, 0.30f, 1.0f);

}  // namespace

DeathShow* DeathShow::Begin(PlayerController& who, DeathCause cause) {
    engine::World* world = engine::World::Current();
    if (!world) return nullptr;
    engine::GameObject& obj = world->CreateGameObject(kName);
    auto& show = obj.AddComponent<DeathShow>();
    show.cause = cause;
    show.player = who.gameObject().ref();
    show.origin = who.transform().position();
    obj.transform().SetPosition(show.origin);

    // The stand-in wears the figure's look where the figure stands; the figure itself steps aside.
    engine::GameObject& stand = world->CreateGameObject("Figure", &obj.transform());
    if (engine::GameObject* fig = who.playerMesh.get()) {
        stand.transform().SetPosition(fig->transform().position());
        stand.transform().SetRotation(fig->transform().rotation());
        stand.transform().SetLocalScale(fig->transform().localScale());
        show.facing = fig->transform().rotation();
        if (auto* mf = fig->GetComponent<engine::MeshFilter>())
            stand.AddComponent<engine::MeshFilter>().mesh = mf->mesh;
        if (auto* mr = fig->GetComponent<engine::MeshRenderer>())
            stand.AddComponent<engine::MeshRenderer>().sharedMaterial = mr->sharedMaterial;
        fig->SetActive(false);
    }
    show.figure = stand.ref();

    // The hit: the character freezes in the pose it was caught in for a blink while the camera
    // takes the knock. Game time runs on: the run's own timing stays what it always was.
    CameraShake::Shake(kShakeTime, kShakeAmount);
    return &show;
}

void DeathShow::Update() {
    age_ += engine::Time::deltaTime();
    Pose(std::max(0.0f, age_ - kHitStop));
}

void DeathShow::Pose(float t) {
    engine::GameObject* fig = figure.get();
    if (!fig) return;
    engine::Transform& f = fig->transform();
    // Where the character is now: falls and mud carry it down; a removed one stays where it died.
    const glm::vec3 base = player ? player->transform().position() : origin;
    const glm::vec3 right = facing * glm::vec3(1, 0, 0);
    switch (cause) {
        case DeathCause::Enemy: {  // flattened by the vehicle
            const float k = Ease(t / 0.08f);
            f.SetLocalScale(glm::vec3(1.0f + 0.5f * k, 1.0f - 0.85f * k, 1.0f + 0.5f * k));
            f.SetPosition(base + kUp * 0.02f);
            break;
        }
        case DeathCause::Lava: {  // burnt, then swallowed slowly
            Tint(*fig, Blend(kPlain, kSoot, t / 0.2f));
            const float shiver = t < 0.5f ? std::sin(t * 60.0f) * 0.04f : 0.0f;
            f.SetPosition(origin + right * shiver - kUp * (std::min(t, 1.6f) * 0.45f));
            break;
        }
        case DeathCause::Spike: {  // tossed off the spikes onto its back
            const float y = std::max(0.0f, 2.6f * t - 6.0f * t * t);
            f.SetPosition(origin + kUp * (0.85f + y));
            f.SetRotation(engine::rot::AngleAxis(-90.0f * Ease(t / 0.45f), right) * facing);
            Tint(*fig, Blend(kPlain, glm::vec4(1.0f, 0.7f, 0.7f, 1.0f), t / 0.3f));
            break;
        }
        case DeathCause::Mud: {  // struggles as it goes under
            f.SetPosition(base);
            f.SetRotation(engine::rot::AngleAxis(std::sin(t * 11.0f) * 14.0f, right) * facing);
            Tint(*fig, Blend(kPlain, kMud, t / 1.2f));
            break;
        }
        case DeathCause::Tnt: {  // blown up toward the viewer, spinning
            const glm::vec3 toViewer(-0.7f, 0.0f, -0.7f);
            f.SetPosition(origin + toViewer * (1.6f * t) + kUp * (0.3f + 8.0f * t - 8.0f * t * t));
            f.SetRotation(engine::rot::AngleAxis(720.0f * t, glm::vec3(0.7f, 0.0f, -0.7f)) * facing);
            Tint(*fig, Blend(kPlain, kSoot, t / 0.15f));
            break;
        }
        case DeathCause::Eagle: {        // trembles, then hangs from the talons
            if (t < kGrab - kHitStop) {  // the talons close on the eagle's clock, not the show's
                f.SetPosition(origin + right * (std::sin(t * 80.0f) * 0.05f));
                carriedFrom_ = f.position();
                break;
            }
            Eagle* eagle = engine::FindObjectOfType<Eagle>();
            engine::Transform* model = eagle ? eagle->transform().Find("Model") : nullptr;
            if (model)
                f.SetPosition(model->position() - kUp * 0.75f);
            else
                f.SetPosition(carriedFrom_ +
                              kUp * (6.0f * (t - kGrab + kHitStop)));  // gone with it past the edge
            f.SetRotation(engine::rot::AngleAxis(std::sin(t * 14.0f) * 18.0f, right) * facing);
            break;
        }
        case DeathCause::Fall:
        case DeathCause::Ground: {  // tumbling down out of sight
            f.SetPosition(base);
            const float spin = cause == DeathCause::Fall ? 320.0f : 120.0f;
            f.SetRotation(engine::rot::AngleAxis(spin * t, right) * facing);
            break;
        }
    }
}

}  // namespace hopper
