// The render device of the 2-D benchmarks: the Direct3D device whose
// immediate draws and vertex-format selection, while they still answer
// failure (their part of the device is built apart from the 2-D layer), go
// straight to the Direct3D layer the way the device passes them on, so that
// the frames are drawn either way. Once the device draws itself, these
// overrides only pass its answers through.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_vertex_input.h"
#include "render/dx8/rend_device_dx8.h"

class CDrawStandInDevice : public CRendDeviceDX8 {
public:
    using CRendDeviceDX8::CRendDeviceDX8;

    int SetVertexShaderHandle(VShaderHandle handle) override
    {
        if (CRendDeviceDX8::SetVertexShaderHandle(handle))
            return 1;
        GetD3DDevice()->SetVertexShader(nullptr);
        return SUCCEEDED(GetD3DDevice()->SetFVF(handle)) ? 1 : 0;
    }
    int DrawPrimitiveUP(int kind, uint32_t fvf, const void* vertices, int count) override
    {
        if (CRendDeviceDX8::DrawPrimitiveUP(kind, fvf, vertices, count))
            return 1;
        return SUCCEEDED(GetD3DDevice()->DrawPrimitiveUP(Type(kind), Primitives(kind, count), vertices,
                                                         D3DFvfVertexSize(fvf)))
                   ? 1
                   : 0;
    }
    int DrawIndexedPrimitiveUP(int kind, uint32_t fvf, const void* vertices, int count, const void* indices,
                               int index_count, int indices_32bit) override
    {
        if (CRendDeviceDX8::DrawIndexedPrimitiveUP(kind, fvf, vertices, count, indices, index_count, indices_32bit))
            return 1;
        return SUCCEEDED(GetD3DDevice()->DrawIndexedPrimitiveUP(
                   Type(kind), 0, UINT(count), UINT(index_count / 3), indices,
                   indices_32bit ? D3DFMT_INDEX32 : D3DFMT_INDEX16, vertices, D3DFvfVertexSize(fvf)))
                   ? 1
                   : 0;
    }


private:
    static D3DPRIMITIVETYPE Type(int kind)
    {
        static const D3DPRIMITIVETYPE kTypes[] = {D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN,
                                                  D3DPT_POINTLIST,    D3DPT_LINELIST,      D3DPT_LINESTRIP};
        return kTypes[kind];
    }
    static UINT Primitives(int kind, int count)
    {
        return UINT(kind == PRIMITIVE_TRIANGLELIST ? count / 3 : kind == PRIMITIVE_POINTLIST ? count
                                                             : kind == PRIMITIVE_LINELIST   ? count / 2
                                                             : kind == PRIMITIVE_LINESTRIP  ? count - 1
                                                                                            : count - 2);
    }
};
