#include "player/death_show.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "camera/camera_controller.h"
#include "camera/camera_shake.h"
#include "content/motion/particle_burst.h"
#include "engine/mesh.h"
#include "engine/render.h"
#include "engine/world.h"
#include "engine/physics.h"
#include "hazards/eagle.h"
#include "hazards/trap_controller.h"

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
// Singed by the blast, not burnt through: dark enough to tell, light enough that the figure is still
// told from the blast's dark chunks and from the sea it lands in.
const glm::vec4 kSinged(0.55f, 0.47f, 0.43f, 1.0f);

constexpr float kMudBubbleEvery = 0.35f;  // seconds between the mud's burps over the caught figure
constexpr float kCrumbleShake = 0.06f;    // the cell jolts this long before its pieces fall in
constexpr float kCarryTime = 1.8f;        // the eagle's stand-in climbs away over this long
constexpr float kBlastReach = 1.1f;       // how far toward the viewer the blast throws the figure

// The mud tile that caught a character, which may have been leaving it mid-hop (so it stood on no
// ground of its own): the mud trap nearest to where it was caught, within a cell.
engine::GameObject* MudUnder(const glm::vec3& at) {
    engine::World* world = engine::World::Current();
    if (!world) return nullptr;
    engine::GameObject* best = nullptr;
    float nearest = 1.0f;
    for (TrapController* t : world->FindObjectsOfType<TrapController>()) {
        if (t->trapType != TrapType::TRAP_MUD) continue;
        const glm::vec3 d = t->transform().position() - at;
        const float flat = std::hypot(d.x, d.z);
        if (flat < nearest) nearest = flat, best = &t->gameObject();
    }
    return best;
}

// Calls `f` for every look under `root` that is on screen now.
template <class F>
void ForEachLook(engine::GameObject& root, F&& f) {
    if (!root.activeSelf()) return;
    auto* mf = root.GetComponent<engine::MeshFilter>();
    auto* mr = root.GetComponent<engine::MeshRenderer>();
    if (mf && mf->mesh && mr && mr->enabled()) f(root, *mf, *mr);
    for (engine::Transform* c : root.transform().children()) ForEachLook(c->gameObject(), f);
}

// A copy of every look of `ground` where it stands now, under `parent`; the originals stop drawing
// (they sink out of sight with the real ground, which the run's rules move).
void CopyLooks(engine::World& world, engine::GameObject& ground, engine::Transform& parent) {
    ForEachLook(ground, [&](engine::GameObject& g, engine::MeshFilter& mf, engine::MeshRenderer& mr) {
        engine::GameObject& copy = world.CreateGameObject(g.name(), &parent);
        copy.transform().SetPosition(g.transform().position());
        copy.transform().SetRotation(g.transform().rotation());
        copy.transform().SetLocalScale(g.transform().lossyScale());
        copy.AddComponent<engine::MeshFilter>().mesh = mf.mesh;
        auto& r = copy.AddComponent<engine::MeshRenderer>();
        r.sharedMaterial = mr.sharedMaterial;
        r.renderFlags = mr.renderFlags;
        mr.SetEnabled(false);
    });
}

// The cell as four quarters round its centre, each its own look: every box of the cell's looks is cut
// along the two middle lines. The originals stop drawing.
std::vector<engine::Ref<engine::GameObject>> BreakIntoQuarters(engine::World& world, engine::GameObject& ground,
                                                               engine::Transform& parent) {
    std::vector<engine::VoxelBox> boxes;
    const glm::mat4 toGround = ground.transform().worldToLocalMatrix();
    ForEachLook(ground, [&](engine::GameObject& g, engine::MeshFilter& mf, engine::MeshRenderer& mr) {
        const glm::mat4 m = toGround * g.transform().localToWorldMatrix();
        const glm::mat3 a(m);
        const glm::mat3 reach(glm::abs(a[0]), glm::abs(a[1]), glm::abs(a[2]));
        for (const engine::VoxelBox& b : mf.mesh->boxes)
            boxes.push_back({glm::vec3(m * glm::vec4(b.center, 1.0f)), reach * b.size, b.color});
        mr.SetEnabled(false);
    });
    std::vector<engine::Ref<engine::GameObject>> out;
    for (int q = 0; q < 4; ++q) {
        const glm::vec2 side(q & 1 ? 1.0f : -1.0f, q & 2 ? 1.0f : -1.0f);
        const glm::vec3 centre(side.x * 0.25f, 0.0f, side.y * 0.25f);
        auto mesh = std::make_shared<engine::Mesh>();
        mesh->name = "crumble";
        for (const engine::VoxelBox& b : boxes) {
            glm::vec3 lo = b.center - b.size * 0.5f, hi = b.center + b.size * 0.5f;
            // This quarter's side of each middle line.
            if (side.x < 0) hi.x = std::min(hi.x, 0.0f); else lo.x = std::max(lo.x, 0.0f);
            if (side.y < 0) hi.z = std::min(hi.z, 0.0f); else lo.z = std::max(lo.z, 0.0f);
            if (hi.x - lo.x < 1e-3f || hi.z - lo.z < 1e-3f) continue;
            engine::VoxelBox cut{(lo + hi) * 0.5f - centre, hi - lo, b.color};
            if (mesh->boxes.empty()) mesh->boundsMin = lo - centre, mesh->boundsMax = hi - centre;
            mesh->boundsMin = glm::min(mesh->boundsMin, lo - centre);
            mesh->boundsMax = glm::max(mesh->boundsMax, hi - centre);
            mesh->boxes.push_back(cut);
        }
        if (mesh->boxes.empty()) continue;
        engine::GameObject& piece = world.CreateGameObject("Chunk", &parent);
        piece.transform().SetPosition(ground.transform().TransformPoint(centre));
        piece.transform().SetRotation(ground.transform().rotation());
        piece.AddComponent<engine::MeshFilter>().mesh = mesh;
        piece.AddComponent<engine::MeshRenderer>();
        out.push_back(piece.ref());
    }
    return out;
}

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

    // The ground the character dies with stays in view in its stand-in; the real one sinks at once.
    engine::GameObject* g = who.currentGround.get();
    if (cause == DeathCause::Mud) g = MudUnder(show.origin);
    if (g && (cause == DeathCause::Mud || cause == DeathCause::Ground)) {
        engine::GameObject& at = world->CreateGameObject("Ground", &obj.transform());
        at.transform().SetPosition(g->transform().position());
        if (cause == DeathCause::Mud)
            CopyLooks(*world, *g, at.transform());
        else
            show.chunks = BreakIntoQuarters(*world, *g, at.transform());
        show.ground = at.ref();
        if (cause == DeathCause::Ground) SpawnBurst("crumble", g->transform().position());
    }

    // The camera brings a death at the screen's edge into the middle, and keeps it there.
    if (auto* rig = engine::FindObjectOfType<CameraController>()) {
        rig->KeepInView(show.figure);
        if (engine::GameObject* sea = rig->waves.get()) show.seaLevel = sea->transform().position().y - 0.02f;
    }
    if (cause == DeathCause::Lava) SpawnBurst("burnt", show.origin);
    if (cause == DeathCause::Tnt) {
        // Thrown toward the viewer onto the cell there, or on into the sea when there is none.
        const glm::vec3 lands = show.origin + glm::vec3(-0.7f, 0.0f, -0.7f) * kBlastReach;
        engine::RaycastHit hit;
        show.blastFloor_ = engine::Physics::Raycast(lands + kUp * 0.5f, -kUp, hit, 1.5f) ? 0.0f : show.seaLevel;
    }

    // The hit: the character freezes in the pose it was caught in for a blink while the camera
    // takes the knock. Game time runs on: the run's own timing stays what it always was.
    CameraShake::Shake(kShakeTime, kShakeAmount);
    return &show;
}

void DeathShow::Update() {
    const float before = age_;
    age_ += engine::Time::deltaTime();
    if (cause == DeathCause::Mud && std::floor(age_ / kMudBubbleEvery) != std::floor(before / kMudBubbleEvery))
        SpawnBurst("mudBubbles", origin + kUp * 0.02f);
    Pose(std::max(0.0f, age_ - kHitStop));
}

void DeathShow::FallIntoTheSea(engine::Transform& f, const glm::vec3& right, float t) {
    // Down past the edge, tumbling, onto the water; then it bobs there, going under slowly.
    constexpr float kDrop = 3.9f;  // half the fall's pull: slower than the real thing, so it is seen
    const float depth = std::max(0.0f, origin.y - seaLevel);
    const float contact = std::sqrt(depth / kDrop);
    if (t < contact) {
        f.SetPosition(origin - kUp * (kDrop * t * t));
        f.SetRotation(engine::rot::AngleAxis(150.0f * t, right) * facing);
        return;
    }
    if (!splashed_) {
        splashed_ = true;
        SpawnBurst("splash", glm::vec3(origin.x, seaLevel, origin.z));
    }
    Afloat(f, origin, engine::rot::AngleAxis(150.0f * contact, right) * facing, right, t - contact);
}

void DeathShow::Afloat(engine::Transform& f, const glm::vec3& at, const glm::quat& cameDown, const glm::vec3& right,
                       float u) {
    // Afloat for a moment, head and shoulders out, then slowly under. It rights itself from however
    // it came down.
    const float bob = 0.05f * std::sin(u * 7.0f);
    const float under = 0.18f + 0.35f * std::max(0.0f, u - 0.9f);
    f.SetPosition(glm::vec3(at.x, seaLevel, at.z) - kUp * (under - bob));
    const glm::quat upright = engine::rot::AngleAxis(25.0f + 8.0f * std::sin(u * 5.0f), right) * facing;
    f.SetRotation(glm::slerp(cameDown, upright, Ease(u / 0.4f)));
}

void DeathShow::BlownUp(engine::Transform& f, float t) {
    // Up and over toward the viewer, spinning, down on its back in front (or into the sea).
    const glm::vec3 toViewer(-0.7f, 0.0f, -0.7f);
    const glm::vec3 spinAxis(0.7f, 0.0f, -0.7f);
    const float y = 0.3f + 5.0f * t - 9.0f * t * t;
    const float landed = (5.0f + std::sqrt(25.0f + 36.0f * (0.3f - blastFloor_))) / 18.0f;
    if (t < landed) {
        f.SetPosition(origin + toViewer * (kBlastReach * t / landed) + kUp * y);
        f.SetRotation(engine::rot::AngleAxis(720.0f * t, spinAxis) * facing);
        return;
    }
    const glm::vec3 down = origin + toViewer * kBlastReach + kUp * blastFloor_;
    if (blastFloor_ < 0.0f) {  // into the sea, where it floats a while as a fall does
        if (!splashed_) {
            splashed_ = true;
            SpawnBurst("splash", glm::vec3(down.x, seaLevel, down.z));
        }
        Afloat(f, down, engine::rot::AngleAxis(720.0f * landed, spinAxis) * facing, facing * glm::vec3(1, 0, 0),
               t - landed);
        return;
    }
    // Flat on its back, with a last small bounce.
    const float u = t - landed;
    const float bounce = u < 0.25f ? 0.5f * u * (0.25f - u) * 4.0f : 0.0f;
    f.SetPosition(down + kUp * (0.12f + bounce));
    f.SetRotation(engine::rot::AngleAxis(-90.0f, spinAxis) * facing);
}

void DeathShow::CarriedOff(engine::Transform& f, const glm::vec3& right, float t) {
    if (t < kGrab - kHitStop) {  // trembles; the talons close on the eagle's clock, not the show's
        f.SetPosition(origin + right * (std::sin(t * 80.0f) * 0.05f));
        carriedFrom_ = f.position();
        return;
    }
    // The eagle's own look brings it down on the figure; from the grab on its stand-in carries the
    // figure up and away over the board, slowly enough to be watched.
    if (!grabbed_) {
        grabbed_ = true;
        engine::World* world = engine::World::Current();
        Eagle* eagle = engine::FindObjectOfType<Eagle>();
        engine::Transform* model = eagle ? eagle->transform().Find("Model") : nullptr;
        if (world && model) {
            engine::GameObject& c = world->CreateGameObject("Carrier", &transform());
            c.transform().SetPosition(model->position());
            c.transform().SetRotation(model->rotation());
            CopyLooks(*world, model->gameObject(), c.transform());
            carrier = c.ref();
            grabbedAt_ = model->position();
        } else {
            grabbedAt_ = carriedFrom_ + kUp * 0.75f;
        }
    }
    const float k = std::min(1.0f, (t - kGrab + kHitStop) / kCarryTime);
    const glm::vec3 away = grabbedAt_ + glm::vec3(-3.5f, 5.0f, -1.0f);
    const glm::vec3 at = grabbedAt_ + (away - grabbedAt_) * (k * k);
    if (engine::GameObject* c = carrier.get()) c->transform().SetPosition(at);
    f.SetPosition(at - kUp * 0.75f);
    f.SetRotation(engine::rot::AngleAxis(std::sin(t * 14.0f) * 18.0f, right) * facing);
}

void DeathShow::Crumble(float t) {
    // It cracks along the middle lines at once and the quarters tip in like trapdoors, hinged on
    // their outer corners, one a little after another; the figure goes down among them. Broken at a
    // glance, and still in view when the card comes: the sea is less than half a cell below, so the
    // pieces tip only so far that their inner corners stay over the water.
    const float u = std::max(0.0f, t - kCrumbleShake);
    float drop = 0.0f;
    for (size_t i = 0; i < chunks.size(); ++i) {
        engine::GameObject* piece = chunks[i].get();
        if (!piece) continue;
        engine::Transform& p = piece->transform();
        const glm::vec3 home = p.parent() ? p.parent()->position() : origin;
        const glm::vec3 side = glm::vec3(i & 1 ? 1.0f : -1.0f, 0.0f, i & 2 ? 1.0f : -1.0f);
        const float pace = 1.0f + 0.2f * static_cast<float>(i);
        const float shake = t < kCrumbleShake ? 0.025f * std::sin(t * 90.0f + static_cast<float>(i)) : 0.0f;
        const float apart = 0.02f + 0.03f * Ease(t / 0.25f);
        const float tip = std::min(25.0f, (10.0f + 40.0f * u) * pace);
        const float down = (0.02f * u + 0.05f * u * u) * pace;
        drop += down / static_cast<float>(chunks.size());
        const glm::quat r = engine::rot::AngleAxis(tip, glm::normalize(glm::cross(side, kUp)));
        const glm::vec3 hinge = home + side * (0.5f + apart);
        p.SetPosition(hinge + r * (side * -0.25f) + glm::vec3(shake, -down, -shake));
        p.SetRotation(r);
    }
    if (engine::GameObject* fig = figure.get()) {
        // It drops into the opening at once, then goes down with the pieces.
        const float shake = t < kCrumbleShake ? 0.03f * std::sin(t * 80.0f) : 0.0f;
        const float sunk = 0.12f * Ease(t / 0.2f) + 0.25f * u + 0.35f * drop;
        const glm::vec3 right = facing * glm::vec3(1, 0, 0);
        fig->transform().SetPosition(origin + right * shake - kUp * sunk);
        fig->transform().SetRotation(engine::rot::AngleAxis(std::sin(t * 9.0f) * 12.0f * std::min(1.0f, u * 3.0f), right) *
                                     facing);
    }
}

void DeathShow::Pose(float t) {
    engine::GameObject* fig = figure.get();
    if (!fig) return;
    engine::Transform& f = fig->transform();
    const glm::vec3 right = facing * glm::vec3(1, 0, 0);
    switch (cause) {
        case DeathCause::Enemy: {  // knocked up over the vehicle, tumbling, and flat on the road behind it
            constexpr float kLand = 0.566f;  // when the arc below comes back down to the road
            if (t < kLand) {
                f.SetPosition(origin + kUp * (0.1f + 6.5f * t - 11.8f * t * t));
                f.SetRotation(engine::rot::AngleAxis(-540.0f * t, right) * facing);
                break;
            }
            const float k = Ease((t - kLand) / 0.08f);
            f.SetRotation(facing);
            f.SetLocalScale(glm::vec3(1.0f + 0.5f * k, 1.0f - 0.85f * k, 1.0f + 0.5f * k));
            f.SetPosition(origin + kUp * 0.02f);
            break;
        }
        case DeathCause::Lava: {  // burnt, then swallowed slowly, smoking
            Tint(*fig, Blend(kPlain, kSoot, t / 0.2f));
            const float shiver = t < 0.5f ? std::sin(t * 60.0f) * 0.04f : 0.0f;
            f.SetPosition(origin + right * shiver - kUp * (std::min(t, 2.0f) * 0.28f));
            break;
        }
        case DeathCause::Spike: {  // tossed off the spikes, and down onto them on its back
            const float y = std::max(0.0f, 2.6f * t - 6.0f * t * t);
            f.SetPosition(origin + kUp * (0.85f + y));
            f.SetRotation(engine::rot::AngleAxis(-90.0f * Ease(t / 0.45f), right) * facing);
            Tint(*fig, Blend(kPlain, glm::vec4(1.0f, 0.7f, 0.7f, 1.0f), t / 0.3f));
            break;
        }
        case DeathCause::Mud: {  // pulled into the middle, held fast, struggling as it goes under
            const glm::vec3 held = ground ? glm::vec3(ground->transform().position().x, origin.y,
                                                      ground->transform().position().z)
                                          : origin;
            f.SetPosition(origin + (held - origin) * Ease(t / 0.15f) - kUp * (std::min(t, 2.0f) * 0.3f));
            f.SetRotation(engine::rot::AngleAxis(std::sin(t * 11.0f) * 14.0f, right) * facing);
            Tint(*fig, Blend(kPlain, kMud, t / 1.2f));
            break;
        }
        case DeathCause::Tnt:
            BlownUp(f, t);
            Tint(*fig, Blend(kPlain, kSinged, t / 0.15f));
            break;
        case DeathCause::Eagle:
            CarriedOff(f, right, t);
            break;
        case DeathCause::Fall:
            FallIntoTheSea(f, right, t);
            break;
        case DeathCause::Ground:
            if (chunks.empty()) {  // nothing to crumble (no ground was known): it goes down alone
                FallIntoTheSea(f, right, t);
                break;
            }
            Crumble(t);
            break;
    }
}

}  // namespace hopper
