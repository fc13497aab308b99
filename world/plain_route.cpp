#include "world/plain_route.h"

#include <algorithm>
#include <cstdlib>

namespace hopper {

void PlainRoute::Begin(int x, int z) {
    rowSum_ = x + z;
    standX_ = {x};
    glideX_.clear();
    glideLeft_.clear();
    rows_ = 0;
}

PlainRoute::Reach PlainRoute::Arrivals(const std::vector<Cell>& row) const {
    const int n = static_cast<int>(row.size());
    Reach r{std::vector<uint8_t>(row.size()), std::vector<uint8_t>(row.size()),
            std::vector<uint8_t>(row.size())};
    if (n == 0) return r;
    const int x0 = row.front().x;
    auto index = [&](int x) { return x - x0 >= 0 && x - x0 < n ? x - x0 : -1; };

    std::vector<int> stand = standX_;
    for (size_t k = 0; k < glideX_.size(); ++k) {
        const int i = index(glideLeft_[k] ? glideX_[k] + 1 : glideX_[k]);
        if (i < 0) continue;  // the chain would leave the strip: a fall (the board never lays one so)
        // A rock or a tree ahead keeps the glider on the ice, free to hop from there.
        if (row[static_cast<size_t>(i)].footing == Footing::Blocked)
            stand.push_back(glideX_[k]);
        else
            r.glideTo[static_cast<size_t>(i)] = 1;
    }
    // From (x, z) a hop goes to (x + 1, z) or (x, z + 1): along the next row, x + 1 or x.
    for (int x : stand)
        for (int to : {x + 1, x})
            if (int i = index(to); i >= 0) r.hopTo[static_cast<size_t>(i)] = 1;
    for (size_t i = 0; i < row.size(); ++i) {
        const Footing f = row[i].footing;
        r.lands[i] = f != Footing::Trap && ((r.hopTo[i] && f != Footing::Blocked) || r.glideTo[i]);
    }
    return r;
}

bool PlainRoute::Advance(const std::vector<Cell>& row) {
    if (row.empty()) return false;
    const int sum = row.front().x + row.front().z;
    if (sum <= rowSum_) return true;  // the first cell's own row, or one before it
    if (sum != rowSum_ + 1) return false;
    const Reach r = Arrivals(row);
    if (std::none_of(r.lands.begin(), r.lands.end(), [](uint8_t v) { return v != 0; })) return false;
    standX_.clear();
    glideX_.clear();
    glideLeft_.clear();
    for (size_t i = 0; i < row.size(); ++i) {
        if (!r.lands[i]) continue;
        if (row[i].glides) {
            glideX_.push_back(row[i].x);
            glideLeft_.push_back(row[i].glidesLeft);
        } else {
            standX_.push_back(row[i].x);
        }
    }
    rowSum_ = sum;
    ++rows_;
    return true;
}

std::vector<int> PlainRoute::Openings(const std::vector<Cell>& row, int near) const {
    std::vector<int> out;
    if (row.empty() || row.front().x + row.front().z != rowSum_ + 1) return out;
    const Reach r = Arrivals(row);
    for (size_t i = 0; i < row.size(); ++i) {
        const Footing f = row[i].footing;
        // Cleared, a cell aimed at by a hop is landed on, and so is a trap that ice carries into.
        if ((r.hopTo[i] && f != Footing::Ground) || (r.glideTo[i] && f == Footing::Trap))
            out.push_back(static_cast<int>(i));
    }
    std::stable_sort(out.begin(), out.end(),
                     [near](int a, int b) { return std::abs(a - near) < std::abs(b - near); });
    return out;
}

}  // namespace hopper
