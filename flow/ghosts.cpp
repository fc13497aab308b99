/*
 * Picks earlier runs that match the current board, replays each one beside the player's run and
 * draws it as a see-through figure. Start gathers the candidates from the manager's record, the
 * run options and the kept run, so the manager must already hold this run's record. ChooseGhosts
 * filters them, and Add winds each accepted run forward to just before its first hop. Update then
 * polls for the day's leader until the player sets off, and from there steps and redraws each
 * replay once per unpaused frame. It also stores a finished run as the session's best, which a
 * later Start on the same seed can race.
 */
#include "flow/ghosts.h"

#include "engine/render.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "flow/run_options.h"
#include "profile/crypto.h"
#include "profile/helper.h"
#include "services/local_game_services.h"
#include "world/board_manager.h"

namespace hopper {
namespace {

// A replay from another seed, width or game version would not unfold the same way here. An empty
// cause means the run did not end in a death, so it is refused too.
bool Fits(const replay::Replay& r, const GhostCandidates& c) {
    return r.seed == c.seed && r.boardWidth == c.boardWidth && r.gameVersion == replay::kGameVersion &&
           !r.cause.empty();
}

// Score and cause are left out: the same seed, character and touches make it the same run,
// whichever source it came from.
bool Same(const replay::Replay& a, const replay::Replay& b) {
    return a.seed == b.seed && a.character == b.character && a.taps == b.taps;
}

// Absent text and text that does not parse both come back as nothing, so callers have one case to
// handle.
std::optional<replay::Replay> Parse(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto parsed = replay::ParseReplay(*text);
    if (!parsed.ok()) return std::nullopt;
    return std::move(parsed).value();
}

}  // namespace

// Returns the first tap with a side of Left, Right or Middle; touches with another side are passed
// over.
int FirstHop(const replay::Replay& run) {
    for (const replay::Tap& t : run.taps)
        if (t.side == replay::Side::Left || t.side == replay::Side::Right || t.side == replay::Side::Middle)
            return t.frame;
    return 1;
}

std::vector<GhostChoice> ChooseGhosts(const GhostCandidates& c) {
    std::vector<GhostChoice> out;
    auto add = [&](GhostChoice choice) {
        if (!Fits(choice.run, c)) return;
        for (const GhostChoice& o : out)
            if (Same(o.run, choice.run)) return;
        out.push_back(std::move(choice));
    };
    // Order matters: the first of two equal runs stays. If the player also leads the day, the run
    // is kept as Yours and the Leader copy is dropped.
    if (c.yours) add({*c.yours, GhostKind::Yours, ""});
    if (c.leader) add(*c.leader);
    if (c.rival) add(*c.rival);
    return out;
}

bool Ghosts::Enabled() {
    return Crypto::GetInt(Helper::Const::KEY_GHOSTS(), 1) != 0;
}

void Ghosts::SetEnabled(bool on) {
    Crypto::SetInt(Helper::Const::KEY_GHOSTS(), on ? 1 : 0);
}

std::optional<glm::vec3> Ghosts::DrawnAt(size_t i) const {
    if (i >= raced_.size()) return std::nullopt;
    const Raced& r = raced_[i];
    engine::GameObject* f = r.figure.get();
    if (!f || !f->activeSelf()) return std::nullopt;
    return f->transform().position();
}

// Reads the raced list, not what is on screen, so a ghost whose replay has ended and been released
// is still named.
std::string Ghosts::Caption() const {
    std::string out;
    for (const Raced& r : raced_) {
        out += out.empty() ? "Racing " : " \u00b7 ";
        out += r.choice.kind == GhostKind::Yours ? "your best" : r.choice.player;
        out += " " + std::to_string(r.choice.run.score);
    }
    return out;
}

void Ghosts::Start() {
    GameManager* gm = GameManager::Instance.get();
    RunOptions& o = RunOptions::Get();
    if (!gm || gm->replaying() || !o.ghostRun || !Enabled()) return;
    const replay::Replay& run = gm->record();
    GhostCandidates c;
    c.seed = run.seed;
    if (BoardManager* board = BoardManager::instance.get()) c.boardWidth = board->boardRow;
    if (replay::DailySeed(run.board)) {
        if (LocalGameServices* gs = LocalGameServices::Installed()) {
            c.yours = Parse(gs->ReadKeptRun(run.board));
            gs->WantBoard(run.board);
        }
        if (o.boardRival) c.rival = GhostChoice{*o.boardRival, GhostKind::Rival, o.boardRivalPlayer};
        leaderAdded_ = false;
    } else if (o.boardSeed && *o.boardSeed == run.seed) {
        c.yours = o.boardBest;
        if (o.boardRival) c.rival = GhostChoice{*o.boardRival, GhostKind::Rival, o.boardRivalPlayer};
        leaderAdded_ = true;  // only a day's board has a leader to race
    } else {
        return;  // a fresh board: nothing was played on it before
    }
    // Stays false on each early return above, and Update then does no more than keep the session's
    // best.
    set_ = true;
    // Kept so that LookForLeader can choose again with the leader added, under the same seed and
    // width.
    candidates_ = c;
    for (GhostChoice& choice : ChooseGhosts(c)) Add(std::move(choice));
    LookForLeader();
}

// Safe to call every frame: it goes on from where the last call stopped. The leader's id is found
// first and remembered, then its replay is looked up until it is no longer waiting.
void Ghosts::LookForLeader() {
    if (leaderAdded_) return;
    LocalGameServices* gs = LocalGameServices::Installed();
    GameManager* gm = GameManager::Instance.get();
    if (!gs || !gm) return;
    const std::string& board = gm->record().board;
    if (!leaderRun_) {
        // Only the server's rows name the day's leader; this device's own table is the player alone.
        if (!gs->RanksFromServer(board)) return;
        const std::vector<LocalGameServices::ScoreRow> rows = gs->Leaderboard(board);
        if (rows.empty() || rows.front().you || rows.front().run == 0) {
            leaderAdded_ = true;  // the player leads (their own ghost is there), or no run to fetch
            return;
        }
        leaderRun_ = rows.front().run;
        leaderName_ = rows.front().player;
    }
    LocalGameServices::RunLookup found = gs->LookUpRun(leaderRun_);
    if (found.state == LocalGameServices::RunLookup::State::Waiting) return;
    // Set before the result is examined, so a failed lookup or an unreadable replay is not tried
    // again.
    leaderAdded_ = true;
    if (found.state != LocalGameServices::RunLookup::State::Ready) return;
    std::optional<replay::Replay> run = Parse(found.replay);
    if (!run) return;
    GhostCandidates c = candidates_;
    c.leader = GhostChoice{*run, GhostKind::Leader, leaderName_};
    // The choice also returns the ghosts already racing, so each is compared with the raced list
    // and just the new one is added.
    for (GhostChoice& choice : ChooseGhosts(c)) {
        bool have = false;
        for (const Raced& r : raced_) have = have || Same(r.choice.run, choice.run);
        if (!have) Add(std::move(choice));
    }
}

void Ghosts::Add(GhostChoice choice) {
    Raced r;
    r.run = RunOptions::Get().ghostRun(choice.run);
    if (!r.run) return;
    r.choice = std::move(choice);
    // Up to the frame before its first hop (a tap on a card or a button is none): from there it goes
    // when the player does.
    const int first = FirstHop(r.choice.run);
    while (r.run->runFrame() < first - 1 && !r.run->over()) r.run->Step();
    raced_.push_back(std::move(r));
    Draw(raced_.back());
}

void Ghosts::Draw(Raced& r) {
    engine::World* world = gameObject().world();
    if (!world) return;
    scratch_.clear();
    const std::optional<glm::vec3> at = r.run ? r.run->position() : std::nullopt;
    if (at) r.run->Figure(scratch_);
    if (!r.figure) {
        engine::GameObject& figure = world->CreateGameObject("Ghost");
        r.figure = figure.ref();
    }
    engine::GameObject& figure = *r.figure;
    figure.SetActive(at.has_value());
    if (!at) return;
    figure.transform().SetPosition(*at);
    while (r.parts.size() < scratch_.size()) {
        // Placed in world space: the figure's root stays unturned, so the parts' world is their own.
        engine::GameObject& part = world->CreateGameObject("GhostPart");
        part.AddComponent<engine::MeshFilter>();
        part.AddComponent<engine::MeshRenderer>().castShadows = false;
        r.parts.push_back(part.ref());
    }
    // Parts are reused between frames. If the figure goes from five models to three, the last two
    // parts are switched off and wait for later use.
    for (size_t i = 0; i < r.parts.size(); ++i) {
        engine::GameObject* part = r.parts[i].get();
        if (!part) continue;
        const bool used = i < scratch_.size();
        part->SetActive(used);
        if (!used) continue;
        const GhostRun::Part& p = scratch_[i];
        auto* filter = part->GetComponent<engine::MeshFilter>();
        engine::MeshPtr look = SeeThrough(p.mesh, r.choice.kind == GhostKind::Leader);
        // SeeThrough returns the same pointer for the same model and tint, so the mesh is replaced
        // just when the model changes.
        if (filter->mesh != look) filter->mesh = std::move(look);
        part->transform().SetPosition(p.position);
        part->transform().SetRotation(p.rotation);
        part->transform().SetLocalScale(p.scale);
    }
}

engine::MeshPtr Ghosts::SeeThrough(const engine::MeshPtr& model, bool leader) {
    if (!model) return nullptr;
    for (const Look& l : looks_)
        if (l.model == model && l.leader == leader) return l.ghost;
    // Every box see-through: the renderer draws the copy with the blended boxes, casting no shadow.
    auto ghost = std::make_shared<engine::Mesh>(*model);
    ghost->name = model->name + " (ghost)";
    for (engine::VoxelBox& b : ghost->boxes) {
        if (leader) b.color = glm::vec4(glm::vec3(b.color) * kLeaderTint, b.color.a);
        // Scales the box's own alpha: a solid box ends at 0.45, one at 0.5 ends at 0.225.
        b.color.a *= kOpacity;
    }
    looks_.push_back({model, ghost, leader});
    return ghost;
}

void Ghosts::KeepSessionBest() {
    GameManager* gm = GameManager::Instance.get();
    if (kept_ || !gm || !gm->recordComplete() || gm->replaying()) return;
    // Set before the checks below, so a finished run is considered once even when it does not
    // qualify.
    kept_ = true;
    const replay::Replay& run = gm->record();
    RunOptions& o = RunOptions::Get();
    if (run.cause.empty() || !o.boardSeed || *o.boardSeed != run.seed) return;
    // A best from another seed is replaced whatever its score; on the same seed a tie keeps the
    // earlier run.
    if (!o.boardBest || o.boardBest->seed != run.seed || run.score > o.boardBest->score) o.boardBest = run;
}

void Ghosts::Update() {
    // Comes before the set_ check so that a run without ghosts can still become the session's
    // best.
    KeepSessionBest();
    if (!set_) return;
    GameManager* gm = GameManager::Instance.get();
    if (!going_) {
        LookForLeader();
        if (!gm || gm->GameState() == GameState::Prepare) return;
        going_ = true;
    }
    // A paused frame is no frame of the run's.
    if (engine::Time::deltaTime() <= 0.0f) return;
    for (Raced& r : raced_) {
        if (!r.run) continue;
        // After its end a replay gets 90 more steps; on the 91st frame it is released instead of
        // stepped.
        if (r.run->over() && ++r.afterEnd > kShownAfterEnd) {
            r.run.reset();  // its world goes: nothing of it is left to step
            Draw(r);
            continue;
        }
        r.run->Step();
        Draw(r);
    }
}

}  // namespace hopper
