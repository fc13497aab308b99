/*
 * Checks a dumped board against the rules of its layout and collects the breaches as text.
 * BoardProblems() first indexes the cell kinds by position, then checks each row on its own and
 * against the row before, and last sends a RouteWalker over the same rows to see whether plain
 * hops get through. A row holds the cells of one x + z, and a hop adds one to x or to z, so it
 * leads to the next row. The walker carries the cells a player may have reached from row to row
 * and needs the rows in rising order.
 */
#include "tests/world/board_invariants.h"

#include <map>
#include <utility>

namespace hopper::testing {

namespace {
// A left chain leads to x + 1, a right chain to z + 1.
bool IsLeft(const std::string& k) {
    return k == "slippy-left" || k == "enemy-left";
}
bool IsRight(const std::string& k) {
    return k == "slippy-right" || k == "enemy-right";
}
bool IsChain(const std::string& k) {
    return IsLeft(k) || IsRight(k);
}
}  // namespace

std::vector<std::string> BoardProblems(const nlohmann::json& dump, int startRows) {
    std::vector<std::string> out;
    auto bad = [&](const std::string& where, const std::string& what) { out.push_back(where + ": " + what); };
    // Without these two nothing below can be read. The names, cells and cell fields inside the
    // rows are taken as given.
    if (!dump.contains("boardRow") || !dump.contains("rows") || !dump["rows"].is_array()) {
        bad("dump", "needs boardRow and rows");
        return out;
    }
    const int B = dump["boardRow"].get<int>();
    std::map<std::pair<int, int>, std::string> kinds;
    for (const auto& row : dump["rows"])
        for (const auto& c : row["cells"])
            kinds[{c["x"].get<int>(), c["z"].get<int>()}] = c["kind"].get<std::string>();
    // A place with no cell gives an empty kind, which counts as no chain, so neighbours past the
    // edge need no check of their own.
    auto kindAt = [&](int x, int z) {
        auto it = kinds.find({x, z});
        return it == kinds.end() ? std::string() : it->second;
    };
    // With B = 7, x - z runs from 0 to 12: a full row has the seven even values, a short one the
    // six odd values between them.
    auto onStrip = [&](int x, int z) { return x - z >= 0 && x - z <= 2 * (B - 1); };

    const std::string prefix = "RowGroup : ";
    int prevNumber = 0;
    bool havePrev = false;
    std::pair<int, int> prevPath{0, 0};
    bool prevHadPath = false;
    for (const auto& row : dump["rows"]) {
        std::string name = row["name"].get<std::string>();
        if (name.rfind(prefix, 0) != 0) {
            bad(name, "row group name");
            // A skipped row does not update prevNumber, so the next well-named row is reported as
            // not consecutive too.
            continue;
        }
        int number = std::stoi(name.substr(prefix.size()));
        int k = -number;  // the row's x + z
        if (havePrev && number != prevNumber - 1) bad(name, "rows are not consecutive");
        havePrev = true;
        prevNumber = number;

        const auto& cells = row["cells"];
        const int n = static_cast<int>(cells.size());
        const bool full = k % 2 == 0;
        if (n != (full ? B : B - 1)) bad(name, "has " + std::to_string(n) + " cells");
        int paths = 0;
        std::pair<int, int> path{0, 0};
        for (int i = 0; i < n; ++i) {
            const auto& c = cells[i];
            int x = c["x"].get<int>(), z = c["z"].get<int>();
            std::string at = name + " cell " + std::to_string(i) + " (" + std::to_string(x) + "," +
                             std::to_string(z) + ")";
            std::string kind = c["kind"].get<std::string>();
            bool isPath = c["path"].get<bool>(), bird = c["bird"].get<bool>();
            const auto& pickup = c["pickup"];
            // For example, cell 2 of row 5 needs x + z = 5 and x - z = 1 + 4 = 5, which is (5,0).
            if (x + z != k || x - z != (full ? 0 : 1) + 2 * i) bad(at, "off the strip geometry");
            if (!(pickup.is_null() || pickup == "coin" || pickup == "armor")) bad(at, "unknown pickup");
            // A trap tile is told apart from the land it stands among; nothing lures onto it.
            const std::string trap =
                c.value("trap", nlohmann::json()).is_string() ? c["trap"].get<std::string>() : "";
            if (!trap.empty() && !pickup.is_null())
                bad(at, pickup.get<std::string>() + " on a " + trap + " tile");
            if (isPath && (trap == "spike" || trap == "lava" || trap == "tnt")) bad(at, "path on " + trap);
            if (isPath) {
                ++paths;
                path = {x, z};
                if (kind == "tree" || kind == "enemy-left" || kind == "enemy-right")
                    bad(at, "path on " + kind);
            }
            if (bird && (kind != "safe" || isPath))
                bad(at, "bird on a " + kind + (isPath ? " path" : "") + " cell");
            if (k < startRows && (kind != "safe" || !pickup.is_null() || bird))
                bad(at, "start row not plain");
            if (IsChain(kind)) {
                // At the first cell x - z is 0 and a right chain would make it -1; at the last, a
                // left chain would pass 2 * (B - 1). Short rows start one step inside, so either
                // direction stays on the strip.
                if (full && i == 0 && !IsLeft(kind)) bad(at, kind + " at the first cell of a full row");
                if (full && i == n - 1 && !IsRight(kind)) bad(at, kind + " at the last cell of a full row");
                int cx = IsLeft(kind) ? x + 1 : x, cz = IsLeft(kind) ? z : z + 1;
                if (!onStrip(cx, cz)) bad(at, kind + " leads off the strip");
            }
            if (kind == "tree") {
                if (IsLeft(kindAt(x - 1, z))) bad(at, "tree where a left chain leads");
                if (IsRight(kindAt(x, z - 1))) bad(at, "tree where a right chain leads");
            }
        }
        if (paths != 1) bad(name, std::to_string(paths) + " path cells");
        if (paths == 1 && prevHadPath) {
            // From (3,2) the path may go on to (4,2) or (3,3).
            bool step = (path.first == prevPath.first + 1 && path.second == prevPath.second) ||
                        (path.first == prevPath.first && path.second == prevPath.second + 1);
            if (!step) bad(name, "path does not continue from the previous row");
        }
        // A row without exactly one path cell is already reported, so the next row is not compared
        // with it.
        prevHadPath = paths == 1;
        prevPath = path;
    }
    const auto& rows = dump["rows"];
    // The walk starts on the middle cell of row 0, (3,-3) for B = 7, so it is run only if the dump
    // still begins with that row.
    if (!rows.empty() && rows.front()["name"] == prefix + "0") {
        RouteWalker walk(B / 2, -(B / 2));
        for (const auto& row : rows)
            if (!walk.Next(row["cells"])) {
                bad(row["name"].get<std::string>(), "no route of plain hops reaches it");
                // Once lost, the walker refuses all later rows; the first one it cannot reach says
                // enough.
                break;
            }
    }
    return out;
}

RouteWalker::RouteWalker(int startX, int startZ) : sum_(startX + startZ) {
    standing_.insert({startX, startZ});
}

bool RouteWalker::Next(const nlohmann::json& cells) {
    if (lost_ || cells.empty()) return false;
    std::map<Cell, const nlohmann::json*> row;
    for (const auto& c : cells) row[{c["x"].get<int>(), c["z"].get<int>()}] = &c;
    // The cells of a row share one x + z, so the first stands for them all.
    const int sum = row.begin()->first.first + row.begin()->first.second;
    if (sum <= sum_) return true;  // the first cell's row, or before it
    if (sum != sum_ + 1) {
        lost_ = true;  // a row left out: the walk cannot go on
        return false;
    }
    auto at = [&](Cell p) -> const nlohmann::json* {
        auto it = row.find(p);
        return it == row.end() ? nullptr : it->second;
    };
    // A tree or obstacle without a trap stops a move. One with a trap can be entered, but is
    // thrown out below as a place to go on from.
    auto blocks = [](const nlohmann::json* c) {
        const std::string kind = (*c)["kind"].get<std::string>();
        return (kind == "tree" || kind == "obstacle") && (*c)["trap"].is_null();
    };
    std::set<Cell> from = standing_, arrive;
    // A glide also moves one row on, but without a choice. Left ice at (3,2) leads to (4,2); if a
    // tree stands there, the player stays on (3,2) and may hop to (3,3) instead.
    for (const auto& [ice, to] : gliding_) {
        const nlohmann::json* c = at(to);
        if (c && blocks(c))
            from.insert(ice);  // stopped short: it stands on the ice
        else
            arrive.insert(to);
    }
    for (const Cell& s : from)
        for (Cell to : {Cell{s.first + 1, s.second}, Cell{s.first, s.second + 1}})
            if (const nlohmann::json* c = at(to); c && !blocks(c)) arrive.insert(to);
    std::set<Cell> standing;
    std::map<Cell, Cell> gliding;
    for (const Cell& a : arrive) {
        const nlohmann::json* c = at(a);
        if (!c || !(*c)["trap"].is_null()) continue;  // off the strip, or a trap
        if (c->value("glide", false)) {
            const bool left = (*c)["kind"].get<std::string>().find("left") != std::string::npos;
            gliding[a] = left ? Cell{a.first + 1, a.second} : Cell{a.first, a.second + 1};
        } else {
            standing.insert(a);
        }
    }
    if (standing.empty() && gliding.empty()) {
        lost_ = true;
        return false;
    }
    // The state moves on only when some cell was reached, so sum_ stays at the last row the walk
    // got to.
    standing_ = std::move(standing);
    gliding_ = std::move(gliding);
    sum_ = sum;
    ++rows_;
    return true;
}

}  // namespace hopper::testing
