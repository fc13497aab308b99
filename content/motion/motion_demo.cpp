// A small stage for looking at the motion: a character that hops back and forth and bumps into a
// rock, a coin and the armor turning, a TNT crate whose fuse burns down and blows, mud that burps,
// the inverse tile pulsing, a bird taking off and landing, the spike sparks and the sea around.
#include <cmath>

#include "content/motion/look.h"
#include "content/motion/motion_content.h"
#include "content/templates.h"
#include "engine/animation.h"
#include "engine/mesh.h"
#include "engine/render.h"

namespace hopper::content {

namespace {

constexpr const char* kIsJump = "isJump";
constexpr const char* kTrigger = "Trigger";

engine::GameObject& Prop(engine::World& w, const char* name, const std::string& model, glm::vec3 at) {
    engine::GameObject& o = w.CreateGameObject(name);
    o.transform().SetPosition(at);
    motion::ShowMesh(o, engine::ModelLibrary::Get(model));
    return o;
}

// Plays the game's side of things: hops, bumps, trap triggers and the bird's clip, on a loop.
class MotionDemoDirector : public engine::Behaviour<MotionDemoDirector> {
public:
    void Start() override {
        auto find = [](const char* n) {
            engine::GameObject* g = engine::Find(n);
            return g ? g->ref() : engine::Ref<engine::GameObject>();
        };
        player_ = find("DemoPlayer");
        tnt_ = find("DemoTnt");
        mud_ = find("DemoMud");
        inverse_ = find("DemoInverse");
        bird_ = find("DemoBird");
        if (player_) from_ = player_->transform().position();
    }

    void Update() override {
        const float dt = engine::Time::deltaTime();
        t_ += dt;
        Player(dt);
        // TNT: a one-second fuse, the blast, a moment without the crate, and again.
        if (engine::GameObject* tnt = tnt_.get()) {
            float k = std::fmod(t_, 3.0f);
            if (k < 1.0f) {
                if (!tntShown_) {
                    for (engine::Transform* ch : tnt->transform().children())
                        ch->gameObject().SetActive(true);
                    tntShown_ = true;
                }
                if (auto* a = tnt->GetComponent<engine::Animator>()) a->SetTrigger(kTrigger);
            } else if (tntShown_) {
                SpawnBlast(tnt->transform().position());
                for (engine::Transform* ch : tnt->transform().children()) ch->gameObject().SetActive(false);
                tntShown_ = false;
            }
        }
        Every(mud_, 2.0f, 0.3f);
        Every(inverse_, 1.5f, 0.1f);
        // The bird sits for two seconds and beats its wings for two.
        if (engine::GameObject* bird = bird_.get())
            if (auto* clip = bird->GetComponent<engine::Animation>()) {
                bool fly = std::fmod(t_, 4.0f) >= 2.0f;
                (*clip)["Fly"].speed = 5.0f;
                if (fly)
                    clip->Play("Fly");
                else
                    (*clip)["Fly"].playing = false;
            }
        // Sparks off the spike now and then.
        if (std::fmod(t_, 1.6f) < std::fmod(t_ - dt, 1.6f) || (t_ > 0.0f && t_ - dt <= 0.0f)) {
            if (engine::Prefab fx = Find(kFxSpikeHit)) {
                engine::GameObject& s = engine::Instantiate(*fx, glm::vec3(-1, 1, 1), glm::quat(1, 0, 0, 0));
                engine::Destroy(s, 3.0f);
            }
        }
    }

private:
    void Every(const engine::Ref<engine::GameObject>& obj, float period, float offset) {
        if (!obj) return;
        float a = std::fmod(t_ - offset + period, period),
              b = std::fmod(t_ - offset - engine::Time::deltaTime() + period, period);
        if (a < b)
            if (auto* anim = obj->GetComponent<engine::Animator>()) anim->SetTrigger(kTrigger);
    }

    // A hop of 0.15 s along z (forth, then back), a pause, a bump toward the rock, a pause.
    void Player(float dt) {
        engine::GameObject* p = player_.get();
        if (!p) return;
        auto* anim = p->GetComponent<engine::Animator>();
        engine::Transform* fig = p->transform().Find("Character");
        if (!anim || !fig) return;
        phase_ += dt;
        switch (step_) {
            case 0:  // hop
                if (phase_ == dt) {
                    anim->SetBool(kIsJump, true);
                    fig->SetLocalRotation(glm::angleAxis(forth_ ? 0.0f : 3.14159265f, glm::vec3(0, 1, 0)));
                }
                {
                    glm::vec3 to = from_ + glm::vec3(0, 0, forth_ ? 1.0f : -1.0f);
                    float u = std::min(1.0f, phase_ / 0.15f);
                    p->transform().SetPosition(from_ + (to - from_) * u);
                    if (phase_ >= 0.15f + 1.0f / 60.0f) {
                        anim->SetBool(kIsJump, false);
                        from_ = to;
                        forth_ = !forth_;
                        if (engine::Prefab dust = Find(kFxLandingDust)) {
                            engine::GameObject& d = engine::Instantiate(*dust, from_, glm::quat(1, 0, 0, 0));
                            engine::Destroy(d, 0.5f);
                        }
                        Next();
                    }
                }
                break;
            case 1:
            case 3:  // stand
                if (phase_ >= 0.5f) Next();
                break;
            case 2:  // bump toward the rock on +x
                if (phase_ == dt) {
                    anim->SetBool(kIsJump, true);
                    fig->SetLocalRotation(glm::angleAxis(1.5707963f, glm::vec3(0, 1, 0)));
                }
                if (phase_ >= 0.25f) {
                    anim->SetBool(kIsJump, false);
                    Next();
                }
                break;
        }
    }
    void Next() {
        step_ = (step_ + 1) % 4;
        phase_ = 0.0f;
    }

    engine::Ref<engine::GameObject> player_, tnt_, mud_, inverse_, bird_;
    glm::vec3 from_{0.0f};
    bool forth_ = true;
    bool tntShown_ = true;
    int step_ = 3;
    float phase_ = 0.0f;
    float t_ = 0.0f;
};

}  // namespace

void AddMotionDemo(engine::World& w) {
    // The camera of the game's view: looking up the strip, +x to the left and +z to the right.
    engine::GameObject& cam = w.CreateGameObject("DemoCamera");
    cam.SetTag("MainCamera");
    auto& c = cam.AddComponent<engine::Camera>();
    c.orthographic = true;
    c.orthographicSize = 3.2f;
    c.clearFlags = engine::CameraClearFlags::SolidColor;
    c.backgroundColor = {0.62f, 0.84f, 0.96f, 1.0f};
    glm::quat look = engine::rot::Euler(38.0f, 45.0f, 0.0f);
    cam.transform().SetRotation(look);
    cam.transform().SetPosition(glm::vec3(0.5f, 0.0f, 0.5f) - (look * glm::vec3(0, 0, 1)) * 20.0f);

    // Ground: a checker of safe land, with the traps set into it.
    auto trapAt = [](int x, int z) -> const char* {
        if (x == 2 && z == 0) return "trap_tnt";
        if (x == 0 && z == 2) return "trap_mud";
        if (x == 1 && z == -1) return "trap_inverse";
        if (x == -1 && z == 1) return "trap_spike";
        return nullptr;
    };
    for (int x = -4; x <= 5; ++x)
        for (int z = -4; z <= 5; ++z) {
            int row = x + z, across = x - z;
            if (row < -2 || row > 4 || std::abs(across) > 3) continue;
            if (trapAt(x, z)) continue;
            Prop(w, "DemoLand", ((x + z) & 1) ? "land_safe_a" : "land_safe_b",
                 glm::vec3(static_cast<float>(x), 0.0f, static_cast<float>(z)));
        }
    Prop(w, "DemoRock", "obstacle_rock", {1, 0, 0});
    Prop(w, "DemoSpike", "trap_spike", {-1, 0, 1});

    engine::GameObject& player = w.CreateGameObject("DemoPlayer");
    player.SetTag("Player");
    player.AddComponent<engine::Animator>().SetBool(kIsJump, false);
    AddHopClip(player);
    engine::GameObject& figure = w.CreateGameObject("Character", &player.transform());
    motion::ShowMesh(figure, engine::ModelLibrary::Get("animal_chicken"));

    AddSpinner(Prop(w, "DemoCoin", "pickup_coin", {1, 0, 1}), SpinKind::Coin);
    AddSpinner(Prop(w, "DemoArmor", "pickup_armor", {2, 0, 1}), SpinKind::Armor);

    engine::GameObject& tnt = Prop(w, "DemoTnt", "trap_tnt", {2, 0, 0});
    tnt.AddComponent<engine::Animator>();
    AddTriggerClip(tnt, TriggerKind::Tnt);
    engine::GameObject& mud = Prop(w, "DemoMud", "trap_mud", {0, 0, 2});
    mud.AddComponent<engine::Animator>();
    AddTriggerClip(mud, TriggerKind::Mud);
    engine::GameObject& inverse = Prop(w, "DemoInverse", "trap_inverse", {1, 0, -1});
    inverse.AddComponent<engine::Animator>();
    AddTriggerClip(inverse, TriggerKind::Inverse);

    engine::GameObject& bird = w.CreateGameObject("DemoBird");
    bird.transform().SetPosition({1, 0, 2});
    bird.transform().SetRotation(engine::rot::Euler(0.0f, 200.0f, 0.0f));
    bird.AddComponent<engine::Animation>().clip = "Fly";
    engine::GameObject& birdModel = w.CreateGameObject("Model", &bird.transform());
    motion::ShowMesh(birdModel, engine::ModelLibrary::Get("bird_small"));
    birdModel.transform().SetLocalScale(glm::vec3(1.6f));
    AddFlyClip(bird, FlyKind::Bird);

    AddSea(w);
    w.CreateGameObject("MotionDemoDirector").AddComponent<MotionDemoDirector>();
}

}  // namespace hopper::content
