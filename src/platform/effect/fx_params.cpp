/*
 * Creates the stored value of an effect parameter and converts single components between number
 * types. MakeFxStorage fills one of three arrays by the kind of type: strings, textures or bytes.
 * For numbers it asks ComponentTypes for a flat list of component types, so that literal i is
 * written as type i at byte 4 * i.
 */
#include "platform/effect/fx_params.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9_texture.h"

namespace {

// The component types of a numeric value in storage order.
void ComponentTypes(const t_fx_type& type, UINT elements, std::vector<D3DXPARAMETER_TYPE>* out)
{
    // 0 elements means a single value and runs once. A struct {float2 a; int b[2];} gives FLOAT,
    // FLOAT, INT, INT.
    for (UINT e = 0; e < std::max(elements, 1u); ++e) {
        if (type.cls == D3DXPC_STRUCT) {
            for (const t_fx_member& member : type.members)
                ComponentTypes(member.type, member.elements, out);
        } else {
            out->insert(out->end(), type.rows * type.columns, type.type);
        }
    }
}

}  // namespace

// Each non-null texture gives back the one reference it holds; copying is deleted, so no second
// object releases it again.
t_fx_storage::~t_fx_storage()
{
    for (IDirect3DBaseTexture9* texture : textures)
        if (texture)
            texture->Release();
}

std::shared_ptr<t_fx_storage> MakeFxStorage(const t_fx_type& type, UINT elements,
                                            const std::vector<t_fx_literal>& initial)
{
    auto storage = std::make_shared<t_fx_storage>();
    const UINT slots = std::max(elements, 1u);
    if (type.type == D3DXPT_STRING) {
        storage->strings.resize(slots);
        // Surplus constants are ignored and slots without one stay empty; numbers follow the same
        // rule with zeros.
        for (size_t i = 0; i < initial.size() && i < slots; ++i)
            storage->strings[i] = initial[i].text;
    } else if (FxIsTexture(type.type)) {
        storage->textures.assign(slots, nullptr);
    } else if (FxIsNumeric(type)) {
        storage->bytes.assign(FxTypeBytes(type, elements), 0);
        std::vector<D3DXPARAMETER_TYPE> types;
        ComponentTypes(type, elements, &types);
        for (size_t i = 0; i < initial.size() && i < types.size(); ++i) {
            const double number = initial[i].number;
            if (types[i] == D3DXPT_FLOAT) {
                const float value = float(number);
                std::memcpy(&storage->bytes[4 * i], &value, 4);
            } else {
                // Whole numbers up to 32 bits keep their bits (0xFFFFFFFF is -1).
                const int32_t value = types[i] == D3DXPT_BOOL                   ? int32_t(number != 0.0)
                                      : number >= 0.0 && number < 4294967296.0  ? int32_t(uint32_t(number))
                                      : number < 0.0 && number >= -2147483648.0 ? int32_t(number)
                                                                                : 0;
                std::memcpy(&storage->bytes[4 * i], &value, 4);
            }
        }
    }
    return storage;
}

void FxConvert(void* out, D3DXPARAMETER_TYPE out_type, const void* in, D3DXPARAMETER_TYPE in_type)
{
    float number = 0.0f;
    int32_t whole = 0;
    // The input is copied to a local before anything is written, so `in` and `out` may be the same
    // component.
    std::memcpy(in_type == D3DXPT_FLOAT ? static_cast<void*>(&number) : &whole, in, 4);
    if (in_type == D3DXPT_FLOAT) {
        // Truncated, and held within int's range (NaN reads as 0).
        whole = number >= 2147483647.0f    ? INT32_MAX
                : number <= -2147483648.0f ? INT32_MIN
                : number == number         ? int32_t(number)
                                           : 0;
        // Tests the float itself, not the truncated value: 0.5 is true as BOOL but 0 as int.
        if (out_type == D3DXPT_BOOL)
            whole = number != 0.0f;
    } else {
        number = in_type == D3DXPT_BOOL ? (whole != 0 ? 1.0f : 0.0f) : float(whole);
    }
    if (out_type == D3DXPT_FLOAT)
        std::memcpy(out, &number, 4);
    else {
        // Stored as 0 or 1, whatever the source: an int 7 becomes 1.
        const int32_t stored = out_type == D3DXPT_BOOL ? int32_t(whole != 0) : whole;
        std::memcpy(out, &stored, 4);
    }
}
