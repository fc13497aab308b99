#pragma once
// Slippery land: a character that lands on it is carried one cell on, to the cell its chain leads
// to. The board sets both fields when it lays the cell: the direction from the cell's kind, and
// whether its chain goes on from here (the last cell of a chain holds whoever reaches it).
#include <glm/vec3.hpp>

#include "engine/game_object.h"

namespace hopper {

class Slippery : public engine::Behaviour<Slippery> {
public:
    glm::vec3 direction{1.0f, 0.0f, 0.0f};  // +x for a left chain, +z for a right one
    bool carriesOn = true;
};

}  // namespace hopper
