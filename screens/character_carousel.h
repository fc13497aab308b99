#pragma once
// The row of 3-D character figures that the main menu and the character screen share: one clone of
// every character the profile lists, the current one on the centre point (larger, further forward,
// spinning). Dragging sideways moves the whole row; letting go slides the figure nearest to the
// centre onto it, and that figure becomes the current character.
//
// A screen controller derives from it (engine::Behaviour<Screen, CharacterCarousel>), builds the row
// once before its first frame and runs the pointer handling in its frame step.
#include <glm/glm.hpp>
#include <vector>

#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace hopper {

class Character;

class CharacterCarousel : public engine::Component {
public:
    // Tunables (scene values).
    engine::Ref<engine::GameObject> parentObject;  // every clone ends up under it
    glm::vec3 centerPoint{0.0f};
    float characterSpace = 3.0f;  // between neighbours; half of it is the zoom zone
    float minScale = 1.0f;
    float maxScale = 1.5f;
    float moveForwardAmount = 2.0f;  // along +z, for a figure exactly at the centre
    float swipeThresholdX = 5.0f;    // pixels
    float swipeThresholdY = 30.0f;   // pixels
    float scrollSpeedFactor = 0.25f;
    float snapTime = 0.3f;
    float rotateSpeed = 30.0f;        // degrees per second
    float resetRotateSpeed = 180.0f;  // degrees per second
    glm::vec3 originalScale{1.0f};
    glm::vec3 originalRotation{0.0f};
    glm::vec4 lockColor{0.0f, 0.0f, 0.0f, 1.0f};

    // State.
    std::vector<engine::Ref<engine::GameObject>> listCharacter;
    engine::Ref<engine::GameObject> currentCharacter;
    engine::Ref<engine::GameObject> lastCurrentCharacter;
    engine::RoutineId rotateRoutine = 0;
    bool isCurrentCharacterRotating = false;
    glm::vec3 startPos{0.0f}, endPos{0.0f};
    float startTime = 0.0f, endTime = 0.0f;
    bool hasMoved = false;

    // The clones in a row around the profile's current character, which starts spinning. Returns
    // the current index.
    int BuildRow();
    // The drag, read from the engine's primary pointer; once a frame.
    void HandlePointer();

    void MoveAndScale(engine::Transform& tf, const glm::vec3& moveVector);
    engine::GameObject* FindCharacterNearestToCenter();
    // `withSound` false: the press that asked for the snap has already clicked.
    engine::Routine SnapAndRotate(float snapDistance, bool withSound = true);
    void StartRotateCurrentCharacter();
    void StopRotateCurrentCharacter(bool resetRotation);
    engine::Routine CRRotateCharacter(engine::Ref<engine::GameObject> charTf);
    engine::Routine CRResetCharacterRotation(engine::Ref<engine::GameObject> charTf);

    // The Character of the current clone (null when there is none).
    Character* CurrentInfo() const;
    // Sets the "_Color" of the figure's own materials.
    static void SetTint(engine::GameObject& figure, const glm::vec4& color);

protected:
    // Main menu: the next and previous buttons step from the nearest figure and re-arm after a snap.
    virtual void OnNearestCandidate(int index) {}
    virtual void OnSnapEnded() {}
};

}  // namespace hopper
