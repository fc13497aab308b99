/*
 * Plays by looking one hop ahead: Choose compares the two cells in front of the player and returns
 * a screen x, and TapFrame turns that x into a touch. The 0 that Choose returns for standing still
 * gives TapFrame a frame without one. Percent advances whim_, so the choices depend on the seed
 * and on how many draws came before.
 */
#include "app/bot.h"

#include <cmath>

#include "player/player_controller.h"

namespace hopper {

int Bot::Percent() {
    whim_ = whim_ * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of a generator that wraps at 2^64 repeat quickly, so the number is taken from
    // the top 31.
    return static_cast<int>((whim_ >> 33) % 100);
}

engine::InputFrame Bot::TapFrame(float tapX, int screenWidth, int screenHeight) {
    engine::InputFrame f;
    f.screenWidth = screenWidth;
    f.screenHeight = screenHeight;
    if (tapX > 0.0f) {
        const glm::vec2 at(tapX, screenHeight / 2.0f);
        f.touches.push_back({0, at, engine::TouchPhase::Began});
        f.pointerDown = f.pointerHeld = true;
        f.pointerPosition = at;
    }
    return f;
}

bool Bot::Ready(const PlayerController& player) {
    return !player.startRun || (player.isIdle && !player.endMoving && player.canMove());
}

const BoardManager::CellRecord* Bot::CellAt(const BoardManager& board, int x, int z) {
    for (const auto& row : board.rows())
        for (const auto& c : row.cells)
            if (c.x == x && c.z == z) return &c;
    return nullptr;
}

bool Bot::Open(const BoardManager::CellRecord* cell) {
    return cell && cell->kind != "tree" && cell->kind != "obstacle";
}

float Bot::Choose(const PlayerController& player, const BoardManager& board, float screenWidth) {
    const glm::vec3 p = player.transform().position();
    // Rounded, not truncated, so a position of 2.98 counts as cell 2.98 -> 3.
    const int x = static_cast<int>(std::lround(p.x)), z = static_cast<int>(std::lround(p.z));
    const auto* left = CellAt(board, x + 1, z);
    const auto* right = CellAt(board, x, z + 1);
    auto good = [&](const BoardManager::CellRecord* c) { return style_.seesBlocks ? Open(c) : c != nullptr; };
    auto onPath = [&](const BoardManager::CellRecord* c) { return good(c) && c->path; };
    bool goLeft;
    if (onPath(left))
        goLeft = true;
    else if (onPath(right))
        goLeft = false;
    else if (style_.seesBlocks && good(left) != good(right))
        goLeft = good(left);
    else if (style_.standsWhenBoxedIn && !good(left) && !good(right))
        return 0.0f;
    else
        goLeft = Percent() < 50;
    // Drawn even after a sure choice; together with the inverse flip below, a slip cancels out.
    if (Percent() < style_.slipPercent) goLeft = !goLeft;
    if (player.isInverseActive) goLeft = !goLeft;
    return goLeft ? screenWidth / 4.0f : 3.0f * screenWidth / 4.0f;
}

}  // namespace hopper
