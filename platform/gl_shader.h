#pragma once
// GLSL ES 3.0 programs: compiling, and the library of named full-screen shaders read from
// assets/shaders. Private to the renderer.
#include <GLES3/gl3.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::gl {

// Compiles and links; 0 on failure with the driver's message in `log`.
GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string* log);

// "Hidden/GradientBackground" -> "GradientBackground.glsl": the part after the last '/', which
// must be letters, digits or '_' (a name can never walk out of the shader folder).
std::optional<std::string> ShaderFileName(std::string_view shaderName);

// Keywords as they key the cache: valid identifiers only, sorted, without repeats.
std::vector<std::string> NormalizeKeywords(const std::vector<std::string>& keywords);

// One stage of a shader file: the file is plain GLSL ES 3.0 without a #version line; it sees
// VERTEX or FRAGMENT, PASS (a number) and one "#define KEYWORD 1" per keyword.
std::string ComposeStage(std::string_view fileSource, bool vertex, int pass,
                         const std::vector<std::string>& keywords);

struct ActiveUniform {
    GLint location = -1;
    GLenum type = 0;
    GLint size = 0;  // array length, 1 for a plain uniform
};

struct Program {
    GLuint id = 0;
    std::unordered_map<std::string, ActiveUniform> uniforms;  // array names without "[0]"
    const ActiveUniform* Find(const std::string& name) const;
};
void ReadActiveUniforms(Program& program);

class ShaderLibrary {
public:
    explicit ShaderLibrary(std::string directory) : directory_(std::move(directory)) {}
    ~ShaderLibrary();
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    // The compiled variant, or null when the file is missing or does not compile (said once in
    // the log; later calls for the same variant stay quiet).
    const Program* Get(std::string_view shaderName, int pass, const std::vector<std::string>& keywords);

private:
    const std::string* Source(const std::string& shaderName);

    std::string directory_;
    std::map<std::string, std::optional<std::string>> sources_;  // by shader name; nullopt: unreadable
    std::map<std::string, std::unique_ptr<Program>> programs_;   // by variant key; null: failed
};

}  // namespace platform::gl
