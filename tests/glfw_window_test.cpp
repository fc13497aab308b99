// The desktop window under a real X display (xvfb-run in CI). Skipped where there is no display.
#include "platform/glfw_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#define GLFW_INCLUDE_NONE
#include <GLES3/gl3.h>
#include <GLFW/glfw3.h>

#include "engine/log.h"

namespace {

TEST(GlfwWindow, OpensAnEs3ContextAndReportsTheCursorFromTheBottomLeft) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    platform::WindowOptions options;
    options.width = 200;
    options.height = 300;
    options.visible = true;  // the pointer can only be placed over a mapped window
    auto window = platform::GlfwWindow::Create(options);
    ASSERT_TRUE(window);
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_EQ(version.rfind("OpenGL ES 3", 0), 0u) << version;

    platform::RawInput in = window->PollInput();
    EXPECT_EQ(in.framebufferWidth, 200);
    EXPECT_EQ(in.framebufferHeight, 300);
    EXPECT_FALSE(in.closeRequested);

    glfwSetCursorPos(glfwGetCurrentContext(), 10.0, 20.0);  // window coordinates, from the top
    in = window->PollInput();
    EXPECT_FLOAT_EQ(in.cursor.x, 10.0f);
    EXPECT_FLOAT_EQ(in.cursor.y, 280.0f);
    EXPECT_FALSE(in.mouseDown || in.mouseHeld || in.mouseUp || in.leftDown || in.spaceDown);

    window->RequestClose();
    EXPECT_TRUE(window->PollInput().closeRequested);
}

TEST(GlfwWindow, RefusesANonsenseSize) {
    platform::WindowOptions options;
    options.width = 0;
    engine::LogCapture log;
    EXPECT_FALSE(platform::GlfwWindow::Create(options));
    EXPECT_TRUE(log.Contains("0x960"));
}

}  // namespace
