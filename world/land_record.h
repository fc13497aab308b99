#pragma once
// What kind of land every generated cell is, kept for the whole run: the board asks it about the
// cells of the row behind the one it is generating. A run of an hour generates a million cells, so
// a cell costs one byte: the cells of a row lie side by side on one diagonal (x + z the same), and
// rows come one diagonal after the other. A cell off that pattern is kept aside, by its position.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hopper {

enum class LandKind : uint8_t { None, Safe, SlippyLeft, SlippyRight, EnemyLeft, EnemyRight, Tree, Obstacle };

// The kind's name as the board dump writes it ("safe", "slippy-left", ...); "" for None.
const char* LandKindName(LandKind kind);
// The kind of a name LandKindName gives; None for any other text.
LandKind LandKindOf(std::string_view name);

class LandRecord {
public:
    // Records a cell; false (and nothing changes) when the cell was recorded already.
    bool Add(int x, int y, int z, LandKind kind);
    // The cell's kind, None for a cell never recorded.
    LandKind At(int x, int y, int z) const;
    // Gives a recorded cell another kind (a cell cleared to plain land); false for a cell never recorded.
    bool Change(int x, int y, int z, LandKind kind);
    size_t size() const { return size_; }

private:
    // The cells of one diagonal: x from firstX on, kinds at cells_[begin, begin + count).
    struct Diagonal {
        int firstX = 0;
        uint32_t begin = 0;
        uint32_t count = 0;
    };
    static uint64_t Key(int x, int y, int z);
    // Where the cell's kind is kept, or null.
    const LandKind* Find(int x, int y, int z) const;

    int firstDiagonal_ = 0;
    std::vector<Diagonal> diagonals_;  // diagonal firstDiagonal_ + i
    std::vector<LandKind> cells_;
    std::unordered_map<uint64_t, LandKind> aside_;  // cells off the pattern
    size_t size_ = 0;
};

}  // namespace hopper
