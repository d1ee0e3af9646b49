// Where Direct3D 9's constant registers meet glslang's constant block.
//
// glslang packs every numeric global into one block by HLSL's cbuffer rules
// (a float after a float3 shares its register), which is not how Direct3D 9
// gives registers. So every parameter a shader reads is placed with
// register(cN) in declaration order, each starting a register of its own
// and taking FxRegisterCount registers; glslang honours the binding as the
// member's offset (16 bytes a register), and the compiler takes the final
// places from the SPIR-V member offsets. Samplers get register(sN), which
// glslang turns into their binding; one that names its register keeps it
// and the others go around it. FxPackRegisters fills the registers from a
// value as Direct3D 9 lays it out: a column_major matrix (the default)
// gives one register per column.
#include <algorithm>
#include <cstring>

#include "platform/effect/fx_compiler.h"
#include "platform/effect/fx_hlsl_text.h"
#include "platform/effect/fx_params.h"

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
    auto read = [&](const t_fx_param_decl& param) {
        return !used || std::find(used->begin(), used->end(), param.hlsl_name) != used->end();
    };
    // A sampler with a register of its own keeps it also where the shader does not read it: the
    // compiler still declares it, and two such samplers left without a register would share one.
    auto wanted = [&](const t_fx_param_decl& param) { return read(param) || param.sampler_register >= 0; };
    // Samplers with a register of their own keep it; the others go around them.
    std::vector<bool> taken;
    for (const t_fx_param_decl& param : source.params)
        if (param.sampler_register >= 0 && wanted(param))
            for (UINT r = UINT(param.sampler_register); r < UINT(param.sampler_register) + std::max(param.elements, 1u);
                 ++r) {
                taken.resize(std::max<size_t>(taken.size(), r + 1));
                taken[r] = true;
            }
    auto free_run = [&](UINT at, UINT count) {
        for (UINT r = at; r < at + count; ++r)
            if (r < taken.size() && taken[r])
                return false;
        return true;
    };
    std::vector<t_fx_placement> placements;
    UINT next[2] = {0, 0};
    bool full[2] = {false, false};
    needed[0] = needed[1] = 0;
    for (size_t i = 0; i < source.params.size(); ++i) {
        const t_fx_param_decl& param = source.params[i];
        const int bank = FxIsSampler(param.type.type) ? 1 : 0;
        if ((bank == 0 && !FxIsNumeric(param.type)) || !wanted(param))
            continue;
        const UINT count = bank ? std::max(param.elements, 1u) : FxRegisterCount(param.type, param.elements);
        const UINT limit = bank ? sampler_limit : constant_limit;
        UINT at = next[bank];
        if (bank && param.sampler_register >= 0)
            at = UINT(param.sampler_register);
        else
            while (bank && !free_run(at, count))
                ++at;
        const bool fixed = bank && param.sampler_register >= 0;
        const bool unread = !read(param);
        if ((!used || unread) && ((full[bank] && !fixed) || at + count > limit)) {
            full[bank] = full[bank] || !fixed;
            continue;
        }
        placements.push_back({i, bank ? 's' : 'c', at});
        if (!fixed)
            next[bank] = at + count;
        if (!unread)
            needed[bank] = std::max(needed[bank], at + count);
    }
    return placements;
}

void FxPackRegisters(const t_fx_type& type, UINT elements, const uint8_t* bytes, UINT count, float (*registers)[4])
{
    // Walks the value in storage order and the registers in Direct3D's:
    // one register per scalar or vector, per matrix row (row_major) or
    // column (column_major), per array element and struct member.
    UINT reg = 0;
    size_t component = 0;
    auto read = [&](D3DXPARAMETER_TYPE from) {
        // Floats, by far the most common, are stored as they are read.
        float value = 0.0f;
        if (from == D3DXPT_FLOAT)
            std::memcpy(&value, bytes + 4 * component++, 4);
        else
            FxConvert(&value, D3DXPT_FLOAT, bytes + 4 * component++, from);
        return value;
    };
    auto pack = [&](auto&& self, const t_fx_type& t, UINT n) -> void {
        for (UINT e = 0; e < std::max(n, 1u); ++e) {
            if (t.cls == D3DXPC_STRUCT) {
                for (const t_fx_member& member : t.members)
                    self(self, member.type, member.elements);
                continue;
            }
            const bool columns = t.cls == D3DXPC_MATRIX_COLUMNS;
            const UINT lines = columns ? t.columns : t.cls == D3DXPC_MATRIX_ROWS ? t.rows : 1;
            for (UINT line = 0; line < lines; ++line)
                if (reg + line < count)
                    std::fill_n(registers[reg + line], 4, 0.0f);
            for (UINT r = 0; r < t.rows; ++r)
                for (UINT c = 0; c < t.columns; ++c) {
                    const float value = read(t.type);
                    const UINT line = columns ? c : t.cls == D3DXPC_MATRIX_ROWS ? r : 0;
                    if (reg + line < count)
                        registers[reg + line][columns ? r : c] = value;
                }
            reg += lines;
        }
    };
    pack(pack, type, elements);
}
