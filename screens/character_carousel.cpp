/*
 * Lays out the character clones along x and moves the whole row under the pointer. BuildRow must
 * come first, as it fills the list that dragging, snapping and the nearest-figure search walk
 * through. A drag shifts every figure through MoveAndScale, which also sets its size and depth;
 * the release picks the nearest figure as current and starts a snap routine that slides the row
 * through the same function. The spin is a separate routine, stopped when a drag begins to move
 * the row and started again once the snap ends.
 */
#include "screens/character_carousel.h"

#include <algorithm>
#include <cmath>

#include "engine/input.h"
#include "engine/render.h"
#include "engine/world.h"
#include "profile/character.h"
#include "profile/global_manager.h"
#include "screens/screen_util.h"

namespace hopper {

namespace {
// t is clamped, so the result can't pass either end.
float Lerp(float a, float b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}
}  // namespace

void CharacterCarousel::SetTint(engine::GameObject& figure, const glm::vec4& color) {
    for (auto* r : figure.GetComponentsInChildren<engine::MeshRenderer>(true))
        r->material().SetColor("_Color", color);
}

Character* CharacterCarousel::CurrentInfo() const {
    engine::GameObject* c = currentCharacter.get();
    return c ? c->GetComponent<Character>() : nullptr;
}

// Returns 0 both for the first character and when no row could be built, so the result alone
// doesn't tell a caller that there are figures.
int CharacterCarousel::BuildRow() {
    GlobalManager* profile = GlobalManager::Instance.get();
    if (!profile || profile->characters.empty()) return 0;
    const auto& templates = profile->characters;
    const int n = static_cast<int>(templates.size());
    // The stored index may lie outside the list: 7 with five characters becomes 4.
    const int a = std::clamp(profile->currentCharacterIndex, 0, n - 1);
    engine::World& world = *gameObject().world();
    for (int i = 0; i < n; ++i) {
        // An empty entry leaves a gap in the row, because positions follow i, and makes
        // listCharacter shorter than the profile's list.
        if (!templates[static_cast<size_t>(i)]) continue;
        engine::GameObject& clone = world.Instantiate(*templates[static_cast<size_t>(i)], centerPoint,
                                                      engine::rot::Euler(originalRotation));
        Character* info = clone.GetComponent<Character>();
        // This is the index in the profile's list, not in listCharacter; StoreSelectedCharacter
        // saves it as the selection.
        if (info) info->characterSequenceNumber = i;
        listCharacter.push_back(clone.ref());
        engine::Transform& tf = clone.transform();
        tf.SetLocalScale(originalScale);
        // With a = 2 and a spacing of 3, figure 0 stands 6 left of the centre, figure 2 on it and
        // figure 3 stands 3 to the right.
        tf.SetPosition(glm::vec3(centerPoint.x + characterSpace * static_cast<float>(i - a), centerPoint.y,
                                 centerPoint.z));
        tf.SetEulerAngles(glm::vec3(45.0f, 225.0f, 30.0f));
        SetTint(clone, info && info->IsUnlocked() ? glm::vec4(1.0f) : lockColor);
        if (engine::GameObject* parent = parentObject.get()) tf.SetParent(&parent->transform(), true);
    }
    if (listCharacter.empty()) return 0;
    currentCharacter =
        listCharacter[static_cast<size_t>(std::min(a, static_cast<int>(listCharacter.size()) - 1))];
    if (engine::GameObject* c = currentCharacter.get()) {
        // The same size and depth MoveAndScale gives a figure exactly at the centre, so the first
        // drag starts without a jump.
        c->transform().SetLocalScale(maxScale * originalScale);
        c->transform().SetPosition(c->transform().position() + glm::vec3(0.0f, 0.0f, moveForwardAmount));
    }
    lastCurrentCharacter.reset();
    StartRotateCurrentCharacter();
    return a;
}

void CharacterCarousel::HandlePointer() {
    const float now = engine::Time::time();
    const glm::vec2 p = engine::Input::pointerPosition();
    // The press only records where and when it began; movement starts with the frames after it.
    if (engine::Input::GetPointerDown()) {
        startPos = glm::vec3(p, 0.0f);
        startTime = now;
        hasMoved = false;
    } else if (engine::Input::GetPointer()) {
        endPos = glm::vec3(p, 0.0f);
        endTime = now;
        float dx = std::abs(startPos.x - endPos.x), dy = std::abs(startPos.y - endPos.y);
        // Distances run from the last accepted point, not the last frame, so a slow drag adds up
        // until it reaches the threshold. Until then startPos and startTime stay put.
        if (dx >= swipeThresholdX && dy <= swipeThresholdY) {
            hasMoved = true;
            // Stopping clears the flag, so the later steps of the same drag skip this.
            if (isCurrentCharacterRotating) StopRotateCurrentCharacter(true);
            glm::vec3 d = startPos.x - endPos.x >= 0.0f ? glm::vec3(-1, 0, 0) : glm::vec3(1, 0, 0);
            float elapsed = endTime - startTime;
            // Pointer speed over ten. 20 pixels in 0.02 s give 100; times a factor of 0.25 and a
            // 0.02 s frame, the row moves 0.5 units.
            float f = elapsed > 0.0f ? dx / elapsed / 10.0f : 0.0f;  // a frozen clock moves nothing
            glm::vec3 move = d * f * scrollSpeedFactor * engine::Time::deltaTime();
            for (auto& c : listCharacter)
                if (engine::GameObject* g = c.get()) MoveAndScale(g->transform(), move);
            startPos = endPos;
            startTime = endTime;
        }
    }
    // A tap never sets hasMoved, so it changes neither the row nor the selection.
    if (engine::Input::GetPointerUp() && hasMoved) {
        // Kept before the switch so that SnapAndRotate can tell whether the current figure
        // changed.
        lastCurrentCharacter = currentCharacter;
        if (engine::GameObject* nearest = FindCharacterNearestToCenter()) currentCharacter = nearest->ref();
        if (engine::GameObject* c = currentCharacter.get())
            StartCoroutine(SnapAndRotate(centerPoint.x - c->transform().position().x));
    }
}

// Size and depth follow from the distance to the centre and are not accumulated, so they can't
// drift; y is left alone. With a spacing of 3 the zone reaches 1.5: a figure 0.75 away has t =
// 0.5, scale 1.25 and stands 1 forward. With zero spacing the first branch is never taken, which
// also avoids the division by h.
void CharacterCarousel::MoveAndScale(engine::Transform& tf, const glm::vec3& moveVector) {
    glm::vec3 pos = tf.position() + moveVector;
    float d = std::abs(pos.x - centerPoint.x);
    float h = characterSpace * 0.5f;
    if (d < h) {
        float t = 1.0f - d / h;
        tf.SetLocalScale(Lerp(minScale, maxScale, t) * originalScale);
        pos.z = centerPoint.z + Lerp(0.0f, moveForwardAmount, t);
    } else {
        tf.SetLocalScale(minScale * originalScale);
        pos.z = centerPoint.z;
    }
    tf.SetPosition(pos);
}

// Returns null when no figure in the list is alive.
engine::GameObject* CharacterCarousel::FindCharacterNearestToCenter() {
    engine::GameObject* best = nullptr;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < listCharacter.size(); ++i) {
        engine::GameObject* g = listCharacter[i].get();
        if (!g) continue;
        float d = std::abs(g->transform().position().x - centerPoint.x);
        // Strictly nearer only: on a tie the earlier figure keeps it.
        if (!best || d < bestDistance) {
            best = g;
            bestDistance = d;
            // Called at each improvement, not once per search; the last call carries the index of
            // the figure returned.
            OnNearestCandidate(static_cast<int>(i));
        }
    }
    return best;
}

// snapDistance is signed: a figure 0.6 right of the centre needs -0.6. With snapTime 0.3 that is 2
// units per second.
engine::Routine CharacterCarousel::SnapAndRotate(float snapDistance, bool withSound) {
    const float total = std::abs(snapDistance);
    // Without a snap time the speed is made so large that the clamp below normally finishes the
    // slide in one step.
    const float speed = snapTime > 0.0f ? total / snapTime : total * 1e6f;
    const float sign = total > 0.0f ? snapDistance / total : 0.0f;
    float moved = 0.0f;
    if (withSound) screens::ClickSound(1.0f);
    while (std::abs(moved) < total) {
        float r = std::abs(total - std::abs(moved));
        // Limited to what remains, so a long frame can't carry the figure past the centre.
        float step = std::clamp(sign * speed * engine::Time::deltaTime(), -r, r);
        for (auto& c : listCharacter)
            if (engine::GameObject* g = c.get()) MoveAndScale(g->transform(), glm::vec3(step, 0.0f, 0.0f));
        moved += step;
        co_await engine::NextFrame();
    }
    OnSnapEnded();
    // A snap back to a figure that is still spinning leaves its spin undisturbed.
    if (currentCharacter != lastCurrentCharacter || !isCurrentCharacterRotating) {
        StopRotateCurrentCharacter(false);
        StartRotateCurrentCharacter();
    }
}

// Stops the old spin before starting another, so at most one runs. currentCharacter must be set
// beforehand; if it is empty, nothing spins.
void CharacterCarousel::StartRotateCurrentCharacter() {
    if (rotateRoutine) StopCoroutine(rotateRoutine);
    rotateRoutine = 0;
    isCurrentCharacterRotating = false;
    if (!currentCharacter) return;
    rotateRoutine = StartCoroutine(CRRotateCharacter(currentCharacter));
    isCurrentCharacterRotating = true;
}

void CharacterCarousel::StopRotateCurrentCharacter(bool resetRotation) {
    if (rotateRoutine) StopCoroutine(rotateRoutine);
    rotateRoutine = 0;
    isCurrentCharacterRotating = false;
    // This routine's id isn't stored, so a later stop or start of the spin doesn't cancel it.
    if (resetRotation && currentCharacter) StartCoroutine(CRResetCharacterRotation(currentCharacter));
}

engine::Routine CharacterCarousel::CRRotateCharacter(engine::Ref<engine::GameObject> charTf) {
    // The reference is resolved again every frame, so the routine ends by itself once the figure
    // is destroyed.
    while (engine::GameObject* g = charTf.get()) {
        g->transform().Rotate(glm::vec3(0.0f, rotateSpeed * engine::Time::deltaTime(), 0.0f),
                              engine::Space::Self);
        co_await engine::NextFrame();
    }
}

// Counts out the time a turn back to the authored yaw would take; the figure keeps the angle it
// reached (the next spin carries on from there, which reads better than a snap back).
engine::Routine CharacterCarousel::CRResetCharacterRotation(engine::Ref<engine::GameObject> charTf) {
    engine::GameObject* g = charTf.get();
    if (!g) co_return;
    float yaw = g->transform().eulerAngles().y;
    // The plain difference of the angles, not the shorter way round: from 225 to 0 at 180 degrees
    // per second takes 1.25 s. A zero speed gives no wait.
    float duration = resetRotateSpeed > 0.0f ? std::abs(originalRotation.y - yaw) / resetRotateSpeed : 0.0f;
    for (float timer = 0.0f; timer < duration; timer += engine::Time::deltaTime())
        co_await engine::NextFrame();
}

}  // namespace hopper
