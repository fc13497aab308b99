#pragma once
// Every test starts in a context of its own: nothing one test leaves behind (a store, a sink, the
// random streams, a manager) reaches the next. The platform's backends are installed in it, and
// every world the test makes inside it shares them.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "engine/context.h"
#include "engine/log.h"

namespace testsupport {

class FreshContextPerTest : public ::testing::EmptyTestEventListener {
public:
    explicit FreshContextPerTest(std::function<void()> installPlatform) : install_(std::move(installPlatform)) {}
    void OnTestStart(const ::testing::TestInfo&) override {
        engine::Context::FreshThreadContext();
        install_();
        engine::Debug::SetSink(nullptr);  // a capture the test sets hears every world it makes
    }
    // After the fixture is gone: what the test made goes now, not in the next test.
    void OnTestEnd(const ::testing::TestInfo&) override { engine::Context::FreshThreadContext(); }

private:
    std::function<void()> install_;
};

}  // namespace testsupport
