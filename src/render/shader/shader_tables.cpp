/*
 * Translates the small codes stored in shader records into the device's values, one constant table
 * per kind of code. Each ToDevice function passes its table to Lookup, which gives -1 for a code
 * outside it. Order is the whole mapping: an entry's position is its script code, so inserting or
 * moving one changes what stored codes mean.
 */
#include "render/shader/shader_tables.h"

#include "render/render_types.h"

namespace {

// N is deduced from the array argument, so the bound follows the table when entries are added.
template <int N>
int Lookup(const int (&table)[N], int code)
{
    return code >= 0 && code < N ? table[code] : -1;
}

// Positions 6 and 7 must stay source alpha and its inverse, because BlendsAlphaOverInverse
// compares the raw codes with those numbers.
const int kBlend[] = {BLEND_ZERO,         BLEND_ONE,        BLEND_SRCCOLOR,     BLEND_INVSRCCOLOR, BLEND_DESTCOLOR,
                      BLEND_INVDESTCOLOR, BLEND_SRCALPHA,   BLEND_INVSRCALPHA,  BLEND_DESTALPHA,   BLEND_INVDESTALPHA,
                      BLEND_SRCALPHASAT,  BLEND_BOTHSRCALPHA, BLEND_BOTHINVSRCALPHA};
// The device's addressing modes: 0 wrap, 1 mirror, 2 clamp, 3 border.
const int kAddress[] = {0, 2, 1, 3};
// Covers codes 0 to 18. Code 19, "TOP_USER", has no entry and gives -1; such a stage carries its
// operations in color_op and alpha_op.
const int kTextureOp[] = {STAGEOP_DISABLE,           STAGEOP_COPYPREV,          STAGEOP_COPYCURRENT,
                          STAGEOP_INVCOPYPREV,       STAGEOP_INVCOPYCURRENT,    STAGEOP_ADD,
                          STAGEOP_ADDSIGNED,         STAGEOP_ADDSIGNED2X,       STAGEOP_ADDSMOOTH,
                          STAGEOP_SUBTRACT,          STAGEOP_MODULATE,          STAGEOP_MODULATE2X,
                          STAGEOP_MODULATE4X,        STAGEOP_BLENDDIFFUSEALPHA, STAGEOP_BLENDTEXTUREALPHA,
                          STAGEOP_BLENDCURRENTALPHA, STAGEOP_DOTPRODUCT3,       STAGEOP_MODULATEALPHA,
                          STAGEOP_REPLICATEALPHA};
// Numbered apart from kTextureOp: here 1 is COPYCURRENT and 2 is COPYPREV, the reverse of that
// table.
const int kUserColorOp[] = {STAGEOP_DISABLE,    STAGEOP_COPYCURRENT, STAGEOP_COPYPREV,
                            STAGEOP_MODULATE,   STAGEOP_MODULATE2X,  STAGEOP_MODULATE4X,
                            STAGEOP_ADD,        STAGEOP_SUBTRACT,    STAGEOP_BLENDTEXTUREALPHA};
// Has no disable entry, so codes differ from the colour ones: MODULATE is 2 here but 3 there.
const int kUserAlphaOp[] = {STAGEOP_COPYCURRENT, STAGEOP_COPYPREV, STAGEOP_MODULATE, STAGEOP_ADD, STAGEOP_SUBTRACT};
// SARG_NOT_SET (4) lies just past the end and so gives -1.
const int kStageArg[] = {TEXARG_CURRENT, TEXARG_DIFFUSE, TEXARG_TEXTURE, TEXARG_TFACTOR};

// Must keep the order of kTextureOp, plus a last name for code 19.
const char* const kTextureOpNames[] = {
    "TEXTUREOP_DISABLE",           "TEXTUREOP_COPYPREV",          "TEXTUREOP_COPYCURRENT",
    "TEXTUREOP_INVCOPYPREV",       "TEXTUREOP_INVCOPYCURRENT",    "TEXTUREOP_ADD",
    "TEXTUREOP_ADDSIGNED",         "TEXTUREOP_ADDSIGNED2X",       "TEXTUREOP_ADDSMOOTH",
    "TEXTUREOP_SUBTRACT",          "TEXTUREOP_MODULATE",          "TEXTUREOP_MODULATE2X",
    "TEXTUREOP_MODULATE4X",        "TEXTUREOP_BLENDDIFFUSEALPHA", "TEXTUREOP_BLENDTEXTUREALPHA",
    "TEXTUREOP_BLENDCURRENTALPHA", "TEXTUREOP_DOTPRODUCT3",       "TEXTUREOP_MODULATEALPHA",
    "TEXTUREOP_REPLICATEALPHA",    "TEXTUREOP_USER"};

} // namespace

int ShaderBlendToDevice(int code) { return Lookup(kBlend, code); }
// Clamp and mirror trade places: script code 1 (clamp) gives 2.
int ShaderAddressToDevice(int code) { return Lookup(kAddress, code); }
int ShaderTextureOpToDevice(int code) { return Lookup(kTextureOp, code); }
int ShaderUserColorOpToDevice(int code) { return Lookup(kUserColorOp, code); }
int ShaderUserAlphaOpToDevice(int code) { return Lookup(kUserAlphaOp, code); }
int ShaderStageArgToDevice(int code) { return Lookup(kStageArg, code); }

const char* ShaderTextureOpName(int code)
{
    return code >= 0 && code < int(sizeof(kTextureOpNames) / sizeof(kTextureOpNames[0])) ? kTextureOpNames[code]
                                                                                          : nullptr;
}
