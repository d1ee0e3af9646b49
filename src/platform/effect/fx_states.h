// The state vocabulary of effect passes and sampler_state blocks: each
// state's name, what it sets on the device and how its value reads. Value
// names and state names compare without regard to case.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/d3d9/d3d9_types.h"

// What a state sets.
enum class EFxStateKind : uint8_t {
    RENDER,         // SetRenderState(id)
    STAGE,          // SetTextureStageState(index, id)
    SAMPLER,        // SetSamplerState(index, id); the sampler's own in a sampler_state
    TEXTURE,        // SetTexture(index) from a texture parameter
    SAMPLER_BIND,   // Sampler[index]: a sampler parameter's states and texture on that unit
    VERTEX_SHADER,  // the pass's vertex shader
    PIXEL_SHADER,   // the pass's pixel shader
};

// How a state's value reads.
enum class EFxValueKind : uint8_t {
    DWORD_VALUE,  // a number
    FLOAT_VALUE,  // a number, stored as the float's bits
    BOOL_VALUE,   // TRUE/FALSE or a number
    ENUM_VALUE,   // value names of the state's table, or a number
    FLAGS_VALUE,  // value names joined by '|', or a number
    TEXTURE_VALUE,
    SAMPLER_VALUE,
    SHADER_VALUE,
};

struct t_fx_value_name {
    const char* name;
    DWORD value;
};

struct t_fx_state_info {
    const char* name;
    EFxStateKind kind;
    DWORD id;  // the Direct3D state number (0 where the kind says it all)
    EFxValueKind value;
    const t_fx_value_name* names;  // for ENUM_VALUE and FLAGS_VALUE, ending with a null name
    UINT units;                    // how many indices Name[i] takes; 0 for states without one
};

// Where a state stands.
enum class EFxStateBlock : uint8_t { PASS, SAMPLER_STATE };

// The state of that name in the block, or null.
const t_fx_state_info* FindFxState(EFxStateBlock block, std::string_view name);

// The value of a name in the state's table; false when it has none.
bool FindFxValueName(const t_fx_state_info& state, std::string_view name, DWORD* value);
