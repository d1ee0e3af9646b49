// Where the engine's state values meet Direct3D's: one table row per
// render-state id and per sampler kind, and the conversions both ways. The
// Direct3D device's state operations (rend_dx8_states.cpp) go through here
// and nowhere else.
#pragma once

#include "platform/d3d9/d3d9_state_types.h"
#include "render/render_types.h"

// How an engine value becomes the Direct3D value of a state.
enum EStateMapKind : uint8_t {
    STATEMAP_VALUE,        // passed through (32 bits)
    STATEMAP_TRUE_IF_SET,  // any non-zero value is TRUE; reads back unchanged
    STATEMAP_TABLE,        // engine value i is table[i]; read back by the inverse table
    STATEMAP_TEXTURE,      // the texture of stage 0
    STATEMAP_FOG_MODE,     // the table mode (table), and fog on for every mode but 0
    STATEMAP_EMISSIVE,     // always COLOR1; reads back 1 for COLOR1, else 0
    STATEMAP_BLEND_OP,     // engine 0-4 (table); reads back 0 for a value outside it; another value stops
    STATEMAP_ADDRESS_UV,   // sampler kind 3: U and V together, reads back U (table)
    STATEMAP_STAGE_ARG,    // texture arguments (TextureArgToD3D)
    STATEMAP_TEX_TRANSFORM, // texture-transform flags (TexTransformToD3D)
};

struct t_state_map {
    EStateMapKind kind;
    uint32_t state;            // D3DRENDERSTATETYPE, D3DSAMPLERSTATETYPE or D3DTEXTURESTAGESTATETYPE; 0 unassigned
    bool stage_state;          // sampler kinds that are texture-stage states
    const uint32_t* table;     // the table kinds: Direct3D value of each engine value
    int count;
};

// The row of a render-state id, or null for an unassigned one (0, 8, 37, outside 1-48).
const t_state_map* RenderStateMap(int id);
// The row of a sampler kind, or null outside 0-13.
const t_state_map* SamplerStateMap(int kind);

// What an engine value of a row comes to.
enum EStateValue {
    STATEVALUE_OK,       // *d3d holds the Direct3D value (0 for the texture kind, which the caller binds)
    STATEVALUE_REFUSED,  // outside the engine range of the row
    STATEVALUE_MISUSE,   // a blend operation outside 0-4: an internal error
};
// The engine value of a row as its Direct3D value.
EStateValue StateValueToD3D(const t_state_map& map, RSValue value, uint32_t* d3d);
// The Direct3D value of a row as the engine value, -1 when the engine has none (texture
// arguments with a modifier among them).
RSValue StateValueFromD3D(const t_state_map& map, uint32_t d3d);

// The Direct3D operation a stage-operation code (EStageOp) stands for in a colour operation, 0
// for a code without one (14, 15, outside 1-30).
uint32_t StageOpToD3D(int op);
// The code a Direct3D stage operation reads back as: 1-17, 20, 21 and 24 as they are,
// MODULATEALPHA_ADDCOLOR as STAGEOP_ADD, -1 for every other.
int StageOpFromD3D(uint32_t d3d_op);
