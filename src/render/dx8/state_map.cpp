/*
 * Translates state values between the engine's numbering and Direct3D 9's in both directions. A
 * caller looks up the constant row for a render-state id or sampler kind, then passes that row to
 * StateValueToD3D or StateValueFromD3D, whose switch on the row's kind picks a table lookup, a
 * flag conversion or a plain copy. Stage operations go through their own pair of functions,
 * without rows. Nothing here touches a device or keeps changing state, so applying the result, and
 * the side effects some kinds call for, is left to the caller.
 */
#include "render/dx8/state_map.h"

namespace {

// Blend factors, comparisons and stencil operations: the engine value plus 1.
constexpr uint32_t kBlendFactors[] = {D3DBLEND_ZERO,        D3DBLEND_ONE,          D3DBLEND_SRCCOLOR,
                                      D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA,     D3DBLEND_INVSRCALPHA,
                                      D3DBLEND_DESTALPHA,   D3DBLEND_INVDESTALPHA, D3DBLEND_DESTCOLOR,
                                      D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHASAT, D3DBLEND_BOTHSRCALPHA,
                                      D3DBLEND_BOTHINVSRCALPHA};
constexpr uint32_t kCompares[] = {D3DCMP_NEVER,   D3DCMP_LESS,     D3DCMP_EQUAL,        D3DCMP_LESSEQUAL,
                                  D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};
constexpr uint32_t kStencilOps[] = {D3DSTENCILOP_KEEP,    D3DSTENCILOP_ZERO,    D3DSTENCILOP_REPLACE,
                                    D3DSTENCILOP_INCRSAT, D3DSTENCILOP_DECRSAT, D3DSTENCILOP_INVERT,
                                    D3DSTENCILOP_INCR,    D3DSTENCILOP_DECR};
constexpr uint32_t kZEnable[] = {D3DZB_FALSE, D3DZB_TRUE, D3DZB_USEW};
constexpr uint32_t kShadeModes[] = {D3DSHADE_FLAT, D3DSHADE_GOURAUD};
constexpr uint32_t kBooleans[] = {0, 1};
// Not Direct3D's order, where NONE comes first: engine 0 is CW and engine 2 is NONE.
constexpr uint32_t kCullModes[] = {D3DCULL_CW, D3DCULL_CCW, D3DCULL_NONE};
constexpr uint32_t kMaterialSources[] = {D3DMCS_COLOR1, D3DMCS_COLOR2, D3DMCS_MATERIAL};
constexpr uint32_t kFillModes[] = {D3DFILL_POINT, D3DFILL_WIREFRAME, D3DFILL_SOLID};
// Linear comes second here but has the highest value in Direct3D, so engine 1 becomes 3 and no
// fixed offset would do.
constexpr uint32_t kFogModes[] = {D3DFOG_NONE, D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};
constexpr uint32_t kBlendOps[] = {D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT, D3DBLENDOP_MIN,
                                  D3DBLENDOP_MAX};
constexpr uint32_t kMinMagFilters[] = {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC};
// Starts with NONE, so the numbers are shifted against kMinMagFilters: engine 1 means point for
// mips but linear for min and mag.
constexpr uint32_t kMipFilters[] = {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR};
constexpr uint32_t kAddressModes[] = {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP, D3DTADDRESS_BORDER};

// The entry count is deduced from the array, so the range check in TableToD3D follows a table that
// grows or shrinks.
template <int N>
constexpr t_state_map Table(uint32_t state, const uint32_t (&table)[N], EStateMapKind kind = STATEMAP_TABLE)
{
    return {kind, state, false, table, N};
}

// For kinds that do not consult a table. With a count of 0, a table kind built this way would
// reject every value.
constexpr t_state_map Plain(uint32_t state, EStateMapKind kind = STATEMAP_VALUE)
{
    return {kind, state, false, nullptr, 0};
}

// State 0 marks a gap that keeps later ids at their index; RenderStateMap turns it into null.
constexpr t_state_map kUnassigned = {STATEMAP_VALUE, 0, false, nullptr, 0};

// By render-state id, 0-48.
constexpr t_state_map kRenderStates[] = {
    kUnassigned,
    Table(D3DRS_ZENABLE, kZEnable),
    Table(D3DRS_SHADEMODE, kShadeModes),
    Table(D3DRS_ZWRITEENABLE, kBooleans),
    Table(D3DRS_SRCBLEND, kBlendFactors),
    Table(D3DRS_DESTBLEND, kBlendFactors),
    Table(D3DRS_SRCBLENDALPHA, kBlendFactors),
    Table(D3DRS_DESTBLENDALPHA, kBlendFactors),
    kUnassigned,
    Table(D3DRS_CULLMODE, kCullModes),
    Table(D3DRS_ZFUNC, kCompares),
    Plain(D3DRS_DITHERENABLE),
    Plain(D3DRS_ALPHABLENDENABLE, STATEMAP_TRUE_IF_SET),
    Plain(D3DRS_SEPARATEALPHABLENDENABLE, STATEMAP_TRUE_IF_SET),
    Plain(0, STATEMAP_TEXTURE),
    Plain(D3DRS_STENCILENABLE, STATEMAP_TRUE_IF_SET),
    Table(D3DRS_STENCILFAIL, kStencilOps),
    Table(D3DRS_STENCILZFAIL, kStencilOps),
    Table(D3DRS_STENCILPASS, kStencilOps),
    Plain(D3DRS_STENCILREF),
    Plain(D3DRS_STENCILMASK),
    Plain(D3DRS_STENCILWRITEMASK),
    Table(D3DRS_STENCILFUNC, kCompares),
    Table(D3DRS_DIFFUSEMATERIALSOURCE, kMaterialSources),
    Table(D3DRS_SPECULARMATERIALSOURCE, kMaterialSources),
    Plain(D3DRS_LIGHTING),
    Plain(D3DRS_SPECULARENABLE),
    Table(D3DRS_ALPHAFUNC, kCompares),
    Plain(D3DRS_ALPHAREF),
    Plain(D3DRS_ALPHATESTENABLE),
    Table(D3DRS_FILLMODE, kFillModes),
    Plain(D3DRS_FOGCOLOR),
    Table(D3DRS_FOGTABLEMODE, kFogModes, STATEMAP_FOG_MODE),
    Plain(D3DRS_FOGSTART),
    Plain(D3DRS_FOGEND),
    Plain(D3DRS_FOGDENSITY),
    Plain(D3DRS_RANGEFOGENABLE),
    kUnassigned,
    Plain(D3DRS_CLIPPING),
    Plain(D3DRS_NORMALIZENORMALS),
    Plain(D3DRS_TEXTUREFACTOR),
    Plain(D3DRS_COLORWRITEENABLE),
    Plain(D3DRS_EMISSIVEMATERIALSOURCE, STATEMAP_EMISSIVE),
    Table(D3DRS_BLENDOP, kBlendOps, STATEMAP_BLEND_OP),
    Table(D3DRS_BLENDOPALPHA, kBlendOps, STATEMAP_BLEND_OP),
    Plain(D3DRS_COLORVERTEX),
    Plain(D3DRS_DEPTHBIAS),
    Plain(D3DRS_SLOPESCALEDEPTHBIAS),
    Plain(D3DRS_POINTSIZE),
};
// Rows are found by position, so a dropped or extra row would shift the ids after it. This catches
// a wrong count but not two swapped rows.
static_assert(sizeof(kRenderStates) / sizeof(kRenderStates[0]) == RENDERSTATE_POINTSIZE + 1);

// Builds a texture-stage row. Stage and sampler states share numbers, for example D3DTSS_COLORARG1
// and D3DSAMP_ADDRESSV are both 2, so stage_state is what tells them apart.
constexpr t_state_map Stage(uint32_t state, EStateMapKind kind)
{
    return {kind, state, true, nullptr, 0};
}

// By sampler kind, 0-13.
constexpr t_state_map kSamplerStates[kSamplerKinds] = {
    Table(D3DSAMP_MINFILTER, kMinMagFilters),
    Table(D3DSAMP_MAGFILTER, kMinMagFilters),
    Table(D3DSAMP_MIPFILTER, kMipFilters),
    Table(D3DSAMP_ADDRESSU, kAddressModes, STATEMAP_ADDRESS_UV),
    Plain(D3DSAMP_MAXANISOTROPY),
    Stage(D3DTSS_COLORARG1, STATEMAP_STAGE_ARG),
    Stage(D3DTSS_COLORARG2, STATEMAP_STAGE_ARG),
    Stage(D3DTSS_ALPHAARG1, STATEMAP_STAGE_ARG),
    Stage(D3DTSS_ALPHAARG2, STATEMAP_STAGE_ARG),
    Stage(D3DTSS_TEXTURETRANSFORMFLAGS, STATEMAP_TEX_TRANSFORM),
    Plain(D3DSAMP_MIPMAPLODBIAS),
    Plain(D3DSAMP_BORDERCOLOR),
    Table(D3DSAMP_ADDRESSU, kAddressModes),
    Table(D3DSAMP_ADDRESSV, kAddressModes),
};

// Texture arguments 0-4 in Direct3D's numbering.
constexpr uint32_t kTextureArgs[] = {D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTA_SPECULAR, D3DTA_TEXTURE, D3DTA_TFACTOR};
constexpr RSValue kArgModifiers = TEXARG_ALPHAREPLICATE | TEXARG_COMPLEMENT;

// The table index is the engine value. For cull modes 2 gives D3DCULL_NONE, while 3 is past the
// end and returns false with *d3d unchanged.
bool TableToD3D(const t_state_map& map, RSValue value, uint32_t* d3d)
{
    if (value < 0 || value >= map.count)
        return false;
    *d3d = map.table[value];
    return true;
}

// Searches for the value and returns its index: D3DCMP_LESSEQUAL is fourth in kCompares and gives
// 3. Entries within a table must stay distinct, or the later one could never be read back.
RSValue TableFromD3D(const t_state_map& map, uint32_t d3d)
{
    for (int i = 0; i < map.count; ++i) {
        if (map.table[i] == d3d)
            return i;
    }
    return -1;
}

// A texture argument: 0-4 plus TEXARG_ALPHAREPLICATE and TEXARG_COMPLEMENT → false for any other.
bool TextureArgToD3D(RSValue value, uint32_t* d3d)
{
    // Unknown bits survive the mask and push the argument out of 0-4, so the check below rejects
    // them as well as negative values.
    const RSValue argument = value & ~kArgModifiers;
    if (argument < 0 || argument > TEXARG_TFACTOR)
        return false;
    *d3d = kTextureArgs[argument] | ((value & TEXARG_ALPHAREPLICATE) ? D3DTA_ALPHAREPLICATE : 0) |
           ((value & TEXARG_COMPLEMENT) ? D3DTA_COMPLEMENT : 0);
    return true;
}

// 0-4, or -1 for an argument with a modifier or one the engine has no value for.
RSValue TextureArgFromD3D(uint32_t d3d)
{
    // Compares the whole value, so a modifier bit prevents a match. The numberings differ:
    // D3DTA_TEXTURE is 2 in Direct3D and reads back as 3.
    for (int i = 0; i <= TEXARG_TFACTOR; ++i) {
        if (kTextureArgs[i] == d3d)
            return i;
    }
    return -1;
}

// Texture-transform flags (ETexTransformFlags, ORed as they come: callers give one count) →
// false for other bits.
bool TexTransformToD3D(RSValue value, uint32_t* d3d)
{
    // The mask covers the four count flags and the projected flag; anything outside those five
    // bits is refused.
    if (value < 0 || (value & ~RSValue(0x1F)))
        return false;
    uint32_t flags = 0;
    // Direct3D's counts are the numbers 1 to 4, not separate bits. Two count flags together would
    // merge, as COUNT1 and COUNT2 give 1 | 2 = 3, which is COUNT3.
    if (value & TEXTRANSFORM_COUNT1)
        flags |= D3DTTFF_COUNT1;
    if (value & TEXTRANSFORM_COUNT2)
        flags |= D3DTTFF_COUNT2;
    if (value & TEXTRANSFORM_COUNT3)
        flags |= D3DTTFF_COUNT3;
    if (value & TEXTRANSFORM_COUNT4)
        flags |= D3DTTFF_COUNT4;
    if (value & TEXTRANSFORM_PROJECTED)
        flags |= D3DTTFF_PROJECTED;
    *d3d = flags;
    return true;
}

// 1 << (count - 1) for COUNT1-COUNT4 (0 when disabled), plus 0x10 for PROJECTED; -1 for others.
RSValue TexTransformFromD3D(uint32_t d3d)
{
    // With the projected bit removed, the rest is the plain count. D3DTTFF_COUNT3 with PROJECTED
    // leaves 3, which becomes 1 << 2 = 4 before the projected flag is added back.
    const uint32_t count = d3d & ~D3DTTFF_PROJECTED;
    if (count > D3DTTFF_COUNT4)
        return -1;
    const RSValue flags = count ? RSValue(1) << (count - 1) : 0;
    return flags | ((d3d & D3DTTFF_PROJECTED) ? TEXTRANSFORM_PROJECTED : 0);
}

} // namespace

const t_state_map* RenderStateMap(int id)
{
    if (id < 0 || id > RENDERSTATE_POINTSIZE)
        return nullptr;
    const t_state_map& map = kRenderStates[id];
    // The texture row also has state 0, since no render state stands behind it, so its kind keeps
    // it from being taken for a gap.
    return map.state || map.kind == STATEMAP_TEXTURE ? &map : nullptr;
}

const t_state_map* SamplerStateMap(int kind)
{
    return kind >= 0 && kind < kSamplerKinds ? &kSamplerStates[kind] : nullptr;
}

// Starts from the raw 32 bits and lets the row's kind replace them. On REFUSED or MISUSE *d3d
// still holds that raw number, so check the result before using it.
EStateValue StateValueToD3D(const t_state_map& map, RSValue value, uint32_t* d3d)
{
    *d3d = uint32_t(value);
    switch (map.kind) {
    // Squeezes any non-zero value to 1, so an engine value of 8 later reads back as 1.
    case STATEMAP_TRUE_IF_SET:
        *d3d = value ? 1 : 0;
        return STATEVALUE_OK;
    case STATEMAP_EMISSIVE:
        *d3d = D3DMCS_COLOR1;
        return STATEVALUE_OK;
    case STATEMAP_TEXTURE:
        *d3d = 0;
        return STATEVALUE_OK;
    case STATEMAP_BLEND_OP:
        return TableToD3D(map, value, d3d) ? STATEVALUE_OK : STATEVALUE_MISUSE;
    // These three convert alike. Switching fog on or off and setting the V address along with U
    // are not done here; the kind tells the caller to do so.
    case STATEMAP_TABLE:
    case STATEMAP_FOG_MODE:
    case STATEMAP_ADDRESS_UV:
        return TableToD3D(map, value, d3d) ? STATEVALUE_OK : STATEVALUE_REFUSED;
    case STATEMAP_STAGE_ARG:
        return TextureArgToD3D(value, d3d) ? STATEVALUE_OK : STATEVALUE_REFUSED;
    case STATEMAP_TEX_TRANSFORM:
        return TexTransformToD3D(value, d3d) ? STATEVALUE_OK : STATEVALUE_REFUSED;
    // Copied without conversion. A float state such as D3DRS_FOGSTART, which Direct3D reads as the
    // bits of a float, must arrive as those bits.
    default:
        return STATEVALUE_OK;
    }
}

RSValue StateValueFromD3D(const t_state_map& map, uint32_t d3d)
{
    switch (map.kind) {
    case STATEMAP_TABLE:
    case STATEMAP_FOG_MODE:
    case STATEMAP_ADDRESS_UV:
        return TableFromD3D(map, d3d);
    case STATEMAP_EMISSIVE:
        return d3d == D3DMCS_COLOR1 ? 1 : 0;
    case STATEMAP_BLEND_OP: {
        const RSValue op = TableFromD3D(map, d3d);
        // An unknown operation reads as 0, the add operation, where the other table kinds give -1.
        return op < 0 ? 0 : op;
    }
    case STATEMAP_STAGE_ARG:
        return TextureArgFromD3D(d3d);
    case STATEMAP_TEX_TRANSFORM:
        return TexTransformFromD3D(d3d);
    default:
        return RSValue(d3d);
    }
}

uint32_t StageOpToD3D(int op)
{
    // Indexed from STAGEOP_COPYPREV, so the order must follow the codes up to
    // STAGEOP_REPLICATEALPHA. D3DTOP_SELECTARG1 appears twice, so those two codes cannot be told
    // apart when read back.
    static constexpr uint32_t kCombinations[] = {D3DTOP_SELECTARG2, D3DTOP_SELECTARG1,
                                                 D3DTOP_MODULATECOLOR_ADDALPHA, D3DTOP_MODULATEALPHA_ADDCOLOR,
                                                 D3DTOP_MODULATE, D3DTOP_SELECTARG1};
    // Both codes lie inside the range accepted next, so they have to be turned away first.
    if (op == STAGEOP_BLENDFACTORALPHA || op == STAGEOP_BLENDTEXTUREALPHAPM)
        return 0;
    // Up to STAGEOP_DOTPRODUCT3 the engine's codes share Direct3D's numbers, and a cast is enough.
    if (op >= STAGEOP_DISABLE && op <= STAGEOP_DOTPRODUCT3)
        return uint32_t(op);
    if (op >= STAGEOP_COPYPREV && op <= STAGEOP_REPLICATEALPHA)
        return kCombinations[op - STAGEOP_COPYPREV];
    return 0;
}

// Not a full inverse of StageOpToD3D: the combination codes come back as the plain operation they
// were mapped to, so STAGEOP_COPYPREV reads as the code of D3DTOP_SELECTARG2, which is 3.
int StageOpFromD3D(uint32_t d3d_op)
{
    if (d3d_op == D3DTOP_MODULATEALPHA_ADDCOLOR)
        return STAGEOP_ADD;
    if ((d3d_op >= D3DTOP_DISABLE && d3d_op <= D3DTOP_PREMODULATE) || d3d_op == D3DTOP_MODULATEINVALPHA_ADDCOLOR ||
        d3d_op == D3DTOP_MODULATEINVCOLOR_ADDALPHA || d3d_op == D3DTOP_DOTPRODUCT3)
        return int(d3d_op);
    return -1;
}
