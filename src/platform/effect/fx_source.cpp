#include "platform/effect/fx_source.h"

#include <algorithm>

const t_fx_function* CFxSource::FindEntry(const std::string& name, size_t uniform_args) const
{
    for (const t_fx_function& function : functions) {
        if (function.name != name)
            continue;
        const size_t uniforms = size_t(std::count_if(function.params.begin(), function.params.end(),
                                                     [](const t_fx_function_param& p) { return p.uniform; }));
        if (uniforms == uniform_args)
            return &function;
    }
    return nullptr;
}

uint64_t FxValueBytes(const t_fx_type& type, UINT elements)
{
    uint64_t bytes = 0;
    if (type.cls == D3DXPC_STRUCT) {
        for (const t_fx_member& member : type.members)
            bytes += FxValueBytes(member.type, member.elements);
    } else if (type.cls == D3DXPC_OBJECT) {
        bytes = sizeof(void*);
    } else {
        bytes = 4 * type.rows * type.columns;
    }
    return bytes * std::max(elements, 1u);
}

uint64_t FxHandleCount(const t_fx_type& type, UINT elements)
{
    if (elements > 0)
        return 1 + elements * FxHandleCount(type, 0);
    uint64_t count = 1;
    for (const t_fx_member& member : type.members)
        count += FxHandleCount(member.type, member.elements);
    return count;
}

UINT FxStructDepth(const t_fx_type& type)
{
    UINT depth = 0;
    for (const t_fx_member& member : type.members)
        depth = std::max(depth, 1 + FxStructDepth(member.type));
    return depth;
}

std::string FxTypeSignature(const t_fx_type& type, UINT elements)
{
    std::string signature = std::to_string(type.cls) + "." + std::to_string(type.type) + "." +
                            std::to_string(type.rows) + "x" + std::to_string(type.columns) + "[" +
                            std::to_string(elements) + "]";
    if (type.cls == D3DXPC_STRUCT) {
        signature += "{";
        for (const t_fx_member& member : type.members)
            signature += member.name + ":" + FxTypeSignature(member.type, member.elements) + ";";
        signature += "}";
    }
    return signature;
}

bool FxIsNumeric(const t_fx_type& type)
{
    return type.cls == D3DXPC_STRUCT || (type.cls != D3DXPC_OBJECT && type.type != D3DXPT_VOID);
}

bool FxIsTexture(D3DXPARAMETER_TYPE type)
{
    return type >= D3DXPT_TEXTURE && type <= D3DXPT_TEXTURECUBE;
}

bool FxIsSampler(D3DXPARAMETER_TYPE type)
{
    return type >= D3DXPT_SAMPLER && type <= D3DXPT_SAMPLERCUBE;
}
