/*
 * Keeps a land kind per cell in two stores: a packed array reached by arithmetic, and a hash map
 * for the rest. Add picks the store, and Find looks in the array first, then the map; At, Change
 * and Add's own duplicate check all go through Find.
 */
#include "world/land_record.h"

#include <array>

namespace hopper {

namespace {
// Indexed by the enum's value, so the order must match LandKind.
constexpr std::array<const char*, 8> kNames = {"",           "safe",        "slippy-left", "slippy-right",
                                               "enemy-left", "enemy-right", "tree",        "obstacle"};
}  // namespace

const char* LandKindName(LandKind kind) {
    auto i = static_cast<size_t>(kind);
    return i < kNames.size() ? kNames[i] : "";
}

LandKind LandKindOf(std::string_view name) {
    for (size_t i = 1; i < kNames.size(); ++i)
        if (name == kNames[i]) return static_cast<LandKind>(i);
    return LandKind::None;
}

// Masking folds negatives in: -1 becomes 0x1FFFFF. Coordinates from -1048576 to 1048575 keep
// distinct keys.
uint64_t LandRecord::Key(int x, int y, int z) {
    // 21 bits each: a board would have to run for weeks to leave that range.
    auto part = [](int v) { return static_cast<uint64_t>(static_cast<uint32_t>(v) & 0x1FFFFFu); };
    return part(x) << 42 | part(y) << 21 | part(z);
}

// With firstDiagonal_ 10, cell (7, 0, 5) has d = 2; if that diagonal starts at x = 4, the kind is
// at begin + 3. The pointer holds only until the next Add, which may move cells_.
const LandKind* LandRecord::Find(int x, int y, int z) const {
    if (y == 0 && !diagonals_.empty()) {
        const long long d = static_cast<long long>(x) + z - firstDiagonal_;
        if (d >= 0 && d < static_cast<long long>(diagonals_.size())) {
            const Diagonal& g = diagonals_[static_cast<size_t>(d)];
            const long long i = static_cast<long long>(x) - g.firstX;
            if (i >= 0 && i < static_cast<long long>(g.count))
                return &cells_[g.begin + static_cast<size_t>(i)];
        }
    }
    if (aside_.empty()) return nullptr;
    auto it = aside_.find(Key(x, y, z));
    return it == aside_.end() ? nullptr : &it->second;
}

LandKind LandRecord::At(int x, int y, int z) const {
    const LandKind* k = Find(x, y, z);
    return k ? *k : LandKind::None;
}

bool LandRecord::Change(int x, int y, int z, LandKind kind) {
    const LandKind* k = Find(x, y, z);
    if (!k || *k == LandKind::None) return false;
    *const_cast<LandKind*>(k) = kind;  // Find hands out our own storage
    return true;
}

bool LandRecord::Add(int x, int y, int z, LandKind kind) {
    if (At(x, y, z) != LandKind::None) return false;
    ++size_;
    if (y == 0) {
        const long long d = static_cast<long long>(x) + z;
        // With no diagonals yet, this makes any first cell at y 0 count as the next row.
        const long long newest =
            diagonals_.empty() ? d - 1 : firstDiagonal_ + static_cast<long long>(diagonals_.size()) - 1;
        if (d == newest + 1) {
            // The first cell of the next row opens its diagonal.
            if (diagonals_.empty()) firstDiagonal_ = static_cast<int>(d);
            diagonals_.push_back(Diagonal{x, static_cast<uint32_t>(cells_.size()), 0});
        }
        Diagonal& last = diagonals_.back();
        // Only the newest diagonal can grow, as its cells end the array. With firstX 3 and count
        // 2, x = 5 is appended, while x = 6 goes aside.
        if ((d == newest || d == newest + 1) && x == last.firstX + static_cast<long long>(last.count)) {
            cells_.push_back(kind);
            ++last.count;
            return true;
        }
    }
    aside_.emplace(Key(x, y, z), kind);
    return true;
}

}  // namespace hopper
