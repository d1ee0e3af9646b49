// Draw path: GL state from the state model, the program cache and the
// vertex attributes.
#include "platform/d3d9/d3d9_pipeline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/kernel/debug_output.h"
#include "platform/d3d9/d3d9_conventions.h"
#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/d3d9/d3d9_shader.h"
#include "platform/d3d9/d3d9_texture.h"
#include "platform/d3d9/d3d9_vertex_input.h"

namespace {

constexpr GLenum kMaxAnisotropy = 0x84FE;  // GL_TEXTURE_MAX_ANISOTROPY(_EXT)

GLint WrapToGL(DWORD address)
{
    switch (address) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

GLint MinFilterToGL(DWORD min_filter, DWORD mip_filter)
{
    const bool linear = min_filter >= D3DTEXF_LINEAR;
    if (mip_filter == D3DTEXF_NONE)
        return linear ? GL_LINEAR : GL_NEAREST;
    if (mip_filter == D3DTEXF_POINT)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// "in_TEXCOORD3" -> usage TEXCOORD, index 3.
bool ParseAttributeName(const char* name, BYTE* usage, BYTE* index)
{
    if (std::strncmp(name, "in_", 3) != 0)
        return false;
    name += 3;
    for (BYTE u = 0; u <= D3DDECLUSAGE_SAMPLE; ++u) {
        const char* usage_name = D3DDeclUsageName(u);
        const size_t length = std::strlen(usage_name);
        if (std::strncmp(name, usage_name, length) != 0)
            continue;
        const char* digits = name + length;
        if (*digits < '0' || *digits > '9')
            continue;
        *usage = u;
        *index = BYTE(std::atoi(digits));
        return true;
    }
    return false;
}

// Links a vertex and a fragment shader object; 0 (logged, naming `what`) when they do not link.
GLuint LinkShaders(GLuint vertex_shader, GLuint fragment_shader, const char* what)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex_shader);
    glAttachShader(program, fragment_shader);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok)
        return program;
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    DebugPrintf("d3d9: %s does not link: %s\n", what, log);
    glDeleteProgram(program);
    return 0;
}

// One shader's float, integer and boolean registers, each to its uniform
// array when the program has one.
void UploadRegisters(GLint c, GLint i, GLint b, const float (*floats)[4], UINT float_count, const int (*ints)[4],
                     const BOOL* bools)
{
    if (c >= 0)
        glUniform4fv(c, GLsizei(float_count), &floats[0][0]);
    if (i >= 0)
        glUniform4iv(i, kD3DShaderConstantsIB, &ints[0][0]);
    if (b >= 0) {
        GLint values[kD3DShaderConstantsIB];
        for (UINT k = 0; k < kD3DShaderConstantsIB; ++k)
            values[k] = bools[k] ? 1 : 0;
        glUniform1iv(b, kD3DShaderConstantsIB, values);
    }
}

}  // namespace

unsigned D3DLinkProgram(const char* vertex_source, const char* fragment_source)
{
    GLuint vs = D3DCompileShaderObject(GL_VERTEX_SHADER, vertex_source);
    GLuint fs = D3DCompileShaderObject(GL_FRAGMENT_SHADER, fragment_source);
    const GLuint program = vs && fs ? LinkShaders(vs, fs, "program") : 0;
    glDeleteShader(vs);
    glDeleteShader(fs);
    return program;
}

size_t CD3DPipeline::t_key_hash::operator()(const t_ffp_key& key) const
{
    // FNV-1a over the key's bytes.
    uint64_t hash = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&key);
    for (size_t i = 0; i < sizeof key; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return size_t(hash);
}

bool CD3DPipeline::t_key_equal::operator()(const t_ffp_key& a, const t_ffp_key& b) const
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool CD3DPipeline::Init()
{
    m_raster.Forget();
    ForgetBindings();
    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    glGenBuffers(1, &m_vertex_stream.buffer);
    glGenBuffers(1, &m_index_stream.buffer);
    // Direct3D's conventions for flat shading, point sizes and sprite coordinates (rows top first).
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    // Cube maps filter across face edges, whatever the GL implementation's default.
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    m_quad_program = D3DLinkProgram(
        "#version 330 core\n"
        "uniform vec4 u_rect;\n"
        "uniform float u_flip;\n"
        "out vec2 v_uv;\n"
        "void main() {\n"
        "  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
        "  v_uv = vec2(corner.x, mix(corner.y, 1.0 - corner.y, u_flip));\n"
        "  gl_Position = vec4(mix(u_rect.xy, u_rect.zw, corner), 0.0, 1.0);\n"
        "}\n",
        "#version 330 core\n"
        "uniform sampler2D u_texture;\n"
        "in vec2 v_uv;\n"
        "out vec4 o_color;\n"
        "void main() { o_color = texture(u_texture, v_uv); }\n");
    m_quad_rect = glGetUniformLocation(m_quad_program, "u_rect");
    m_quad_flip = glGetUniformLocation(m_quad_program, "u_flip");
    return m_vao && m_vertex_stream.buffer && m_index_stream.buffer && m_quad_program;
}

void CD3DPipeline::Destroy()
{
    for (auto& entry : m_ffp_programs)
        glDeleteProgram(entry.second.program);
    for (auto& entry : m_shader_programs)
        glDeleteProgram(entry.second.program);
    for (auto& entry : m_ffp_halves)
        glDeleteShader(entry.second);
    m_ffp_programs.clear();
    m_shader_programs.clear();
    m_ffp_halves.clear();
    glDeleteProgram(m_quad_program);
    glDeleteBuffers(1, &m_vertex_stream.buffer);
    glDeleteBuffers(1, &m_index_stream.buffer);
    glDeleteVertexArrays(1, &m_vao);
    m_vertex_stream = m_index_stream = {};
    m_quad_program = m_vao = 0;
    m_enabled_attributes = 0;
    m_program_in_use = 0;
    m_last_ffp_program = nullptr;
    ForgetBindings();
}

t_d3d_program_cache_stats CD3DPipeline::CacheStats() const
{
    t_d3d_program_cache_stats stats = m_stats;
    stats.programs = m_ffp_programs.size() + m_shader_programs.size();
    return stats;
}

void CD3DPipeline::Describe(t_program* program)
{
    const GLuint id = program->program;
    program->ffp = glGetUniformLocation(id, "u_ffp");
    program->clip_fixup = glGetUniformLocation(id, "u_clip_fixup");
    program->alpha_test = glGetUniformLocation(id, "u_alpha_test");
    program->depth_bias = glGetUniformLocation(id, "u_depth_bias");
    program->clip_planes = glGetUniformLocation(id, "u_clip_planes");
    program->clip_enable = glGetUniformLocation(id, "u_clip_enable");
    program->fog = glGetUniformLocation(id, "u_fog");
    program->fog_color = glGetUniformLocation(id, "u_fog_color");
    program->vs_c = glGetUniformLocation(id, "vs_c");
    program->vs_i = glGetUniformLocation(id, "vs_i");
    program->vs_b = glGetUniformLocation(id, "vs_b");
    program->ps_c = glGetUniformLocation(id, "ps_c");
    program->ps_i = glGetUniformLocation(id, "ps_i");
    program->ps_b = glGetUniformLocation(id, "ps_b");
    UseProgram(id);
    // Samplers u_s<n> and ps_s<n> read unit n; an array ps_s<n>[k] units n to n + k - 1.
    GLint uniforms = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint i = 0; i < uniforms; ++i) {
        char name[64] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(id, GLuint(i), sizeof name, nullptr, &size, &type, name);
        const char* digits = std::strncmp(name, "ps_s", 4) == 0  ? name + 4
                             : std::strncmp(name, "u_s", 3) == 0 ? name + 3
                                                                 : nullptr;
        if (!digits || *digits < '0' || *digits > '9')
            continue;
        const int first = std::atoi(digits);
        GLint units[kD3DSamplerCount];
        for (GLint k = 0; k < size && first + k < int(kD3DSamplerCount); ++k) {
            units[k] = first + k;
            if (type == GL_SAMPLER_2D_SHADOW)
                program->shadow_units |= 1u << (first + k);
        }
        if (first < int(kD3DSamplerCount))
            glUniform1iv(glGetUniformLocation(id, name), std::min<GLint>(size, int(kD3DSamplerCount) - first), units);
    }
    GLint count = 0;
    glGetProgramiv(id, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[64] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(id, GLuint(i), sizeof name, nullptr, &size, &type, name);
        t_attribute attribute = {};
        if (!ParseAttributeName(name, &attribute.usage, &attribute.index)) {
            if (std::strncmp(name, "gl_", 3) != 0)
                DebugPrintf("d3d9: vertex input '%s' does not name a usage; it reads its default\n", name);
            continue;
        }
        attribute.location = glGetAttribLocation(id, name);
        if (attribute.location >= 0 && attribute.location < 32)
            program->attributes.push_back(attribute);
    }
}

CD3DPipeline::t_program* CD3DPipeline::FfpProgram(const t_ffp_key& key)
{
    // Successive draws mostly share their key: no hashing then.
    if (m_last_ffp_program && std::memcmp(&key, &m_last_key, sizeof key) == 0) {
        ++m_stats.hits;
        return m_last_ffp_program;
    }
    t_program* program = FindFfpProgram(key);
    m_last_key = key;
    m_last_ffp_program = program;
    return program;
}

CD3DPipeline::t_program* CD3DPipeline::FindFfpProgram(const t_ffp_key& key)
{
    auto found = m_ffp_programs.find(key);
    if (found != m_ffp_programs.end()) {
        ++m_stats.hits;
        return found->second.program ? &found->second : nullptr;
    }
    ++m_stats.misses;
    std::string vs, fs;
    D3DFfpGenerate(key, &vs, &fs);
    t_program& program = m_ffp_programs[key];
    program.program = D3DLinkProgram(vs.c_str(), fs.c_str());
    if (!program.program)
        return nullptr;
    Describe(&program);
    return &program;
}

CD3DPipeline::t_program* CD3DPipeline::ShaderProgram(unsigned vertex_shader, unsigned pixel_shader)
{
    const auto pair = std::make_pair(vertex_shader, pixel_shader);
    auto found = m_shader_programs.find(pair);
    if (found != m_shader_programs.end()) {
        ++m_stats.hits;
        return found->second.program ? &found->second : nullptr;
    }
    ++m_stats.misses;
    t_program& program = m_shader_programs[pair];
    program.program = LinkShaders(vertex_shader, pixel_shader, "shader pair");
    if (!program.program)
        return nullptr;
    Describe(&program);
    return &program;
}

unsigned CD3DPipeline::FfpHalf(const t_ffp_key& key)
{
    auto found = m_ffp_halves.find(key);
    if (found != m_ffp_halves.end())
        return found->second;
    std::string vs, fs;
    D3DFfpGenerate(key, &vs, &fs);
    const bool vertex = key.beside == FFP_BEFORE_PIXEL;
    const unsigned shader = D3DCompileShaderObject(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER,
                                                   vertex ? vs.c_str() : fs.c_str());
    m_ffp_halves[key] = shader;
    return shader;
}

void CD3DPipeline::ForgetShader(unsigned gl_shader)
{
    ForgetBindings();
    for (auto it = m_shader_programs.begin(); it != m_shader_programs.end();) {
        if (it->first.first == gl_shader || it->first.second == gl_shader) {
            glDeleteProgram(it->second.program);
            it = m_shader_programs.erase(it);
        } else {
            ++it;
        }
    }
}

void CD3DPipeline::ForgetBindings()
{
    m_attributes_program = nullptr;
    m_input_valid = false;
    for (unsigned& texture : m_bound_textures)
        texture = ~0u;
}

void CD3DPipeline::UseProgram(unsigned program)
{
    if (program != m_program_in_use)
        glUseProgram(program);
    m_program_in_use = program;
}

const t_vertex_input* CD3DPipeline::VertexInput(const CD3DStateModel& state)
{
    if (m_input_valid && state.fvf == m_input_fvf && state.declaration == m_input_declaration)
        return &m_input;
    m_input_valid = D3DVertexInput(state, &m_input);
    m_input_fvf = state.fvf;
    m_input_declaration = state.declaration;
    m_attributes_program = nullptr;
    return m_input_valid ? &m_input : nullptr;
}

void CD3DPipeline::UploadFfpValues(t_program* program)
{
    // Only the run of vec4 slots from the first to the last that changed.
    const float* values = &m_ffp_values[0][0];
    std::vector<float>& held = program->ffp_uploaded;
    int first = 0, last = kFfpUniformCount - 1;
    if (held.empty()) {
        held.assign(values, values + kFfpUniformCount * 4);
    } else {
        while (first <= last && std::memcmp(&held[size_t(first) * 4], values + first * 4, 16) == 0)
            ++first;
        while (last >= first && std::memcmp(&held[size_t(last) * 4], values + last * 4, 16) == 0)
            --last;
        if (first > last)
            return;
        std::memcpy(&held[size_t(first) * 4], values + first * 4, size_t(last - first + 1) * 16);
    }
    glUniform4fv(program->ffp + first, last - first + 1, values + first * 4);
}

void CD3DPipeline::BindAttributes(const t_program& program, const t_vertex_input& input,
                                  const t_d3d_draw_stream streams[kD3DStreamCount])
{
    // The vertex array keeps its pointers: the same program on the same streams needs none again.
    if (m_attributes_program == &program && std::equal(streams, streams + kD3DStreamCount, m_attributes_streams))
        return;
    m_attributes_program = &program;
    std::copy(streams, streams + kD3DStreamCount, m_attributes_streams);
    uint32_t enabled = 0;
    for (const t_attribute& attribute : program.attributes) {
        const GLuint location = GLuint(attribute.location);
        const D3DVERTEXELEMENT9* element = input.Find(attribute.usage, attribute.index);
        t_gl_attribute_format format;
        const t_d3d_draw_stream* stream = element ? &streams[element->Stream] : nullptr;
        if (!element || !stream->gl_buffer || !D3DDeclTypeToGL(element->Type, &format)) {
            // A missing colour reads as Direct3D's default white, anything else as (0, 0, 0, 1).
            if (attribute.usage == D3DDECLUSAGE_COLOR && attribute.index == 0)
                glVertexAttrib4f(location, 1.0f, 1.0f, 1.0f, 1.0f);
            else
                glVertexAttrib4f(location, 0.0f, 0.0f, 0.0f, 1.0f);
            continue;
        }
        const UINT stride = stream->stride ? stream->stride : input.fvf_size;
        glBindBuffer(GL_ARRAY_BUFFER, stream->gl_buffer);
        glVertexAttribPointer(location, format.size, format.type, format.normalized ? GL_TRUE : GL_FALSE,
                              GLsizei(stride), reinterpret_cast<const void*>(stream->offset + element->Offset));
        enabled |= 1u << location;
    }
    for (GLuint location = 0; location < 32; ++location) {
        const uint32_t bit = 1u << location;
        if ((enabled & bit) && !(m_enabled_attributes & bit))
            glEnableVertexAttribArray(location);
        else if (!(enabled & bit) && (m_enabled_attributes & bit))
            glDisableVertexAttribArray(location);
    }
    m_enabled_attributes = enabled;
}

void CD3DPipeline::UploadShaderConstants(const t_program& program, const CD3DStateModel& state)
{
    UploadRegisters(program.vs_c, program.vs_i, program.vs_b, state.vs_float, kD3DVertexShaderConstantsF, state.vs_int,
                    state.vs_bool);
    UploadRegisters(program.ps_c, program.ps_i, program.ps_b, state.ps_float, kD3DPixelShaderConstantsF, state.ps_int,
                    state.ps_bool);
}

void CD3DPipeline::UploadTableFog(const t_program& program, const CD3DStateModel& state)
{
    const DWORD* rs = state.render;
    // Table fog: its mode (0 none); vertex fog: 1 while fog is on.
    DWORD mode = 0;
    if (rs[D3DRS_FOGENABLE])
        mode = program.vertex_fog ? 1 : rs[D3DRS_FOGTABLEMODE] <= D3DFOG_LINEAR ? rs[D3DRS_FOGTABLEMODE] : 0;
    glUniform4f(program.fog, D3DStateFloat(rs[D3DRS_FOGSTART]), D3DStateFloat(rs[D3DRS_FOGEND]),
                D3DStateFloat(rs[D3DRS_FOGDENSITY]), float(mode));
    float color[4];
    D3DColorToFloats(rs[D3DRS_FOGCOLOR], color);
    color[3] = D3DFogUsesW(state.Projection()) ? 1.0f : 0.0f;
    glUniform4fv(program.fog_color, 1, color);
}

void CD3DPipeline::ApplySampler(const CD3DStateModel& state, UINT sampler, bool compare)
{
    IDirect3DBaseTexture9* texture = state.textures[sampler];
    if (texture && texture->HasDirtyRegions())
        texture->UploadDirty();
    const unsigned gl_texture = texture ? texture->GLTexture() : 0;
    const GLenum target = gl_texture ? texture->GLTarget() : GL_TEXTURE_2D;
    if (m_bound_textures[sampler] != gl_texture) {
        glActiveTexture(GL_TEXTURE0 + sampler);
        glBindTexture(target, gl_texture);
        m_bound_textures[sampler] = gl_texture;
    }
    if (!gl_texture)
        return;
    if (texture->m_depth && texture->m_applied_compare != compare) {
        glActiveTexture(GL_TEXTURE0 + sampler);
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, compare ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
        glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        texture->m_applied_compare = compare;
    }
    const DWORD* ss = state.sampler[sampler];
    if (texture->m_sampler_applied && std::memcmp(texture->m_applied_sampler, ss, sizeof texture->m_applied_sampler) == 0)
        return;
    glActiveTexture(GL_TEXTURE0 + sampler);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, WrapToGL(ss[D3DSAMP_ADDRESSU]));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, WrapToGL(ss[D3DSAMP_ADDRESSV]));
    glTexParameteri(target, GL_TEXTURE_WRAP_R, WrapToGL(ss[D3DSAMP_ADDRESSW]));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, MinFilterToGL(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER]));
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, GLint(ss[D3DSAMP_MAXMIPLEVEL]));
    glTexParameterf(target, GL_TEXTURE_LOD_BIAS, D3DStateFloat(ss[D3DSAMP_MIPMAPLODBIAS]));
    const bool anisotropic = ss[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || ss[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
    const float max_anisotropy = D3D9GLProbe().max_anisotropy;
    if (max_anisotropy > 1.0f) {
        const float wanted = anisotropic ? float(ss[D3DSAMP_MAXANISOTROPY] ? ss[D3DSAMP_MAXANISOTROPY] : 1) : 1.0f;
        glTexParameterf(target, kMaxAnisotropy, wanted < max_anisotropy ? wanted : max_anisotropy);
    }
    float border[4];
    D3DColorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
    glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
    std::memcpy(texture->m_applied_sampler, ss, sizeof texture->m_applied_sampler);
    texture->m_sampler_applied = true;
}

bool CD3DPipeline::PrepareDraw(const CD3DStateModel& state, const t_d3d_draw_stream streams[kD3DStreamCount],
                               bool points)
{
    const t_vertex_input* input = VertexInput(state);
    if (!input)
        return false;
    const bool shaders = state.vertex_shader || state.pixel_shader;
    t_program* program = nullptr;
    t_ffp_key key = {};
    float depth_bias[2];
    const bool biased = D3DDepthBias(state.render, depth_bias);
    if (shaders) {
        // One shader alone gets the fixed-function half of the key for the other.
        if (!state.vertex_shader || !state.pixel_shader)
            D3DFfpKey(state, *input, points, &key);
        const unsigned vertex_shader = state.vertex_shader ? state.vertex_shader->GLShader() : FfpHalf(key);
        // Vertex fog reaches a pixel shader that Direct3D fogs after from the vertex stage's fog.
        const DWORD* rs = state.render;
        const bool vertex_fog = rs[D3DRS_FOGENABLE] && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE &&
                                (state.vertex_shader ? (state.vertex_shader->Varyings() & kD3DVaryingFog) != 0
                                                     : key.fog != 0);
        const unsigned pixel_shader =
            state.pixel_shader ? state.pixel_shader->GLShader(biased, vertex_fog) : FfpHalf(key);
        if (!vertex_shader || !pixel_shader)
            return false;
        program = ShaderProgram(vertex_shader, pixel_shader);
        if (program)
            program->vertex_fog = vertex_fog && state.pixel_shader && state.pixel_shader->FogsAfter();
    } else {
        D3DFfpKey(state, *input, points, &key);
        program = FfpProgram(key);
    }
    if (!program)
        return false;

    // A program whose vertex shader goes through d3d_clip_to_gl (and so
    // writes every clip distance) is clipped by the user planes there; the
    // fixed-function vertex half clips by its key.
    const DWORD clip_planes = state.vertex_shader
                                  ? (program->clip_enable >= 0 ? state.render[D3DRS_CLIPPLANEENABLE] : 0)
                                  : key.clip_planes;
    m_raster.Apply(D3DRasterState(state, clip_planes));
    UseProgram(program->program);
    if (program->clip_fixup >= 0) {
        float fix[2];
        D3DClipSpaceFixup(state.viewport, fix);
        if (std::memcmp(fix, program->clip_fixup_uploaded, sizeof fix) != 0) {
            glUniform2fv(program->clip_fixup, 1, fix);
            std::memcpy(program->clip_fixup_uploaded, fix, sizeof fix);
        }
    }
    if (shaders) {
        if (program->ffp >= 0) {
            D3DFfpUniforms(state, key, m_ffp_values);
            UploadFfpValues(program);
        }
        UploadShaderConstants(*program, state);
        if (program->clip_enable >= 0) {
            glUniform1i(program->clip_enable, GLint(clip_planes & ((1u << kD3DClipPlaneCount) - 1)));
            glUniform4fv(program->clip_planes, kD3DClipPlaneCount, &state.clip_planes[0][0]);
        }
        if (program->depth_bias >= 0)
            glUniform2fv(program->depth_bias, 1, depth_bias);
        if (program->alpha_test >= 0) {
            const DWORD func = state.render[D3DRS_ALPHATESTENABLE] ? state.render[D3DRS_ALPHAFUNC] : 0;
            glUniform2f(program->alpha_test, float(func == D3DCMP_ALWAYS ? 0 : func),
                        float(state.render[D3DRS_ALPHAREF] & 0xFF));
        }
        if (program->fog >= 0)
            UploadTableFog(*program, state);
        for (UINT sampler = 0; sampler < kD3DSamplerCount; ++sampler)
            if (state.textures[sampler])
                ApplySampler(state, sampler, (program->shadow_units >> sampler & 1) != 0);
    } else {
        D3DFfpUniforms(state, key, m_ffp_values);
        UploadFfpValues(program);
        for (UINT stage = 0; stage < kD3DStageCount; ++stage)
            if (key.stages[stage].texture_kind)
                ApplySampler(state, stage);
    }
    BindAttributes(*program, *input, streams);
    return true;
}

unsigned CD3DPipeline::Stream(t_stream_buffer* stream, unsigned target, const void* data, size_t bytes,
                              size_t* offset)
{
    glBindBuffer(target, stream->buffer);
    if (stream->used + bytes > stream->size) {
        stream->size = bytes > (1u << 20) ? bytes : (1u << 20);
        glBufferData(target, GLsizeiptr(stream->size), nullptr, GL_STREAM_DRAW);  // orphan
        stream->used = 0;
    }
    glBufferSubData(target, GLintptr(stream->used), GLsizeiptr(bytes), data);
    *offset = stream->used;
    stream->used = (stream->used + bytes + 15) & ~size_t(15);
    return stream->buffer;
}

unsigned CD3DPipeline::StreamUserVertices(const void* data, size_t bytes, size_t* offset)
{
    return Stream(&m_vertex_stream, GL_ARRAY_BUFFER, data, bytes, offset);
}

unsigned CD3DPipeline::StreamUserIndices(const void* data, size_t bytes, size_t* offset)
{
    glBindVertexArray(m_vao);
    return Stream(&m_index_stream, GL_ELEMENT_ARRAY_BUFFER, data, bytes, offset);
}

void CD3DPipeline::DrawTextureQuad(unsigned texture, const float ndc_rect[4], bool flip_rows, bool blend)
{
    m_raster.Forget();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (UINT i = 0; i < kD3DClipPlaneCount; ++i)
        glDisable(GL_CLIP_DISTANCE0 + i);
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquation(GL_FUNC_ADD);
    } else {
        glDisable(GL_BLEND);
    }
    UseProgram(m_quad_program);
    glUniform4fv(m_quad_rect, 1, ndc_rect);
    glUniform1f(m_quad_flip, flip_rows ? 1.0f : 0.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    m_bound_textures[0] = texture;
    m_attributes_program = nullptr;
    glBindVertexArray(m_vao);
    for (GLuint location = 0; location < 32; ++location)
        if (m_enabled_attributes >> location & 1)
            glDisableVertexAttribArray(location);
    m_enabled_attributes = 0;
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
