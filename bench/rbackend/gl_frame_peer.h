// The raw-GL peer of a frame drawn through the engine's Direct3D device. The
// frame's indexed draws are captured once from the layer's state (which
// shaders, constants, textures and raster state each draw used), then
// replayed with plain GL calls in a GL context of its own, as the least a
// hand-written GL renderer must do for the same frame: the GLSL the effects
// gave the layer, compiled with the layer's additions (so the uniform layout
// is the same), the same vertex and index data, and per draw only the calls
// for what changed since the draw before: the program, the raster groups
// that differ, texture bindings, and the uniform registers that differ from
// what the program holds (one run from the first to the last that changed,
// as the layer uploads them). All of that is worked out before the first
// frame, from the steady state of frames that follow each other: a frame is
// its GL calls alone, ending in a read-back that waits for it.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_context.h"
#include "platform/d3d9/d3d9_conventions.h"
#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d9_raster_state.h"
#include "platform/d3d9/d3d9_shader.h"
#include "platform/d3d9/d3d9_texture.h"
#include "platform/d3d9/d3d9_vertex_input.h"
#include "platform/d3d9/d3d_format.h"
#include "render/dx8/rend_device_dx8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What one draw of the frame read from the layer's state.
struct t_captured_draw {
    int program = -1;                     // in t_captured_frame::programs
    int textures[kD3DSamplerCount] = {};  // in t_captured_frame::textures; -1 for none
    t_gl_raster_state raster = {};
    float vs_c[kD3DVertexShaderConstantsF][4];
    float ps_c[kD3DPixelShaderConstantsF][4];
    int vs_i[kD3DShaderConstantsIB][4], ps_i[kD3DShaderConstantsIB][4];
    int vs_b[kD3DShaderConstantsIB], ps_b[kD3DShaderConstantsIB];  // as GL's 0 and 1
    float alpha_test[2] = {};  // as the layer gives u_alpha_test
    UINT start_index = 0, triangles = 0;
};

struct t_captured_program {
    std::string vertex, pixel;
    unsigned pixel_options = 0;  // the kD3DShader* additions of the layer's pixel shader
};

struct t_captured_texture {
    D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;
    UINT width = 0, height = 0, levels = 0;  // cube textures: width is the edge
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD sampler[14] = {};  // the sampler states of its first draw
};

// The draws of one frame, in order, and what they refer to.
struct t_captured_frame {
    std::vector<t_captured_program> programs;
    std::vector<t_captured_texture> textures;
    std::deque<t_captured_draw> draws;
    t_vertex_input input;  // of the first draw, read from stream 0
    UINT stride = 0;
    // A draw the peer does not replay: not a shader triangle list, fog, clip
    // planes, depth bias, or another vertex format or stride than the first.
    bool unsupported = false;
};

// The engine's Direct3D device; while `capture` is set, every indexed draw
// goes into it before it is drawn.
class CCapturingDeviceDX8 : public CRendDeviceDX8 {
public:
    using CRendDeviceDX8::CRendDeviceDX8;
    t_captured_frame* capture = nullptr;

    int DrawIndexedBuffers(int kind, t_vb_record* vertices, t_ib_record* indices, int count) override
    {
        Take(kind, 0, count);
        return CRendDeviceDX8::DrawIndexedBuffers(kind, vertices, indices, count);
    }
    int DrawIndexedPrimitive(int kind, int min_index, int vertex_count, int start_index, int count) override
    {
        Take(kind, UINT(start_index), count);
        return CRendDeviceDX8::DrawIndexedPrimitive(kind, min_index, vertex_count, start_index, count);
    }

private:
    void Take(int kind, UINT start_index, int count)
    {
        if (!capture)
            return;
        const CD3DStateModel& state = GetD3DDevice()->State();
        const DWORD* rs = state.render;
        float bias[2];
        if (kind != 0 || !state.vertex_shader || !state.pixel_shader || rs[D3DRS_FOGENABLE] ||
            rs[D3DRS_CLIPPLANEENABLE] || D3DDepthBias(rs, bias)) {
            capture->unsupported = true;
            return;
        }
        if (capture->draws.empty()) {
            D3DVertexInput(state, &capture->input);
            capture->stride = state.streams[0].stride;
            m_fvf = state.fvf;
            m_declaration = state.declaration;
        } else if (state.fvf != m_fvf || state.declaration != m_declaration ||
                   state.streams[0].stride != capture->stride) {
            capture->unsupported = true;
            return;
        }
        t_captured_draw& draw = capture->draws.emplace_back();
        const std::pair<const void*, const void*> pair = {state.vertex_shader, state.pixel_shader};
        auto [program, added] = m_programs.try_emplace(pair, int(capture->programs.size()));
        if (added) {
            t_captured_program& p = capture->programs.emplace_back();
            p.vertex = Source(state.vertex_shader);
            p.pixel = Source(state.pixel_shader);
            p.pixel_options = kD3DShaderAlphaTest | (state.pixel_shader->FogsAfter() ? kD3DShaderTableFog : 0u);
        }
        draw.program = program->second;
        for (UINT s = 0; s < kD3DSamplerCount; ++s)
            draw.textures[s] = TextureIndex(state, s);
        draw.raster = D3DRasterState(state, 0);
        std::memcpy(draw.vs_c, state.vs_float, sizeof draw.vs_c);
        std::memcpy(draw.ps_c, state.ps_float, sizeof draw.ps_c);
        std::memcpy(draw.vs_i, state.vs_int, sizeof draw.vs_i);
        std::memcpy(draw.ps_i, state.ps_int, sizeof draw.ps_i);
        for (UINT i = 0; i < kD3DShaderConstantsIB; ++i) {
            draw.vs_b[i] = state.vs_bool[i] ? 1 : 0;
            draw.ps_b[i] = state.ps_bool[i] ? 1 : 0;
        }
        const DWORD func = rs[D3DRS_ALPHATESTENABLE] ? rs[D3DRS_ALPHAFUNC] : 0;
        draw.alpha_test[0] = float(func == D3DCMP_ALWAYS ? 0 : func);
        draw.alpha_test[1] = float(rs[D3DRS_ALPHAREF] & 0xFF);
        draw.start_index = start_index;
        draw.triangles = UINT(count);
    }
    template <class S>
    static std::string Source(S* shader)
    {
        UINT size = 0;
        shader->GetFunction(nullptr, &size);
        std::string text(size, '\0');
        shader->GetFunction(text.data(), &size);
        text.resize(size ? size - 1 : 0);
        return text;
    }
    int TextureIndex(const CD3DStateModel& state, UINT sampler)
    {
        IDirect3DBaseTexture9* texture = state.textures[sampler];
        if (!texture)
            return -1;
        auto [found, added] = m_textures.try_emplace(texture, int(capture->textures.size()));
        if (added) {
            t_captured_texture& t = capture->textures.emplace_back();
            t.type = texture->GetType();
            t.levels = texture->GetLevelCount();
            t.format = texture->GetFormat();
            D3DSURFACE_DESC desc = {};
            if (t.type == D3DRTYPE_CUBETEXTURE)
                static_cast<IDirect3DCubeTexture9*>(texture)->GetLevelDesc(0, &desc);
            else
                static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(0, &desc);
            t.width = desc.Width;
            t.height = desc.Height;
            std::memcpy(t.sampler, state.sampler[sampler], sizeof t.sampler);
        }
        return found->second;
    }
    std::map<std::pair<const void*, const void*>, int> m_programs;
    std::map<const void*, int> m_textures;
    DWORD m_fvf = 0;  // the vertex format of the first draw
    const void* m_declaration = nullptr;
};

// The peer: the captured frame's programs, textures, buffers and target in
// a context of its own, and the GL calls of each draw.
class CGLFramePeer {
public:
    // Sets everything up from the captured frame and the data of stream 0
    // and the 16-bit indices; false when a GL 3.3 context, a program or the
    // target cannot be made. Leaves its own context current.
    bool Create(const t_captured_frame& frame, const void* vertices, size_t vertex_bytes, const uint16_t* indices,
                size_t index_count, int size)
    {
        m_size = size;
        m_context = CGLContext::CreateHeadless();
        if (!m_context || !m_context->MakeCurrent() || !MakeTarget() || !MakeTextures(frame))
            return false;
        for (const t_captured_program& source : frame.programs)
            if (!LinkProgram(source))
                return false;
        glGenVertexArrays(1, &m_vao);
        glBindVertexArray(m_vao);
        glGenBuffers(2, m_buffers);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertex_bytes), vertices, GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(index_count * 2), indices, GL_STATIC_DRAW);
        for (const D3DVERTEXELEMENT9& e : frame.input.elements) {
            t_gl_attribute_format format;
            const int place = D3DAttributeLocation(e.Usage, e.UsageIndex);
            if (place < 0 || !D3DDeclTypeToGL(e.Type, &format))
                return false;
            glVertexAttribPointer(GLuint(place), format.size, format.type, format.normalized, GLsizei(frame.stride),
                                  reinterpret_cast<void*>(uintptr_t(e.Offset)));
            glEnableVertexAttribArray(GLuint(place));
        }
        // Inputs the stream leaves out read as Direct3D's: a missing diffuse colour is white.
        if (!frame.input.Find(D3DDECLUSAGE_COLOR, 0))
            glVertexAttrib4f(GLuint(D3DAttributeLocation(D3DDECLUSAGE_COLOR, 0)), 1.0f, 1.0f, 1.0f, 1.0f);
        glFrontFace(GL_CCW);
        // A first frame brings GL and the programs to the state a frame
        // leaves; the steps planned after it are what every frame does.
        Plan(frame);
        Frame();
        m_steps.clear();
        m_rasters.clear();
        m_uploads.clear();
        m_words.clear();
        m_binds.clear();
        Plan(frame);
        return true;
    }

    // Makes its context current (before its frames, outside their timing).
    void MakeCurrent() { m_context->MakeCurrent(); }
    // One frame in its context: clear, the draws, the read-back.
    void Frame()
    {
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const t_step& step : m_steps) {
            if (step.program)
                glUseProgram(step.program);
            if (step.raster_groups)
                ApplyRaster(m_rasters[step.raster], step.raster_groups);
            for (uint32_t i = step.first_bind; i < step.first_bind + step.bind_count; ++i) {
                glActiveTexture(GL_TEXTURE0 + m_binds[i].unit);
                glBindTexture(m_binds[i].target, m_binds[i].texture);
            }
            for (uint32_t i = step.first_upload; i < step.first_upload + step.upload_count; ++i)
                Upload(m_uploads[i]);
            glDrawElements(GL_TRIANGLES, step.index_count, GL_UNSIGNED_SHORT, step.index_offset);
        }
        glReadPixels(0, 0, m_size, m_size, GL_BGRA, GL_UNSIGNED_BYTE, m_pixels.data());  // waits for the frame
    }

    size_t Uploads() const { return m_uploads.size(); }

    ~CGLFramePeer()
    {
        if (!m_context || !m_context->MakeCurrent())
            return;
        for (const t_program& program : m_programs)
            glDeleteProgram(program.id);
        glDeleteTextures(GLsizei(m_textures.size()), m_textures.data());
        glDeleteTextures(2, m_target);
        glDeleteFramebuffers(1, &m_fbo);
        glDeleteBuffers(2, m_buffers);
        glDeleteVertexArrays(1, &m_vao);
    }

private:
    // A uniform array of a program and the values it holds.
    struct t_uniform {
        GLint location = -1;
        int count = 0;  // active registers
        std::vector<int> held;
    };
    enum { VS_C, PS_C, VS_I, PS_I, VS_B, PS_B, ALPHA_TEST, UNIFORM_COUNT };
    struct t_program {
        GLuint id = 0;
        t_uniform uniforms[UNIFORM_COUNT];
        uint32_t units = 0;         // sampler units it reads
        uint32_t shadow_units = 0;  // of those, the ones it reads through a sampler2DShadow
    };
    // Registers to upload: `count` values of `width` words from m_words[first_word].
    struct t_upload {
        GLint location;
        GLsizei count;
        int width;
        bool floats;
        uint32_t first_word;
    };
    struct t_bind {
        GLenum unit, target;
        GLuint texture;
    };
    // Raster groups; the blend factors are set apart, only where blending is on (ALL_GROUPS leaves them out).
    static constexpr uint32_t VIEW = 1, SCISSOR = 2, DEPTH = 4, STENCIL = 8, FACES = 16, BLEND_ON = 32,
                              COLOR_MASK = 64, ALL_GROUPS = 127, BLEND_FACTORS = 128;
    struct t_step {
        GLuint program = 0;  // 0: the one in use
        uint32_t raster_groups = 0;
        uint32_t raster = 0;  // in m_rasters, when it sets groups
        uint32_t first_bind = 0, bind_count = 0, first_upload = 0, upload_count = 0;
        GLsizei index_count = 0;
        const void* index_offset = nullptr;
    };

    bool MakeTarget()
    {
        glGenTextures(2, m_target);
        glBindTexture(GL_TEXTURE_2D, m_target[0]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_size, m_size, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, m_target[1]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, m_size, m_size, 0, GL_DEPTH_STENCIL,
                     GL_UNSIGNED_INT_24_8, nullptr);
        glGenFramebuffers(1, &m_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_target[0], 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, m_target[1], 0);
        m_pixels.resize(size_t(m_size) * size_t(m_size) * 4);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    // Textures of the captured sizes, formats and levels (zero texels) with their first draw's sampler states.
    bool MakeTextures(const t_captured_frame& frame)
    {
        for (const t_captured_texture& t : frame.textures) {
            const t_d3d_format_info* info = D3DFormatInfo(t.format);
            if (!info || !info->gl_internal_format)
                return false;
            const GLenum target = t.type == D3DRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
            GLuint id = 0;
            glGenTextures(1, &id);
            m_textures.push_back(id);
            m_texture_targets.push_back(target);
            glBindTexture(target, id);
            const UINT levels = std::max<UINT>(t.levels, 1);
            std::vector<uint8_t> zeros(D3DFormatLevelBytes(t.format, t.width, t.height));
            for (GLenum face = 0; face < (target == GL_TEXTURE_CUBE_MAP ? 6u : 1u); ++face) {
                const GLenum image = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
                for (UINT level = 0; level < levels; ++level) {
                    const UINT w = D3DMipSize(t.width, level), h = D3DMipSize(t.height, level);
                    if (info->block_bytes)
                        glCompressedTexImage2D(image, GLint(level), info->gl_internal_format, GLsizei(w), GLsizei(h),
                                               0, GLsizei(D3DFormatLevelBytes(t.format, w, h)), zeros.data());
                    else
                        glTexImage2D(image, GLint(level), GLint(info->gl_internal_format), GLsizei(w), GLsizei(h), 0,
                                     info->gl_format, info->gl_type, zeros.data());
                }
            }
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
            glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, reinterpret_cast<const GLint*>(info->gl_swizzle));
            const DWORD* ss = t.sampler;
            glTexParameteri(target, GL_TEXTURE_WRAP_S, Wrap(ss[D3DSAMP_ADDRESSU]));
            glTexParameteri(target, GL_TEXTURE_WRAP_T, Wrap(ss[D3DSAMP_ADDRESSV]));
            glTexParameteri(target, GL_TEXTURE_MAG_FILTER,
                            ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
            const bool linear = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
            const GLint min_filter = ss[D3DSAMP_MIPFILTER] == D3DTEXF_NONE ? (linear ? GL_LINEAR : GL_NEAREST)
                                     : ss[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR
                                         ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR)
                                         : (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min_filter);
        }
        return true;
    }
    // A depth texture read through a shadow sampler compares (set once, before the frames).
    void Compare(size_t texture)
    {
        if (m_compare.size() <= texture)
            m_compare.resize(texture + 1);
        if (m_compare[texture])
            return;
        m_compare[texture] = true;
        glActiveTexture(GL_TEXTURE0 + kD3D9ScratchTextureUnit);
        glBindTexture(m_texture_targets[texture], m_textures[texture]);
        glTexParameteri(m_texture_targets[texture], GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(m_texture_targets[texture], GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    static GLint Wrap(DWORD address)
    {
        return address == D3DTADDRESS_MIRROR   ? GL_MIRRORED_REPEAT
               : address == D3DTADDRESS_CLAMP  ? GL_CLAMP_TO_EDGE
               : address == D3DTADDRESS_BORDER ? GL_CLAMP_TO_BORDER
                                               : GL_REPEAT;
    }

    bool LinkProgram(const t_captured_program& source)
    {
        const GLuint vs = D3DCompileShaderObject(GL_VERTEX_SHADER, source.vertex.c_str(), kD3DShaderClipPlanes);
        const GLuint fs = D3DCompileShaderObject(GL_FRAGMENT_SHADER, source.pixel.c_str(), source.pixel_options);
        if (!vs || !fs)
            return false;
        t_program& program = m_programs.emplace_back();
        program.id = glCreateProgram();
        glAttachShader(program.id, vs);
        glAttachShader(program.id, fs);
        D3DBindAttributeLocations(program.id);
        glLinkProgram(program.id);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(program.id, GL_LINK_STATUS, &linked);
        if (!linked)
            return false;
        glUseProgram(program.id);
        static const char* const kNames[UNIFORM_COUNT] = {"vs_c", "ps_c", "vs_i", "ps_i", "vs_b", "ps_b",
                                                          "u_alpha_test"};
        for (int u = 0; u < UNIFORM_COUNT; ++u)
            program.uniforms[u].location = glGetUniformLocation(program.id, kNames[u]);
        GLint uniforms = 0;
        glGetProgramiv(program.id, GL_ACTIVE_UNIFORMS, &uniforms);
        for (GLint i = 0; i < uniforms; ++i) {
            char name[64] = {};
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(program.id, GLuint(i), sizeof name, nullptr, &size, &type, name);
            for (int u = 0; u < UNIFORM_COUNT; ++u) {
                const size_t length = std::strlen(kNames[u]);
                if (std::strncmp(name, kNames[u], length) == 0 && (name[length] == '\0' || name[length] == '['))
                    program.uniforms[u].count = size;
            }
            if (std::strncmp(name, "ps_s", 4) == 0 && name[4] >= '0' && name[4] <= '9') {
                const int first = std::atoi(name + 4);
                for (GLint k = 0; k < size && first + k < int(kD3DSamplerCount); ++k) {
                    const std::string element = std::string(name, std::strcspn(name, "[")) +
                                                (size > 1 ? "[" + std::to_string(k) + "]" : "");
                    glUniform1i(glGetUniformLocation(program.id, element.c_str()), first + k);
                    program.units |= 1u << (first + k);
                    program.shadow_units |= type == GL_SAMPLER_2D_SHADOW ? 1u << (first + k) : 0u;
                }
            }
        }
        const D3DVIEWPORT9 viewport = {0, 0, DWORD(m_size), DWORD(m_size), 0.0f, 1.0f};
        float fix[2];
        D3DClipSpaceFixup(viewport, fix);
        glUniform2fv(glGetUniformLocation(program.id, "u_clip_fixup"), 1, fix);
        return true;
    }

    // The steps of one frame, from the GL state and program values the steps before left.
    void Plan(const t_captured_frame& frame)
    {
        m_raster_known = false;
        for (const t_captured_draw& draw : frame.draws) {
            t_step& step = m_steps.emplace_back();
            t_program& program = m_programs[size_t(draw.program)];
            if (program.id != m_in_use)
                step.program = m_in_use = program.id;
            step.raster_groups = RasterChanges(draw.raster);
            if (step.raster_groups) {
                step.raster = uint32_t(m_rasters.size());
                m_rasters.push_back(draw.raster);
            }
            step.first_bind = uint32_t(m_binds.size());
            for (uint32_t units = program.units; units; units &= units - 1) {
                const int unit = std::countr_zero(units);
                const int index = draw.textures[unit];
                const GLuint texture = index < 0 ? 0 : m_textures[size_t(index)];
                if (index >= 0 && (program.shadow_units >> unit & 1))
                    Compare(size_t(index));
                if (m_bound[unit] != texture) {
                    m_binds.push_back({GLenum(unit), index < 0 ? GL_TEXTURE_2D : m_texture_targets[size_t(index)],
                                       texture});
                    m_bound[unit] = texture;
                }
            }
            step.bind_count = uint32_t(m_binds.size()) - step.first_bind;
            step.first_upload = uint32_t(m_uploads.size());
            const void* values[UNIFORM_COUNT] = {draw.vs_c, draw.ps_c, draw.vs_i, draw.ps_i,
                                                 draw.vs_b, draw.ps_b, draw.alpha_test};
            static const int kWidths[UNIFORM_COUNT] = {4, 4, 4, 4, 1, 1, 2};
            for (int u = 0; u < UNIFORM_COUNT; ++u)
                PlanUpload(&program.uniforms[u], values[u], kWidths[u], u <= PS_C || u == ALPHA_TEST);
            step.upload_count = uint32_t(m_uploads.size()) - step.first_upload;
            step.index_count = GLsizei(draw.triangles * 3);
            step.index_offset = reinterpret_cast<const void*>(uintptr_t(draw.start_index) * 2);
        }
    }

    // The run of registers that differ from what the uniform holds, from the first to the last.
    void PlanUpload(t_uniform* uniform, const void* values, int width, bool floats)
    {
        if (uniform->location < 0 || uniform->count <= 0)
            return;
        const int* words = static_cast<const int*>(values);
        const int total = uniform->count * width;
        int first = 0, last = uniform->count - 1;
        if (uniform->held.empty()) {
            uniform->held.assign(words, words + total);
        } else {
            first = uniform->count;
            last = -1;
            for (int r = 0; r < uniform->count; ++r)
                if (std::memcmp(&uniform->held[size_t(r * width)], words + r * width, sizeof(int) * size_t(width))) {
                    first = std::min(first, r);
                    last = r;
                }
            if (last < first)
                return;
            std::copy(words, words + total, uniform->held.begin());
        }
        m_uploads.push_back({uniform->location + first, last - first + 1, width, floats, uint32_t(m_words.size())});
        m_words.insert(m_words.end(), words + first * width, words + (last + 1) * width);
    }

    void Upload(const t_upload& u) const
    {
        const int* words = &m_words[u.first_word];
        if (u.floats && u.width == 4)
            glUniform4fv(u.location, u.count, reinterpret_cast<const float*>(words));
        else if (u.floats)
            glUniform2fv(u.location, u.count, reinterpret_cast<const float*>(words));
        else if (u.width == 4)
            glUniform4iv(u.location, u.count, words);
        else
            glUniform1iv(u.location, u.count, words);
    }

    // The raster groups a draw must set: all at the frame's first draw (the
    // clear changes masks and scissor), else those that differ.
    uint32_t RasterChanges(const t_gl_raster_state& wanted)
    {
        uint32_t groups = 0;
        if (!m_raster_known) {
            groups = ALL_GROUPS;
        } else {
            const t_gl_raster_state& old = m_raster;
            groups |= wanted.view != old.view ? VIEW : 0;
            groups |= wanted.scissor != old.scissor ? SCISSOR : 0;
            groups |= wanted.depth != old.depth ? DEPTH : 0;
            groups |= wanted.stencil != old.stencil ? STENCIL : 0;
            groups |= wanted.faces != old.faces ? FACES : 0;
            groups |= wanted.blend.enable != old.blend.enable ? BLEND_ON : 0;
            groups |= std::memcmp(wanted.color_masks, old.color_masks, sizeof old.color_masks) ? COLOR_MASK : 0;
        }
        // GL keeps the blend factors while blending is off.
        if (wanted.blend.enable && (!m_factors_known || !(wanted.blend == m_factors))) {
            groups |= BLEND_FACTORS;
            m_factors = wanted.blend;
            m_factors_known = true;
        }
        m_raster = wanted;
        m_raster_known = true;
        return groups;
    }

    static void Enable(GLenum what, bool on) { on ? glEnable(what) : glDisable(what); }
    static void ApplyRaster(const t_gl_raster_state& s, uint32_t groups)
    {
        if (groups & VIEW) {
            glViewport(s.view.x, s.view.y, s.view.width, s.view.height);
            glDepthRange(s.view.min_z, s.view.max_z);
        }
        if (groups & SCISSOR) {
            Enable(GL_SCISSOR_TEST, s.scissor.enable);
            glScissor(s.scissor.x, s.scissor.y, s.scissor.width, s.scissor.height);
        }
        if (groups & DEPTH) {
            Enable(GL_DEPTH_TEST, s.depth.enable);
            if (s.depth.enable)
                glDepthFunc(s.depth.func);
            glDepthMask(s.depth.write ? GL_TRUE : GL_FALSE);
        }
        if (groups & STENCIL) {
            Enable(GL_STENCIL_TEST, s.stencil.enable);
            if (s.stencil.enable) {
                const GLenum faces[2] = {GL_FRONT, GL_BACK};
                for (int i = 0; i < 2; ++i) {
                    glStencilFuncSeparate(faces[i], s.stencil.func[i], s.stencil.ref, s.stencil.mask);
                    glStencilOpSeparate(faces[i], s.stencil.fail[i], s.stencil.zfail[i], s.stencil.pass[i]);
                }
                glStencilMask(s.stencil.write_mask);
            }
        }
        if (groups & FACES) {
            Enable(GL_CULL_FACE, s.faces.cull);
            if (s.faces.cull)
                glCullFace(s.faces.cull_face);
            glPolygonMode(GL_FRONT_AND_BACK, s.faces.polygon_mode);
        }
        if (groups & BLEND_ON)
            Enable(GL_BLEND, s.blend.enable);
        if (groups & BLEND_FACTORS) {
            glBlendFuncSeparate(s.blend.src, s.blend.dest, s.blend.src_alpha, s.blend.dest_alpha);
            glBlendEquationSeparate(s.blend.op, s.blend.op_alpha);
            glBlendColor(s.blend.color[0], s.blend.color[1], s.blend.color[2], s.blend.color[3]);
        }
        if (groups & COLOR_MASK)
            for (GLuint target = 0; target < kD3DRenderTargetCount; ++target) {
                const DWORD mask = s.color_masks[target];
                glColorMaski(target, mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
            }
    }

    int m_size = 0;
    std::unique_ptr<CGLContext> m_context;
    std::vector<t_program> m_programs;
    std::vector<GLuint> m_textures;
    std::vector<GLenum> m_texture_targets;
    std::vector<bool> m_compare;  // by texture: compares
    GLuint m_target[2] = {}, m_fbo = 0, m_vao = 0, m_buffers[2] = {};
    std::vector<uint8_t> m_pixels;
    // The plan: steps and what they refer to.
    std::vector<t_step> m_steps;
    std::vector<t_gl_raster_state> m_rasters;
    std::vector<t_upload> m_uploads;
    std::vector<int> m_words;
    std::vector<t_bind> m_binds;
    // What GL holds as the plan goes.
    GLuint m_in_use = 0;
    GLuint m_bound[kD3DSamplerCount] = {};
    t_gl_raster_state m_raster = {};
    t_gl_raster_state::t_blend m_factors = {};
    bool m_raster_known = false, m_factors_known = false;
};
