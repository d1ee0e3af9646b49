// The fixed-function key of a draw, and the values its program reads.
#include "platform/d3d9/d3d9_ffp.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/d3d9/d3d9_conventions.h"
#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d9_shader.h"
#include "platform/d3d9/d3d9_texture.h"
#include "platform/d3d9/d3d9_vertex_input.h"

namespace {

// Turns the element's type into the component count stored in tex_components, where 0 marks an
// absent set. Types not listed, such as FLOAT4 or D3DCOLOR, count as 4.
UINT Components(const D3DVERTEXELEMENT9* element)
{
    if (!element)
        return 0;
    switch (element->Type) {
    case D3DDECLTYPE_FLOAT1: return 1;
    case D3DDECLTYPE_FLOAT2: case D3DDECLTYPE_SHORT2: case D3DDECLTYPE_SHORT2N: case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_FLOAT16_2: return 2;
    case D3DDECLTYPE_FLOAT3: case D3DDECLTYPE_UDEC3: case D3DDECLTYPE_DEC3N: return 3;
    default: return 4;
    }
}

// The arguments an operation reads: bit 0 argument 0, bit 1 argument 1, bit 2 argument 2.
unsigned OperationArguments(DWORD op)
{
    // Argument n is bit n, so SELECTARG1 gives 2, SELECTARG2 gives 4, and an ordinary two-argument
    // operation gives 2 + 4 = 6. The bump operations give 0 because ReadsTexture answers for them
    // before it consults this mask.
    switch (op) {
    case D3DTOP_SELECTARG1: return 2;
    case D3DTOP_SELECTARG2: return 4;
    case D3DTOP_MULTIPLYADD: case D3DTOP_LERP: return 7;
    case D3DTOP_BUMPENVMAP: case D3DTOP_BUMPENVMAPLUMINANCE: return 0;
    default: return 6;
    }
}

// Decides whether a stage has to sample its texture. `args` is indexed by argument number, 0 to 2,
// as OperationArguments numbers them.
bool ReadsTexture(DWORD op, const DWORD args[3])
{
    // These operations use the texture by themselves, whatever their arguments name, so the
    // argument mask cannot decide for them.
    if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM || op == D3DTOP_BUMPENVMAP ||
        op == D3DTOP_BUMPENVMAPLUMINANCE)
        return true;
    const unsigned used = OperationArguments(op);
    // An argument the operation ignores must not count. For MODULATE the mask is 6, so TEXTURE in
    // argument 0 is passed over while TEXTURE in argument 1 or 2 is found. The select mask strips
    // modifiers such as complement before comparing.
    for (int i = 0; i < 3; ++i)
        if ((used >> i & 1) && (args[i] & D3DTA_SELECTMASK) == D3DTA_TEXTURE)
            return true;
    return false;
}

// Resolves a material source: a vertex colour the vertex lacks falls back to the material.
uint8_t MaterialSource(DWORD source, bool color_vertex, const t_ffp_key& key)
{
    // Relies on key.diffuse and key.specular being filled already, so D3DFfpKey scans the vertex
    // elements before it resolves the sources.
    if (!color_vertex)
        return D3DMCS_MATERIAL;
    if (source == D3DMCS_COLOR1 && key.diffuse)
        return D3DMCS_COLOR1;
    if (source == D3DMCS_COLOR2 && key.specular)
        return D3DMCS_COLOR2;
    return D3DMCS_MATERIAL;
}

// Four floats worked on at once (each lane as the same scalar operations would).
typedef float t_float4 __attribute__((vector_size(16)));

// Row i of the product is the sum over k of a[i][k] times row k of b. The result is gathered in
// `r` and stored last, so `out` may be the same matrix as `a` or `b`.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out)
{
    // Row by row, a row of b at a time (the sums in the order k = 0..3 as
    // written out), the four columns of a row at once.
    t_float4 b_rows[4], r[4];
    std::memcpy(b_rows, &b.m[0][0], sizeof b_rows);
    for (int i = 0; i < 4; ++i) {
        const float* a_row = a.m[i];
        t_float4 row = t_float4{a_row[0], a_row[0], a_row[0], a_row[0]} * b_rows[0];
        // The sum starts from the k = 0 product and not from zero, since adding +0 first would
        // turn a -0 into +0 and change the result's bits.
        for (int k = 1; k < 4; ++k)
            row += t_float4{a_row[k], a_row[k], a_row[k], a_row[k]} * b_rows[k];
        r[i] = row;
    }
    std::memcpy(&out->m[0][0], r, sizeof r);
}

// a times b, where b is often the identity (a view or projection left as
// it is): then a itself when the product would be exactly that, its entries
// finite and none -0 (to which the product's sums of zeros add +0).
void MultiplyOrKeep(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out)
{
    // Four words of a row at once: b's rows against the identity's, and
    // a's entries for an exponent of all ones (infinities, NaN) or -0.
    typedef uint32_t t_words __attribute__((vector_size(16)));
    // All tests here are on bit patterns, so a -0 off the diagonal of b also counts as a
    // difference from the identity and leads to the full product.
    constexpr uint32_t kOne = 0x3F800000u, kExponent = 0x7F800000u, kNegativeZero = 0x80000000u;
    auto row = [](const D3DMATRIX& m, int r) {
        t_words words;
        std::memcpy(&words, m.m[r], sizeof words);
        return words;
    };
    // A vector comparison gives all ones in a lane where it holds and 0 elsewhere, so the result
    // is nonzero exactly in the lanes with an infinity, a NaN or a -0.
    auto special = [&](const t_words& words) {
        return t_words(((words & kExponent) == kExponent) | (words == kNegativeZero));
    };
    const t_words a0 = row(a, 0), a1 = row(a, 1), a2 = row(a, 2), a3 = row(a, 3);
    // Each XOR is 0 only where b's row equals the identity's row bit for bit. A diagonal entry of
    // 2.0 leaves 0x40000000 ^ 0x3F800000 = 0x7F800000, which is enough to refuse the shortcut.
    const t_words any = (row(b, 0) ^ t_words{kOne, 0, 0, 0}) | (row(b, 1) ^ t_words{0, kOne, 0, 0}) |
                        (row(b, 2) ^ t_words{0, 0, kOne, 0}) | (row(b, 3) ^ t_words{0, 0, 0, kOne}) | special(a0) |
                        special(a1) | special(a2) | special(a3);
    if ((any[0] | any[1] | any[2] | any[3]) != 0) {
        Multiply(a, b, out);
        return;
    }
    // The rows come from the copies loaded above and not from `a`, so this path too works when
    // `out` is `a`.
    std::memcpy(out->m[0], &a0, sizeof a0);
    std::memcpy(out->m[1], &a1, sizeof a1);
    std::memcpy(out->m[2], &a2, sizeof a2);
    std::memcpy(out->m[3], &a3, sizeof a3);
}

// Whether the program of a key reads the vertex normal: lighting, and
// coordinates generated from the normal or the reflection vector.
bool ReadsNormals(const t_ffp_key& key)
{
    // D3DFfpUniforms uses this answer to decide whether to invert the world-view matrix. If a
    // program starts to read normals for another reason, the condition must be added here, or its
    // normal matrix stays stale.
    if (!key.normal)
        return false;
    if (key.lighting)
        return true;
    for (const t_ffp_stage_key& stage : key.stages) {
        // Sources 0 to 7 are plain vertex sets and give -8 to -1 here, which match no generated
        // mode. Camera-space position is left out because it needs no normal.
        const int mode = stage.coord_source - 8;
        if (mode == D3DTSS_TCI_CAMERASPACENORMAL >> 16 || mode == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR >> 16 ||
            mode == D3DTSS_TCI_SPHEREMAP >> 16)
            return true;
    }
    return false;
}

// The inverse of `m` from its cofactors (transposed, as Inverse has them).
D3DMATRIX FromCofactors(const float* m, const float inv[16])
{
    // Expands the determinant along the first row of m, whose cofactors stand in the first column
    // of `inv`. For diag(2, 4, 5, 1), inv[0] is 20 and det is 40, so the first entry of the
    // inverse is 20 / 40 = 0.5.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    D3DMATRIX result = {};
    // The bound is absolute and keeps the division below from a zero or vanishing determinant. The
    // identity gives callers finite values to upload in that case.
    if (std::fabs(det) < 1e-30f) {
        for (int i = 0; i < 4; ++i)
            result.m[i][i] = 1.0f;
        return result;
    }
    for (int i = 0; i < 16; ++i)
        (&result.m[0][0])[i] = inv[i] / det;
    return result;
}

// The cofactors of an affine matrix (last column 0, 0, 0, 1): those of
// Inverse below without their terms that are zero there.
void AffineCofactors(const float* m, float inv[16])
{
    // With m[3], m[7] and m[11] zero and m[15] one, only the 2x2 minors of the upper-left 3x3
    // block remain for this part. The surviving terms keep the order they have in Inverse.
    inv[0] = m[5] * m[10] - m[9] * m[6];
    inv[4] = -m[4] * m[10] + m[8] * m[6];
    inv[8] = m[4] * m[9] - m[8] * m[5];
    // The translation entries inv[12], inv[13] and inv[14] have the same terms as in the general
    // case, because none of those contains a factor from the last column.
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] + m[9] * m[2];
    inv[5] = m[0] * m[10] - m[8] * m[2];
    inv[9] = -m[0] * m[9] + m[8] * m[1];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] - m[5] * m[2];
    inv[6] = -m[0] * m[6] + m[4] * m[2];
    inv[10] = m[0] * m[5] - m[4] * m[1];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    // Every term of these three has a factor from the last column, so they vanish. inv[15] is then
    // the determinant itself, and the inverse is affine again, up to rounding.
    inv[3] = inv[7] = inv[11] = 0.0f;
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
}

// The inverse of a 4x4 matrix by cofactors; the identity when it is singular.
// World-view matrices are mostly affine, which takes a third of the products.
D3DMATRIX Inverse(const D3DMATRIX& matrix)
{
    const float* m = &matrix.m[0][0];
    float inv[16];
    // The comparison is exact on purpose: AffineCofactors drops the terms of the last column
    // altogether, so a matrix that is only nearly affine has to take the general path.
    if (m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f) {
        AffineCofactors(m, inv);
        return FromCofactors(m, inv);
    }
    // inv[4 * c + r] holds the signed cofactor of m[4 * r + c], so the transposition is already
    // done and FromCofactors only has to divide. inv[4], for example, uses nothing from row 0 or
    // column 1 of m.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    return FromCofactors(m, inv);
}

// Fills four consecutive slots, one matrix row in each, so `out` must point at the first slot of a
// four-row group.
void PutMatrix(const D3DMATRIX& matrix, float out[][4])
{
    std::memcpy(out, &matrix.m[0][0], sizeof matrix.m);
}

void PutColor(const D3DCOLORVALUE& color, float out[4])
{
    out[0] = color.r;
    out[1] = color.g;
    out[2] = color.b;
    out[3] = color.a;
}

// A point (w = 1) or direction (w = 0) times a row-vector matrix.
void Transform(const D3DVECTOR& v, float w, const D3DMATRIX& m, float out[3])
{
    // Only three components are written, which leaves the fourth of a slot to the caller. The
    // translation row is scaled by w, so a direction (w = 0) is rotated and scaled but not moved.
    for (int c = 0; c < 3; ++c)
        out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + w * m.m[3][c];
}

// Where stage i's coordinates come from (vertex set, or generated) and how they are transformed.
void StageCoordinates(const DWORD* ts, const t_ffp_key& key, t_ffp_stage_key* stage)
{
    // Needs key.pretransformed and key.tex_components filled, and a zeroed `stage`: the generated
    // branch does not write coord_components, which must read 0 there.
    const DWORD index = ts[D3DTSS_TEXCOORDINDEX];
    const DWORD mode = index >> 16;
    // The high word picks a generation mode and the low bits a vertex set. 0x20001 has mode 2 and
    // set 1: it gives coord_source 10, or set 1 when the vertices are pre-transformed and nothing
    // can be generated from them.
    if (mode != 0 && !key.pretransformed && mode <= 4) {
        stage->coord_source = uint8_t(8 + mode);
    } else {
        // Masking with 7 also keeps the lookup inside the eight entries of tex_components.
        stage->coord_source = uint8_t(index & 7);
        stage->coord_components = key.tex_components[index & 7];
    }
    const DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
    // The count is the low byte and the projected flag lies above it: 0x103 gives count 3 with
    // projected set. A count above 4 is treated as no transform.
    stage->transform_count = uint8_t((flags & 0xFF) <= 4 ? flags & 0xFF : 0);
    stage->projected = (flags & D3DTTFF_PROJECTED) != 0;
}

// The key of the fragment half behind a vertex shader: the vertex half's fields go, coordinates
// are the shader's varyings by the stage's set index, fog is the shader's or table fog per pixel.
void KeepFragmentHalf(const CD3DStateModel& state, t_ffp_key* key)
{
    // Needs a bound vertex shader and a finished key, since the stages and several flags are
    // copied from it. The result is built in a separate key and replaces the old one at the end.
    const uint32_t varyings = state.vertex_shader->Varyings();
    t_ffp_key fragment;
    // Whatever is not copied below stays zero, so draws that differ only in vertex-half state,
    // such as lighting or material sources, get equal keys and share one program.
    std::memset(&fragment, 0, sizeof fragment);
    fragment.beside = FFP_AFTER_VERTEX;
    // The fog varying is recorded as the value 4, whichever bit it has in the shader's own mask.
    fragment.shader_colors = uint8_t((varyings & (kD3DVaryingColor0 | kD3DVaryingColor1)) |
                                     ((varyings & kD3DVaryingFog) ? 4 : 0));
    // The division moves the bit of texture set 0 down to bit 0 and drops the bits below it,
    // leaving one bit per set.
    fragment.shader_texcoords = uint8_t(varyings / kD3DVaryingTexCoord0);
    fragment.specular_enable = key->specular_enable;
    fragment.alpha_func = key->alpha_func;
    fragment.point_sprite = key->point_sprite;
    fragment.depth_bias = key->depth_bias;
    const DWORD* rs = state.render;
    // Table fog wins over a fog value written by the shader. In the second case no fog_mode is
    // stored, because the shader has already worked the factor out. With neither, fog stays 0.
    if (rs[D3DRS_FOGENABLE] && rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
        fragment.fog = 2;
        fragment.fog_mode = uint8_t(rs[D3DRS_FOGTABLEMODE]);
        fragment.fog_w = D3DFogUsesW(state.Projection());
    } else if (rs[D3DRS_FOGENABLE] && (varyings & kD3DVaryingFog)) {
        fragment.fog = 1;
    }
    for (UINT i = 0; i < kD3DStageCount; ++i) {
        fragment.stages[i] = key->stages[i];
        t_ffp_stage_key& stage = fragment.stages[i];
        // Generation modes and texture transforms belong to the vertex half that the shader
        // replaces, so only the set number in the low three bits still counts. A stage that
        // samples takes the varying with all four components.
        stage.coord_source = uint8_t(state.stage[i][D3DTSS_TEXCOORDINDEX] & 7);
        stage.coord_components = stage.texture_kind ? 4 : 0;
        stage.transform_count = stage.projected = 0;
    }
    *key = fragment;
}

// The key of the vertex half before a pixel shader: the fragment half's fields go, every stage
// gives its coordinates, and fog is computed per vertex only (the pixel shader takes table fog).
void KeepVertexHalf(const CD3DStateModel& state, t_ffp_key* key)
{
    key->beside = FFP_BEFORE_PIXEL;
    key->alpha_func = key->point_sprite = key->depth_bias = key->flat = 0;
    // Only table fog is removed here. Vertex fog (1) and the factor from specular alpha (3) are
    // still produced by the vertex half and stay in the key.
    if (key->fog == 2)
        key->fog = key->fog_mode = key->fog_w = 0;
    // The stages are worked out afresh because D3DFfpKey stops at the first disabled stage and
    // fills coordinates only where a texture is sampled, while a pixel shader may read the
    // coordinates of any stage.
    for (UINT i = 0; i < kD3DStageCount; ++i) {
        t_ffp_stage_key& stage = key->stages[i];
        std::memset(&stage, 0, sizeof stage);
        StageCoordinates(state.stage[i], *key, &stage);
    }
    bool reflection = false;
    for (const t_ffp_stage_key& stage : key->stages)
        reflection = reflection || stage.coord_source == 8 + (D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR >> 16);
    // Worked out again because the loop above may have found reflection coordinates in a stage
    // that D3DFfpKey had skipped.
    key->local_viewer = (key->lighting || reflection) && state.render[D3DRS_LOCALVIEWER] != 0;
}

}  // namespace

// The order matters: the vertex contents come first because lighting, fog and coordinates depend
// on them, then the stages, and last the cut to one half, which starts from the complete key.
void D3DFfpKey(const CD3DStateModel& state, const t_vertex_input& input, bool points, t_ffp_key* key)
{
    // Keys are compared and hashed as raw bytes, so every byte needs a defined value, and the
    // fields that do not apply to this draw must be the same 0 each time.
    std::memset(key, 0, sizeof *key);
    const DWORD* rs = state.render;
    // What the vertex carries, in one pass (a declaration names each usage once).
    for (const D3DVERTEXELEMENT9& element : input.elements) {
        // For most usages only index 0 feeds the fixed pipeline. Colour is the exception, with
        // index 0 as diffuse and index 1 as specular. Other indices leave the key unchanged.
        const bool first = element.UsageIndex == 0;
        switch (element.Usage) {
        case D3DDECLUSAGE_POSITIONT: key->pretransformed |= first; break;
        case D3DDECLUSAGE_NORMAL: key->normal |= first; break;
        case D3DDECLUSAGE_PSIZE: key->psize |= first; break;
        case D3DDECLUSAGE_COLOR:
            key->diffuse |= first;
            key->specular |= element.UsageIndex == 1;
            break;
        case D3DDECLUSAGE_TEXCOORD:
            if (element.UsageIndex < 8)
                key->tex_components[element.UsageIndex] = uint8_t(Components(&element));
            break;
        default: break;
        }
    }
    key->flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    key->specular_enable = rs[D3DRS_SPECULARENABLE] != 0;

    // Pre-transformed vertices are never lit here. When lighting is off, the sources, light types
    // and normalize flag stay 0, so changing those states does not ask for another program.
    if (rs[D3DRS_LIGHTING] && !key->pretransformed) {
        key->lighting = 1;
        key->normalize_normals = rs[D3DRS_NORMALIZENORMALS] != 0;
        const bool color_vertex = rs[D3DRS_COLORVERTEX] != 0;
        key->diffuse_source = MaterialSource(rs[D3DRS_DIFFUSEMATERIALSOURCE], color_vertex, *key);
        key->ambient_source = MaterialSource(rs[D3DRS_AMBIENTMATERIALSOURCE], color_vertex, *key);
        key->specular_source = MaterialSource(rs[D3DRS_SPECULARMATERIALSOURCE], color_vertex, *key);
        key->emissive_source = MaterialSource(rs[D3DRS_EMISSIVEMATERIALSOURCE], color_vertex, *key);
        UINT active = 0;
        // Enabled lights are packed without gaps: with lights 0 and 3 on, light_type[0] and
        // light_type[1] are set. D3DFfpUniforms walks the lights in the same order, so each type
        // meets its own values. Lights past the maximum are dropped.
        for (const t_d3d_light_slot& slot : state.lights)
            if (slot.enabled && active < kD3DMaxActiveLights)
                key->light_type[active++] = uint8_t(slot.light.Type);
    }

    if (rs[D3DRS_FOGENABLE]) {
        // Table fog comes first, then vertex fog, then specular alpha. Pre-transformed vertices
        // with only a vertex fog mode set fall through to the last case, and without a specular
        // colour they get no fog.
        if (rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
            key->fog = 2;
            key->fog_mode = uint8_t(rs[D3DRS_FOGTABLEMODE]);
            // Eye depth when the projection gives w = eye z, device z otherwise (orthographic, pre-transformed).
            key->fog_w = !key->pretransformed && D3DFogUsesW(state.Projection());
        } else if (rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE && !key->pretransformed) {
            key->fog = 1;
            key->fog_mode = uint8_t(rs[D3DRS_FOGVERTEXMODE]);
            key->range_fog = rs[D3DRS_RANGEFOGENABLE] != 0;
        } else if (key->specular) {
            key->fog = 3;
        }
    }
    // A test that always passes gets the same key as no test. The reference value is not part of
    // the key: it travels in kFfpFogParams, so changing it needs no new program.
    if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS)
        key->alpha_func = uint8_t(rs[D3DRS_ALPHAFUNC]);
    // The six low bits stand for the six plane slots in u_ffp. Pre-transformed vertices have no
    // object-space position to test, so their mask stays 0.
    if (!key->pretransformed)
        key->clip_planes = uint8_t(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
    key->point_scale = rs[D3DRS_POINTSCALEENABLE] && !key->pretransformed;
    key->point_sprite = points && rs[D3DRS_POINTSPRITEENABLE];
    // The bias amounts are discarded here, as the key records only that there is a bias.
    // D3DFfpUniforms fetches the amounts again for kFfpDepthBias.
    float bias[2];
    key->depth_bias = D3DDepthBias(rs, bias);

    for (UINT i = 0; i < kD3DStageCount; ++i) {
        const DWORD* ts = state.stage[i];
        // An operation of 0 or above the last known one ends the cascade just as DISABLE does. All
        // later stages keep their zeroed key, whatever their state says.
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE || ts[D3DTSS_COLOROP] == 0 || ts[D3DTSS_COLOROP] > D3DTOP_LERP)
            break;
        t_ffp_stage_key& stage = key->stages[i];
        stage.color_op = uint8_t(ts[D3DTSS_COLOROP]);
        stage.alpha_op = ts[D3DTSS_ALPHAOP] <= D3DTOP_LERP ? uint8_t(ts[D3DTSS_ALPHAOP]) : uint8_t(D3DTOP_DISABLE);
        const DWORD color_args[3] = {ts[D3DTSS_COLORARG0], ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2]};
        const DWORD alpha_args[3] = {ts[D3DTSS_ALPHAARG0], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2]};
        for (int a = 0; a < 3; ++a) {
            // Six bits hold the argument selector with its complement and alpha-replicate
            // modifiers: TEXTURE with complement is 0x02 | 0x10 = 0x12. Higher bits are dropped so
            // that they cannot split equal keys.
            stage.color_arg[a] = uint8_t(color_args[a] & 0x3F);
            stage.alpha_arg[a] = uint8_t(alpha_args[a] & 0x3F);
        }
        stage.result_temp = (ts[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
        IDirect3DBaseTexture9* texture = state.textures[i];
        // Tests the operation as stored in the key, so an out-of-range alpha operation, already
        // turned into DISABLE, does not cause a texture read.
        const bool alpha_reads = stage.alpha_op != D3DTOP_DISABLE && ReadsTexture(stage.alpha_op, alpha_args);
        const bool reads = ReadsTexture(stage.color_op, color_args) || alpha_reads;
        if (!texture || !texture->GLTexture()) {
            // Without a texture the colour reads it as white, and an alpha
            // operation that reads it keeps the incoming alpha instead.
            if (alpha_reads) {
                // Selecting argument 1 and pointing it at CURRENT passes the alpha of the previous
                // stages through unchanged.
                stage.alpha_op = D3DTOP_SELECTARG1;
                stage.alpha_arg[1] = D3DTA_CURRENT;
            }
            // The stage stays in the cascade with its operations, but texture_kind 0 tells the
            // generator that there is nothing to sample.
            continue;
        }
        // A texture that is bound but not read leaves the kind and the coordinates 0, so binding
        // or removing it does not change the key.
        if (!reads)
            continue;
        stage.texture_kind = texture->GLTarget() == GL_TEXTURE_CUBE_MAP ? 2 : 1;
        StageCoordinates(ts, *key, &stage);
    }
    // The viewer's place matters to specular lighting and to reflection vectors only.
    bool reflection = false;
    for (const t_ffp_stage_key& stage : key->stages)
        reflection = reflection || stage.coord_source == 8 + (D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR >> 16);
    // Has to follow the stage loop, which is what sets the coordinate sources looked at here.
    key->local_viewer = (key->lighting || reflection) && rs[D3DRS_LOCALVIEWER] != 0;
    // With no shader, or with both bound, the key keeps `beside` at FFP_BOTH and is not cut down.
    if (state.vertex_shader && !state.pixel_shader)
        KeepFragmentHalf(state, key);
    else if (state.pixel_shader && !state.vertex_shader)
        KeepVertexHalf(state, key);
}

int D3DFfpSlotRuns(uint32_t parts, t_ffp_slot_run runs[kFfpMaxSlotRuns])
{
    // The slots of each part, in the order of the slots.
    static const struct {
        // A part may own several separate runs: kD3DChangedValues has three. The entries must stay
        // in slot order, because merging compares a run only with the one before it.
        uint32_t part;
        t_ffp_slot_run run;
    } kRuns[] = {
        {kD3DChangedMatrices, {kFfpWorldViewProjection, kFfpPositionScale}},
        {kD3DChangedValues, {kFfpPositionScale, kFfpMaterial}},
        {kD3DChangedMaterial, {kFfpMaterial, kFfpPoint}},
        {kD3DChangedValues, {kFfpPoint, kFfpClipPlanes}},
        {kD3DChangedClipPlanes, {kFfpClipPlanes, kFfpLights}},
        {kD3DChangedLights, {kFfpLights, kFfpStageConstants}},
        {kD3DChangedStages, {kFfpStageConstants, kFfpDepthBias}},
        {kD3DChangedValues, {kFfpDepthBias, kFfpUniformCount}},
    };
    // Each entry adds at most one run, so a table of exactly this size cannot overflow the
    // caller's array.
    static_assert(std::size(kRuns) == kFfpMaxSlotRuns);
    int count = 0;
    for (const auto& entry : kRuns) {
        if (!(parts & entry.part))
            continue;
        // Values with material gives 12-18, 18-23 and 23-25, which merge into 12-25, followed by
        // 143-144: two runs. Values alone leaves the material as a gap and gives three.
        if (count > 0 && runs[count - 1].end == entry.run.first)
            runs[count - 1].end = entry.run.end;
        else
            runs[count++] = entry.run;
    }
    return count;
}

// Works upwards through the slots so that it can return once the rest lies beyond `slots`. Values
// that the key rules out are skipped and keep what `out` held, so `out` must persist between calls
// that pass only some parts.
void D3DFfpUniforms(const CD3DStateModel& state, const t_ffp_key& key, float out[kFfpUniformCount][4], int slots,
                    uint32_t parts)
{
    const DWORD* rs = state.render;
    // Transformed vertices read the matrices; the normal matrix (the inverse
    // transpose of world-view) only a program that reads the normals.
    if (!key.pretransformed && (parts & kD3DChangedMatrices)) {
        D3DMATRIX world_view, wvp;
        // Vectors are rows multiplied from the left, so world comes before view and view before
        // projection. The world-view product is kept because it has slots of its own and is the
        // source of the normal matrix.
        MultiplyOrKeep(state.World(), state.View(), &world_view);
        MultiplyOrKeep(world_view, state.Projection(), &wvp);
        PutMatrix(wvp, out + kFfpWorldViewProjection);
        PutMatrix(world_view, out + kFfpWorldView);
        if (ReadsNormals(key)) {
            const D3DMATRIX inverse = Inverse(world_view);
            D3DMATRIX normal_matrix = {};
            // Swapping the indices transposes the inverse, which keeps normals perpendicular to
            // their surface under uneven scaling.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    normal_matrix.m[r][c] = inverse.m[c][r];
            PutMatrix(normal_matrix, out + kFfpNormalMatrix);
        }
    }
    const bool values = (parts & kD3DChangedValues) != 0;
    if (values) {
        if (key.pretransformed)
            D3DPretransformedToNdc(state.viewport, out[kFfpPositionScale], out[kFfpPositionOffset]);
        D3DColorToFloats(rs[D3DRS_TEXTUREFACTOR], out[kFfpTextureFactor]);
        D3DColorToFloats(rs[D3DRS_FOGCOLOR], out[kFfpFogColor]);
        out[kFfpFogParams][0] = D3DStateFloat(rs[D3DRS_FOGSTART]);
        out[kFfpFogParams][1] = D3DStateFloat(rs[D3DRS_FOGEND]);
        out[kFfpFogParams][2] = D3DStateFloat(rs[D3DRS_FOGDENSITY]);
        // The reference stays in the range 0 to 255 and is not scaled to 0 to 1, so the alpha it
        // is compared with must be on the same scale.
        out[kFfpFogParams][3] = float(rs[D3DRS_ALPHAREF] & 0xFF);
    }
    if (slots <= kFfpAmbient)
        return;
    if (parts & kD3DChangedMaterial) {
        PutColor(state.material.Diffuse, out[kFfpMaterial]);
        PutColor(state.material.Ambient, out[kFfpMaterial + 1]);
        PutColor(state.material.Specular, out[kFfpMaterial + 2]);
        PutColor(state.material.Emissive, out[kFfpMaterial + 3]);
        out[kFfpMaterial + 4][0] = state.material.Power;
    }
    // The ambient slot lies below the material but is first needed when `slots` is above
    // kFfpAmbient, so it is filled after the return above.
    if (values) {
        D3DColorToFloats(rs[D3DRS_AMBIENT], out[kFfpAmbient]);
        out[kFfpPoint][0] = D3DStateFloat(rs[D3DRS_POINTSIZE]);
        out[kFfpPoint][1] = D3DStateFloat(rs[D3DRS_POINTSIZE_MIN]);
        out[kFfpPoint][2] = D3DStateFloat(rs[D3DRS_POINTSIZE_MAX]);
        out[kFfpPoint][3] = float(state.viewport.Height);
        out[kFfpPointScale][0] = D3DStateFloat(rs[D3DRS_POINTSCALE_A]);
        out[kFfpPointScale][1] = D3DStateFloat(rs[D3DRS_POINTSCALE_B]);
        out[kFfpPointScale][2] = D3DStateFloat(rs[D3DRS_POINTSCALE_C]);
    }
    if (slots <= kFfpClipPlanes)
        return;
    // World-space planes in object space: plane . (p * W) = (W * plane) . p.
    for (UINT i = 0; i < kD3DClipPlaneCount && (parts & kD3DChangedClipPlanes); ++i) {
        // Planes keep their own index and are not packed as the lights are: plane 3 goes to slot
        // kFfpClipPlanes + 3 even when it is the only one enabled.
        if (!(key.clip_planes >> i & 1))
            continue;
        // With a world matrix that moves by 5 along x, the plane (1, 0, 0, -7) becomes (1, 0, 0, 5
        // - 7 = -2): x = 7 in the world is x = 2 in the object.
        const float* plane = state.clip_planes[i];
        for (int r = 0; r < 4; ++r)
            out[kFfpClipPlanes + i][r] = state.World().m[r][0] * plane[0] + state.World().m[r][1] * plane[1] +
                                         state.World().m[r][2] * plane[2] + state.World().m[r][3] * plane[3];
    }
    UINT active = 0;
    for (const t_d3d_light_slot& slot : state.lights) {
        if (!(parts & kD3DChangedLights))
            break;
        // A light is written if at least its first slot is read. Light n starts at 31 + 7n, so
        // with 38 slots light 0 is written and light 1 is not. `active` then stops advancing, so
        // the lights after it are skipped too.
        if (!slot.enabled || active >= kD3DMaxActiveLights || !key.lighting ||
            slots <= kFfpLights + kFfpLightSlots * int(active))
            continue;
        float(*light)[4] = out + kFfpLights + kFfpLightSlots * active++;
        const D3DLIGHT9& l = slot.light;
        PutColor(l.Diffuse, light[0]);
        PutColor(l.Specular, light[1]);
        PutColor(l.Ambient, light[2]);
        // Positions and directions are uploaded in view space, the space that the world-view
        // matrix takes vertices to. The range goes into the fourth component, which Transform
        // leaves alone.
        Transform(l.Position, 1.0f, state.View(), light[3]);
        light[3][3] = l.Range;
        Transform(l.Direction, 0.0f, state.View(), light[4]);
        light[5][0] = l.Attenuation0;
        light[5][1] = l.Attenuation1;
        light[5][2] = l.Attenuation2;
        light[5][3] = l.Falloff;
        // The cone's cosines matter to spot lights only.
        light[6][0] = l.Type == D3DLIGHT_SPOT ? std::cos(l.Theta * 0.5f) : 0.0f;
        // Theta and Phi are full cone angles, hence the halves: a Phi of 90 degrees is stored as
        // cos 45, about 0.707.
        light[6][1] = l.Type == D3DLIGHT_SPOT ? std::cos(l.Phi * 0.5f) : 0.0f;
    }
    if (slots <= kFfpStageConstants)
        return;
    for (UINT i = 0; i < kD3DStageCount && (parts & kD3DChangedStages); ++i) {
        const DWORD* ts = state.stage[i];
        D3DColorToFloats(ts[D3DTSS_CONSTANT], out[kFfpStageConstants + i]);
        out[kFfpBumpMatrix + i][0] = D3DStateFloat(ts[D3DTSS_BUMPENVMAT00]);
        out[kFfpBumpMatrix + i][1] = D3DStateFloat(ts[D3DTSS_BUMPENVMAT01]);
        out[kFfpBumpMatrix + i][2] = D3DStateFloat(ts[D3DTSS_BUMPENVMAT10]);
        out[kFfpBumpMatrix + i][3] = D3DStateFloat(ts[D3DTSS_BUMPENVMAT11]);
        out[kFfpBumpLuminance + i][0] = D3DStateFloat(ts[D3DTSS_BUMPENVLSCALE]);
        out[kFfpBumpLuminance + i][1] = D3DStateFloat(ts[D3DTSS_BUMPENVLOFFSET]);
        // Only stages whose key applies a transform get their matrix, four rows each: stage 2
        // fills slots 119 to 122. Other stages keep the old rows, which their program does not
        // use.
        if (key.stages[i].transform_count)
            PutMatrix(state.TextureTransform(i), out + kFfpTextureMatrices + 4 * i);
    }
    // Here the amounts are what is wanted and the answer is ignored, since the key already says
    // whether the program applies a bias.
    if (values)
        D3DDepthBias(rs, out[kFfpDepthBias]);
}
