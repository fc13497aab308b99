#include "content/motion/trap_look.h"

#include <cmath>

#include "content/motion/look.h"
#include "engine/render.h"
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
        if (n == TrapController::kSpikeName)
            if (engine::Transform* m = c->Find("Model")) {
                spikeModel_ = m->gameObject().ref();
                spikeRest_ = m->localPosition();
            }
    }
}

void TrapLook::WarnOfSpikes() {
    engine::GameObject* model = spikeModel_.get();
    if (!model || !trap_) return;
    const float left = trap_->spikeRiseIn();
    // Not in the frame they rise: that frame's step comes before their routine moves them.
    const bool warn = left > 1e-4f && left <= kSpikeWarning;
    if (!warn && !warning_) return;
    warning_ = warn;
    auto* look = model->GetComponent<engine::MeshRenderer>();
    if (!warn) {
        model->transform().SetLocalPosition(spikeRest_);
        if (look && look->hasOwnMaterial()) look->material().SetColor("_Color", glm::vec4(1.0f));
        return;
    }
    // 0 as the warning starts, 1 as they rise: the tips peek higher and shake faster.
    const float k = 1.0f - left / kSpikeWarning;
    const float now = engine::Time::time();
    const float shake = 0.03f + 0.03f * k;
    const glm::vec3 jitter(std::sin(now * 70.0f) * shake, 0.06f + 0.12f * k, std::cos(now * 57.0f) * shake);
    model->transform().SetLocalPosition(spikeRest_ + jitter);
    // A glint that flickers on the steel, brighter as the moment nears.
    const float glint = 1.0f + (0.35f + 0.45f * k) * (0.5f + 0.5f * std::sin(now * 40.0f));
    if (look) look->material().SetColor("_Color", glm::vec4(glint, glint, glint, 1.0f));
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
    if (!motion::Shown(*this)) return;  // only looks: nothing to show to no one
    WarnOfSpikes();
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
