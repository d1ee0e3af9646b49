// Effect-HLSL-to-GLSL conventions (see fx_conventions.h).
#include "platform/effect/fx_conventions.h"

#include <cctype>

namespace {

// "TEXCOORD3" -> "TEXCOORD", 3.
void SplitSemantic(const std::string& canonical, std::string* base, UINT* index)
{
    // Walks back over the trailing digits. At most six of them are converted, which keeps
    // std::stoul within range; no digits means index 0.
    size_t digits = canonical.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(canonical[digits - 1])))
        --digits;
    *base = canonical.substr(0, digits);
    *index = digits < canonical.size() ? UINT(std::stoul(canonical.substr(digits, 6))) : 0;
}

// A scalar counts as a vector of one component. Matrices, other number types and a null type do
// not qualify, and such leaves are neither padded nor swizzled.
bool IsFloatVector(const t_fx_type* type)
{
    return type && type->type == D3DXPT_FLOAT && (type->cls == D3DXPC_SCALAR || type->cls == D3DXPC_VECTOR);
}

// The components of a float4 that a narrower value reads.
std::string Swizzle(const t_fx_type* type)
{
    // Indexed by the column count, which must not exceed 4. Four columns need no swizzle.
    static const char* const kSwizzles[] = {"", ".x", ".xy", ".xyz", ""};
    return IsFloatVector(type) ? kSwizzles[type->columns] : "";
}

// A value of 1 to 3 components widened to float4: 0 after it, 1 in w.
void PadToFloat4(const t_fx_type* type, t_fx_leaf_mapping* mapping)
{
    // Also indexed by columns, each text closing the "float4(" prefix: a float2 `uv` becomes
    // float4(uv, 0.0, 1.0).
    static const char* const kPadding[] = {"", ", 0.0, 0.0, 1.0)", ", 0.0, 1.0)", ", 1.0)", ""};
    if (!IsFloatVector(type) || type->columns == 4)
        return;
    mapping->type = "float4";
    mapping->prefix = "float4(";
    mapping->suffix = kPadding[type->columns];
}

}  // namespace

std::string FxCanonicalSemantic(const std::string& semantic)
{
    std::string canonical;
    // The casts to unsigned char are required, since toupper and isdigit are undefined for
    // negative char values.
    for (const char c : semantic)
        canonical.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    if (canonical.empty() || !std::isdigit(static_cast<unsigned char>(canonical.back())))
        canonical += "0";
    return canonical;
}

// Going through the canonical form lets a semantic without an index count from 0: "color" with
// element 2 gives "COLOR2".
std::string FxSemanticPlus(const std::string& semantic, UINT element)
{
    std::string base;
    UINT index = 0;
    SplitSemantic(FxCanonicalSemantic(semantic), &base, &index);
    return base + std::to_string(index + element);
}

t_fx_leaf_mapping FxMapLeaf(EFxStage stage, bool output, const t_fx_type* type, const std::string& type_text,
                            const std::string& semantic)
{
    // Starts as a plain copy of the declaration; the branches below change only the fields that
    // need it.
    t_fx_leaf_mapping mapping{type_text, semantic, "", ""};
    std::string base;
    UINT index = 0;
    SplitSemantic(FxCanonicalSemantic(semantic), &base, &index);
    // The base is already upper case here, so any spelling of the semantic matches, whatever its
    // index.
    const bool position = base == "POSITION" || base == "SV_POSITION";
    if (stage == EFxStage::VERTEX) {
        // Inputs are vertex elements as declared; outputs are the position,
        // the point size or varyings.
        if (!output || base == "PSIZE")
            return mapping;
        if (position)
            mapping.semantic = "SV_Position";
        // Applies to the position too, so a float3 POSITION output gets 1 in w. Varyings that are
        // not float keep their declared type.
        PadToFloat4(type, &mapping);
        return mapping;
    }
    // COLOR without an index becomes SV_Target0, COLOR1 becomes SV_Target1. Other semantics pass
    // through as written.
    if (output) {
        if (base == "COLOR")
            mapping.semantic = "SV_Target" + std::to_string(index);
        else if (base == "DEPTH")
            mapping.semantic = "SV_Depth";
        return mapping;
    }
    // The first pixel's centre (0.5, 0.5) becomes (0, 0). For a float2 the whole reads float4(p.xy
    // - 0.5, 0.0, 1.0).xy, the swizzle coming after the closing bracket.
    if (base == "VPOS") {
        mapping.type = "float4";
        mapping.semantic = "SV_Position";
        mapping.prefix = "float4(";
        mapping.suffix = ".xy - 0.5, 0.0, 1.0)" + Swizzle(type);
    } else if (base == "VFACE") {
        mapping.type = "bool";
        mapping.semantic = "SV_IsFrontFace";
        // A leaf not declared as float receives the bool itself.
        if (type && type->type == D3DXPT_FLOAT) {
            mapping.prefix = "(";
            mapping.suffix = " ? 1.0 : -1.0)";
        }
    } else if (position || IsFloatVector(type)) {
        // A position a pixel shader declares (Direct3D 9 does not let it
        // read one) is the pixel's window position.
        if (position)
            mapping.semantic = "SV_Position";
        // The counterpart of PadToFloat4: the varying arrives as float4 and a float2 leaf takes
        // its .xy, so both stages declare the same type even when their widths differ.
        if (IsFloatVector(type)) {
            mapping.type = "float4";
            mapping.suffix = Swizzle(type);
        }
    }
    return mapping;
}

std::string FxInterfaceName(EFxStage stage, bool output, const std::string& semantic)
{
    // Vertex outputs and pixel inputs must share the prefix "v_", because varyings link by name.
    const char* prefix = stage == EFxStage::VERTEX ? (output ? "v_" : "in_") : (output ? "o_" : "v_");
    return prefix + FxCanonicalSemantic(semantic);
}

std::string FxUserName(const std::string& name)
{
    // Without a "(" find returns npos and substr keeps the whole name. "clamp(f1;" becomes
    // "h_clamp".
    return "h_" + name.substr(0, name.find('('));
}

const char* FxConstantArrayName(EFxStage stage)
{
    return stage == EFxStage::VERTEX ? "vs_c" : "ps_c";
}

std::string FxSamplerName(EFxStage stage, UINT reg)
{
    return (stage == EFxStage::VERTEX ? "vs_s" : "ps_s") + std::to_string(reg);
}

std::string FxFinishVertexGlsl(const std::string& glsl)
{
    // The translated main becomes fx_vertex_main; the #define goes after
    // the #version line, before anything could name main.
    const size_t line = glsl.find('\n');
    const size_t body = line == std::string::npos ? glsl.size() : line + 1;
    // Wrapping main, rather than adding lines at its end, means an early return in the translated
    // code still reaches the position conversion. The #undef is needed so that the new main keeps
    // its own name.
    return glsl.substr(0, body) + "#define main fx_vertex_main\n" + glsl.substr(body) +
           "\n#undef main\n"
           "void main()\n"
           "{\n"
           "    fx_vertex_main();\n"
           "    gl_Position = d3d_clip_to_gl(gl_Position);\n"
           "}\n";
}

DWORD FxPixelShaderVersion(const std::string& profile)
{
    // ps_<major>_<minor>, the minor a digit or a letter (ps_2_a and ps_2_b are 2.0).
    if (profile.size() < 6 || !std::isdigit(static_cast<unsigned char>(profile[3])))
        return D3DPS_VERSION(3, 0);
    // Characters 3 and 5 are the major and minor, so "ps_2_0" gives 2 and 0. A text that is too
    // short or has no digit at 3 has already been taken as 3.0.
    const int minor = std::isdigit(static_cast<unsigned char>(profile[5])) ? profile[5] - '0' : 0;
    return D3DPS_VERSION(profile[3] - '0', minor);
}
