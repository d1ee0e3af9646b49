/*
 * Creates a zero-filled buffer object and hands its first reference to the caller.
 */
#include "platform/d3d9/d3dx_buffer.h"

HRESULT D3DXCreateBuffer(DWORD bytes, ID3DXBuffer** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = new ID3DXBuffer(std::vector<uint8_t>(bytes));
    return D3D_OK;
}
