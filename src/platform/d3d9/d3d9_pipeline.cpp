// Draw path: GL state from the state model and the generated programs.
#include "platform/d3d9/d3d9_pipeline.h"

#include <cstring>
#include <string>
#include <tuple>

#include "foundation/kernel/debug_output.h"
#include "platform/d3d9/d3d9_conventions.h"
#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d9_texture.h"

namespace {

constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kDiffuseAttribute = 1;
constexpr GLuint kTexCoordAttribute = 2;

GLuint CompileShader(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        DebugPrintf("d3d9: shader does not compile: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// GLSL expression of a stage-0 argument.
std::string StageArgument(DWORD arg, bool alpha)
{
    std::string value;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE: value = "tex"; break;
    case D3DTA_TFACTOR: value = "u_tfactor"; break;
    default: value = "diffuse"; break;  // DIFFUSE, and CURRENT at stage 0
    }
    if (arg & D3DTA_ALPHAREPLICATE)
        value = "vec4(" + value + ".a)";
    if (arg & D3DTA_COMPLEMENT)
        value = "(vec4(1.0) - " + value + ")";
    return value + (alpha ? ".a" : ".rgb");
}

std::string StageOperation(DWORD op, DWORD arg1, DWORD arg2, bool alpha)
{
    const std::string a = StageArgument(arg1, alpha), b = StageArgument(arg2, alpha);
    switch (op) {
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE: return a + " * " + b;
    case D3DTOP_MODULATE2X: return "clamp(2.0 * " + a + " * " + b + ", 0.0, 1.0)";
    case D3DTOP_MODULATE4X: return "clamp(4.0 * " + a + " * " + b + ", 0.0, 1.0)";
    case D3DTOP_ADD: return "clamp(" + a + " + " + b + ", 0.0, 1.0)";
    default: return alpha ? "diffuse.a" : "diffuse.rgb";  // DISABLE: the diffuse colour passes
    }
}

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

}  // namespace

bool D3DFvfLayout(DWORD fvf, t_fvf_layout* layout)
{
    *layout = {};
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: layout->position_components = 3; break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW: layout->position_components = 4; break;
    case D3DFVF_XYZB1: case D3DFVF_XYZB2: case D3DFVF_XYZB3: case D3DFVF_XYZB4: case D3DFVF_XYZB5:
        layout->position_components = 3 + ((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZ) / 2;
        break;
    default: return false;
    }
    offset += layout->position_components * 4;
    if (fvf & D3DFVF_NORMAL) {
        layout->normal_offset = int(offset);
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE)
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        layout->diffuse_offset = int(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout->specular_offset = int(offset);
        offset += 4;
    }
    layout->tex_count = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (layout->tex_count > 8)
        return false;
    static const UINT kComponents[4] = {2, 3, 4, 1};  // D3DFVF_TEXTUREFORMAT2, 3, 4, 1
    for (UINT set = 0; set < layout->tex_count; ++set) {
        layout->tex_offset[set] = int(offset);
        layout->tex_components[set] = kComponents[(fvf >> (16 + 2 * set)) & 3];
        offset += layout->tex_components[set] * 4;
    }
    layout->size = offset;
    return true;
}

unsigned D3DLinkProgram(const char* vertex_source, const char* fragment_source)
{
    GLuint vs = CompileShader(GL_VERTEX_SHADER, vertex_source);
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragment_source);
    if (!vs || !fs) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, kPositionAttribute, "a_position");
    glBindAttribLocation(program, kDiffuseAttribute, "a_diffuse");
    glBindAttribLocation(program, kTexCoordAttribute, "a_texcoord");
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        DebugPrintf("d3d9: program does not link: %s\n", log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

bool CD3DPipeline::t_program_key::operator<(const t_program_key& o) const
{
    return std::tie(pretransformed, diffuse, tex_components, color_op, color_arg1, color_arg2, alpha_op, alpha_arg1,
                    alpha_arg2) < std::tie(o.pretransformed, o.diffuse, o.tex_components, o.color_op, o.color_arg1,
                                           o.color_arg2, o.alpha_op, o.alpha_arg1, o.alpha_arg2);
}

bool CD3DPipeline::Init()
{
    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    glGenBuffers(1, &m_stream_buffer);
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
    return m_vao && m_stream_buffer && m_quad_program;
}

void CD3DPipeline::Destroy()
{
    for (auto& entry : m_programs)
        glDeleteProgram(entry.second.program);
    m_programs.clear();
    glDeleteProgram(m_quad_program);
    glDeleteBuffers(1, &m_stream_buffer);
    glDeleteVertexArrays(1, &m_vao);
    m_quad_program = m_stream_buffer = m_vao = 0;
}

const CD3DPipeline::t_program* CD3DPipeline::ProgramFor(const t_program_key& key)
{
    auto found = m_programs.find(key);
    if (found != m_programs.end())
        return found->second.program ? &found->second : nullptr;

    const char* tex_type[] = {"float", "float", "vec2", "vec3", "vec4"};
    std::string vs = "#version 330 core\n"
                     "in vec4 a_position;\nin vec4 a_diffuse;\n";
    std::string fs = "#version 330 core\nuniform vec4 u_tfactor;\nout vec4 o_color;\n";
    if (key.tex_components) {
        vs += std::string("in ") + tex_type[key.tex_components] + " a_texcoord;\nout vec2 v_uv;\n";
        fs += "uniform sampler2D u_sampler0;\nin vec2 v_uv;\n";
    }
    if (key.diffuse) {
        vs += "out vec4 v_diffuse;\n";
        fs += "in vec4 v_diffuse;\n";
    }
    vs += key.pretransformed ? "uniform vec3 u_pos_scale;\nuniform vec3 u_pos_offset;\n"
                             : "uniform mat4 u_wvp;\nuniform vec2 u_clip_fixup;\n";
    vs += "void main() {\n";
    if (key.pretransformed) {
        // rhw = 1 / w: multiplying by w keeps the interpolation perspective-correct.
        vs += "  float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;\n"
              "  gl_Position = vec4((a_position.xyz * u_pos_scale + u_pos_offset) * w, w);\n";
    } else {
        vs += "  vec4 clip = u_wvp * vec4(a_position.xyz, 1.0);\n  ";
        vs += kD3DClipFixupGlsl;
    }
    if (key.tex_components)
        vs += key.tex_components == 1 ? "  v_uv = vec2(a_texcoord, 0.0);\n" : "  v_uv = a_texcoord.xy;\n";
    if (key.diffuse)
        vs += "  v_diffuse = a_diffuse;\n";
    vs += "}\n";

    fs += "void main() {\n";
    fs += key.diffuse ? "  vec4 diffuse = v_diffuse;\n" : "  vec4 diffuse = vec4(1.0);\n";
    fs += key.tex_components ? "  vec4 tex = texture(u_sampler0, v_uv);\n" : "  vec4 tex = vec4(1.0);\n";
    fs += "  o_color = vec4(" + StageOperation(key.color_op, key.color_arg1, key.color_arg2, false) + ", " +
          StageOperation(key.alpha_op, key.alpha_arg1, key.alpha_arg2, true) + ");\n}\n";

    t_program& program = m_programs[key];
    program.program = D3DLinkProgram(vs.c_str(), fs.c_str());
    if (!program.program)
        return nullptr;
    program.pos_scale = glGetUniformLocation(program.program, "u_pos_scale");
    program.pos_offset = glGetUniformLocation(program.program, "u_pos_offset");
    program.clip_fixup = glGetUniformLocation(program.program, "u_clip_fixup");
    program.wvp = glGetUniformLocation(program.program, "u_wvp");
    program.tfactor = glGetUniformLocation(program.program, "u_tfactor");
    glUseProgram(program.program);
    glUniform1i(glGetUniformLocation(program.program, "u_sampler0"), 0);
    return &program;
}

void CD3DPipeline::ApplyRasterState(const CD3DStateModel& state)
{
    const DWORD* rs = state.render;
    const D3DVIEWPORT9& vp = state.viewport;
    glViewport(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
    glDepthRange(vp.MinZ, vp.MaxZ);
    if (rs[D3DRS_SCISSORTESTENABLE]) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(state.scissor.left, state.scissor.top, state.scissor.right - state.scissor.left,
                  state.scissor.bottom - state.scissor.top);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    const bool depth = rs[D3DRS_ZENABLE] != D3DZB_FALSE && state.depth_stencil;
    if (depth) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(D3DCompareToGL(rs[D3DRS_ZFUNC]));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(depth && rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    GLenum face = GL_BACK;
    if (D3DCullToGL(rs[D3DRS_CULLMODE], &face)) {
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(face);
    } else {
        glDisable(GL_CULL_FACE);
    }
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
            glBlendFuncSeparate(D3DBlendToGL(rs[D3DRS_SRCBLEND]), D3DBlendToGL(rs[D3DRS_DESTBLEND]),
                                D3DBlendToGL(rs[D3DRS_SRCBLENDALPHA]), D3DBlendToGL(rs[D3DRS_DESTBLENDALPHA]));
            glBlendEquationSeparate(D3DBlendOpToGL(rs[D3DRS_BLENDOP]), D3DBlendOpToGL(rs[D3DRS_BLENDOPALPHA]));
        } else {
            glBlendFunc(D3DBlendToGL(rs[D3DRS_SRCBLEND]), D3DBlendToGL(rs[D3DRS_DESTBLEND]));
            glBlendEquation(D3DBlendOpToGL(rs[D3DRS_BLENDOP]));
        }
    } else {
        glDisable(GL_BLEND);
    }
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
}

void CD3DPipeline::ApplySampler(const CD3DStateModel& state, UINT sampler)
{
    IDirect3DBaseTexture9* texture = state.textures[sampler];
    glActiveTexture(GL_TEXTURE0 + sampler);
    if (!texture || !texture->GLTexture()) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    const GLenum target = texture->GLTarget();
    glBindTexture(target, texture->GLTexture());
    const DWORD* ss = state.sampler[sampler];
    if (texture->m_sampler_applied && std::memcmp(texture->m_applied_sampler, ss, sizeof texture->m_applied_sampler) == 0)
        return;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, WrapToGL(ss[D3DSAMP_ADDRESSU]));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, WrapToGL(ss[D3DSAMP_ADDRESSV]));
    glTexParameteri(target, GL_TEXTURE_WRAP_R, WrapToGL(ss[D3DSAMP_ADDRESSW]));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, MinFilterToGL(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER]));
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, GLint(ss[D3DSAMP_MAXMIPLEVEL]));
    float border[4];
    D3DColorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
    glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
    std::memcpy(texture->m_applied_sampler, ss, sizeof texture->m_applied_sampler);
    texture->m_sampler_applied = true;
}

bool CD3DPipeline::PrepareDraw(const CD3DStateModel& state, unsigned gl_buffer, size_t offset, UINT stride)
{
    t_fvf_layout layout;
    if (!D3DFvfLayout(state.fvf, &layout)) {
        DebugPrintf("d3d9: vertex format 0x%X cannot be drawn\n", state.fvf);
        return false;
    }
    if (stride == 0)
        stride = layout.size;
    const DWORD* stage0 = state.stage[0];
    const bool textured = layout.tex_count > 0 && state.textures[0] && stage0[D3DTSS_COLOROP] != D3DTOP_DISABLE;
    const UINT tex_set = stage0[D3DTSS_TEXCOORDINDEX] & 7;
    t_program_key key = {};
    key.pretransformed = (state.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    key.diffuse = layout.diffuse_offset >= 0;
    key.tex_components = textured && tex_set < layout.tex_count ? layout.tex_components[tex_set] : 0;
    key.color_op = stage0[D3DTSS_COLOROP];
    key.color_arg1 = stage0[D3DTSS_COLORARG1];
    key.color_arg2 = stage0[D3DTSS_COLORARG2];
    key.alpha_op = key.color_op == D3DTOP_DISABLE ? D3DTOP_DISABLE : stage0[D3DTSS_ALPHAOP];
    key.alpha_arg1 = stage0[D3DTSS_ALPHAARG1];
    key.alpha_arg2 = stage0[D3DTSS_ALPHAARG2];
    const t_program* program = ProgramFor(key);
    if (!program)
        return false;

    ApplyRasterState(state);
    glUseProgram(program->program);
    if (key.pretransformed) {
        float scale[3], bias[3];
        D3DPretransformedToNdc(state.viewport, scale, bias);
        glUniform3fv(program->pos_scale, 1, scale);
        glUniform3fv(program->pos_offset, 1, bias);
    } else {
        // (v * W * V * P) as one row-vector matrix, read by GL as its transpose.
        D3DMATRIX wv = {}, wvp = {};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 4; ++k)
                    wv.m[r][c] += state.world.m[r][k] * state.view.m[k][c];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 4; ++k)
                    wvp.m[r][c] += wv.m[r][k] * state.projection.m[k][c];
        glUniformMatrix4fv(program->wvp, 1, GL_FALSE, &wvp.m[0][0]);
        float fix[2];
        D3DClipSpaceFixup(state.viewport, fix);
        glUniform2fv(program->clip_fixup, 1, fix);
    }
    float tfactor[4];
    D3DColorToFloats(state.render[D3DRS_TEXTUREFACTOR], tfactor);
    glUniform4fv(program->tfactor, 1, tfactor);
    if (key.tex_components)
        ApplySampler(state, 0);

    glBindVertexArray(m_vao);
    glBindBuffer(GL_ARRAY_BUFFER, gl_buffer);
    auto at = [offset](int component_offset) {
        return reinterpret_cast<const void*>(offset + size_t(component_offset));
    };
    glEnableVertexAttribArray(kPositionAttribute);
    glVertexAttribPointer(kPositionAttribute, layout.position_components >= 4 ? 4 : 3, GL_FLOAT, GL_FALSE,
                          GLsizei(stride), at(0));
    if (key.diffuse) {
        glEnableVertexAttribArray(kDiffuseAttribute);
        // D3DCOLOR is 0xAARRGGBB: the bytes B, G, R, A.
        glVertexAttribPointer(kDiffuseAttribute, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride),
                              at(layout.diffuse_offset));
    } else {
        glDisableVertexAttribArray(kDiffuseAttribute);
    }
    if (key.tex_components) {
        glEnableVertexAttribArray(kTexCoordAttribute);
        glVertexAttribPointer(kTexCoordAttribute, GLint(key.tex_components), GL_FLOAT, GL_FALSE, GLsizei(stride),
                              at(layout.tex_offset[tex_set]));
    } else {
        glDisableVertexAttribArray(kTexCoordAttribute);
    }
    return true;
}

unsigned CD3DPipeline::StreamUserData(const void* data, size_t bytes, size_t* offset)
{
    glBindBuffer(GL_ARRAY_BUFFER, m_stream_buffer);
    if (m_stream_used + bytes > m_stream_size) {
        m_stream_size = bytes > (1u << 20) ? bytes : (1u << 20);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_stream_size), nullptr, GL_STREAM_DRAW);  // orphan
        m_stream_used = 0;
    }
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(m_stream_used), GLsizeiptr(bytes), data);
    *offset = m_stream_used;
    m_stream_used = (m_stream_used + bytes + 15) & ~size_t(15);
    return m_stream_buffer;
}

void CD3DPipeline::DrawTextureQuad(unsigned texture, const float ndc_rect[4], bool flip_rows, bool blend)
{
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquation(GL_FUNC_ADD);
    } else {
        glDisable(GL_BLEND);
    }
    glUseProgram(m_quad_program);
    glUniform4fv(m_quad_rect, 1, ndc_rect);
    glUniform1f(m_quad_flip, flip_rows ? 1.0f : 0.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(m_vao);
    glDisableVertexAttribArray(kPositionAttribute);
    glDisableVertexAttribArray(kDiffuseAttribute);
    glDisableVertexAttribArray(kTexCoordAttribute);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
