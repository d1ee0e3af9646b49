// ID3DXBuffer: the block of bytes D3DX hands to a caller (an effect's compiler
// messages, a text with its terminating zero; a mesh's vertex remap). One
// reference at creation; Release deletes it with the last. Every D3DX part of
// the layer uses this one class.
#pragma once

#include "platform/d3d9/d3d9_resource.h"

#include <cstdint>
#include <utility>
#include <vector>

class ID3DXBuffer final : public CD3DUnknown {
public:
    explicit ID3DXBuffer(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    void* GetBufferPointer() { return m_bytes.data(); }
    DWORD GetBufferSize() const { return DWORD(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
};

// A zeroed buffer of `bytes` bytes → D3D_OK; D3DERR_INVALIDCALL without `buffer`.
HRESULT D3DXCreateBuffer(DWORD bytes, ID3DXBuffer** buffer);
