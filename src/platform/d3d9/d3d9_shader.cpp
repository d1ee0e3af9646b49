// Shaders from GLSL source and vertex declarations.
#include "platform/d3d9/d3d9_shader.h"

#include <cctype>
#include <cstring>

#include "foundation/kernel/debug_output.h"
#include "platform/d3d9/d3d9_conventions.h"
#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_gl.h"

namespace {

// Turns GLSL source into GL shader objects that follow Direct3D's rules, and checks and returns
// vertex declarations. D3DCompileShaderObject surrounds a source with generated text: a helper
// before a vertex shader, or a new main after a pixel shader. The shader classes keep the source
// as given; pixel shaders build further variants from it on demand, and varyings are found in it
// by text search. In the preambles, z becomes 2z - w because Direct3D's depth runs from 0 to w and
// GL's from -w to w.
const char kVertexPreamble[] =
    "uniform vec2 u_clip_fixup;\n"
    "vec4 d3d_clip_to_gl(vec4 clip) {\n"
    "  return vec4(clip.x + clip.w * u_clip_fixup.x, -clip.y + clip.w * u_clip_fixup.y,\n"
    "              2.0 * clip.z - clip.w, clip.w);\n"
    "}\n";

// With user clip planes: Direct3D applies them to the shader's clip-space
// position. Every distance is written (a disabled plane's as 1), so that no
// GL implementation clips by a plane that is off.
const char kVertexPreambleWithClipPlanes[] =
    "uniform vec2 u_clip_fixup;\n"
    "uniform vec4 u_clip_planes[6];\n"
    "uniform int u_clip_enable;\n"
    "out float gl_ClipDistance[6];\n"
    "vec4 d3d_clip_to_gl(vec4 clip) {\n"
    "  for (int i = 0; i < 6; ++i)\n"
    "    gl_ClipDistance[i] = ((u_clip_enable >> i) & 1) != 0 ? dot(clip, u_clip_planes[i]) : 1.0;\n"
    "  return vec4(clip.x + clip.w * u_clip_fixup.x, -clip.y + clip.w * u_clip_fixup.y,\n"
    "              2.0 * clip.z - clip.w, clip.w);\n"
    "}\n";

// Direct3D's alpha test, depth bias and table fog, which apply after the
// pixel shader: the shader's main is renamed and called from a main that
// biases the depth (u_depth_bias, see D3DDepthBiasGlsl), fogs its colour
// output (the first `out vec4`) and tests its alpha against u_alpha_test
// (x: the D3DCMP function, 0 for none; y: the reference 0-255). Table fog
// reads u_fog (start, end, density, D3DFOGMODE; mode 0 for none) and
// u_fog_color (the colour, and in w 1 to fog by the eye depth rather than
// z); vertex fog takes its factor from v_FOG0 while u_fog.w is not 0.
const char kPixelPreamble[] = "#define main d3d_user_main\n";

enum class EPixelFog { NONE, TABLE, VERTEX };

// Returns the text to append after the shader. `output` must name the colour output whenever fog
// or the alpha test is asked for, since the generated lines use it. The bias goes before the
// shader's main, fog and the alpha test after it.
std::string PixelMain(const std::string& source, const std::string& output, bool alpha_test, bool depth_bias,
                      EPixelFog fog)
{
    // Ends the renaming begun by kPixelPreamble, so that the main below is the real entry point.
    std::string s = "\n#undef main\n";
    if (alpha_test)
        s += "uniform vec2 u_alpha_test;\n";
    if (depth_bias)
        s += "uniform vec2 u_depth_bias;\n";
    if (fog == EPixelFog::TABLE)
        s += "uniform vec4 u_fog;\nuniform vec4 u_fog_color;\n" + D3DFogFunctionGlsl("u_fog");
    if (fog == EPixelFog::VERTEX) {
        s += "uniform vec4 u_fog;\nuniform vec4 u_fog_color;\n";
        // Declaring v_FOG0 twice would not compile, so it is added only when the shader lacks it.
        if (!(D3DShaderVaryings(source, "in") & kD3DVaryingFog))
            s += "in vec4 v_FOG0;\n";
    }
    s += "void main() {\n";
    if (depth_bias)
        s += D3DDepthBiasGlsl("u_depth_bias");
    s += "  d3d_user_main();\n";
    // Factor 1 keeps the shader's colour, 0 gives pure fog colour. gl_FragCoord.w holds 1 / clip
    // w, so its inverse is the eye depth. Only rgb is fogged, so the alpha test still sees the
    // shader's alpha.
    if (fog == EPixelFog::TABLE)
        s += "  if (u_fog.w != 0.0) {\n"
             "    float depth = u_fog_color.w != 0.0 ? 1.0 / gl_FragCoord.w : gl_FragCoord.z;\n"
             "    " + output + ".rgb = mix(u_fog_color.rgb, " + output + ".rgb, d3d_fog(depth, int(u_fog.w)));\n"
             "  }\n";
    if (fog == EPixelFog::VERTEX)
        s += "  if (u_fog.w != 0.0)\n"
             "    " + output + ".rgb = mix(u_fog_color.rgb, " + output + ".rgb, clamp(v_FOG0.x, 0.0, 1.0));\n";
    // Stays last because its early return skips whatever follows in main. Alpha is rounded to
    // 0-255 first: 0.5 gives floor(127.5 + 0.5) = 128, which passes func 7 (>=) against reference
    // 128. Func 1 matches no comparison, falls to `func == 8`, which is false, and discards.
    if (alpha_test)
        s += "  int func = int(u_alpha_test.x);\n"
             "  if (func == 0) return;\n"
             "  float a = floor(clamp(" + output + ".a, 0.0, 1.0) * 255.0 + 0.5), ref = u_alpha_test.y;\n"
             "  bool pass = func == 2 ? a < ref : func == 3 ? a == ref : func == 4 ? a <= ref : func == 5 ? a > ref :\n"
             "              func == 6 ? a != ref : func == 7 ? a >= ref : func == 8;\n"
             "  if (!pass) discard;\n";
    return s + "}\n";
}

// The name in the first `out vec4 NAME` declaration; empty when there is none.
std::string ColorOutput(const std::string& source)
{
    const size_t at = source.find("out vec4 ");
    if (at == std::string::npos)
        return "";
    // Skips the 9 characters of the declaration: in `out vec4 o_color;` at 0 the name runs from 9
    // up to the semicolon at 16.
    size_t begin = at + 9, end = begin;
    while (end < source.size() && (std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_'))
        ++end;
    return source.substr(begin, end - begin);
}

// With null `data` only the size is reported, so a caller can ask first and then allocate. The
// size counts the terminating zero: 99 characters need 100 bytes. A buffer that is too small fails
// with `*size` unchanged.
HRESULT CopyFunction(const std::string& source, void* data, UINT* size)
{
    if (!size)
        return D3DERR_INVALIDCALL;
    const UINT bytes = UINT(source.size() + 1);
    if (data) {
        if (*size < bytes)
            return D3DERR_INVALIDCALL;
        std::memcpy(data, source.c_str(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

}  // namespace

unsigned D3DCompileShaderObject(unsigned kind, const char* source, unsigned options)
{
    // The preamble goes after the #version line (or one is supplied).
    std::string text = source;
    size_t body = 0;
    if (text.compare(0, 8, "#version") == 0) {
        body = text.find('\n');
        body = body == std::string::npos ? text.size() : body + 1;
    } else {
        // GLSL allows only comments and white space before #version, so the preamble cannot simply
        // go first. The supplied line is 18 characters long with its newline, hence `body`.
        text.insert(0, "#version 330 core\n");
        body = 18;
    }
    if (kind == GL_VERTEX_SHADER) {
        text.insert(body, (options & kD3DShaderClipPlanes) ? kVertexPreambleWithClipPlanes : kVertexPreamble);
    } else {
        // Alpha test and fog work on the named output, so both are dropped when the source
        // declares no `out vec4`; depth bias does not need one. kD3DShaderVertexFog has an effect
        // only together with kD3DShaderTableFog.
        const std::string output =
            (options & (kD3DShaderAlphaTest | kD3DShaderTableFog)) ? ColorOutput(text) : "";
        const bool alpha_test = (options & kD3DShaderAlphaTest) && !output.empty();
        const EPixelFog fog = !(options & kD3DShaderTableFog) || output.empty() ? EPixelFog::NONE
                              : (options & kD3DShaderVertexFog)                 ? EPixelFog::VERTEX
                                                                                : EPixelFog::TABLE;
        const bool depth_bias = (options & kD3DShaderDepthBias) != 0;
        if (alpha_test || fog != EPixelFog::NONE || depth_bias) {
            text.insert(body, kPixelPreamble);
            text += PixelMain(text, output, alpha_test, depth_bias, fog);
        }
    }
    const char* pointer = text.c_str();
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &pointer, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        DebugPrintf("d3d9: shader does not compile: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Matches the exact text, single spaces included. `out vec4 v_TEXCOORD3` gives 0x4 << 3 = 0x20;
// names outside the meeting add no bit.
uint32_t D3DShaderVaryings(const std::string& source, const char* qualifier)
{
    const std::string declaration = std::string(qualifier) + " vec4 v_";
    uint32_t varyings = 0;
    for (size_t at = source.find(declaration); at != std::string::npos; at = source.find(declaration, at + 1)) {
        // Rejects a qualifier that is only the tail of a longer identifier.
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(source[at - 1])) || source[at - 1] == '_'))
            continue;
        size_t end = at + declaration.size();
        while (end < source.size() && (std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_'))
            ++end;
        const std::string name = source.substr(at + declaration.size(), end - at - declaration.size());
        if (name == "COLOR0")
            varyings |= kD3DVaryingColor0;
        else if (name == "COLOR1")
            varyings |= kD3DVaryingColor1;
        else if (name == "FOG0")
            varyings |= kD3DVaryingFog;
        else if (name.size() == 9 && name.compare(0, 8, "TEXCOORD") == 0 && name[8] >= '0' && name[8] <= '7')
            varyings |= kD3DVaryingTexCoord0 << (name[8] - '0');
    }
    return varyings;
}

// m_varyings is read from m_source, not from the moved-from parameter, which relies on m_source
// being declared first in the class.
IDirect3DVertexShader9::IDirect3DVertexShader9(IDirect3DDevice9* device, unsigned gl_shader, std::string source)
    : CD3DDeviceChild(device), m_gl_shader(gl_shader), m_source(std::move(source)),
      m_varyings(D3DShaderVaryings(m_source, "out"))
{
}

IDirect3DVertexShader9::~IDirect3DVertexShader9()
{
    // Comes before the deletion because GL may give the freed name to a later shader. m_device is
    // still held here; the base destructor releases it afterwards.
    m_device->ForgetShader(m_gl_shader);
    glDeleteShader(m_gl_shader);
}

HRESULT IDirect3DVertexShader9::GetFunction(void* data, UINT* size)
{
    return CopyFunction(m_source, data, size);
}

IDirect3DPixelShader9::IDirect3DPixelShader9(IDirect3DDevice9* device, unsigned gl_shader, std::string source,
                                             unsigned options)
    : CD3DDeviceChild(device), m_source(std::move(source)), m_options(options)
{
    m_variants[0] = gl_shader;
}

IDirect3DPixelShader9::~IDirect3DPixelShader9()
{
    for (unsigned gl_shader : m_variants)
        if (gl_shader) {
            m_device->ForgetShader(gl_shader);
            glDeleteShader(gl_shader);
        }
}

unsigned IDirect3DPixelShader9::GLShader(bool depth_bias, bool vertex_fog)
{
    // A shader that writes its own depth keeps it unbiased; one without table fog has no vertex fog.
    depth_bias = depth_bias && m_source.find("gl_FragDepth") == std::string::npos;
    vertex_fog = vertex_fog && FogsAfter();
    // The index is bias + 2 * fog, so both together use entry 3. An entry of 0 is not built yet; a
    // failed compile leaves it 0, and the next call tries again. m_options goes into each variant,
    // so the alpha test carries over.
    unsigned& variant = m_variants[(depth_bias ? 1 : 0) + (vertex_fog ? 2 : 0)];
    if (!variant)
        variant = D3DCompileShaderObject(GL_FRAGMENT_SHADER, m_source.c_str(),
                                         m_options | (depth_bias ? kD3DShaderDepthBias : 0u) |
                                             (vertex_fog ? kD3DShaderVertexFog : 0u));
    return variant;
}

HRESULT IDirect3DPixelShader9::GetFunction(void* data, UINT* size)
{
    return CopyFunction(m_source, data, size);
}

IDirect3DVertexDeclaration9::IDirect3DVertexDeclaration9(IDirect3DDevice9* device,
                                                         std::vector<D3DVERTEXELEMENT9> elements)
    : CD3DDeviceChild(device), m_elements(std::move(elements))
{
}

// Works like CopyFunction but counts elements: three stored elements need room for 4, the last
// being D3DDECL_END.
HRESULT IDirect3DVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count)
{
    if (!count)
        return D3DERR_INVALIDCALL;
    const UINT needed = UINT(m_elements.size() + 1);
    if (elements) {
        if (*count < needed)
            return D3DERR_INVALIDCALL;
        std::memcpy(elements, m_elements.data(), m_elements.size() * sizeof(D3DVERTEXELEMENT9));
        elements[m_elements.size()] = D3DDECL_END();
    }
    *count = needed;
    return D3D_OK;
}

UINT D3DDeclTypeSize(BYTE type)
{
    // Indexed by the D3DDECLTYPE value: FLOAT3 is 2 and gives 12 bytes. UNUSED is 17, just past
    // the last entry, and gives 0.
    static const UINT kSizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < sizeof kSizes / sizeof kSizes[0] ? kSizes[type] : 0;
}

// Expects the list without D3DDECL_END, whose UNUSED type would fail the size test.
bool D3DDeclarationValid(const std::vector<D3DVERTEXELEMENT9>& elements)
{
    for (size_t i = 0; i < elements.size(); ++i) {
        const D3DVERTEXELEMENT9& e = elements[i];
        if (D3DDeclTypeSize(e.Type) == 0 || e.Stream >= 16 || e.Usage > D3DDECLUSAGE_SAMPLE || e.UsageIndex >= 16) {
            DebugPrintf("d3d9: vertex element %zu is not valid\n", i);
            return false;
        }
        // Looks at earlier elements only, so a pair is compared once. Usage and index together
        // name a shader input (TEXCOORD with index 1 is in_TEXCOORD1), so a repeat would give one
        // input two sources.
        for (size_t k = 0; k < i; ++k)
            if (elements[k].Usage == e.Usage && elements[k].UsageIndex == e.UsageIndex) {
                DebugPrintf("d3d9: vertex declaration gives usage %u index %u twice\n", e.Usage, e.UsageIndex);
                return false;
            }
    }
    return true;
}
