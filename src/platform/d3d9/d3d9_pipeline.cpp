// Draw path: GL state from the state model, the program cache and the
// vertex attributes.
#include "platform/d3d9/d3d9_pipeline.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/kernel/debug_output.h"
#include "platform/d3d9/d3d9_buffer.h"
#include "platform/d3d9/d3d9_conventions.h"
#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/d3d9/d3d9_shader.h"
#include "platform/d3d9/d3d9_texture.h"
#include "platform/d3d9/d3d9_vertex_input.h"

namespace {

// The enum has the same value in the anisotropic filtering extension and in core GL, so one
// constant serves both; ApplySampler passes it to GL when the probe reports an anisotropy above 1.
constexpr GLenum kMaxAnisotropy = 0x84FE;  // GL_TEXTURE_MAX_ANISOTROPY(_EXT)

// Translates an addressing mode for ApplySampler, which calls it for U, V and W in turn. Values
// without a case of their own, D3DTADDRESS_WRAP among them, repeat the texture.
GLint WrapToGL(DWORD address)
{
    switch (address) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// GL folds Direct3D's separate minification and mip filters into one enum. Anisotropic
// minification counts as linear here, and its degree is set apart in ApplySampler. For example,
// D3DTEXF_LINEAR with mip filter D3DTEXF_POINT gives GL_LINEAR_MIPMAP_NEAREST.
GLint MinFilterToGL(DWORD min_filter, DWORD mip_filter)
{
    const bool linear = min_filter >= D3DTEXF_LINEAR;
    // Without a mip filter the result must be one of GL's two non-mipmap filters, so that sampling
    // stays on the base level.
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
        // A digit has to follow the usage name directly. This passes over a usage whose name is
        // merely the beginning of the attribute's name, and the loop goes on to look for the
        // longer one.
        if (*digits < '0' || *digits > '9')
            continue;
        *usage = u;
        *index = BYTE(std::atoi(digits));
        return true;
    }
    // The outputs are left untouched when no usage matches.
    return false;
}

// Links a vertex and a fragment shader object; 0 (logged, naming `what`) when they do not link.
GLuint LinkShaders(GLuint vertex_shader, GLuint fragment_shader, const char* what)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex_shader);
    glAttachShader(program, fragment_shader);
    // Locations have to be bound before glLinkProgram, because GL takes them over at link time and
    // ignores later changes until the next link.
    D3DBindAttributeLocations(program);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok)
        return program;
    // The log has to be read before the program is deleted, since it goes away with the program.
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    DebugPrintf("d3d9: %s does not link: %s\n", what, log);
    glDeleteProgram(program);
    return 0;
}

// The first and last of registers [from, end) of `Width` words that differ
// between `held` and `values`; false when none does. A register compares as
// one block of memory (a width known here lets the compiler do it in one or
// two vector compares).
template <int Width>
bool ChangedRunOf(const int* held, const int* values, int from, int end, int* first, int* last)
{
    // Registers are compared by their bits, not as floats: 0.0 and -0.0 count as different, and a
    // NaN with unchanged bits counts as equal.
    constexpr size_t kBytes = sizeof(int) * Width;
    auto same = [&](int r) { return std::memcmp(held + r * Width, values + r * Width, kBytes) == 0; };
    int a = from, b = end - 1;
    // Trims equal registers from both ends and leaves equal ones in the middle inside the run.
    // With registers 2 and 5 changed in [0, 8), the run is 2 to 5, and 3 and 4 are part of it.
    // When nothing differs, a reaches end while b stays at end - 1, and the result is false.
    while (a <= b && same(a))
        ++a;
    while (b >= a && same(b))
        --b;
    *first = a;
    *last = b;
    return a <= b;
}

// ChangedRunOf for the widths UploadRegisters takes (4, 2 or 1 words).
bool ChangedRun(const int* held, const int* values, int from, int end, int width, int* first, int* last)
{
    switch (width) {
    case 4: return ChangedRunOf<4>(held, values, from, end, first, last);
    case 2: return ChangedRunOf<2>(held, values, from, end, first, last);
    default: return ChangedRunOf<1>(held, values, from, end, first, last);
    }
}

// The key of a vertex array: the vertex input's elements and vertex size,
// the streams it reads and the program it belongs to (null for every
// fixed-place program).
std::string VertexArrayKey(const void* owner, const t_vertex_input& input, uint32_t used_streams,
                           const t_d3d_draw_stream streams[kD3DStreamCount])
{
    // The key is a string of raw bytes. The owner enters by address, so a program's arrays have to
    // be dropped before its map entry is freed; otherwise a later program at the same address
    // would find them. ForgetShader does this.
    std::string key(reinterpret_cast<const char*>(&owner), sizeof owner);
    key.append(reinterpret_cast<const char*>(&input.fvf_size), sizeof input.fvf_size);
    key.append(reinterpret_cast<const char*>(input.elements.data()), input.elements.size() * sizeof(D3DVERTEXELEMENT9));
    for (UINT i = 0; i < kD3DStreamCount; ++i) {
        if (!(used_streams >> i & 1))
            continue;
        // Widening the three fields to 64 bits gives a block without padding, so equal streams
        // produce equal bytes. The stream's number need not be stored: the elements already in the
        // key name the streams, and these follow in ascending order.
        const uint64_t stream[3] = {streams[i].gl_buffer, streams[i].offset, streams[i].stride};
        key.append(reinterpret_cast<const char*>(stream), sizeof stream);
    }
    return key;
}

}  // namespace

// Compiles both sources and links them; returns 0 when a compile or the link fails.
unsigned D3DLinkProgram(const char* vertex_source, const char* fragment_source)
{
    GLuint vs = D3DCompileShaderObject(GL_VERTEX_SHADER, vertex_source);
    GLuint fs = D3DCompileShaderObject(GL_FRAGMENT_SHADER, fragment_source);
    const GLuint program = vs && fs ? LinkShaders(vs, fs, "program") : 0;
    // A shader attached to a linked program is just marked here and goes away with the program. GL
    // ignores the name 0, so a failed compile needs no separate case.
    glDeleteShader(vs);
    glDeleteShader(fs);
    return program;
}

// Hash and equality both read the key's raw bytes, padding included. Code that builds a key must
// therefore give the padding the same content for equal keys, or the lookup misses and a second
// program is generated for the same state.
size_t CD3DPipeline::t_key_hash::operator()(const t_ffp_key& key) const
{
    // FNV-1a over the key's 64-bit words (the last one padded with zeros).
    uint64_t words[(sizeof key + 7) / 8] = {};
    // Copying into words avoids reading the key through a pointer of another type.
    std::memcpy(words, &key, sizeof key);
    uint64_t hash = 1469598103934665603ull;
    for (uint64_t word : words)
        hash = (hash ^ word) * 1099511628211ull;
    // Folds the high bits into the low ones, since a hash table may use just the low bits to
    // choose a bucket. The shift binds tighter than the exclusive or.
    return size_t(hash ^ hash >> 29);
}

bool CD3DPipeline::t_key_equal::operator()(const t_ffp_key& a, const t_ffp_key& b) const
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Needs a current GL context. It first drops what the pipeline believes GL holds, so that the
// first draw sets its state in full, and then makes the objects the draws share. It returns false
// when the quad program does not link or a vertex array or stream buffer got no name.
bool CD3DPipeline::Init()
{
    m_raster.Forget();
    // Marking every part as changed makes the first calls of Key and ApplyRasterState compute
    // their results instead of reusing the cached ones.
    m_key_changes = m_raster_changes = kD3DChangedAll;
    m_key_program = nullptr;
    ForgetBindings();
    glGenVertexArrays(1, &m_quad_vao);
    BindVao(m_quad_vao);
    m_generic_white = 0;  // GL's generic attributes start as (0, 0, 0, 1)
    glGenBuffers(1, &m_vertex_stream.buffer);
    glGenBuffers(1, &m_index_stream.buffer);
    // Direct3D's conventions for flat shading, point sizes and sprite coordinates (rows top first).
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    // Cube maps filter across face edges, whatever the GL implementation's default.
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // The quad needs no vertex buffer: gl_VertexID 0 to 3 gives the corners (0,0), (1,0), (0,1)
    // and (1,1), in triangle strip order. u_rect spans the output in clip space and u_uv the part
    // of the texture. With u_flip at 1 the v coordinate runs the other way, so corner (0,0) reads
    // v from u_uv.w instead of u_uv.y.
    m_quad_program = D3DLinkProgram(
        "#version 330 core\n"
        "uniform vec4 u_rect;\n"
        "uniform float u_flip;\n"
        "uniform vec4 u_uv;\n"
        "out vec2 v_uv;\n"
        "void main() {\n"
        "  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
        "  v_uv = mix(u_uv.xy, u_uv.zw, vec2(corner.x, mix(corner.y, 1.0 - corner.y, u_flip)));\n"
        "  gl_Position = vec4(mix(u_rect.xy, u_rect.zw, corner), 0.0, 1.0);\n"
        "}\n",
        "#version 330 core\n"
        "uniform sampler2D u_texture;\n"
        "in vec2 v_uv;\n"
        "out vec4 o_color;\n"
        "void main() { o_color = texture(u_texture, v_uv); }\n");
    m_quad_rect = glGetUniformLocation(m_quad_program, "u_rect");
    m_quad_flip = glGetUniformLocation(m_quad_program, "u_flip");
    m_quad_uv = glGetUniformLocation(m_quad_program, "u_uv");
    glGenSamplers(2, m_quad_samplers);
    // Entry 0 is nearest and entry 1 linear; DrawTextureQuad relies on this order. Neither filter
    // uses mip levels, so a texture with a single level can be sampled through both.
    const GLint filters[2] = {GL_NEAREST, GL_LINEAR};
    for (int i = 0; i < 2; ++i) {
        glSamplerParameteri(m_quad_samplers[i], GL_TEXTURE_MIN_FILTER, filters[i]);
        glSamplerParameteri(m_quad_samplers[i], GL_TEXTURE_MAG_FILTER, filters[i]);
        glSamplerParameteri(m_quad_samplers[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(m_quad_samplers[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return m_quad_vao && m_vertex_stream.buffer && m_index_stream.buffer && m_quad_program;
}

// Frees the GL objects and needs their context to be current. GL ignores the name 0 in these
// deletes, so it can also run after an Init that made only part of them.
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
    glDeleteSamplers(2, m_quad_samplers);
    m_quad_samplers[0] = m_quad_samplers[1] = 0;
    glDeleteBuffers(1, &m_vertex_stream.buffer);
    glDeleteBuffers(1, &m_index_stream.buffer);
    for (auto& entry : m_vertex_arrays)
        glDeleteVertexArrays(1, &entry.second.vao);
    m_vertex_arrays.clear();
    glDeleteVertexArrays(1, &m_quad_vao);
    m_vertex_stream = m_index_stream = {};
    m_quad_program = m_quad_vao = m_bound_vao = 0;
    m_program_in_use = 0;
    // The recent list and m_key_program point into the maps cleared above, so they have to be
    // emptied with them.
    m_recent_count = 0;
    m_key_program = nullptr;
    ForgetBindings();
}

t_d3d_program_cache_stats CD3DPipeline::CacheStats() const
{
    t_d3d_program_cache_stats stats = m_stats;
    // The program count is the number of cache entries, including those kept for combinations that
    // did not link.
    stats.programs = m_ffp_programs.size() + m_shader_programs.size();
    return stats;
}

// Runs once after a successful link and records what later draws need to know: uniform locations
// and sizes, which units are shadow samplers, and the vertex attributes the program reads. Sampler
// units are assigned here for the life of the program.
void CD3DPipeline::Describe(t_program* program)
{
    const GLuint id = program->program;
    const struct {
        const char* name;
        t_held_registers* held;
        GLint limit;  // values the state holds
    } files[] = {{"u_ffp", &program->ffp, kFfpUniformCount},
                 {"vs_c", &program->vs_c, kD3DVertexShaderConstantsF},
                 {"vs_i", &program->vs_i, kD3DShaderConstantsIB},
                 {"vs_b", &program->vs_b, kD3DShaderConstantsIB},
                 {"ps_c", &program->ps_c, kD3DPixelShaderConstantsF},
                 {"ps_i", &program->ps_i, kD3DShaderConstantsIB},
                 {"ps_b", &program->ps_b, kD3DShaderConstantsIB},
                 {"u_clip_fixup", &program->clip_fixup, 1},
                 {"u_alpha_test", &program->alpha_test, 1},
                 {"u_depth_bias", &program->depth_bias, 1},
                 {"u_clip_planes", &program->clip_planes, kD3DClipPlaneCount},
                 {"u_clip_enable", &program->clip_enable, 1},
                 {"u_fog", &program->fog, 1},
                 {"u_fog_color", &program->fog_color, 1}};
    // A uniform the program lacks gets location -1. UploadRegisters skips those, and PrepareDraw
    // tests some of these locations to learn which features the program has.
    for (const auto& file : files)
        file.held->location = glGetUniformLocation(id, file.name);
    // glUniform1iv below writes to the program in use, so this one has to be current first.
    UseProgram(id);
    // Samplers u_s<n> and ps_s<n> read unit n; an array ps_s<n>[k] units n to n + k - 1.
    // A uniform holds as many values as it has active ones (the registers an array's shader reads).
    GLint uniforms = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint i = 0; i < uniforms; ++i) {
        char name[64] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(id, GLuint(i), sizeof name, nullptr, &size, &type, name);
        for (const auto& file : files) {
            const size_t length = std::strlen(file.name);
            // GL reports an array as "vs_c[0]", hence the test for a bracket after the name. The
            // test for the end of the name keeps "u_fog" from matching "u_fog_color". Capping the
            // size at the state's own array length keeps UploadRegisters from reading past that
            // array.
            if (std::strncmp(name, file.name, length) == 0 && (name[length] == '\0' || name[length] == '['))
                file.held->count = std::min(size, file.limit);
        }
        // "ps_s" and "u_s" also begin other possible uniform names, such as "u_something", so the
        // digit test below decides whether this is a sampler.
        const char* digits = std::strncmp(name, "ps_s", 4) == 0  ? name + 4
                             : std::strncmp(name, "u_s", 3) == 0 ? name + 3
                                                                 : nullptr;
        if (!digits || *digits < '0' || *digits > '9')
            continue;
        const int first = std::atoi(digits);
        GLint units[kD3DSamplerCount];
        // For "ps_s2[0]" with size 3, first is 2 and the units are 2, 3 and 4. Units from
        // kD3DSamplerCount on are cut off, both here and in the count passed to GL.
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
            // Built-in inputs such as gl_VertexID are listed as active attributes too, and are
            // skipped without a message.
            if (std::strncmp(name, "gl_", 3) != 0)
                DebugPrintf("d3d9: vertex input '%s' does not name a usage; it reads its default\n", name);
            continue;
        }
        attribute.location = glGetAttribLocation(id, name);
        // Enabled attributes are tracked in 32-bit masks, so a location must be below 32 to have a
        // bit.
        if (attribute.location >= 0 && attribute.location < 32) {
            program->attributes.push_back(attribute);
            // One attribute away from its usual place is enough to bar the program from the shared
            // vertex arrays; BindVertexArray then gives it arrays of its own.
            if (attribute.location != D3DAttributeLocation(attribute.usage, attribute.index))
                program->fixed_places = false;
        }
    }
}

// Looks up the program of a fixed-function key, first in a short list of recent ones, most recent
// first, then in the map. Returns null when the key's program does not link.
CD3DPipeline::t_program* CD3DPipeline::FfpProgram(const t_ffp_key& key)
{
    // Successive draws mostly share their key or switch among a few: no hashing then.
    for (int i = 0; i < m_recent_count; ++i) {
        if (std::memcmp(&key, m_recent_programs[i].key, sizeof key) != 0)
            continue;
        ++m_stats.hits;
        // The hit is copied out before the shift overwrites its slot. A hit on C in the list A, B,
        // C moves A and B one place back and puts C in front, giving C, A, B.
        const t_recent_program hit = m_recent_programs[i];
        std::copy_backward(m_recent_programs, m_recent_programs + i, m_recent_programs + i + 1);
        m_recent_programs[0] = hit;
        return hit.program;
    }
    const t_ffp_key* stored = nullptr;
    t_program* program = FindFfpProgram(key, &stored);
    if (program) {
        // The list grows up to kRecentPrograms; once it is full, the shift drops the oldest entry.
        // Keys without a program stay out of the list, so every entry in it can be drawn with.
        m_recent_count = std::min(m_recent_count + 1, kRecentPrograms);
        std::copy_backward(m_recent_programs, m_recent_programs + m_recent_count - 1,
                           m_recent_programs + m_recent_count);
        m_recent_programs[0] = {stored, program};
    }
    return program;
}

// Finds or builds the program of a key. `stored` receives the address of the map's own copy of the
// key, which the recent list can hold on to while the caller's key is overwritten for later draws.
CD3DPipeline::t_program* CD3DPipeline::FindFfpProgram(const t_ffp_key& key, const t_ffp_key** stored)
{
    auto found = m_ffp_programs.find(key);
    if (found != m_ffp_programs.end()) {
        ++m_stats.hits;
        *stored = &found->first;
        // An entry whose program is 0 records an earlier failure. Returning null here spares
        // generating and compiling the same sources again on each draw.
        return found->second.program ? &found->second : nullptr;
    }
    ++m_stats.misses;
    std::string vs, fs;
    D3DFfpGenerate(key, &vs, &fs);
    // The entry is made before linking, so that it also stays behind when the link fails.
    const auto [entry, made] = m_ffp_programs.try_emplace(key);
    *stored = &entry->first;
    t_program& program = entry->second;
    program.program = D3DLinkProgram(vs.c_str(), fs.c_str());
    if (!program.program)
        return nullptr;
    Describe(&program);
    return &program;
}

// The same scheme as FindFfpProgram, with the pair of GL shader names as the key. GL may hand out
// a deleted name again, so ForgetShader has to be called when a shader goes away, or a new shader
// could be given an old program.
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

// Makes the fixed-function shader that stands beside an application's shader: a vertex shader when
// the key says FFP_BEFORE_PIXEL, else a fragment shader. The generator writes both sources and one
// is compiled.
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
    // A result of 0 is stored too, so a half that fails is compiled once; PrepareDraw refuses the
    // draw whenever it gets 0.
    m_ffp_halves[key] = shader;
    return shader;
}

// Drops the programs linked with this shader on either side, along with the vertex arrays made for
// them.
void CD3DPipeline::ForgetShader(unsigned gl_shader)
{
    // m_array and m_generics_for may point at entries erased below, so they are cleared first.
    ForgetBindings();
    for (auto it = m_shader_programs.begin(); it != m_shader_programs.end();) {
        if (it->first.first == gl_shader || it->first.second == gl_shader) {
            // The arrays have to go before the program's entry: they are found by its address,
            // which is free for another program afterwards.
            std::erase_if(m_vertex_arrays, [&](const auto& entry) {
                if (entry.second.owner != &it->second)
                    return false;
                glDeleteVertexArrays(1, &entry.second.vao);
                return true;
            });
            glDeleteProgram(it->second.program);
            it = m_shader_programs.erase(it);
        } else {
            ++it;
        }
    }
}

// Makes the next draw look up its vertex input and vertex array and bind its textures afresh. The
// program in use and the bound vertex array stay recorded.
void CD3DPipeline::ForgetBindings()
{
    m_array = nullptr;
    m_generics_for = nullptr;
    m_input_valid = false;
    // The value ~0u stands for an unknown binding. Zero would not do, because it is a real state,
    // no texture bound, and the bind of texture 0 would then be skipped.
    for (unsigned& texture : m_bound_textures)
        texture = ~0u;
}

// Drops what refers to a vertex or index buffer, whose name GL can hand out again once it is
// deleted. Arrays that read vertices from it are deleted; those that had it as index buffer stay.
void CD3DPipeline::ForgetBuffer(unsigned gl_buffer)
{
    m_array = nullptr;
    for (auto it = m_vertex_arrays.begin(); it != m_vertex_arrays.end();) {
        t_vertex_array& array = it->second;
        // A vertex array remembers its index buffer. Marking the record as unknown makes
        // BindIndexBuffer bind again, even if a new buffer comes with the same name.
        if (array.element_buffer == gl_buffer)
            array.element_buffer = ~0u;
        const bool reads = std::any_of(std::begin(array.streams), std::end(array.streams),
                                       [&](const t_d3d_draw_stream& stream) { return stream.gl_buffer == gl_buffer; });
        if (!reads) {
            ++it;
            continue;
        }
        // Deleting the bound vertex array makes GL fall back to array 0, and the record has to
        // follow.
        if (m_bound_vao == array.vao)
            m_bound_vao = 0;
        glDeleteVertexArrays(1, &array.vao);
        it = m_vertex_arrays.erase(it);
    }
}

// Program changes have to go through here, as the skipped call relies on m_program_in_use matching
// GL.
void CD3DPipeline::UseProgram(unsigned program)
{
    if (program != m_program_in_use)
        glUseProgram(program);
    m_program_in_use = program;
}

// Returns the vertex input of the state's FVF or declaration, rebuilt when either changes, or null
// when there is none to be had. A failed result is not reused, so the next draw tries again.
const t_vertex_input* CD3DPipeline::VertexInput(const CD3DStateModel& state)
{
    if (m_input_valid && state.fvf == m_input_fvf && state.declaration == m_input_declaration)
        return &m_input;
    m_input_valid = D3DVertexInput(state, &m_input);
    // The fixed-function key is derived from the input as well, so a new input makes the cached
    // key stale.
    m_key_changes |= kD3DChangedKey;
    m_input_fvf = state.fvf;
    m_input_declaration = state.declaration;
    m_input_streams = 0;
    // Collects the streams as bits: elements in streams 0 and 2 give 5. A stream number outside
    // the range gets no bit, and its elements are skipped in FillVertexArray too.
    for (const D3DVERTEXELEMENT9& element : m_input.elements)
        if (element.Stream < kD3DStreamCount)
            m_input_streams |= 1u << element.Stream;
    // BindVertexArray compares the owner and streams of the last array but not its elements, so
    // the shortcut must be cut off here when the elements change.
    m_array = nullptr;
    return m_input_valid ? &m_input : nullptr;
}

void CD3DPipeline::BindVao(unsigned vao)
{
    if (vao != m_bound_vao)
        glBindVertexArray(vao);
    m_bound_vao = vao;
}

// Binds the vertex array for this program, input and streams, making it on first use. While
// m_array is set it is the array bound in GL, which is why code that binds another one has to
// clear it.
void CD3DPipeline::BindVertexArray(const t_program& program, const t_vertex_input& input,
                                   const t_d3d_draw_stream streams[kD3DStreamCount])
{
    // Programs with their attributes at the fixed places share arrays under a null owner, so
    // switching among them needs no new array.
    const t_program* owner = program.fixed_places ? nullptr : &program;
    bool same = m_array && m_array->owner == owner;
    // Visits the set bits from the lowest up; read &= read - 1 clears the one just handled.
    // Streams the input does not read cannot force a change.
    for (uint32_t read = m_input_streams; same && read; read &= read - 1)
        same = streams[std::countr_zero(read)] == m_array->streams[std::countr_zero(read)];
    if (!same) {
        const auto [entry, made] = m_vertex_arrays.try_emplace(VertexArrayKey(owner, input, m_input_streams, streams));
        m_array = &entry->second;
        if (made)
            FillVertexArray(m_array, owner, program, input, streams);
        BindVao(m_array->vao);
        // The new array may have other attributes enabled, so the program's defaults have to be
        // checked again.
        m_generics_for = nullptr;
    }
    // Which defaults matter depends on the program's attributes and on the array's enabled ones,
    // so this runs when either has changed.
    if (m_generics_for != &program) {
        SetGenericValues(program, m_array->enabled);
        m_generics_for = &program;
    }
}

// Records the array's owner and streams for the comparison in BindVertexArray and sets up its
// attribute pointers. It leaves the array bound.
void CD3DPipeline::FillVertexArray(t_vertex_array* array, const t_program* owner, const t_program& program,
                                   const t_vertex_input& input, const t_d3d_draw_stream streams[kD3DStreamCount])
{
    array->owner = owner;
    for (UINT i = 0; i < kD3DStreamCount; ++i)
        if (m_input_streams >> i & 1)
            array->streams[i] = streams[i];
    glGenVertexArrays(1, &array->vao);
    // Attribute pointers and enables are stored in the bound vertex array, so it has to be bound
    // before the first one is set.
    BindVao(array->vao);
    // The elements at their fixed places, or where the owner reads them.
    auto point = [&](const D3DVERTEXELEMENT9* element, int location) {
        t_gl_attribute_format format;
        if (!element || location < 0 || location >= 32 || element->Stream >= kD3DStreamCount)
            return;
        const t_d3d_draw_stream& stream = streams[element->Stream];
        // An element without a buffer, or of a type GL cannot read, stays disabled; the shader
        // then gets the default from SetGenericValues.
        if (!stream.gl_buffer || !D3DDeclTypeToGL(element->Type, &format))
            return;
        // A stream stride of 0 falls back on the vertex size that came with the input.
        const UINT stride = stream.stride ? stream.stride : input.fvf_size;
        // glVertexAttribPointer takes over the buffer bound at this moment, so each element binds
        // its stream's buffer just before it.
        glBindBuffer(GL_ARRAY_BUFFER, stream.gl_buffer);
        glVertexAttribPointer(GLuint(location), format.size, format.type, format.normalized ? GL_TRUE : GL_FALSE,
                              GLsizei(stride), reinterpret_cast<const void*>(stream.offset + element->Offset));
        glEnableVertexAttribArray(GLuint(location));
        array->enabled |= 1u << location;
    };
    if (owner) {
        for (const t_attribute& attribute : program.attributes)
            point(input.Find(attribute.usage, attribute.index), attribute.location);
    } else {
        // In a shared array the elements are placed without regard to what this program reads,
        // since the next fixed-place program may read others.
        for (const D3DVERTEXELEMENT9& element : input.elements)
            point(&element, D3DAttributeLocation(element.Usage, element.UsageIndex));
    }
}

// Default values belong to the GL context and not to the vertex array, so m_generic_white
// remembers across draws which locations hold white.
void CD3DPipeline::SetGenericValues(const t_program& program, uint32_t enabled)
{
    // A missing colour reads as Direct3D's default white, anything else as (0, 0, 0, 1).
    for (const t_attribute& attribute : program.attributes) {
        const uint32_t bit = 1u << attribute.location;
        const bool white = attribute.usage == D3DDECLUSAGE_COLOR && attribute.index == 0;
        // Skips attributes fed from a buffer and those whose default is right already. If COLOR 0
        // is missing and its bit is clear, it is set to (1, 1, 1, 1) and the bit flips; a later
        // attribute of another usage at that location turns it back.
        if ((enabled & bit) || ((m_generic_white & bit) != 0) == white)
            continue;
        const float c = white ? 1.0f : 0.0f;
        glVertexAttrib4f(GLuint(attribute.location), c, c, c, 1.0f);
        m_generic_white ^= bit;
    }
}
// Brings a uniform of the program in use up to date, sending one span that covers the changed
// registers. `held` mirrors what GL has, and `values` must hold at least held->count registers of
// `width` words. Runs, when given, limit the comparison to registers that may have changed; they
// must be in ascending order.
void CD3DPipeline::UploadRegisters(t_held_registers* held, const void* values, int width, bool floats,
                                   const t_ffp_slot_run* runs, int run_count)
{
    if (held->location < 0 || held->count <= 0)
        return;
    const auto* words = static_cast<const int*>(values);
    int first = 0, last = held->count - 1;
    // Nothing has been sent yet, so the whole array goes out, whatever the runs say.
    if (held->values.empty()) {
        held->values.assign(words, words + held->count * width);
    } else {
        const t_ffp_slot_run whole = {0, held->count};
        if (!runs) {
            runs = &whole;
            run_count = 1;
        }
        // Starting with first past the end and last at -1 makes last < first mean that no run had
        // a change.
        first = held->count;
        last = -1;
        for (int i = 0; i < run_count && runs[i].first < held->count; ++i) {
            int a = 0, b = 0;
            if (!ChangedRun(held->values.data(), words, runs[i].first, std::min(runs[i].end, held->count), width, &a,
                            &b))
                continue;
            // With changes at register 2 in one run and 11 in a later one, the span is 2 to 11.
            // The registers between the runs are sent as well, and copied into `held` below, so
            // the mirror stays exact.
            first = std::min(first, a);
            last = b;
        }
        if (last < first)
            return;
        std::memcpy(&held->values[size_t(first * width)], words + first * width,
                    sizeof(int) * size_t((last - first + 1) * width));
    }
    // Element n of an array uniform is addressed n locations after its first one.
    const GLint location = held->location + first;
    const GLsizei count = last - first + 1;
    const int* from = words + first * width;
    if (floats && width == 4)
        glUniform4fv(location, count, reinterpret_cast<const float*>(from));
    else if (floats)
        glUniform2fv(location, count, reinterpret_cast<const float*>(from));
    else if (width == 4)
        glUniform4iv(location, count, from);
    else
        glUniform1iv(location, count, from);
}

// Offers the six constant files to the program in use; those it does not read have no location and
// are skipped.
void CD3DPipeline::UploadShaderConstants(t_program* program, const CD3DStateModel& state)
{
    // Booleans as GL's 0 and 1.
    GLint vs_bool[kD3DShaderConstantsIB], ps_bool[kD3DShaderConstantsIB];
    // Direct3D takes each nonzero BOOL as true. Reducing them to 1 also keeps two different true
    // values from counting as a change.
    for (UINT k = 0; k < kD3DShaderConstantsIB; ++k) {
        vs_bool[k] = state.vs_bool[k] ? 1 : 0;
        ps_bool[k] = state.ps_bool[k] ? 1 : 0;
    }
    UploadRegisters(&program->vs_c, state.vs_float, 4, true);
    UploadRegisters(&program->vs_i, state.vs_int, 4, false);
    UploadRegisters(&program->vs_b, vs_bool, 1, false);
    UploadRegisters(&program->ps_c, state.ps_float, 4, true);
    UploadRegisters(&program->ps_i, state.ps_int, 4, false);
    UploadRegisters(&program->ps_b, ps_bool, 1, false);
}

// Packs the fog settings into two vectors: start, end, density and mode in the first, the colour
// in the second.
void CD3DPipeline::UploadTableFog(t_program* program, const CD3DStateModel& state)
{
    const DWORD* rs = state.render;
    // Table fog: its mode (0 none); vertex fog: 1 while fog is on.
    DWORD mode = 0;
    // program->vertex_fog was set by PrepareDraw for this draw and takes precedence over the table
    // mode. A table mode above D3DFOG_LINEAR is treated as no fog.
    if (rs[D3DRS_FOGENABLE])
        mode = program->vertex_fog ? 1 : rs[D3DRS_FOGTABLEMODE] <= D3DFOG_LINEAR ? rs[D3DRS_FOGTABLEMODE] : 0;
    const float fog[4] = {D3DStateFloat(rs[D3DRS_FOGSTART]), D3DStateFloat(rs[D3DRS_FOGEND]),
                          D3DStateFloat(rs[D3DRS_FOGDENSITY]), float(mode)};
    UploadRegisters(&program->fog, fog, 4, true);
    float color[4];
    D3DColorToFloats(rs[D3DRS_FOGCOLOR], color);
    // The fog colour's alpha has no use here, so its place carries whether fog is measured by W
    // instead of depth.
    color[3] = D3DFogUsesW(state.Projection()) ? 1.0f : 0.0f;
    UploadRegisters(&program->fog_color, color, 4, true);
}

// Binds a sampler's texture to its unit and sets the filter and addressing state on it. GL keeps
// these parameters in the texture object, so what was last applied is remembered in the texture,
// not per unit.
void CD3DPipeline::ApplySampler(const CD3DStateModel& state, UINT sampler, bool compare)
{
    IDirect3DBaseTexture9* texture = state.textures[sampler];
    // Pending changes are sent to GL first, so that the draw samples the current contents.
    if (texture && texture->HasDirtyRegions())
        texture->UploadDirty();
    if (texture)
        texture->GiveGLLevels();
    const unsigned gl_texture = texture ? texture->GLTexture() : 0;
    const GLenum target = gl_texture ? texture->GLTarget() : GL_TEXTURE_2D;
    if (m_bound_textures[sampler] != gl_texture) {
        glActiveTexture(GL_TEXTURE0 + sampler);
        glBindTexture(target, gl_texture);
        m_bound_textures[sampler] = gl_texture;
    }
    if (!gl_texture)
        return;
    // A shadow sampler in the shader needs depth comparison on, and an ordinary sampler needs it
    // off; GL leaves the result undefined otherwise. The same depth texture may be read both ways
    // by different programs, so the mode follows the program.
    if (texture->m_depth && texture->m_applied_compare != compare) {
        glActiveTexture(GL_TEXTURE0 + sampler);
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, compare ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
        glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        texture->m_applied_compare = compare;
    }
    const DWORD* ss = state.sampler[sampler];
    if (texture->m_sampler_applied && std::memcmp(texture->m_applied_sampler, ss, sizeof texture->m_applied_sampler) == 0)
        return;
    // The bind above may have been skipped, so another unit can still be the active one at this
    // point.
    glActiveTexture(GL_TEXTURE0 + sampler);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, WrapToGL(ss[D3DSAMP_ADDRESSU]));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, WrapToGL(ss[D3DSAMP_ADDRESSV]));
    glTexParameteri(target, GL_TEXTURE_WRAP_R, WrapToGL(ss[D3DSAMP_ADDRESSW]));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, MinFilterToGL(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER]));
    // Direct3D's maximum mip level is the index of the largest level to use, which is GL's base
    // level: 2 leaves out levels 0 and 1.
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, GLint(ss[D3DSAMP_MAXMIPLEVEL]));
    glTexParameterf(target, GL_TEXTURE_LOD_BIAS, D3DStateFloat(ss[D3DSAMP_MIPMAPLODBIAS]));
    const bool anisotropic = ss[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || ss[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
    const float max_anisotropy = D3D9GLProbe().max_anisotropy;
    // A limit of 1 is the probe's default when GL offers no anisotropic filtering; the parameter
    // must not be set then. Otherwise a state of 16 with a limit of 8 gives 8, and a sampler that
    // is not anisotropic goes back to 1.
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

// Returns the fixed-function key of the state, rebuilt only when something it depends on has
// changed. The reference is to m_key, which the next rebuild overwrites.
const t_ffp_key& CD3DPipeline::Key(const CD3DStateModel& state, const t_vertex_input& input, bool points)
{
    // The textures of the stages after the cascade's end do not reach the key.
    auto kind = [&](UINT stage) -> uint8_t {
        // A texture matters to the key by its kind: 0 for none, 1 for one that is not a cube map,
        // 2 for a cube map. Replacing a texture by another of the same kind keeps the key.
        const IDirect3DBaseTexture9* texture = state.textures[stage];
        return !texture || !texture->GLTexture() ? 0 : texture->GLTarget() == GL_TEXTURE_CUBE_MAP ? 2 : 1;
    };
    bool same = !(m_key_changes & kD3DChangedKey) && points == m_key_points;
    for (UINT i = 0; same && i < m_key_stages; ++i)
        same = kind(i) == m_key_textures[i];
    if (same)
        return m_key;
    D3DFfpKey(state, input, points, &m_key);
    // The remembered program belongs to the old key, so PrepareDraw has to look it up again.
    m_key_program = nullptr;
    m_key_stages = 0;
    // The cascade ends at the first stage without a colour operation; the stages before it are the
    // ones compared on the next draw.
    while (m_key_stages < kD3DStageCount && m_key.stages[m_key_stages].color_op) {
        m_key_textures[m_key_stages] = kind(m_key_stages);
        ++m_key_stages;
    }
    m_key_points = points;
    // Changes are cleared here and not in PrepareDraw, because draws with both shaders skip Key.
    // Their changes pile up until the key is needed again.
    m_key_changes = 0;
    return m_key;
}

// Sends as little raster state as possible: everything after a raster or clip plane change,
// blending alone after a blend change, nothing when GL is up to date. m_raster is invalid after
// Forget, and then the full state is sent even if nothing changed.
void CD3DPipeline::ApplyRasterState(const CD3DStateModel& state, DWORD clip_planes)
{
    const uint32_t changes = m_raster_changes;
    if ((changes & kD3DChangedRaster) || clip_planes != m_raster_clip_planes) {
        m_raster_wanted = D3DRasterState(state, clip_planes);
        m_raster_clip_planes = clip_planes;
    } else if (changes & kD3DChangedBlend) {
        // If m_raster is not valid, the updated blending goes out with the rest in the full Apply
        // at the end.
        D3DBlendState(state, &m_raster_wanted.blend);
        if (m_raster.Valid()) {
            m_raster_changes = 0;
            m_raster.ApplyBlend(m_raster_wanted.blend);  // GL holds the rest
            return;
        }
    } else if (m_raster.Valid()) {
        return;  // GL holds it
    }
    m_raster_changes = 0;
    m_raster.Apply(m_raster_wanted);
}

// Returns the parts of the state written since this program last drew, by comparing draw numbers.
// If it drew at 5, a part changed at draw 7 under another program, and it draws again at 8, that
// part is reported because 7 > 5. It may be called once per draw, since it marks the program as up
// to date.
uint32_t CD3DPipeline::TakeWrittenParts(t_program* program)
{
    uint32_t parts = 0;
    for (int part = 0; part < kD3DChangedPartCount; ++part)
        if (m_part_written[part] > program->drawn)
            parts |= 1u << part;
    program->drawn = m_draw_serial;
    return parts;
}

// Recomputes the fixed-function values touched by the written parts and uploads the registers that
// differ. The program keeps its own copy of the values, as GL keeps uniforms per program.
void CD3DPipeline::UploadFfpValues(t_program* program, const CD3DStateModel& state, const t_ffp_key& key,
                                   uint32_t written)
{
    const int slots = program->ffp.count;
    if (!program->ffp_values)
        program->ffp_values = std::make_unique<t_ffp_values>();
    t_ffp_values& mine = *program->ffp_values;
    uint32_t parts = written;
    // Values computed for another key or number of slots cannot be updated in part, so all of them
    // are computed again.
    if (slots != mine.slots || std::memcmp(&key, &mine.key, sizeof key) != 0) {
        parts = kD3DChangedAll;
        mine.key = key;
        mine.slots = slots;
    }
    if (!parts)
        return;  // the program holds them
    D3DFfpUniforms(state, key, mine.values, slots, parts);
    // The parts without values (the key, raster and blending) do not change the runs.
    const uint32_t valued = parts & ~(kD3DChangedKey | kD3DChangedRaster | kD3DChangedBlend);
    // The runs depend on the set of parts alone, so draws that change the same parts share them.
    if (valued != m_runs_parts) {
        m_run_count = D3DFfpSlotRuns(valued, m_runs);
        m_runs_parts = valued;
    }
    UploadRegisters(&program->ffp, mine.values, 4, true, m_runs, m_run_count);
}

// Brings GL to the state of the coming draw: vertex input, streams, program, raster state,
// uniforms, textures and vertex array. Returns false when there is no usable input or program, and
// the draw must then be left out. Changes are recorded before the first early return, so a refused
// draw does not lose them.
bool CD3DPipeline::PrepareDraw(const CD3DStateModel& state, const t_d3d_draw_stream* user_stream, bool points)
{
    m_key_changes |= state.changed;
    m_raster_changes |= state.changed;
    // The number rises before the parts are stamped with it, so a part changed for this draw is
    // newer than a program's last draw.
    ++m_draw_serial;
    for (uint32_t written = state.changed & kD3DChangedAll; written; written &= written - 1)
        m_part_written[std::countr_zero(written)] = m_draw_serial;
    const t_vertex_input* input = VertexInput(state);
    if (!input)
        return false;
    // The streams the input reads (the others are not looked at); a user
    // stream replaces them all.
    for (uint32_t read = m_input_streams; read; read &= read - 1) {
        const int i = std::countr_zero(read);
        const t_d3d_stream& bound = state.streams[i];
        if (user_stream)
            m_streams[i] = i == 0 ? *user_stream : t_d3d_draw_stream{};
        else
            m_streams[i] = bound.buffer ? t_d3d_draw_stream{bound.buffer->GetGLBuffer(), bound.offset, bound.stride}
                                        : t_d3d_draw_stream{};
    }
    const t_d3d_draw_stream* streams = m_streams;
    const bool shaders = state.vertex_shader || state.pixel_shader;
    t_program* program = nullptr;
    static const t_ffp_key kNoKey = {};
    // Without shaders, or with one shader alone, which gets the fixed-function half of the key for the other.
    const t_ffp_key& key = !state.vertex_shader || !state.pixel_shader ? Key(state, *input, points) : kNoKey;
    float depth_bias[2] = {};
    // The answer selects the pixel shader variant below, and the values are uploaded with the
    // other uniforms.
    const bool biased = shaders && D3DDepthBias(state.render, depth_bias);  // the fixed-function key has its own
    if (shaders) {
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
        // UploadTableFog reads this flag later in the same draw. It is set on each draw because a
        // linked program is reused with different fog states.
        if (program)
            program->vertex_fog = vertex_fog && state.pixel_shader && state.pixel_shader->FogsAfter();
    } else if (m_key_program) {
        // Key clears m_key_program when it rebuilds the key, so a program found here belongs to
        // the current one.
        ++m_stats.hits;  // the key is the last draw's
        program = m_key_program;
    } else {
        program = m_key_program = FfpProgram(key);
    }
    if (!program)
        return false;

    // A program whose vertex shader goes through d3d_clip_to_gl (and so
    // writes every clip distance) is clipped by the user planes there; the
    // fixed-function vertex half clips by its key.
    const DWORD clip_planes = state.vertex_shader
                                  ? (program->clip_enable.location >= 0 ? state.render[D3DRS_CLIPPLANEENABLE] : 0)
                                  : key.clip_planes;
    ApplyRasterState(state, clip_planes);
    UseProgram(program->program);
    // Taken once, after the last point where the draw can be refused, and passed on to the steps
    // that need it.
    const uint32_t written = TakeWrittenParts(program);
    // The viewport is among the values; the fix-up reads its size alone.
    const UINT viewport_size[2] = {state.viewport.Width, state.viewport.Height};
    // Uploaded the first time and after that only when the viewport's width or height differs from
    // the one last used; a move of the viewport does not count.
    if (program->clip_fixup.location >= 0 &&
        (program->clip_fixup.values.empty() ||
         ((written & kD3DChangedValues) && std::memcmp(viewport_size, program->fixup_size, sizeof viewport_size) != 0))) {
        float fix[2];
        D3DClipSpaceFixup(state.viewport, fix);
        UploadRegisters(&program->clip_fixup, fix, 2, true);
        std::memcpy(program->fixup_size, viewport_size, sizeof viewport_size);
    }
    if (shaders) {
        if (program->ffp.location >= 0)
            UploadFfpValues(program, state, key, written);
        UploadShaderConstants(program, state);
        if (program->clip_enable.location >= 0) {
            // Keeps the bits of the planes that exist and drops the rest of the render state.
            const GLint enabled = GLint(clip_planes & ((1u << kD3DClipPlaneCount) - 1));
            UploadRegisters(&program->clip_enable, &enabled, 1, false);
            UploadRegisters(&program->clip_planes, state.clip_planes, 4, true);
        }
        UploadRegisters(&program->depth_bias, depth_bias, 2, true);
        if (program->alpha_test.location >= 0) {
            // Function 0 tells the shader not to test. D3DCMP_ALWAYS is sent as 0 too, since it
            // lets each pixel pass. The reference keeps its low 8 bits, a value from 0 to 255.
            const DWORD func = state.render[D3DRS_ALPHATESTENABLE] ? state.render[D3DRS_ALPHAFUNC] : 0;
            const float alpha_test[2] = {float(func == D3DCMP_ALWAYS ? 0 : func),
                                         float(state.render[D3DRS_ALPHAREF] & 0xFF)};
            UploadRegisters(&program->alpha_test, alpha_test, 2, true);
        }
        if (program->fog.location >= 0)
            UploadTableFog(program, state);
        // Empty samplers are passed over, so a unit may keep an older texture bound.
        for (UINT sampler = 0; sampler < kD3DSamplerCount; ++sampler)
            if (state.textures[sampler])
                ApplySampler(state, sampler, (program->shadow_units >> sampler & 1) != 0);
    } else {
        if (program->ffp.location >= 0)
            UploadFfpValues(program, state, key, written);
        for (UINT stage = 0; stage < kD3DStageCount; ++stage)
            if (key.stages[stage].texture_kind)
                ApplySampler(state, stage);
    }
    // Sets m_array, which BindIndexBuffer and StreamUserIndices use, so these have to come after a
    // successful PrepareDraw.
    BindVertexArray(*program, *input, streams);
    return true;
}

// Appends data to a streaming buffer and returns its byte offset. The buffer must be bound to
// `target`, and `align` must not be zero.
size_t CD3DPipeline::Stream(t_stream_buffer* stream, unsigned target, const void* data, size_t bytes, size_t align)
{
    // Rounds up by division, so the alignment need not be a power of two: 100 bytes used with a
    // stride of 24 gives 123 / 24 * 24 = 120.
    size_t at = (stream->used + align - 1) / align * align;
    if (at + bytes > stream->size) {
        stream->size = bytes > (1u << 20) ? bytes : (1u << 20);
        // New storage is at least 1 MB. GL keeps the old storage alive for draws still reading it,
        // so there is no wait, and writing starts again at 0.
        glBufferData(target, GLsizeiptr(stream->size), nullptr, GL_STREAM_DRAW);  // orphan
        at = 0;
    }
    glBufferSubData(target, GLintptr(at), GLsizeiptr(bytes), data);
    stream->used = at + bytes;
    return at;
}

// Aligning to the stride makes the offset a whole number of vertices: 120 bytes at stride 24 is
// first vertex 5. The position can thus go into the draw call while the stream's own offset, and
// with it the vertex array, stays the same.
unsigned CD3DPipeline::StreamUserVertices(const void* data, size_t bytes, UINT stride, UINT* first_vertex)
{
    glBindBuffer(GL_ARRAY_BUFFER, m_vertex_stream.buffer);
    *first_vertex = UINT(Stream(&m_vertex_stream, GL_ARRAY_BUFFER, data, bytes, stride) / stride);
    return m_vertex_stream.buffer;
}

size_t CD3DPipeline::StreamUserIndices(const void* data, size_t bytes)
{
    // The index buffer binding belongs to the bound vertex array, so PrepareDraw must have run for
    // this draw. The alignment of 4 below suits both 16-bit and 32-bit indices.
    BindIndexBuffer(m_index_stream.buffer);
    return Stream(&m_index_stream, GL_ELEMENT_ARRAY_BUFFER, data, bytes, 4);
}

// Requires m_array to be set. Each vertex array has its own index buffer binding, so the record is
// kept in the array and not in the pipeline.
void CD3DPipeline::BindIndexBuffer(unsigned gl_buffer)
{
    if (m_array->element_buffer != gl_buffer)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl_buffer);
    m_array->element_buffer = gl_buffer;
}

void CD3DPipeline::DrawTextureQuad(unsigned texture, const float ndc_rect[4], bool flip_rows, bool blend)
{
    DrawTextureQuad(texture, ndc_rect, flip_rows, blend, t_quad_source{});
}

// Draws a 2D texture into a rectangle of the current framebuffer and viewport, outside the
// Direct3D state. It sets GL state directly and leaves the caches so that the next PrepareDraw
// restores its own.
void CD3DPipeline::DrawTextureQuad(unsigned texture, const float ndc_rect[4], bool flip_rows, bool blend,
                                   const t_quad_source& source)
{
    // The calls below bypass m_raster, so it must forget what it holds; the next ApplyRasterState
    // then sends everything.
    m_raster.Forget();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The quad's shader writes no clip distances, and GL leaves clipping undefined if they are
    // enabled without being written.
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
    glUniform4fv(m_quad_uv, 1, source.uv_rect);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Unit 0 now holds this texture. Recording it makes the next ApplySampler on that unit bind
    // the right one again.
    m_bound_textures[0] = texture;
    // The quad's vertex array replaces the one m_array stands for, so the next draw has to look
    // its array up and bind it.
    m_array = nullptr;
    BindVao(m_quad_vao);
    // The layer's draws sample with the textures' own state: a sampler object stays bound only here.
    const unsigned sampler = source.filter == GL_NEAREST  ? m_quad_samplers[0]
                             : source.filter == GL_LINEAR ? m_quad_samplers[1]
                                                          : 0;
    if (sampler)
        glBindSampler(0, sampler);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // A bound sampler object overrides the texture's own parameters, so leaving it on unit 0 would
    // cancel what ApplySampler sets there.
    if (sampler)
        glBindSampler(0, 0);
}
