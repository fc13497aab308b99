/*
 * Cuts a bird's one-piece box model into a body and two wings, then turns the wings about their
 * shoulders as it flies. Start looks for wing children under the model, builds them when they are
 * not there, and keeps references to both. Update works only through those references, so any
 * early return in Start leaves the bird unanimated.
 */
#include "content/motion/fly_clip.h"

#include <cmath>
#include <memory>

#include "content/motion/look.h"
#include "engine/mesh.h"
#include "engine/render.h"
#include "engine/world.h"

namespace hopper {

namespace {
constexpr float kTwoPi = 6.28318530718f;

// Grows the bounds from the first box, so the origin is not drawn in when a wing lies off to one
// side. A mesh with no boxes keeps the bounds it had.
void Bounds(engine::Mesh& m) {
    if (m.boxes.empty()) return;
    m.boundsMin = m.boxes.front().center - 0.5f * m.boxes.front().size;
    m.boundsMax = m.boxes.front().center + 0.5f * m.boxes.front().size;
    for (const engine::VoxelBox& b : m.boxes) {
        m.boundsMin = glm::min(m.boundsMin, b.center - 0.5f * b.size);
        m.boundsMax = glm::max(m.boundsMax, b.center + 0.5f * b.size);
    }
}
}  // namespace

void FlyClip::Start() {
    // Left unset when no parent has an Animation, which sends Update down the idle-speed branch.
    clip_ = {};
    if (auto* a = GetComponentInParent<engine::Animation>()) clip_ = a->ref<engine::Animation>();
    left_ = right_ = {};
    engine::Transform* body = motion::FindOrLiftLook(gameObject(), model);
    engine::World* world = gameObject().world();
    if (!body || !world) return;
    engine::Transform* l = body->Find(kWingLeft);
    engine::Transform* r = body->Find(kWingRight);
    if ((!l || !r) && !motion::Shown(*this)) return;  // wings cut out for nobody to see
    if (!l || !r) {
        auto* filter = body->gameObject().GetComponent<engine::MeshFilter>();
        auto* renderer = body->gameObject().GetComponent<engine::MeshRenderer>();
        if (!filter || !filter->mesh) return;
        // Split: whatever lies further out than the split line is a wing, moved into the wing's
        // own space so that it turns about the shoulder.
        const glm::vec3 hingeL(tuning.shoulder.x, tuning.shoulder.y, 0.0f);
        const glm::vec3 hingeR(-tuning.shoulder.x, tuning.shoulder.y, 0.0f);
        auto bodyMesh = std::make_shared<engine::Mesh>();
        auto wingL = std::make_shared<engine::Mesh>();
        auto wingR = std::make_shared<engine::Mesh>();
        bodyMesh->name = filter->mesh->name;
        wingL->name = filter->mesh->name + "/wingL";
        wingR->name = filter->mesh->name + "/wingR";
        for (engine::VoxelBox b : filter->mesh->boxes) {
            // The centre alone decides, and boxes are never cut: with a split at 0.2, a box 0.2
            // wide centred at 0.25 goes whole to the wing although its inner edge is at 0.15.
            if (b.center.x > tuning.wingSplitX) {
                b.center -= hingeL;
                wingL->boxes.push_back(b);
            } else if (b.center.x < -tuning.wingSplitX) {
                b.center -= hingeR;
                wingR->boxes.push_back(b);
            } else {
                bodyMesh->boxes.push_back(b);
            }
        }
        // Both sides must have boxes. Leaving before the filter's mesh is replaced keeps the model
        // whole.
        if (wingL->boxes.empty() || wingR->boxes.empty()) return;  // nothing to flap
        Bounds(*bodyMesh);
        Bounds(*wingL);
        Bounds(*wingR);
        // The source mesh was only read and its boxes copied, so other holders of it still have
        // the whole bird.
        filter->mesh = bodyMesh;
        auto make = [&](const char* name, const glm::vec3& hinge, engine::MeshPtr mesh) {
            engine::GameObject& w = world->CreateGameObject(name, body);
            w.transform().SetLocalPosition(hinge);
            w.AddComponent<engine::MeshFilter>().mesh = std::move(mesh);
            auto& wr = w.AddComponent<engine::MeshRenderer>();
            if (renderer) {
                wr.sharedMaterial = renderer->sharedMaterial;
                wr.castShadows = renderer->castShadows;
            }
            return &w.transform();
        };
        l = make(kWingLeft, hingeL, wingL);
        r = make(kWingRight, hingeR, wingR);
    }
    left_ = l->gameObject().ref();
    right_ = r->gameObject().ref();
    ownTime_ = 0.0f;
    angle_ = 0.0f;
}

void FlyClip::Update() {
    if (!left_ || !right_) return;
    bool flying = false;
    float beats = 0.0f;  // wing beats so far
    if (clip_) {
        if (clip_->IsPlaying(tuning.clip)) {
            flying = true;
            beats = (*clip_)[tuning.clip].time * tuning.flapsPerSecond;
        }
    } else if (tuning.idleSpeed > 0.0f) {
        ownTime_ += engine::Time::deltaTime() * tuning.idleSpeed;
        flying = true;
        beats = ownTime_ * tuning.flapsPerSecond;
    }
    // With a spread of 20 and a flap of 30, a quarter beat gives 50 degrees and three quarters
    // gives -10.
    angle_ = flying ? tuning.spreadAngle + tuning.flapAngle * std::sin(kTwoPi * beats) : 0.0f;
    // The angle is updated before this test, so wingAngle() stays current while the bird is not
    // shown.
    if (!motion::Shown(*this)) return;
    // Turning about the bird's forward axis: positive lifts the +x wing, the other mirrors it.
    left_->transform().SetLocalRotation(glm::angleAxis(glm::radians(angle_), glm::vec3(0, 0, 1)));
    right_->transform().SetLocalRotation(glm::angleAxis(glm::radians(-angle_), glm::vec3(0, 0, 1)));
}

}  // namespace hopper
