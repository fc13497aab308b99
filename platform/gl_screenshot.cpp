// Reading the finished frame back and saving it as an upright PNG.
#include <GLES3/gl3.h>
#include <stb/stb_image_write.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/log.h"
#include "platform/gl_renderer.h"

namespace platform {

std::vector<uint8_t> ReadPixelsTopDown(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * height * 4);

    // A multisampled window cannot be read directly: resolve it into a plain buffer first.
    GLint readFbo = 0, samples = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    GLuint resolveFbo = 0, resolveRbo = 0;
    if (samples > 0) {
        glGenRenderbuffers(1, &resolveRbo);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveRbo);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenFramebuffers(1, &resolveFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveRbo);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    if (samples > 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(readFbo));
        glDeleteFramebuffers(1, &resolveFbo);
        glDeleteRenderbuffers(1, &resolveRbo);
    }

    // GL's first row is the bottom of the picture.
    std::vector<uint8_t> topDown(bottomUp.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(&topDown[static_cast<size_t>(y) * row], &bottomUp[static_cast<size_t>(height - 1 - y) * row], row);
    return topDown;
}

bool SaveScreenshotPng(const std::string& path, int width, int height) {
    std::vector<uint8_t> pixels = ReadPixelsTopDown(width, height);
    if (pixels.empty()) {
        engine::Debug::LogError("screenshot: nothing to save at size " + std::to_string(width) + "x" +
                                std::to_string(height));
        return false;
    }
    // The window's alpha is meaningless in a picture: save it opaque.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    if (!stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4)) {
        engine::Debug::LogError("screenshot: cannot write " + path);
        return false;
    }
    return true;
}

}  // namespace platform
