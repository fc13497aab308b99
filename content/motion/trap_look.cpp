#include "content/motion/trap_look.h"

#include <cmath>

#include "engine/world.h"
#include "hazards/trap_controller.h"
#include "services/comfort.h"

namespace hopper {

namespace {
constexpr float kBubbleCycle = 1.6f;  // seconds from a bubble's birth to its pop
constexpr float kGlintCycle = 0.9f;   // a glint of the fuse tip this often at rest
}  // namespace

void TrapLook::Awake() {
    if (auto* t = GetComponent<TrapController>()) trap_ = t->ref<TrapController>();
    for (engine::Transform* c : transform().children()) {
        const std::string& n = c->gameObject().name();
        if (n == kBubble) bubbles_.push_back(c->gameObject().ref());
        if (n == kReach) reach_.push_back(c->gameObject().ref());
        if (n == kGlint) glint_ = c->gameObject().ref();
    }
}

int TrapLook::bubblesShowing() const {
    int n = 0;
    for (const auto& b : bubbles_) n += b && b->activeSelf();
    return n;
}

bool TrapLook::reachShowing() const {
    for (const auto& r : reach_)
        if (r && r->activeSelf()) return true;
    return false;
}

void TrapLook::Update() {
    const float now = engine::Time::time();
    // Each bubble swells for most of its cycle, then is gone a moment: the mud seems to breathe.
    for (size_t i = 0; i < bubbles_.size(); ++i) {
        engine::GameObject* b = bubbles_[i].get();
        if (!b) continue;
        const float phase = std::fmod(now / kBubbleCycle + static_cast<float>(i) * 0.37f, 1.0f);
        const bool up = phase < 0.8f;
        if (b->activeSelf() != up) b->SetActive(up);
        if (up) {
            const float s = 0.4f + 0.9f * (phase / 0.8f);
            b->transform().SetLocalScale(glm::vec3(s));
        }
    }
    const bool burning = trap_ && trap_->fuseBurning();
    // With reduced motion nothing flashes: no glint at rest, and the blast's cells glow steadily.
    const bool calm = Comfort::ReducedMotion();
    if (engine::GameObject* g = glint_.get()) {
        // At rest a slow glint; once lit the trap's own spark takes over.
        const bool on = !calm && !burning && std::fmod(now, kGlintCycle) < 0.18f;
        if (g->activeSelf() != on) g->SetActive(on);
    }
    // The cells the blast will take flash while the fuse runs down.
    const bool flash = burning && (calm || std::fmod(now, 0.25f) < 0.16f);
    for (const auto& r : reach_)
        if (engine::GameObject* o = r.get(); o && o->activeSelf() != flash) o->SetActive(flash);
}

}  // namespace hopper
