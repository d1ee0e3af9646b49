// The value calls of ID3DXEffect: raw values, typed scalars and arrays,
// vectors, matrices, strings and textures, with D3DX's conversions between
// BOOL, int and float and its rules on which parameters take which call.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9_texture.h"
#include "platform/effect/d3dx_effect.h"
#include "platform/effect/fx_effect_body.h"

namespace {

// Numbers that are not a struct: scalars, vectors, matrices and arrays of them.
bool IsPlain(const t_fx_node* node)
{
    // A null node fails first, so the helpers can take the result of Node() without a test of
    // their own. SetValue and GetValue use FxIsNumeric without the struct test.
    return node && FxIsNumeric(node->type) && node->type.cls != D3DXPC_STRUCT;
}

// Looks at the dimensions and not at the class, so a float1x1 counts as a scalar too. An array of
// floats does not.
bool IsScalar(const t_fx_node* node)
{
    return IsPlain(node) && node->elements == 0 && node->type.rows == 1 && node->type.columns == 1;
}

// A float vector of 3 or 4 columns, which SetInt and GetInt read as a colour.
bool IsColor(const t_fx_node* node)
{
    // An int4 or an array of float4 fails here and falls to the scalar path, which refuses it.
    return IsPlain(node) && node->elements == 0 && node->type.type == D3DXPT_FLOAT && node->type.cls == D3DXPC_VECTOR &&
           (node->type.columns == 3 || node->type.columns == 4);
}

// For numeric nodes the offset counts bytes. The node is const but its storage is not, which is
// how setters write through it.
uint8_t* Data(const t_fx_node* node)
{
    return node->storage->bytes.data() + node->offset;
}

// For textures the offset counts slots, not bytes, and the elements of an array lie side by side.
// The result is a reference so that SetTexture can replace the pointer in place.
IDirect3DBaseTexture9*& TextureSlot(const t_fx_node* node, size_t element = 0)
{
    return node->storage->textures[node->offset + element];
}

// A scalar parameter's one component.
template <class T>
HRESULT SetOne(const t_fx_node* node, T value, D3DXPARAMETER_TYPE type)
{
    if (!IsScalar(node))
        return D3DERR_INVALIDCALL;
    // FxConvert takes the destination first, then the source. The parameter keeps its own type:
    // SetFloat on an int parameter stores an int.
    FxConvert(Data(node), node->type.type, &value, type);
    return D3D_OK;
}

template <class T>
HRESULT GetOne(const t_fx_node* node, T* value, D3DXPARAMETER_TYPE type)
{
    // The null test on the output also catches a null passed to GetInt for a colour parameter.
    if (!IsScalar(node) || !value)
        return D3DERR_INVALIDCALL;
    FxConvert(value, type, Data(node), node->type.type);
    return D3D_OK;
}

// Up to `count` components of a plain parameter, in storage order.
template <class T>
HRESULT SetMany(const t_fx_node* node, const T* values, UINT count, D3DXPARAMETER_TYPE type)
{
    if (!IsPlain(node) || !values)
        return D3DERR_INVALIDCALL;
    // Components take 4 bytes, so a float4x4 of 64 bytes holds 16. A count of 20 writes 16 and
    // still succeeds, and a smaller count leaves the rest of the parameter as it was.
    for (UINT i = 0; i < std::min(count, node->bytes / 4); ++i)
        FxConvert(Data(node) + 4 * i, node->type.type, &values[i], type);
    return D3D_OK;
}

template <class T>
HRESULT GetMany(const t_fx_node* node, T* values, UINT count, D3DXPARAMETER_TYPE type)
{
    if (!IsPlain(node) || !values)
        return D3DERR_INVALIDCALL;
    // Limited in the same way; entries of the caller's array beyond the parameter's last component
    // are left untouched.
    for (UINT i = 0; i < std::min(count, node->bytes / 4); ++i)
        FxConvert(&values[i], type, Data(node) + 4 * i, node->type.type);
    return D3D_OK;
}

// The parameter is one value of the class (count 0), or an array of at
// least `count` of them.
bool Fits(const t_fx_node* node, bool matrix, UINT count)
{
    if (!IsPlain(node))
        return false;
    // Both matrix classes count as a matrix; a plain scalar counts as a vector, so SetVector on a
    // float takes x.
    const bool is_matrix = node->type.cls == D3DXPC_MATRIX_ROWS || node->type.cls == D3DXPC_MATRIX_COLUMNS;
    if (matrix != is_matrix)
        return false;
    // For float4 v[8], a count of 8 fits, 9 does not, and 0 does not either because v is an array.
    return count == 0 ? node->elements == 0 : node->elements > 0 && count <= node->elements;
}

// Moves component (r, c) of one element between the parameter and 4 x 4
// floats (a vector is row 0): out of the parameter when `read`, else in.
void MoveElement(const t_fx_node* node, size_t element, float (&floats)[4][4], bool read, bool transpose)
{
    const UINT rows = node->type.rows, columns = node->type.columns;
    // Elements are packed without padding: element 2 of a float3x4 array starts at 2 * 3 * 4 * 4 =
    // 96 bytes.
    uint8_t* data = Data(node) + element * rows * columns * 4;
    // Components that the parameter lacks read as 0, so a float3x3 comes back with 0 and not 1 in
    // the last corner.
    if (read)
        std::memset(floats, 0, sizeof floats);
    if (node->type.type == D3DXPT_FLOAT && rows == 4 && columns == 4 && !transpose) {
        // Floats to floats convert as they are: a whole matrix at once.
        read ? std::memcpy(floats, data, sizeof floats) : std::memcpy(data, floats, sizeof floats);
        return;
    }
    for (UINT r = 0; r < rows; ++r) {
        for (UINT c = 0; c < columns; ++c) {
            float& value = transpose ? floats[c][r] : floats[r][c];
            // Storage goes row by row for both matrix classes. In a float4x3, component (3, 1)
            // lies at 4 * (3 * 3 + 1) = 40 bytes; with `transpose` it pairs with floats[1][3].
            uint8_t* component = data + 4 * (r * columns + c);
            if (read)
                FxConvert(&value, D3DXPT_FLOAT, component, node->type.type);
            else
                FxConvert(component, node->type.type, &value, D3DXPT_FLOAT);
        }
    }
}

HRESULT MoveMatrices(const t_fx_node* node, const D3DXMATRIX* matrices, UINT count, bool read, bool transpose)
{
    if (!matrices || !Fits(node, true, count))
        return D3DERR_INVALIDCALL;
    // A count of 0 stands for one single value, hence at least one round. The const_cast lets
    // reading and writing share this code; the matrices are written just when `read` is set, and
    // then they come from a caller that passed them as writable.
    for (UINT e = 0; e < std::max(count, 1u); ++e)
        MoveElement(node, e, const_cast<D3DXMATRIX&>(matrices[e]).m, read, transpose);
    return D3D_OK;
}

HRESULT MoveVectors(const t_fx_node* node, const D3DXVECTOR4* vectors, UINT count, bool read)
{
    if (!vectors || !Fits(node, false, count))
        return D3DERR_INVALIDCALL;
    // The vector travels through row 0 of a 4 x 4 block. When reading, MoveElement clears the
    // block first, so a float3 returns w = 0.
    for (UINT e = 0; e < std::max(count, 1u); ++e) {
        float block[4][4] = {};
        std::memcpy(block[0], &vectors[e], sizeof(D3DXVECTOR4));
        MoveElement(node, e, block, read, false);
        if (read)
            std::memcpy(const_cast<D3DXVECTOR4*>(&vectors[e]), block[0], sizeof(D3DXVECTOR4));
    }
    return D3D_OK;
}

// Notes a change of the parameter's value when the setter succeeded (the
// passes upload changed values at CommitChanges).
HRESULT Changed(const t_fx_node* node, HRESULT result)
{
    // A null node is not touched here, because the setters report failure for it. The counter
    // belongs to the storage, so nodes that share a storage share it too.
    if (SUCCEEDED(result))
        ++node->storage->version;
    return result;
}

}  // namespace

HRESULT ID3DXEffect::SetValue(FxHandle parameter, const void* data, UINT bytes)
{
    const t_fx_node* node = Node(parameter);
    // A buffer larger than the parameter is accepted and the excess ignored.
    if (!node || !data || bytes < node->bytes)
        return D3DERR_INVALIDCALL;
    if (FxIsNumeric(node->type)) {
        // Raw bytes, with no conversion: the caller's data must already have the parameter's types
        // and layout.
        std::memcpy(Data(node), data, node->bytes);
        return Changed(node, D3D_OK);
    }
    if (!FxIsTexture(node->type.type))
        return D3DERR_INVALIDCALL;
    // SetTexture refuses arrays, so an array is set through the handles of its elements. Going
    // through it also keeps the reference counts and the version right.
    for (UINT e = 0; e < std::max(node->elements, 1u); ++e)
        SetTexture(node->children.empty() ? parameter : CFxEffectBody::HandleOf(node->children[e]),
                   static_cast<IDirect3DBaseTexture9* const*>(data)[e]);
    return D3D_OK;
}

HRESULT ID3DXEffect::GetValue(FxHandle parameter, void* data, UINT bytes)
{
    const t_fx_node* node = Node(parameter);
    if (!node || !data || bytes < node->bytes)
        return D3DERR_INVALIDCALL;
    if (FxIsNumeric(node->type)) {
        std::memcpy(data, Data(node), node->bytes);
        return D3D_OK;
    }
    // Objects are returned as one pointer per element, and a parameter that is not an array counts
    // as one element.
    for (UINT e = 0; e < std::max(node->elements, 1u); ++e) {
        if (FxIsTexture(node->type.type)) {
            IDirect3DBaseTexture9* texture = TextureSlot(node, e);
            // The caller gets a reference of its own to each texture that is not null and has to
            // release it.
            if (texture)
                texture->AddRef();
            static_cast<IDirect3DBaseTexture9**>(data)[e] = texture;
        } else if (node->type.type == D3DXPT_STRING) {
            // The pointer leads into the effect's own string, so it must not be freed and does not
            // outlast a change of that string.
            static_cast<const char**>(data)[e] = node->storage->strings[node->offset + e].c_str();
        } else {
            // The type is the same for the whole array, so other objects are refused at the first
            // element, before anything is written.
            return D3DERR_INVALIDCALL;
        }
    }
    return D3D_OK;
}

HRESULT ID3DXEffect::SetBool(FxHandle parameter, BOOL value)
{
    return Changed(Node(parameter), SetOne(Node(parameter), value, D3DXPT_BOOL));
}

HRESULT ID3DXEffect::GetBool(FxHandle parameter, BOOL* value)
{
    return GetOne(Node(parameter), value, D3DXPT_BOOL);
}

HRESULT ID3DXEffect::SetBoolArray(FxHandle parameter, const BOOL* values, UINT count)
{
    return Changed(Node(parameter), SetMany(Node(parameter), values, count, D3DXPT_BOOL));
}

HRESULT ID3DXEffect::GetBoolArray(FxHandle parameter, BOOL* values, UINT count)
{
    return GetMany(Node(parameter), values, count, D3DXPT_BOOL);
}

HRESULT ID3DXEffect::SetInt(FxHandle parameter, int value)
{
    const t_fx_node* node = Node(parameter);
    // Other parameters take the integer as a number.
    if (!IsColor(node))
        return Changed(node, SetOne(node, value, D3DXPT_INT));
    // The integer is read as 0xAARRGGBB: 0x80FF0000 gives red 1, green and blue 0, and alpha 128 /
    // 255, about 0.502. A float3 copies 12 bytes and so drops alpha.
    const float color[4] = {float((value >> 16) & 0xFF) / 255.0f, float((value >> 8) & 0xFF) / 255.0f,
                            float(value & 0xFF) / 255.0f, float((uint32_t(value) >> 24) & 0xFF) / 255.0f};
    std::memcpy(Data(node), color, 4 * node->type.columns);
    return Changed(node, D3D_OK);
}

HRESULT ID3DXEffect::GetInt(FxHandle parameter, int* value)
{
    const t_fx_node* node = Node(parameter);
    // A null output goes this way as well and is refused by GetOne.
    if (!IsColor(node) || !value)
        return GetOne(node, value, D3DXPT_INT);
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(color, Data(node), 4 * node->type.columns);
    // Clamps, then rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, or 0x80. The unsigned
    // type keeps alpha's shift by 24 from overflowing an int. For a float3 alpha stays 0.
    auto channel = [&](int i, int shift) {
        return uint32_t(std::clamp(color[i], 0.0f, 1.0f) * 255.0f + 0.5f) << shift;
    };
    *value = int(channel(0, 16) | channel(1, 8) | channel(2, 0) | channel(3, 24));
    return D3D_OK;
}

HRESULT ID3DXEffect::SetIntArray(FxHandle parameter, const int* values, UINT count)
{
    // No colour packing here: on a float4, one integer sets x alone.
    return Changed(Node(parameter), SetMany(Node(parameter), values, count, D3DXPT_INT));
}

HRESULT ID3DXEffect::GetIntArray(FxHandle parameter, int* values, UINT count)
{
    return GetMany(Node(parameter), values, count, D3DXPT_INT);
}

HRESULT ID3DXEffect::SetFloat(FxHandle parameter, float value)
{
    return Changed(Node(parameter), SetOne(Node(parameter), value, D3DXPT_FLOAT));
}

HRESULT ID3DXEffect::GetFloat(FxHandle parameter, float* value)
{
    return GetOne(Node(parameter), value, D3DXPT_FLOAT);
}

HRESULT ID3DXEffect::SetFloatArray(FxHandle parameter, const float* values, UINT count)
{
    // Also takes a single vector or matrix: 16 floats fill a float4x4 row by row.
    return Changed(Node(parameter), SetMany(Node(parameter), values, count, D3DXPT_FLOAT));
}

HRESULT ID3DXEffect::GetFloatArray(FxHandle parameter, float* values, UINT count)
{
    return GetMany(Node(parameter), values, count, D3DXPT_FLOAT);
}

HRESULT ID3DXEffect::SetVector(FxHandle parameter, const D3DXVECTOR4* vector)
{
    return Changed(Node(parameter), MoveVectors(Node(parameter), vector, 0, false));
}

HRESULT ID3DXEffect::GetVector(FxHandle parameter, D3DXVECTOR4* vector)
{
    return MoveVectors(Node(parameter), vector, 0, true);
}

HRESULT ID3DXEffect::SetVectorArray(FxHandle parameter, const D3DXVECTOR4* vectors, UINT count)
{
    // A count of 0 has to be refused here, since MoveVectors would take it to mean a single
    // vector.
    return Changed(Node(parameter), count ? MoveVectors(Node(parameter), vectors, count, false) : D3DERR_INVALIDCALL);
}

HRESULT ID3DXEffect::GetVectorArray(FxHandle parameter, D3DXVECTOR4* vectors, UINT count)
{
    return count ? MoveVectors(Node(parameter), vectors, count, true) : D3DERR_INVALIDCALL;
}

HRESULT ID3DXEffect::SetMatrix(FxHandle parameter, const D3DXMATRIX* matrix)
{
    const t_fx_node* node = Node(parameter);
    // A smaller matrix takes the upper left part: a float3x3 uses the first three rows and
    // columns.
    return Changed(node, MoveMatrices(node, matrix, 0, false, false));
}

HRESULT ID3DXEffect::GetMatrix(FxHandle parameter, D3DXMATRIX* matrix)
{
    return MoveMatrices(Node(parameter), matrix, 0, true, false);
}

HRESULT ID3DXEffect::SetMatrixArray(FxHandle parameter, const D3DXMATRIX* matrices, UINT count)
{
    // A count below the array's size sets the first matrices and leaves the others unchanged.
    return Changed(Node(parameter),
                   count ? MoveMatrices(Node(parameter), matrices, count, false, false) : D3DERR_INVALIDCALL);
}

HRESULT ID3DXEffect::GetMatrixArray(FxHandle parameter, D3DXMATRIX* matrices, UINT count)
{
    return count ? MoveMatrices(Node(parameter), matrices, count, true, false) : D3DERR_INVALIDCALL;
}

HRESULT ID3DXEffect::SetMatrixTranspose(FxHandle parameter, const D3DXMATRIX* matrix)
{
    // The parameter's component (r, c) comes from the matrix's (c, r), so a float4x3 reads three
    // rows of four.
    return Changed(Node(parameter), MoveMatrices(Node(parameter), matrix, 0, false, true));
}

HRESULT ID3DXEffect::GetMatrixTranspose(FxHandle parameter, D3DXMATRIX* matrix)
{
    return MoveMatrices(Node(parameter), matrix, 0, true, true);
}

HRESULT ID3DXEffect::SetString(FxHandle parameter, const char* text)
{
    const t_fx_node* node = Node(parameter);
    if (!node || !text || node->type.type != D3DXPT_STRING || node->elements > 0)
        return D3DERR_INVALIDCALL;
    // Pointers that GetString gave out earlier for this parameter may no longer be valid after
    // this.
    node->storage->strings[node->offset] = text;
    return Changed(node, D3D_OK);
}

HRESULT ID3DXEffect::GetString(FxHandle parameter, const char** text)
{
    const t_fx_node* node = Node(parameter);
    if (!node || !text || node->type.type != D3DXPT_STRING || node->elements > 0)
        return D3DERR_INVALIDCALL;
    *text = node->storage->strings[node->offset].c_str();
    return D3D_OK;
}

HRESULT ID3DXEffect::SetTexture(FxHandle parameter, IDirect3DBaseTexture9* texture)
{
    const t_fx_node* node = Node(parameter);
    if (!node || !FxIsTexture(node->type.type) || node->elements > 0)
        return D3DERR_INVALIDCALL;
    // The new texture is referenced before the old one is released. If both are the same object
    // and the slot holds its last reference, the other order would destroy it. A null texture just
    // empties the slot.
    if (texture)
        texture->AddRef();
    IDirect3DBaseTexture9*& slot = TextureSlot(node);
    if (slot)
        slot->Release();
    slot = texture;
    return Changed(node, D3D_OK);
}

HRESULT ID3DXEffect::GetTexture(FxHandle parameter, IDirect3DBaseTexture9** texture)
{
    const t_fx_node* node = Node(parameter);
    if (!node || !texture || !FxIsTexture(node->type.type) || node->elements > 0)
        return D3DERR_INVALIDCALL;
    *texture = TextureSlot(node);
    // An empty slot gives null and still D3D_OK, so callers must test the pointer as well as the
    // result.
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}
