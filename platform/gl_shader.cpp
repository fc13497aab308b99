/*
 * Turns a shader file into linked GL programs, building each combination of name, pass and
 * keywords at most once per library. ShaderLibrary::Get normalizes the keywords into a cache key;
 * on a miss it fetches the text through Source, composes a vertex and a fragment stage from that
 * one text, links them and records the active uniforms. Two caches carry the state, one of file
 * texts and one of programs, and both remember failures. The GL calls need the context current,
 * including those in the destructor.
 */
#include "platform/gl_shader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "engine/log.h"

namespace platform::gl {
namespace {

// Accepted keywords go straight into a "#define" line, so spaces, punctuation and a leading digit
// are refused. The casts matter because the cctype functions are undefined for negative char
// values.
bool IsIdentifier(std::string_view s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Returns a shader object the caller must delete, or 0 with nothing left to free.
GLuint CompileStage(GLenum type, const std::string& source, std::string* log) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // The log length can be 0, so one byte is kept as a terminator; c_str() below then cuts
        // the text at the first NUL.
        std::string message(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, length, nullptr, message.data());
        if (log) *log = std::string(type == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + message.c_str();
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string* log) {
    GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex, log);
    if (!vs) return 0;
    GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragment, log);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only flagged here; GL frees them when the program goes, so no caller
    // has to track them.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string message(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program, length, nullptr, message.data());
        if (log) *log = std::string("link: ") + message.c_str();
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

std::optional<std::string> ShaderFileName(std::string_view name) {
    size_t slash = name.rfind('/');
    std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    // A name ending in '/', such as "Group/", leaves nothing to open.
    if (base.empty()) return std::nullopt;
    bool plain = std::all_of(base.begin(), base.end(),
                             [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    if (!plain) return std::nullopt;
    return std::string(base) + ".glsl";
}

std::vector<std::string> NormalizeKeywords(const std::vector<std::string>& keywords) {
    std::vector<std::string> out;
    for (const auto& k : keywords)
        if (IsIdentifier(k)) out.push_back(k);
    // unique drops only neighbouring repeats, so the sort must come first: {"B", "2X", "A", "B"}
    // ends as {"A", "B"}.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string ComposeStage(std::string_view fileSource, bool vertex, int pass, const std::vector<std::string>& keywords) {
    // GLSL ES requires #version ahead of everything else, which is why the file itself must not
    // carry one.
    std::string s = "#version 300 es\n";
    s += vertex ? "#define VERTEX 1\n" : "#define FRAGMENT 1\n";
    s += "#define PASS " + std::to_string(pass) + "\n";
    for (const auto& k : keywords) s += "#define " + k + " 1\n";
    // Restarts the line count after the added defines, so line numbers in driver messages match
    // the file on disk.
    s += "#line 1\n";
    s += fileSource;
    return s;
}

const ActiveUniform* Program::Find(const std::string& name) const {
    auto it = uniforms.find(name);
    return it == uniforms.end() ? nullptr : &it->second;
}

void ReadActiveUniforms(Program& p) {
    GLint count = 0, longest = 0;
    glGetProgramiv(p.id, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(p.id, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    std::string buffer(static_cast<size_t>(std::max(longest, 1)), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        ActiveUniform u;
        glGetActiveUniform(p.id, static_cast<GLuint>(i), longest, &length, &u.size, &u.type, buffer.data());
        std::string name(buffer.data(), static_cast<size_t>(length));
        // GL reports an array as "weights[0]"; it is stored as "weights", which
        // glGetUniformLocation also accepts.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0) name.resize(name.size() - 3);
        u.location = glGetUniformLocation(p.id, name.c_str());
        // Members of uniform blocks have location -1 and are left out.
        if (u.location >= 0) p.uniforms[name] = u;
    }
}

ShaderLibrary::~ShaderLibrary() {
    for (auto& [key, program] : programs_)
        if (program) glDeleteProgram(program->id);
}

// The text is read once per full name and kept, even when reading failed, so later edits on disk
// go unseen. The returned pointer stays good as the cache grows, since map nodes do not move.
const std::string* ShaderLibrary::Source(const std::string& name) {
    auto it = sources_.find(name);
    if (it == sources_.end()) {
        std::optional<std::string> text;
        if (auto file = ShaderFileName(name)) {
            std::ifstream in(directory_ + "/" + *file, std::ios::binary);
            if (in) {
                std::ostringstream ss;
                ss << in.rdbuf();
                text = ss.str();
            } else {
                engine::Debug::LogError("shader \"" + name + "\": cannot read " + directory_ + "/" + *file);
            }
        } else {
            engine::Debug::LogError("shader \"" + name + "\": not a valid shader name");
        }
        it = sources_.emplace(name, std::move(text)).first;
    }
    return it->second ? &*it->second : nullptr;
}

const Program* ShaderLibrary::Get(std::string_view shaderName, int pass, const std::vector<std::string>& keywords) {
    std::vector<std::string> keys = NormalizeKeywords(keywords);
    std::string name(shaderName);
    // Name "Group/Blur", pass 1 and keywords {"B", "A"} give the key "Group/Blur#1 A B", whatever
    // order the caller listed them in.
    std::string variant = name + "#" + std::to_string(pass);
    for (const auto& k : keys) variant += " " + k;
    auto it = programs_.find(variant);
    if (it != programs_.end()) return it->second.get();

    std::unique_ptr<Program> program;
    if (const std::string* source = Source(name)) {
        std::string log;
        GLuint id = BuildProgram(ComposeStage(*source, true, pass, keys), ComposeStage(*source, false, pass, keys), &log);
        if (id) {
            program = std::make_unique<Program>();
            program->id = id;
            ReadActiveUniforms(*program);
        } else {
            engine::Debug::LogError("shader \"" + variant + "\" does not build: " + log);
        }
    }
    // A failed build is stored as null too, so it is not retried. The library owns the program,
    // and the pointer lasts as long as the library does.
    return programs_.emplace(variant, std::move(program)).first->second.get();
}

}  // namespace platform::gl
