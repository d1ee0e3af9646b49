// Where Direct3D 9's constant registers meet glslang's constant block.
//
// glslang packs every numeric global into one block by HLSL's cbuffer rules
// (a float after a float3 shares its register), which is not how Direct3D 9
// gives registers. So every parameter a shader reads is placed with
// register(cN) in declaration order, each starting a register of its own
// and taking FxRegisterCount registers; glslang honours the binding as the
// member's offset (16 bytes a register), and the compiler takes the final
// places from the SPIR-V member offsets. Samplers get register(sN), which
// glslang turns into their binding.
#include <algorithm>

#include "platform/effect/fx_compiler.h"
#include "platform/effect/fx_hlsl_text.h"

UINT FxRegisterCount(const t_fx_type& type, UINT elements)
{
    UINT each = 1;
    if (type.cls == D3DXPC_STRUCT) {
        each = 0;
        for (const t_fx_member& member : type.members)
            each += FxRegisterCount(member.type, member.elements);
    } else if (type.cls == D3DXPC_MATRIX_ROWS) {
        each = type.rows;
    } else if (type.cls == D3DXPC_MATRIX_COLUMNS) {
        each = type.columns;
    }
    return each * std::max(elements, 1u);
}

std::vector<t_fx_placement> FxPlaceParameters(const CFxSource& source, const std::vector<std::string>* used,
                                              UINT constant_limit, UINT sampler_limit, UINT needed[2])
{
    std::vector<t_fx_placement> placements;
    UINT next[2] = {0, 0};
    bool full[2] = {false, false};
    for (size_t i = 0; i < source.params.size(); ++i) {
        const t_fx_param_decl& param = source.params[i];
        const int bank = FxIsSampler(param.type.type) ? 1 : 0;
        if (bank == 0 && !FxIsNumeric(param.type))
            continue;
        if (used && std::find(used->begin(), used->end(), param.hlsl_name) == used->end())
            continue;
        const UINT count = bank ? std::max(param.elements, 1u) : FxRegisterCount(param.type, param.elements);
        const UINT limit = bank ? sampler_limit : constant_limit;
        if (!used && (full[bank] || next[bank] + count > limit)) {
            full[bank] = true;
            continue;
        }
        placements.push_back({i, bank ? 's' : 'c', next[bank]});
        next[bank] += count;
    }
    needed[0] = next[0];
    needed[1] = next[1];
    return placements;
}
