/*
 * Turns the state and value words of effect passes and sampler_state blocks into Direct3D 9
 * numbers. A caller first looks up the state's name with FindFxState, then hands the entry it got
 * to FindFxValueName to read a word on the right-hand side. Both are linear searches through
 * constant tables, so there is nothing to set up and nothing changes between calls. The two kinds
 * of table end differently: a value-name table needs a closing entry with a null name, while a
 * state table is an array whose length the search takes from its type. A new state is a new row,
 * pointing at a value table when its kind takes names.
 */
#include "platform/effect/fx_states.h"

#include <strings.h>

#include <string>

#include "platform/d3d9/d3d9_state_types.h"

namespace {

// The empty last entry has a null name, which is what stops FindFxValueName; a table without it
// would be read past its end. ZEnable is an enum here and not a BOOL_VALUE because USEW is a third
// choice beside FALSE and TRUE.
const t_fx_value_name kZBuffer[] = {{"FALSE", D3DZB_FALSE}, {"TRUE", D3DZB_TRUE}, {"USEW", D3DZB_USEW}, {}};
// These values start at 1 (POINT 1, WIREFRAME 2, SOLID 3), so a zero is not a fill mode.
const t_fx_value_name kFill[] = {
    {"POINT", D3DFILL_POINT}, {"WIREFRAME", D3DFILL_WIREFRAME}, {"SOLID", D3DFILL_SOLID}, {}};
// PHONG is given as a plain number, the one that follows D3DSHADE_GOURAUD (2).
const t_fx_value_name kShade[] = {{"FLAT", D3DSHADE_FLAT}, {"GOURAUD", D3DSHADE_GOURAUD}, {"PHONG", 3}, {}};
// Shared by the colour and the alpha factors: SrcBlend, DestBlend, SrcBlendAlpha and
// DestBlendAlpha. A change here therefore reaches four states. The factors count from 1, so ZERO
// yields D3DBLEND_ZERO, which is 1 and not 0. The last two are plain numbers that follow on from
// D3DBLEND_BOTHINVSRCALPHA (13).
const t_fx_value_name kBlend[] = {{"ZERO", D3DBLEND_ZERO},
                                  {"ONE", D3DBLEND_ONE},
                                  {"SRCCOLOR", D3DBLEND_SRCCOLOR},
                                  {"INVSRCCOLOR", D3DBLEND_INVSRCCOLOR},
                                  {"SRCALPHA", D3DBLEND_SRCALPHA},
                                  {"INVSRCALPHA", D3DBLEND_INVSRCALPHA},
                                  {"DESTALPHA", D3DBLEND_DESTALPHA},
                                  {"INVDESTALPHA", D3DBLEND_INVDESTALPHA},
                                  {"DESTCOLOR", D3DBLEND_DESTCOLOR},
                                  {"INVDESTCOLOR", D3DBLEND_INVDESTCOLOR},
                                  {"SRCALPHASAT", D3DBLEND_SRCALPHASAT},
                                  {"BOTHSRCALPHA", D3DBLEND_BOTHSRCALPHA},
                                  {"BOTHINVSRCALPHA", D3DBLEND_BOTHINVSRCALPHA},
                                  {"BLENDFACTOR", 14},
                                  {"INVBLENDFACTOR", 15},
                                  {}};
// Serves both BlendOp and BlendOpAlpha. ADD, SUBTRACT, MIN and MAX are whole words to the lookup,
// so ADD does not match the longer ADDSIGNED of the texture operations, which sit in a table of
// their own.
const t_fx_value_name kBlendOp[] = {
    {"ADD", D3DBLENDOP_ADD}, {"SUBTRACT", D3DBLENDOP_SUBTRACT}, {"REVSUBTRACT", D3DBLENDOP_REVSUBTRACT},
    {"MIN", D3DBLENDOP_MIN}, {"MAX", D3DBLENDOP_MAX},           {}};
// CW and CCW name the winding that is culled, not the one that is kept: CullMode = CCW drops the
// counter-clockwise triangles.
const t_fx_value_name kCull[] = {{"NONE", D3DCULL_NONE}, {"CW", D3DCULL_CW}, {"CCW", D3DCULL_CCW}, {}};
// One table for the four comparison states: ZFunc, AlphaFunc, StencilFunc and CCW_StencilFunc. The
// values run from NEVER at 1 to ALWAYS at 8.
const t_fx_value_name kCmp[] = {{"NEVER", D3DCMP_NEVER},
                                {"LESS", D3DCMP_LESS},
                                {"EQUAL", D3DCMP_EQUAL},
                                {"LESSEQUAL", D3DCMP_LESSEQUAL},
                                {"GREATER", D3DCMP_GREATER},
                                {"NOTEQUAL", D3DCMP_NOTEQUAL},
                                {"GREATEREQUAL", D3DCMP_GREATEREQUAL},
                                {"ALWAYS", D3DCMP_ALWAYS},
                                {}};
// Used by the fail, depth-fail and pass operations of both the normal and the CCW_ stencil states.
// INCRSAT and DECRSAT stop at the ends of the stencil range, while INCR and DECR wrap around, so
// the pairs must not be swapped.
const t_fx_value_name kStencilOp[] = {
    {"KEEP", D3DSTENCILOP_KEEP},       {"ZERO", D3DSTENCILOP_ZERO},       {"REPLACE", D3DSTENCILOP_REPLACE},
    {"INCRSAT", D3DSTENCILOP_INCRSAT}, {"DECRSAT", D3DSTENCILOP_DECRSAT}, {"INVERT", D3DSTENCILOP_INVERT},
    {"INCR", D3DSTENCILOP_INCR},       {"DECR", D3DSTENCILOP_DECR},       {}};
// Shared by FogTableMode and FogVertexMode, which accept the same words but set different render
// states.
const t_fx_value_name kFog[] = {
    {"NONE", D3DFOG_NONE}, {"EXP", D3DFOG_EXP}, {"EXP2", D3DFOG_EXP2}, {"LINEAR", D3DFOG_LINEAR}, {}};
// Where the fixed-function lighting takes a material colour from: the material itself or one of
// the two vertex colours. The Diffuse, Specular, Ambient and Emissive source states share this
// table.
const t_fx_value_name kMaterialSource[] = {
    {"MATERIAL", D3DMCS_MATERIAL}, {"COLOR1", D3DMCS_COLOR1}, {"COLOR2", D3DMCS_COLOR2}, {}};
// One bit per channel, for a FLAGS_VALUE state: RED | GREEN | BLUE gives 1 + 2 + 4 = 7, and adding
// ALPHA gives 15. The lookup returns one bit at a time, so joining them is up to the caller.
// ColorWriteEnable and its numbered variants 1 to 3 use it.
const t_fx_value_name kColorWrite[] = {{"RED", 1}, {"GREEN", 2}, {"BLUE", 4}, {"ALPHA", 8}, {}};
// The operations of ColorOp and AlphaOp. They are consecutive numbers and not bits, so the two
// states are ENUM_VALUE and take a single word, unlike the argument states, which join words with
// '|'.
const t_fx_value_name kTextureOp[] = {{"DISABLE", D3DTOP_DISABLE},
                                      {"SELECTARG1", D3DTOP_SELECTARG1},
                                      {"SELECTARG2", D3DTOP_SELECTARG2},
                                      {"MODULATE", D3DTOP_MODULATE},
                                      {"MODULATE2X", D3DTOP_MODULATE2X},
                                      {"MODULATE4X", D3DTOP_MODULATE4X},
                                      {"ADD", D3DTOP_ADD},
                                      {"ADDSIGNED", D3DTOP_ADDSIGNED},
                                      {"ADDSIGNED2X", D3DTOP_ADDSIGNED2X},
                                      {"SUBTRACT", D3DTOP_SUBTRACT},
                                      {"ADDSMOOTH", D3DTOP_ADDSMOOTH},
                                      {"BLENDDIFFUSEALPHA", D3DTOP_BLENDDIFFUSEALPHA},
                                      {"BLENDTEXTUREALPHA", D3DTOP_BLENDTEXTUREALPHA},
                                      {"BLENDFACTORALPHA", D3DTOP_BLENDFACTORALPHA},
                                      {"BLENDTEXTUREALPHAPM", D3DTOP_BLENDTEXTUREALPHAPM},
                                      {"BLENDCURRENTALPHA", D3DTOP_BLENDCURRENTALPHA},
                                      {"PREMODULATE", D3DTOP_PREMODULATE},
                                      {"MODULATEALPHA_ADDCOLOR", D3DTOP_MODULATEALPHA_ADDCOLOR},
                                      {"MODULATECOLOR_ADDALPHA", D3DTOP_MODULATECOLOR_ADDALPHA},
                                      {"MODULATEINVALPHA_ADDCOLOR", D3DTOP_MODULATEINVALPHA_ADDCOLOR},
                                      {"MODULATEINVCOLOR_ADDALPHA", D3DTOP_MODULATEINVCOLOR_ADDALPHA},
                                      {"BUMPENVMAP", D3DTOP_BUMPENVMAP},
                                      {"BUMPENVMAPLUMINANCE", D3DTOP_BUMPENVMAPLUMINANCE},
                                      {"DOTPRODUCT3", D3DTOP_DOTPRODUCT3},
                                      {"MULTIPLYADD", D3DTOP_MULTIPLYADD},
                                      {"LERP", D3DTOP_LERP},
                                      {}};
// Mixes two sorts of words. DIFFUSE to CONSTANT are source selectors numbered 0 to 6, and
// COMPLEMENT (0x10) and ALPHAREPLICATE (0x20) are modifier bits to join to one of them: TEXTURE |
// COMPLEMENT is 2 | 0x10 = 0x12. Two selectors must not be joined, since CURRENT | TEXTURE is 1 |
// 2 = 3, which is TFACTOR.
const t_fx_value_name kTextureArg[] = {{"DIFFUSE", D3DTA_DIFFUSE},
                                       {"CURRENT", D3DTA_CURRENT},
                                       {"TEXTURE", D3DTA_TEXTURE},
                                       {"TFACTOR", D3DTA_TFACTOR},
                                       {"SPECULAR", D3DTA_SPECULAR},
                                       {"TEMP", D3DTA_TEMP},
                                       {"CONSTANT", D3DTA_CONSTANT},
                                       {"COMPLEMENT", D3DTA_COMPLEMENT},
                                       {"ALPHAREPLICATE", D3DTA_ALPHAREPLICATE},
                                       {}};
// The COUNT words are the numbers 1 to 4 and PROJECTED is a separate bit, 256, so COUNT3 |
// PROJECTED gives 259. Joining two COUNT words yields another count: COUNT1 | COUNT2 is 3.
const t_fx_value_name kTransformFlags[] = {{"DISABLE", D3DTTFF_DISABLE},
                                           {"COUNT1", D3DTTFF_COUNT1},
                                           {"COUNT2", D3DTTFF_COUNT2},
                                           {"COUNT3", D3DTTFF_COUNT3},
                                           {"COUNT4", D3DTTFF_COUNT4},
                                           {"PROJECTED", D3DTTFF_PROJECTED},
                                           {}};
// The generation modes occupy the upper 16 bits and leave the lower 16 for the index of a texture
// coordinate set. PASSTHRU is 0, so a plain number such as 1 means set 1 passed through unchanged.
const t_fx_value_name kTexCoordIndex[] = {{"PASSTHRU", D3DTSS_TCI_PASSTHRU},
                                          {"CAMERASPACENORMAL", D3DTSS_TCI_CAMERASPACENORMAL},
                                          {"CAMERASPACEPOSITION", D3DTSS_TCI_CAMERASPACEPOSITION},
                                          {"CAMERASPACEREFLECTIONVECTOR", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR},
                                          {"SPHEREMAP", D3DTSS_TCI_SPHEREMAP},
                                          {}};
// Shared by AddressU, AddressV and AddressW. The modes count from 1, so zero is not an addressing
// mode.
const t_fx_value_name kAddress[] = {
    {"WRAP", D3DTADDRESS_WRAP},     {"MIRROR", D3DTADDRESS_MIRROR},         {"CLAMP", D3DTADDRESS_CLAMP},
    {"BORDER", D3DTADDRESS_BORDER}, {"MIRRORONCE", D3DTADDRESS_MIRRORONCE}, {}};
// One table for MagFilter, MinFilter and MipFilter. It does not check which filter suits which of
// them: ANISOTROPIC is found for MipFilter just as for MinFilter. The last two are plain numbers,
// and they leave a gap after D3DTEXF_ANISOTROPIC (3), so position in the table says nothing about
// the value.
const t_fx_value_name kFilter[] = {{"NONE", D3DTEXF_NONE},
                                   {"POINT", D3DTEXF_POINT},
                                   {"LINEAR", D3DTEXF_LINEAR},
                                   {"ANISOTROPIC", D3DTEXF_ANISOTROPIC},
                                   {"PYRAMIDALQUAD", 6},
                                   {"GAUSSIANQUAD", 7},
                                   {}};

using K = EFxStateKind;
using V = EFxValueKind;

// States a pass sets. The sampler states also stand, without an index, in
// sampler_state blocks.
const t_fx_state_info kPassStates[] = {
    {"ZEnable", K::RENDER, D3DRS_ZENABLE, V::ENUM_VALUE, kZBuffer, 0},
    {"FillMode", K::RENDER, D3DRS_FILLMODE, V::ENUM_VALUE, kFill, 0},
    {"ShadeMode", K::RENDER, D3DRS_SHADEMODE, V::ENUM_VALUE, kShade, 0},
    {"ZWriteEnable", K::RENDER, D3DRS_ZWRITEENABLE, V::BOOL_VALUE, nullptr, 0},
    {"AlphaTestEnable", K::RENDER, D3DRS_ALPHATESTENABLE, V::BOOL_VALUE, nullptr, 0},
    {"LastPixel", K::RENDER, D3DRS_LASTPIXEL, V::BOOL_VALUE, nullptr, 0},
    {"SrcBlend", K::RENDER, D3DRS_SRCBLEND, V::ENUM_VALUE, kBlend, 0},
    {"DestBlend", K::RENDER, D3DRS_DESTBLEND, V::ENUM_VALUE, kBlend, 0},
    {"CullMode", K::RENDER, D3DRS_CULLMODE, V::ENUM_VALUE, kCull, 0},
    {"ZFunc", K::RENDER, D3DRS_ZFUNC, V::ENUM_VALUE, kCmp, 0},
    {"AlphaRef", K::RENDER, D3DRS_ALPHAREF, V::DWORD_VALUE, nullptr, 0},
    {"AlphaFunc", K::RENDER, D3DRS_ALPHAFUNC, V::ENUM_VALUE, kCmp, 0},
    {"DitherEnable", K::RENDER, D3DRS_DITHERENABLE, V::BOOL_VALUE, nullptr, 0},
    {"AlphaBlendEnable", K::RENDER, D3DRS_ALPHABLENDENABLE, V::BOOL_VALUE, nullptr, 0},
    {"FogEnable", K::RENDER, D3DRS_FOGENABLE, V::BOOL_VALUE, nullptr, 0},
    {"SpecularEnable", K::RENDER, D3DRS_SPECULARENABLE, V::BOOL_VALUE, nullptr, 0},
    {"FogColor", K::RENDER, D3DRS_FOGCOLOR, V::DWORD_VALUE, nullptr, 0},
    {"FogTableMode", K::RENDER, D3DRS_FOGTABLEMODE, V::ENUM_VALUE, kFog, 0},
    {"FogStart", K::RENDER, D3DRS_FOGSTART, V::FLOAT_VALUE, nullptr, 0},
    {"FogEnd", K::RENDER, D3DRS_FOGEND, V::FLOAT_VALUE, nullptr, 0},
    {"FogDensity", K::RENDER, D3DRS_FOGDENSITY, V::FLOAT_VALUE, nullptr, 0},
    {"RangeFogEnable", K::RENDER, D3DRS_RANGEFOGENABLE, V::BOOL_VALUE, nullptr, 0},
    {"StencilEnable", K::RENDER, D3DRS_STENCILENABLE, V::BOOL_VALUE, nullptr, 0},
    {"StencilFail", K::RENDER, D3DRS_STENCILFAIL, V::ENUM_VALUE, kStencilOp, 0},
    {"StencilZFail", K::RENDER, D3DRS_STENCILZFAIL, V::ENUM_VALUE, kStencilOp, 0},
    {"StencilPass", K::RENDER, D3DRS_STENCILPASS, V::ENUM_VALUE, kStencilOp, 0},
    {"StencilFunc", K::RENDER, D3DRS_STENCILFUNC, V::ENUM_VALUE, kCmp, 0},
    {"StencilRef", K::RENDER, D3DRS_STENCILREF, V::DWORD_VALUE, nullptr, 0},
    {"StencilMask", K::RENDER, D3DRS_STENCILMASK, V::DWORD_VALUE, nullptr, 0},
    {"StencilWriteMask", K::RENDER, D3DRS_STENCILWRITEMASK, V::DWORD_VALUE, nullptr, 0},
    {"TextureFactor", K::RENDER, D3DRS_TEXTUREFACTOR, V::DWORD_VALUE, nullptr, 0},
    {"Clipping", K::RENDER, D3DRS_CLIPPING, V::BOOL_VALUE, nullptr, 0},
    {"Lighting", K::RENDER, D3DRS_LIGHTING, V::BOOL_VALUE, nullptr, 0},
    {"Ambient", K::RENDER, D3DRS_AMBIENT, V::DWORD_VALUE, nullptr, 0},
    {"FogVertexMode", K::RENDER, D3DRS_FOGVERTEXMODE, V::ENUM_VALUE, kFog, 0},
    {"ColorVertex", K::RENDER, D3DRS_COLORVERTEX, V::BOOL_VALUE, nullptr, 0},
    {"LocalViewer", K::RENDER, D3DRS_LOCALVIEWER, V::BOOL_VALUE, nullptr, 0},
    {"NormalizeNormals", K::RENDER, D3DRS_NORMALIZENORMALS, V::BOOL_VALUE, nullptr, 0},
    {"DiffuseMaterialSource", K::RENDER, D3DRS_DIFFUSEMATERIALSOURCE, V::ENUM_VALUE, kMaterialSource, 0},
    {"SpecularMaterialSource", K::RENDER, D3DRS_SPECULARMATERIALSOURCE, V::ENUM_VALUE, kMaterialSource, 0},
    {"AmbientMaterialSource", K::RENDER, D3DRS_AMBIENTMATERIALSOURCE, V::ENUM_VALUE, kMaterialSource, 0},
    {"EmissiveMaterialSource", K::RENDER, D3DRS_EMISSIVEMATERIALSOURCE, V::ENUM_VALUE, kMaterialSource, 0},
    {"VertexBlend", K::RENDER, D3DRS_VERTEXBLEND, V::DWORD_VALUE, nullptr, 0},
    {"ClipPlaneEnable", K::RENDER, D3DRS_CLIPPLANEENABLE, V::DWORD_VALUE, nullptr, 0},
    {"PointSize", K::RENDER, D3DRS_POINTSIZE, V::FLOAT_VALUE, nullptr, 0},
    {"PointSize_Min", K::RENDER, D3DRS_POINTSIZE_MIN, V::FLOAT_VALUE, nullptr, 0},
    {"PointSpriteEnable", K::RENDER, D3DRS_POINTSPRITEENABLE, V::BOOL_VALUE, nullptr, 0},
    {"PointScaleEnable", K::RENDER, D3DRS_POINTSCALEENABLE, V::BOOL_VALUE, nullptr, 0},
    {"PointScale_A", K::RENDER, D3DRS_POINTSCALE_A, V::FLOAT_VALUE, nullptr, 0},
    {"PointScale_B", K::RENDER, D3DRS_POINTSCALE_B, V::FLOAT_VALUE, nullptr, 0},
    {"PointScale_C", K::RENDER, D3DRS_POINTSCALE_C, V::FLOAT_VALUE, nullptr, 0},
    {"MultiSampleAntialias", K::RENDER, D3DRS_MULTISAMPLEANTIALIAS, V::BOOL_VALUE, nullptr, 0},
    {"MultiSampleMask", K::RENDER, D3DRS_MULTISAMPLEMASK, V::DWORD_VALUE, nullptr, 0},
    {"PointSize_Max", K::RENDER, D3DRS_POINTSIZE_MAX, V::FLOAT_VALUE, nullptr, 0},
    {"ColorWriteEnable", K::RENDER, D3DRS_COLORWRITEENABLE, V::FLAGS_VALUE, kColorWrite, 0},
    {"BlendOp", K::RENDER, D3DRS_BLENDOP, V::ENUM_VALUE, kBlendOp, 0},
    {"ScissorTestEnable", K::RENDER, D3DRS_SCISSORTESTENABLE, V::BOOL_VALUE, nullptr, 0},
    {"SlopeScaleDepthBias", K::RENDER, D3DRS_SLOPESCALEDEPTHBIAS, V::FLOAT_VALUE, nullptr, 0},
    {"AntialiasedLineEnable", K::RENDER, D3DRS_ANTIALIASEDLINEENABLE, V::BOOL_VALUE, nullptr, 0},
    {"TwoSidedStencilMode", K::RENDER, D3DRS_TWOSIDEDSTENCILMODE, V::BOOL_VALUE, nullptr, 0},
    {"CCW_StencilFail", K::RENDER, D3DRS_CCW_STENCILFAIL, V::ENUM_VALUE, kStencilOp, 0},
    {"CCW_StencilZFail", K::RENDER, D3DRS_CCW_STENCILZFAIL, V::ENUM_VALUE, kStencilOp, 0},
    {"CCW_StencilPass", K::RENDER, D3DRS_CCW_STENCILPASS, V::ENUM_VALUE, kStencilOp, 0},
    {"CCW_StencilFunc", K::RENDER, D3DRS_CCW_STENCILFUNC, V::ENUM_VALUE, kCmp, 0},
    {"ColorWriteEnable1", K::RENDER, D3DRS_COLORWRITEENABLE1, V::FLAGS_VALUE, kColorWrite, 0},
    {"ColorWriteEnable2", K::RENDER, D3DRS_COLORWRITEENABLE2, V::FLAGS_VALUE, kColorWrite, 0},
    {"ColorWriteEnable3", K::RENDER, D3DRS_COLORWRITEENABLE3, V::FLAGS_VALUE, kColorWrite, 0},
    {"BlendFactor", K::RENDER, D3DRS_BLENDFACTOR, V::DWORD_VALUE, nullptr, 0},
    {"SRGBWriteEnable", K::RENDER, D3DRS_SRGBWRITEENABLE, V::BOOL_VALUE, nullptr, 0},
    {"DepthBias", K::RENDER, D3DRS_DEPTHBIAS, V::FLOAT_VALUE, nullptr, 0},
    {"SeparateAlphaBlendEnable", K::RENDER, D3DRS_SEPARATEALPHABLENDENABLE, V::BOOL_VALUE, nullptr, 0},
    {"SrcBlendAlpha", K::RENDER, D3DRS_SRCBLENDALPHA, V::ENUM_VALUE, kBlend, 0},
    {"DestBlendAlpha", K::RENDER, D3DRS_DESTBLENDALPHA, V::ENUM_VALUE, kBlend, 0},
    {"BlendOpAlpha", K::RENDER, D3DRS_BLENDOPALPHA, V::ENUM_VALUE, kBlendOp, 0},

    {"ColorOp", K::STAGE, D3DTSS_COLOROP, V::ENUM_VALUE, kTextureOp, kD3DStageCount},
    {"ColorArg0", K::STAGE, D3DTSS_COLORARG0, V::FLAGS_VALUE, kTextureArg, kD3DStageCount},
    {"ColorArg1", K::STAGE, D3DTSS_COLORARG1, V::FLAGS_VALUE, kTextureArg, kD3DStageCount},
    {"ColorArg2", K::STAGE, D3DTSS_COLORARG2, V::FLAGS_VALUE, kTextureArg, kD3DStageCount},
    {"AlphaOp", K::STAGE, D3DTSS_ALPHAOP, V::ENUM_VALUE, kTextureOp, kD3DStageCount},
    {"AlphaArg0", K::STAGE, D3DTSS_ALPHAARG0, V::FLAGS_VALUE, kTextureArg, kD3DStageCount},
    {"AlphaArg1", K::STAGE, D3DTSS_ALPHAARG1, V::FLAGS_VALUE, kTextureArg, kD3DStageCount},
    {"AlphaArg2", K::STAGE, D3DTSS_ALPHAARG2, V::FLAGS_VALUE, kTextureArg, kD3DStageCount},
    {"ResultArg", K::STAGE, D3DTSS_RESULTARG, V::FLAGS_VALUE, kTextureArg, kD3DStageCount},
    {"BumpEnvMat00", K::STAGE, D3DTSS_BUMPENVMAT00, V::FLOAT_VALUE, nullptr, kD3DStageCount},
    {"BumpEnvMat01", K::STAGE, D3DTSS_BUMPENVMAT01, V::FLOAT_VALUE, nullptr, kD3DStageCount},
    {"BumpEnvMat10", K::STAGE, D3DTSS_BUMPENVMAT10, V::FLOAT_VALUE, nullptr, kD3DStageCount},
    {"BumpEnvMat11", K::STAGE, D3DTSS_BUMPENVMAT11, V::FLOAT_VALUE, nullptr, kD3DStageCount},
    {"BumpEnvLScale", K::STAGE, D3DTSS_BUMPENVLSCALE, V::FLOAT_VALUE, nullptr, kD3DStageCount},
    {"BumpEnvLOffset", K::STAGE, D3DTSS_BUMPENVLOFFSET, V::FLOAT_VALUE, nullptr, kD3DStageCount},
    {"TexCoordIndex", K::STAGE, D3DTSS_TEXCOORDINDEX, V::FLAGS_VALUE, kTexCoordIndex, kD3DStageCount},
    {"TextureTransformFlags", K::STAGE, D3DTSS_TEXTURETRANSFORMFLAGS, V::FLAGS_VALUE, kTransformFlags, kD3DStageCount},
    {"Constant", K::STAGE, D3DTSS_CONSTANT, V::DWORD_VALUE, nullptr, kD3DStageCount},

    {"VertexShader", K::VERTEX_SHADER, 0, V::SHADER_VALUE, nullptr, 0},
    {"PixelShader", K::PIXEL_SHADER, 0, V::SHADER_VALUE, nullptr, 0},
    {"Texture", K::TEXTURE, 0, V::TEXTURE_VALUE, nullptr, kD3DSamplerCount},
    {"Sampler", K::SAMPLER_BIND, 0, V::SAMPLER_VALUE, nullptr, kD3DSamplerCount},
};

// These rows serve both blocks, which is why they stand apart from kPassStates. The unit count
// applies to the indexed form in a pass, such as MinFilter[2]. None of the names occurs in
// kPassStates, and it must stay so, because FindFxState looks here first and would hide the pass
// state.
const t_fx_state_info kSamplerStates[] = {
    {"AddressU", K::SAMPLER, D3DSAMP_ADDRESSU, V::ENUM_VALUE, kAddress, kD3DSamplerCount},
    {"AddressV", K::SAMPLER, D3DSAMP_ADDRESSV, V::ENUM_VALUE, kAddress, kD3DSamplerCount},
    {"AddressW", K::SAMPLER, D3DSAMP_ADDRESSW, V::ENUM_VALUE, kAddress, kD3DSamplerCount},
    {"BorderColor", K::SAMPLER, D3DSAMP_BORDERCOLOR, V::DWORD_VALUE, nullptr, kD3DSamplerCount},
    {"MagFilter", K::SAMPLER, D3DSAMP_MAGFILTER, V::ENUM_VALUE, kFilter, kD3DSamplerCount},
    {"MinFilter", K::SAMPLER, D3DSAMP_MINFILTER, V::ENUM_VALUE, kFilter, kD3DSamplerCount},
    {"MipFilter", K::SAMPLER, D3DSAMP_MIPFILTER, V::ENUM_VALUE, kFilter, kD3DSamplerCount},
    {"MipMapLodBias", K::SAMPLER, D3DSAMP_MIPMAPLODBIAS, V::FLOAT_VALUE, nullptr, kD3DSamplerCount},
    {"MaxMipLevel", K::SAMPLER, D3DSAMP_MAXMIPLEVEL, V::DWORD_VALUE, nullptr, kD3DSamplerCount},
    {"MaxAnisotropy", K::SAMPLER, D3DSAMP_MAXANISOTROPY, V::DWORD_VALUE, nullptr, kD3DSamplerCount},
    {"SRGBTexture", K::SAMPLER, D3DSAMP_SRGBTEXTURE, V::BOOL_VALUE, nullptr, kD3DSamplerCount},
    {"ElementIndex", K::SAMPLER, D3DSAMP_ELEMENTINDEX, V::DWORD_VALUE, nullptr, kD3DSamplerCount},
    {"DMapOffset", K::SAMPLER, D3DSAMP_DMAPOFFSET, V::DWORD_VALUE, nullptr, kD3DSamplerCount},
};

// A sampler_state block's texture.
const t_fx_state_info kSamplerTexture = {"Texture", K::TEXTURE, 0, V::TEXTURE_VALUE, nullptr, 0};

// Compares a piece of the effect text with a table name, ignoring case: "zenable" equals
// "ZEnable". The table name must not be null, so callers stop at a closing entry before they get
// here.
bool SameName(std::string_view a, const char* b)
{
    // The lengths are compared first, since strncasecmp alone would accept a prefix: "FogEn" would
    // match both FogEnable and FogEnd. The view need not end with a zero byte, so the comparison
    // is bounded by its size and does not run into the text behind the word.
    return a.size() == std::char_traits<char>::length(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// Taking the table by reference lets the compiler deduce N, so a state table needs no closing
// entry and must not get one: its null name would go straight into SameName. A pointer to the
// first row would lose the length and not compile here.
template <size_t N>
const t_fx_state_info* FindIn(const t_fx_state_info (&table)[N], std::string_view name)
{
    // The first match wins, so a second row with the same name in one table would be out of reach.
    for (const t_fx_state_info& state : table)
        if (SameName(name, state.name))
            return &state;
    // An unknown name, and an empty one too, ends here as null. A row that is found lives in a
    // constant table with static storage, so the pointer can be kept for as long as the program
    // runs, as t_fx_state does in its info field.
    return nullptr;
}

}  // namespace

// The same name can give different rows in the two blocks. Texture in a pass is the row with
// kD3DSamplerCount units, and in a sampler_state block the one with 0 units, as the sampler itself
// says which unit is meant.
const t_fx_state_info* FindFxState(EFxStateBlock block, std::string_view name)
{
    // Sampler states are valid in both blocks, so they are tried before the block matters. The row
    // is the same in either case and still shows its unit count in a sampler_state block, where no
    // index is written.
    if (const t_fx_state_info* state = FindIn(kSamplerStates, name))
        return state;
    // Beyond the sampler states, a sampler_state block knows just Texture. Returning here keeps
    // pass states out of it: ZEnable or VertexShader in such a block gives null.
    if (block == EFxStateBlock::SAMPLER_STATE)
        return SameName(name, kSamplerTexture.name) ? &kSamplerTexture : nullptr;
    // What is left is a pass, where render states, stage states, shaders, Texture and Sampler are
    // looked up; null means that the pass has no such state.
    return FindIn(kPassStates, name);
}

// Resolves a single word. For a FLAGS_VALUE state the caller splits at '|', calls this for each
// part and joins the results. When the word is not found, *value keeps what it held before, so the
// result must be tested before the value is used.
bool FindFxValueName(const t_fx_state_info& state, std::string_view name, DWORD* value)
{
    // States without a value table have null names, so the loop ends at once and such a state
    // reports no match. Otherwise the walk stops at the entry with the null name.
    for (const t_fx_value_name* entry = state.names; entry && entry->name; ++entry) {
        if (SameName(name, entry->name)) {
            *value = entry->value;
            return true;
        }
    }
    // False does not mean that the assignment is wrong: a number, or TRUE for a BOOL_VALUE state,
    // is not in a table either and has to be read in another way.
    return false;
}
