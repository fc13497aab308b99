// The checker processes: a run checked by a worker comes back with everything the check found.
#include <gtest/gtest.h>

#include "server/verifier.h"
#include "tests/server/recorded_runs.h"

namespace {

TEST(VerifierPool, AWorkersVerdictCarriesTheRunsScoreCauseAndLength) {
    hopper::server::VerifierPool::Options o;
    o.exe = HOPPER_SERVER_BINARY;
    o.args = {"--verify-worker"};
    auto pool = hopper::server::VerifierPool::Start(o);
    ASSERT_TRUE(pool.ok()) << pool.error();
    const hopper::replay::Replay run = servertest::Record(5, servertest::Taps(6, 25, "LR"));
    hopper::server::Verdict v = (*pool)->Check(servertest::Text(run));
    EXPECT_EQ(v.outcome, hopper::server::Verdict::Outcome::Verified) << v.reason;
    EXPECT_EQ(v.score, run.score);
    EXPECT_EQ(v.cause, run.cause);
    EXPECT_EQ(v.frames, run.frames);
    EXPECT_GT(v.frames, 0);
    EXPECT_EQ(v.board, "any");
    EXPECT_EQ(v.digest.size(), 64u);
}

}  // namespace
