// GLSL of the fixed-function pipeline: vertex transformation, lighting,
// texture coordinate generation and transforms, fog, the texture-stage
// cascade, specular addition, alpha test and user clip planes.
#include "platform/d3d9/d3d9_ffp.h"

#include "platform/d3d9/d3d9_conventions.h"

namespace {

// Turns one t_ffp_key into the GLSL 3.30 source of a vertex shader and a fragment shader. The key
// decides which lines are written, while values such as matrices, lights and colours are read at
// run time from the shared uniform array u_ffp. Both halves must be built from the same key,
// because they agree on the names, the flat qualifier and the presence of v_diffuse, v_specular,
// v_fog and the v_tc varyings. When key.beside pairs one half with a programmable shader, that
// half uses the v_COLOR, v_TEXCOORD and v_FOG0 names instead. In the fragment half each stage is
// assembled from expression strings that refer to GLSL locals by name, so a rename has to be made
// in all the helpers.
std::string Slot(int slot)
{
    return "u_ffp[" + std::to_string(slot) + "]";
}

// The four slots become the columns of the matrix, and the generated code multiplies with the
// vector on the right. Matrix(8) reads u_ffp[8] to u_ffp[11].
std::string Matrix(int slot)
{
    return "mat4(" + Slot(slot) + ", " + Slot(slot + 1) + ", " + Slot(slot + 2) + ", " + Slot(slot + 3) + ")";
}

// The text has to come before main(), since GLSL wants a function declared before it is called.
// The vertex half takes it for fog 1 and the fragment half for fog 2.
std::string FogFunction()
{
    return D3DFogFunctionGlsl(Slot(kFfpFogParams));
}

// The vertex coordinate set padded as Direct3D feeds it to a texture
// transform: 1 after the last component, 0 beyond.
std::string PaddedCoord(UINT set, UINT components)
{
    const std::string in = "in_TEXCOORD" + std::to_string(set);
    // With no components the result must not name the attribute, because VertexShader declares no
    // input for such a set.
    switch (components) {
    case 1: return "vec4(" + in + ".x, 1.0, 0.0, 0.0)";
    case 2: return "vec4(" + in + ".xy, 1.0, 0.0)";
    case 3: return "vec4(" + in + ".xyz, 1.0)";
    case 4: return in;
    default: return "vec4(0.0)";
    }
}

// Whether the vertex half computes stage `stage`'s coordinates: for a texture it samples, and for
// every stage before a pixel shader.
bool HasCoords(const t_ffp_key& key, const t_ffp_stage_key& stage)
{
    return stage.texture_kind || key.beside == FFP_BEFORE_PIXEL;
}

// The texture set `set` that a vertex shader writes, or what one it leaves out reads as.
std::string ShaderTexCoord(const t_ffp_key& key, UINT set)
{
    // The shift binds tighter than the mask, so this tests bit `set`: a value of 5 means that sets
    // 0 and 2 are written.
    return (key.shader_texcoords >> set & 1) ? "v_TEXCOORD" + std::to_string(set) : "vec4(0.0, 0.0, 0.0, 1.0)";
}

// Appends the declarations first and then main() in order of dependency: position, eye and normal,
// then lighting, texture coordinates, fog and point size. Later steps read GLSL locals that
// earlier ones declare, so the blocks cannot be reordered freely.
std::string VertexShader(const t_ffp_key& key)
{
    std::string s = "#version 330 core\n";
    s += "uniform vec4 u_ffp[" + std::to_string(kFfpUniformCount) + "];\n";
    // FragmentShader puts the same qualifier on its inputs; GLSL 3.30 requires both sides of a
    // varying to match.
    const char* interp = key.flat ? "flat " : "";
    // Before a pixel shader the results are plain variables, handed to the shader's varyings last.
    const bool to_shader = key.beside == FFP_BEFORE_PIXEL;
    const std::string out = to_shader ? "" : "out ";
    s += key.pretransformed ? "in vec4 in_POSITIONT0;\n" : "in vec4 in_POSITION0;\n";
    if (key.normal)
        s += "in vec3 in_NORMAL0;\n";
    if (key.diffuse)
        s += "in vec4 in_COLOR0;\n";
    if (key.specular)
        s += "in vec4 in_COLOR1;\n";
    if (key.psize)
        s += "in float in_PSIZE0;\n";
    // Gathers the sets first so that each is declared once: two stages that both read set 0 yield
    // a single in_TEXCOORD0. Sources from 8 up are computed from the normal or position and need
    // no attribute.
    bool set_used[8] = {};
    for (const t_ffp_stage_key& stage : key.stages)
        if (HasCoords(key, stage) && stage.coord_source < 8 && stage.coord_components)
            set_used[stage.coord_source] = true;
    for (UINT set = 0; set < 8; ++set)
        if (set_used[set])
            s += "in vec4 in_TEXCOORD" + std::to_string(set) + ";\n";
    s += std::string(interp) + out + "vec4 v_diffuse;\n" + interp + out + "vec4 v_specular;\n";
    // Without a pixel shader this comes down to the texture_kind test with which FragmentShader
    // declares its v_tc inputs. Change the two together, or the halves no longer link.
    for (UINT i = 0; i < kD3DStageCount; ++i)
        if (HasCoords(key, key.stages[i]))
            s += out + "vec4 v_tc" + std::to_string(i) + ";\n";
    if (key.fog)
        s += out + "float v_fog;\n";
    // Every varying is declared and later written, whatever the key holds, so the pixel shader can
    // read any of them.
    if (to_shader) {
        s += "out vec4 v_COLOR0;\nout vec4 v_COLOR1;\nout vec4 v_FOG0;\n";
        for (UINT i = 0; i < kD3DStageCount; ++i)
            s += "out vec4 v_TEXCOORD" + std::to_string(i) + ";\n";
    }
    if (key.clip_planes)
        s += "out float gl_ClipDistance[6];\n";
    if (key.fog == 1)
        s += FogFunction();

    s += "void main() {\n";
    // A vertex without colours counts as white diffuse and zero specular. Lighting also sees these
    // defaults when a material source selects a vertex colour.
    s += key.diffuse ? "  vec4 diffuse = in_COLOR0;\n" : "  vec4 diffuse = vec4(1.0);\n";
    s += key.specular ? "  vec4 specular = in_COLOR1;\n" : "  vec4 specular = vec4(0.0);\n";
    // Both get a value here because fog, point scaling and generated coordinates may read them for
    // pretransformed vertices too, where nothing else sets them.
    s += "  vec3 eye = vec3(0.0);\n  vec3 normal = vec3(0.0);\n";
    // With an rhw of 0.5, w is 2: xyz is scaled, offset and doubled, and the divide by w in GL
    // brings it back to the scaled position. An rhw of 0 falls back to a w of 1 instead of
    // dividing by zero.
    if (key.pretransformed) {
        // rhw = 1 / w: multiplying by w keeps the interpolation perspective-correct.
        s += "  vec4 p = in_POSITIONT0;\n"
             "  float w = p.w != 0.0 ? 1.0 / p.w : 1.0;\n"
             "  gl_Position = vec4((p.xyz * " + Slot(kFfpPositionScale) + ".xyz + " +
             Slot(kFfpPositionOffset) + ".xyz) * w, w);\n";
        if (key.fog == 2)
            s += "  float fog_depth = p.z;\n";
    } else {
        // The Direct3D clip position stays in a variable of its own because the fog depth further
        // down is taken from it, not from the converted gl_Position.
        s += "  vec4 position = vec4(in_POSITION0.xyz, 1.0);\n"
             "  vec4 clip = " + Matrix(kFfpWorldViewProjection) + " * position;\n"
             "  gl_Position = d3d_clip_to_gl(clip);\n"
             "  eye = (" + Matrix(kFfpWorldView) + " * position).xyz;\n";
        // The w of 0 keeps any translation in the matrix away from the normal. A zero-length
        // normal is left alone, since normalize() is undefined for it.
        if (key.normal) {
            s += "  normal = (" + Matrix(kFfpNormalMatrix) + " * vec4(in_NORMAL0, 0.0)).xyz;\n";
            if (key.normalize_normals)
                s += "  if (dot(normal, normal) > 0.0) normal = normalize(normal);\n";
        }
        // Only the depth is prepared here; the fog factor itself is worked out for each fragment.
        // The w form is eye depth, the other is device depth after the divide.
        if (key.fog == 2)
            s += key.fog_w ? "  float fog_depth = clip.w;\n" : "  float fog_depth = clip.z / clip.w;\n";
        // The planes are dotted with the untransformed position, so their slots must hold
        // object-space planes. Once one plane is on, the others write 1.0, a positive distance
        // that clips nothing: a mask of 5 computes planes 0 and 2 and sets the rest to 1.0.
        for (UINT i = 0; i < kD3DClipPlaneCount; ++i)
            if (key.clip_planes >> i & 1)
                s += "  gl_ClipDistance[" + std::to_string(i) + "] = dot(position, " + Slot(kFfpClipPlanes + int(i)) +
                     ");\n";
            else if (key.clip_planes)
                s += "  gl_ClipDistance[" + std::to_string(i) + "] = 1.0;\n";
    }

    if (key.lighting) {
        // Picks where a material colour comes from: the vertex's diffuse or specular colour, or
        // else the material's uniform slot.
        auto source = [](uint8_t which, int material_slot) {
            if (which == D3DMCS_COLOR1)
                return std::string("diffuse");
            if (which == D3DMCS_COLOR2)
                return std::string("specular");
            return Slot(material_slot);
        };
        s += "  vec4 m_diffuse = " + source(key.diffuse_source, kFfpMaterial) + ";\n";
        s += "  vec4 m_ambient = " + source(key.ambient_source, kFfpMaterial + 1) + ";\n";
        s += "  vec4 m_specular = " + source(key.specular_source, kFfpMaterial + 2) + ";\n";
        s += "  vec4 m_emissive = " + source(key.emissive_source, kFfpMaterial + 3) + ";\n";
        s += "  float power = " + Slot(kFfpMaterial + 4) + ".x;\n";
        s += "  vec3 light_ambient = vec3(0.0), light_diffuse = vec3(0.0), light_specular = vec3(0.0);\n";
        // In eye space the viewer sits at the origin, so the way to it is the negated position.
        // Without a local viewer one fixed direction along -z serves all vertices.
        s += key.local_viewer ? "  vec3 to_eye = -normalize(eye);\n" : "  vec3 to_eye = vec3(0.0, 0.0, -1.0);\n";
        // Stops at the first zero type, so active lights must be packed from index 0; a light
        // behind a gap is never emitted.
        for (UINT i = 0; i < kD3DMaxActiveLights && key.light_type[i]; ++i) {
            // Within a light's slots, 0 to 2 are its diffuse, specular and ambient colours, 3 is
            // the position with the range in w, 4 the direction, 5 the attenuation factors with
            // the spot falloff in w, and 6 the two cone cosines.
            const int base = kFfpLights + kFfpLightSlots * int(i);
            auto at = [base](int k) { return Slot(base + k); };
            s += "  {\n    vec3 L; float att = 1.0;\n";
            // L points from the vertex towards the light, hence the negated direction.
            if (key.light_type[i] == D3DLIGHT_DIRECTIONAL) {
                s += "    L = -normalize(" + at(4) + ".xyz);\n";
            } else {
                // Attenuation is 1 / (a.x + a.y * d + a.z * d * d) and drops to 0 beyond the
                // range. With factors 1, 0.5, 0 and a distance of 2 it is 0.5. The lower bound
                // avoids a division by zero when all factors are 0, and a vertex exactly at the
                // light gets a fixed direction.
                s += "    vec3 d = " + at(3) + ".xyz - eye;\n"
                     "    float dist = length(d);\n"
                     "    L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);\n"
                     "    vec4 a = " + at(5) + ";\n"
                     "    att = dist > " + at(3) + ".w ? 0.0 : 1.0 / max(a.x + a.y * dist + a.z * dist * dist, 1e-6);\n";
                // rho is the cosine of the angle off the spot's axis, so larger means nearer the
                // centre. With cone cosines 0.9 and 0.7, a rho of 0.8 lies halfway and scales the
                // light by 0.5 raised to the falloff; at 0.7 or less the light is off, above 0.9
                // it is full.
                if (key.light_type[i] == D3DLIGHT_SPOT) {
                    s += "    float rho = dot(-L, normalize(" + at(4) + ".xyz));\n"
                         "    vec2 cone = " + at(6) + ".xy;\n"
                         "    if (rho <= cone.y) att = 0.0;\n"
                         "    else if (rho <= cone.x) att *= pow((rho - cone.y) / max(cone.x - cone.y, 1e-6), a.w);\n";
                }
            }
            // Ambient light is attenuated but does not depend on the normal, so it also reaches
            // surfaces facing away.
            s += "    float n_dot_l = max(dot(normal, L), 0.0);\n"
                 "    light_ambient += " + at(2) + ".rgb * att;\n"
                 "    light_diffuse += " + at(0) + ".rgb * n_dot_l * att;\n";
            // The highlight needs a surface facing the light and a positive power, which also
            // keeps pow() away from the undefined case of 0 to the power 0.
            if (key.specular_enable)
                s += "    if (n_dot_l > 0.0 && power > 0.0) {\n"
                     "      vec3 h = normalize(L + to_eye);\n"
                     "      light_specular += " + at(1) + ".rgb * pow(max(dot(normal, h), 0.0), power) * att;\n"
                     "    }\n";
            s += "  }\n";
        }
        // Alpha takes no part in the lighting: diffuse alpha comes from the chosen material
        // source, and specular alpha is the vertex's own, passed through.
        s += "  vec3 lit = m_emissive.rgb + m_ambient.rgb * (" + Slot(kFfpAmbient) +
             ".rgb + light_ambient) + m_diffuse.rgb * light_diffuse;\n"
             "  v_diffuse = vec4(clamp(lit, 0.0, 1.0), clamp(m_diffuse.a, 0.0, 1.0));\n"
             "  v_specular = vec4(clamp(m_specular.rgb * light_specular, 0.0, 1.0), specular.a);\n";
    } else {
        s += "  v_diffuse = diffuse;\n  v_specular = specular;\n";
    }

    // Texture coordinates.
    for (UINT i = 0; i < kD3DStageCount; ++i) {
        const t_ffp_stage_key& stage = key.stages[i];
        if (!HasCoords(key, stage))
            continue;
        std::string coord;
        // Values below 8 name a vertex coordinate set; 8 plus a number selects a generated
        // coordinate: 1 the eye-space normal, 2 the eye-space position, 3 the reflection vector, 4
        // a sphere map. The sphere map moves normal.xy from -1..1 to 0..1, so a normal facing
        // straight along z lands at 0.5, 0.5.
        switch (stage.coord_source) {
        case 8 + 1: coord = "vec4(normal, 1.0)"; break;
        case 8 + 2: coord = "vec4(eye, 1.0)"; break;
        case 8 + 3:
            coord = "vec4(reflect(" + std::string(key.local_viewer ? "normalize(eye)" : "vec3(0.0, 0.0, 1.0)") +
                    ", normal), 1.0)";
            break;
        case 8 + 4: coord = "vec4(normal.xy * 0.5 + 0.5, 1.0, 0.0)"; break;
        default: coord = PaddedCoord(stage.coord_source, stage.coord_components); break;
        }
        const std::string out = "v_tc" + std::to_string(i);
        // Each stage owns four slots, so the matrix of stage 2 begins 8 slots after
        // kFfpTextureMatrices. A zero transform_count passes the coordinate on untouched.
        if (stage.transform_count)
            s += "  " + out + " = " + Matrix(kFfpTextureMatrices + 4 * int(i)) + " * " + coord + ";\n";
        else
            s += "  " + out + " = " + coord + ";\n";
    }

    // What v_fog carries depends on the mode: for 1 a finished factor, for 2 a depth that the
    // fragment half still has to convert, for 3 the specular alpha used directly as the factor.
    if (key.fog == 1) {
        s += std::string("  v_fog = d3d_fog(") + (key.range_fog ? "length(eye)" : "abs(eye.z)") + ", " +
             std::to_string(key.fog_mode) + ");\n";
    } else if (key.fog == 2) {
        s += "  v_fog = fog_depth;\n";
    } else if (key.fog == 3) {
        s += "  v_fog = specular.a;\n";
    }

    // Point size.
    const std::string point = Slot(kFfpPoint);
    // The point slot holds the default size in x, the limits in y and z, and the factor for scaled
    // points in w.
    s += key.psize ? "  float size = in_PSIZE0;\n" : "  float size = " + point + ".x;\n";
    // Scaling shrinks points with their distance from the eye: with factors 0, 0, 1 and a distance
    // of 2 the root is sqrt(1/4), which halves the size. The clamp follows, so the limits hold for
    // scaled sizes too.
    if (key.point_scale)
        s += "  vec3 ps = " + Slot(kFfpPointScale) + ".xyz;\n"
             "  float de = length(eye);\n"
             "  size = " + point + ".w * size * sqrt(1.0 / max(ps.x + ps.y * de + ps.z * de * de, 1e-6));\n";
    s += "  gl_PointSize = clamp(size, " + point + ".y, " + point + ".z);\n";
    if (to_shader) {
        s += "  v_COLOR0 = v_diffuse;\n  v_COLOR1 = v_specular;\n";
        // Without fog the varying still gets 1, the factor that stands for no fog at all.
        s += key.fog ? "  v_FOG0 = vec4(v_fog);\n" : "  v_FOG0 = vec4(1.0);\n";
        for (UINT i = 0; i < kD3DStageCount; ++i)
            s += "  v_TEXCOORD" + std::to_string(i) + " = v_tc" + std::to_string(i) + ";\n";
    }
    s += "}\n";
    return s;
}

// GLSL of an argument (vec4) of stage `stage`.
std::string Argument(uint8_t arg, UINT stage)
{
    std::string value;
    // The low bits choose the source and the flag bits modify it afterwards. The returned text
    // names locals that FragmentShader declares, among them texN, which must exist before the
    // stage's code runs.
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: value = "diffuse"; break;
    case D3DTA_CURRENT: value = stage == 0 ? "diffuse" : "current"; break;
    case D3DTA_TEXTURE: value = "tex" + std::to_string(stage); break;
    case D3DTA_TFACTOR: value = Slot(kFfpTextureFactor); break;
    case D3DTA_SPECULAR: value = "specular"; break;
    case D3DTA_TEMP: value = "temp"; break;
    case D3DTA_CONSTANT: value = Slot(kFfpStageConstants + int(stage)); break;
    default: value = "vec4(0.0)"; break;
    }
    // Replication has to come before the complement: an alpha of 0.25 first becomes 0.25 in all
    // channels and then 0.75.
    if (arg & D3DTA_ALPHAREPLICATE)
        value = "vec4(" + value + ".a)";
    if (arg & D3DTA_COMPLEMENT)
        value = "(vec4(1.0) - " + value + ")";
    return value;
}

// The vec4 result of an operation on vec4 arguments a0, a1, a2.
std::string Operation(uint8_t op, UINT stage)
{
    const std::string tex = "tex" + std::to_string(stage);
    // The expressions are not limited to 0..1 here; StageCode clamps them. For ADDSIGNED2X, 0.75
    // and 0.5 give 1.5, which ends as 1. In the blends mix(a2, a1, t) yields a1 at a weight of 1
    // and a2 at 0.
    switch (op) {
    case D3DTOP_SELECTARG1: return "a1";
    case D3DTOP_SELECTARG2: return "a2";
    case D3DTOP_MODULATE: return "a1 * a2";
    case D3DTOP_MODULATE2X: return "2.0 * a1 * a2";
    case D3DTOP_MODULATE4X: return "4.0 * a1 * a2";
    case D3DTOP_ADD: return "a1 + a2";
    case D3DTOP_ADDSIGNED: return "a1 + a2 - 0.5";
    case D3DTOP_ADDSIGNED2X: return "2.0 * (a1 + a2 - 0.5)";
    case D3DTOP_SUBTRACT: return "a1 - a2";
    case D3DTOP_ADDSMOOTH: return "a1 + a2 - a1 * a2";
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(a2, a1, diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(a2, a1, " + tex + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(a2, a1, " + Slot(kFfpTextureFactor) + ".a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return "a1 + a2 * (1.0 - " + tex + ".a)";
    case D3DTOP_BLENDCURRENTALPHA: return std::string("mix(a2, a1, ") + (stage == 0 ? "diffuse" : "current") + ".a)";
    case D3DTOP_PREMODULATE: return "a1";
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return "vec4(a1.rgb + a1.a * a2.rgb, a1.a)";
    case D3DTOP_MODULATECOLOR_ADDALPHA: return "vec4(a1.rgb * a2.rgb + a1.a, a1.a)";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return "vec4((1.0 - a1.a) * a2.rgb + a1.rgb, a1.a)";
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return "vec4((vec3(1.0) - a1.rgb) * a2.rgb + a1.a, a1.a)";
    // The inputs are signed vectors stored around 0.5, and the factor 4 undoes the halving of
    // both: two copies of (0.5, 0.5, 1.0) give 4 * 0.25 = 1.
    case D3DTOP_DOTPRODUCT3: return "vec4(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5))";
    case D3DTOP_MULTIPLYADD: return "a0 + a1 * a2";
    case D3DTOP_LERP: return "mix(a2, a1, a0)";
    // Disabled and unlisted operations hand on the stage's input.
    default: return stage == 0 ? "diffuse" : "current";
    }
}

// One stage: its arguments in a block of their own, its result into current
// or temp. A bump-mapping stage only perturbs the next stage's coordinates:
// it passes its input on unchanged.
std::string StageCode(const t_ffp_stage_key& stage, UINT i)
{
    if (stage.color_op == D3DTOP_BUMPENVMAP || stage.color_op == D3DTOP_BUMPENVMAPLUMINANCE)
        return "";
    // Evaluates an operation on whole vec4s, of which the caller keeps only the rgb or the alpha.
    // Each use sits in its own braces, so a0 to a2 can be declared again for the alpha operation.
    auto block = [&](const uint8_t args[3], uint8_t op) {
        std::string code = "    vec4 a0 = " + Argument(args[0], i) + ";\n    vec4 a1 = " + Argument(args[1], i) +
                           ";\n    vec4 a2 = " + Argument(args[2], i) + ";\n";
        return code + "    r = clamp(" + Operation(op, i) + ", 0.0, 1.0);\n";
    };
    const std::string target = stage.result_temp ? "temp" : "current";
    // The result starts out as the stage's input, so its alpha passes through when the alpha
    // operation is disabled.
    std::string s = "  {\n    vec4 r;\n    vec4 result = " + std::string(i == 0 ? "diffuse" : "current") + ";\n";
    s += "    {\n" + block(stage.color_arg, stage.color_op) + "    result.rgb = r.rgb;\n";
    if (stage.color_op == D3DTOP_DOTPRODUCT3)
        s += "    result.a = r.a;\n";  // the dot product goes to every channel
    s += "    }\n";
    if (stage.color_op != D3DTOP_DOTPRODUCT3 && stage.alpha_op != D3DTOP_DISABLE)
        s += "    {\n" + block(stage.alpha_arg, stage.alpha_op) + "    result.a = r.a;\n    }\n";
    // The target is written only after both blocks, so the alpha operation still reads the old
    // current and temp and not the colour just computed.
    s += "    " + target + " = result;\n  }\n";
    return s;
}

// Declares the inputs, then runs the stages in order and applies specular, fog and alpha test to
// the result. The order matters: specular is added before fog so that fog covers it too.
std::string FragmentShader(const t_ffp_key& key)
{
    std::string s = "#version 330 core\n";
    s += "uniform vec4 u_ffp[" + std::to_string(kFfpUniformCount) + "];\n";
    const char* interp = key.flat ? "flat " : "";
    // Behind a vertex shader the inputs are the varyings it writes.
    const bool from_shader = key.beside == FFP_AFTER_VERTEX;
    // Behind a vertex shader, a colour it does not write is replaced by a constant, white or zero
    // as for a missing vertex colour, and no input is declared for it.
    std::string diffuse = "v_diffuse", specular = "v_specular", fog_input = "v_fog";
    if (from_shader) {
        diffuse = (key.shader_colors & 1) ? "v_COLOR0" : "vec4(1.0)";
        specular = (key.shader_colors & 2) ? "v_COLOR1" : "vec4(0.0)";
        fog_input = "v_FOG0.x";
        if (key.shader_colors & 1)
            s += "in vec4 v_COLOR0;\n";
        if (key.shader_colors & 2)
            s += "in vec4 v_COLOR1;\n";
        if (key.fog == 1)  // only when the shader writes its fog
            s += "in vec4 v_FOG0;\n";
        for (UINT set = 0; set < 8; ++set)
            if (key.shader_texcoords >> set & 1)
                s += "in vec4 v_TEXCOORD" + std::to_string(set) + ";\n";
    } else {
        s += std::string(interp) + "in vec4 v_diffuse;\n" + interp + "in vec4 v_specular;\n";
        if (key.fog)
            s += "in float v_fog;\n";
    }
    for (UINT i = 0; i < kD3DStageCount; ++i) {
        const t_ffp_stage_key& stage = key.stages[i];
        if (!stage.texture_kind)
            continue;
        if (!from_shader)
            s += "in vec4 v_tc" + std::to_string(i) + ";\n";
        s += std::string("uniform ") + (stage.texture_kind == 2 ? "samplerCube" : "sampler2D") + " u_s" +
             std::to_string(i) + ";\n";
    }
    if (key.fog == 2)
        s += FogFunction();
    s += "out vec4 o_color;\n";
    s += "void main() {\n";
    if (key.depth_bias)
        s += D3DDepthBiasGlsl(Slot(kFfpDepthBias));
    // The zero offset and the luminance of 1 are neutral; a bump-mapping stage overwrites them for
    // the stage after it.
    s += "  vec4 diffuse = " + diffuse + ";\n  vec4 specular = " + specular + ";\n"
         "  vec4 current = diffuse;\n  vec4 temp = vec4(0.0);\n  vec2 bump = vec2(0.0);\n  float luminance = 1.0;\n";
    // A zero color_op ends the cascade, and later stages are left out even if their key fields are
    // filled in.
    for (UINT i = 0; i < kD3DStageCount && key.stages[i].color_op; ++i) {
        const t_ffp_stage_key& stage = key.stages[i];
        const std::string n = std::to_string(i);
        const bool bumped = i > 0 && (key.stages[i - 1].color_op == D3DTOP_BUMPENVMAP ||
                                      key.stages[i - 1].color_op == D3DTOP_BUMPENVMAPLUMINANCE);
        if (stage.texture_kind) {
            // Point sprites give every stage the position within the point.
            std::string coord = key.point_sprite ? std::string("vec4(gl_PointCoord, 0.0, 1.0)")
                                : from_shader    ? ShaderTexCoord(key, stage.coord_source)
                                                 : "v_tc" + n;
            // The coordinates that the transform produced (or the vertex gave), divided when projected.
            const UINT count = stage.transform_count ? stage.transform_count : 0;
            // The divisor is the last component the transform yields: with a count of 3, (2, 4, 2)
            // is divided by z and samples at (1, 2). A count below 2 leaves nothing to divide.
            if (stage.projected && count >= 2) {
                const char* last = count == 2 ? ".y" : count == 3 ? ".z" : ".w";
                coord = "(" + coord + " / " + coord + last + ")";
            }
            if (stage.texture_kind == 2) {
                s += "  vec4 tex" + n + " = texture(u_s" + n + ", " + coord + ".xyz);\n";
            } else {
                s += "  vec4 tex" + n + " = texture(u_s" + n + ", " + coord + ".xy" + (bumped ? " + bump" : "") +
                     ")" + (bumped ? " * luminance" : "") + ";\n";
            }
        } else {
            // A stage without a texture reads white, so modulating with it leaves the other
            // argument unchanged.
            s += "  vec4 tex" + n + " = vec4(1.0);\n";
        }
        s += StageCode(stage, i);
        if (stage.color_op == D3DTOP_BUMPENVMAP || stage.color_op == D3DTOP_BUMPENVMAPLUMINANCE) {
            // mat2 fills its columns from the slot, so the offset is (x * r + z * g, y * r + w *
            // g). This must follow the texture fetch, whose texel it uses.
            s += "  bump = mat2(" + Slot(kFfpBumpMatrix + int(i)) + ") * tex" + n + ".rg;\n";
            if (stage.color_op == D3DTOP_BUMPENVMAPLUMINANCE)
                s += "  luminance = clamp(tex" + n + ".b * " + Slot(kFfpBumpLuminance + int(i)) + ".x + " +
                     Slot(kFfpBumpLuminance + int(i)) + ".y, 0.0, 1.0);\n";
        }
    }
    s += "  vec4 color = current;\n";
    if (key.specular_enable)
        s += "  color.rgb = clamp(color.rgb + specular.rgb, 0.0, 1.0);\n";
    // gl_FragCoord.w holds 1 / w, so its reciprocal gives the eye depth back.
    if (key.fog == 2) {
        // Behind a vertex shader the depth comes from the fragment: eye depth (w) or device z.
        const std::string depth = !from_shader ? "v_fog" : key.fog_w ? "1.0 / gl_FragCoord.w" : "gl_FragCoord.z";
        s += "  float fog = d3d_fog(" + depth + ", " + std::to_string(key.fog_mode) + ");\n";
    } else if (key.fog) {
        s += "  float fog = clamp(" + fog_input + ", 0.0, 1.0);\n";
    }
    // A factor of 1 keeps the colour and 0 gives pure fog colour. Alpha is not fogged, so the
    // alpha test below sees the cascade's own value.
    if (key.fog)
        s += "  color.rgb = mix(" + Slot(kFfpFogColor) + ".rgb, color.rgb, fog);\n";
    if (key.alpha_func) {
        // Direct3D compares the 8-bit alpha with the 8-bit reference.
        static const char* const kCompare[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
        // Rounds to the nearest step: an alpha of 0.5 gives 127.5 + 0.5 and so 128. The reference
        // in the w slot must therefore be on the 0..255 scale.
        s += "  float alpha8 = floor(clamp(color.a, 0.0, 1.0) * 255.0 + 0.5);\n";
        const std::string ref = Slot(kFfpFogParams) + ".w";
        // The table is indexed by the D3DCMP value, so 2 (LESS) picks "<". ALWAYS needs no code,
        // and the negated test discards whatever fails the comparison.
        if (key.alpha_func == D3DCMP_NEVER)
            s += "  discard;\n";
        else if (key.alpha_func < D3DCMP_ALWAYS)
            s += "  if (!(alpha8 " + std::string(kCompare[key.alpha_func]) + " " + ref + ")) discard;\n";
    }
    s += "  o_color = color;\n}\n";
    return s;
}

}  // namespace

// Overwrites both strings, which must not be null. Both halves are generated even when the key
// places one of them beside a programmable shader.
void D3DFfpGenerate(const t_ffp_key& key, std::string* vertex_source, std::string* fragment_source)
{
    *vertex_source = VertexShader(key);
    *fragment_source = FragmentShader(key);
}
