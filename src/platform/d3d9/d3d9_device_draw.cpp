// The device's draw calls: from vertex buffers and from user memory, plain
// and indexed, for every primitive type.
#include "platform/d3d9/d3d9_buffer.h"
#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_gl.h"

namespace {

// The GL mode and vertex count of a primitive type; false for unknown types
// (GL_POINTS is 0, so the mode cannot tell).
bool PrimitiveToGL(D3DPRIMITIVETYPE type, UINT primitives, UINT* vertices, GLenum* mode)
{
    switch (type) {
    case D3DPT_POINTLIST: *vertices = primitives; *mode = GL_POINTS; return true;
    case D3DPT_LINELIST: *vertices = primitives * 2; *mode = GL_LINES; return true;
    case D3DPT_LINESTRIP: *vertices = primitives + 1; *mode = GL_LINE_STRIP; return true;
    case D3DPT_TRIANGLELIST: *vertices = primitives * 3; *mode = GL_TRIANGLES; return true;
    case D3DPT_TRIANGLESTRIP: *vertices = primitives + 2; *mode = GL_TRIANGLE_STRIP; return true;
    case D3DPT_TRIANGLEFAN: *vertices = primitives + 2; *mode = GL_TRIANGLE_FAN; return true;
    }
    *vertices = 0;
    return false;
}

}  // namespace

// One draw. `user_stream` replaces the bound streams (user-pointer draws);
// `user_indices` (with `index_format`) replaces the index buffer; with
// neither index source the draw is not indexed. `start` is the first
// vertex or the first index. User vertices are drawn from the start of
// their stream, at a first vertex (or base vertex) of their place in it, so
// that their vertex array stays the same from draw to draw.
HRESULT IDirect3DDevice9::Draw(D3DPRIMITIVETYPE type, UINT primitive_count, const t_d3d_draw_stream* user_stream,
                               const void* user_indices, D3DFORMAT index_format, int base_vertex, UINT start)
{
    UINT count = 0;
    GLenum mode = GL_NONE;
    if (!PrimitiveToGL(type, primitive_count, &count, &mode))
        return D3DERR_INVALIDCALL;
    if (IsLost() || count == 0)
        return D3D_OK;
    if (!user_stream && !m_state.declaration) {
        const IDirect3DVertexBuffer9* first = m_state.streams[0].buffer;
        if (!first || !first->GetGLBuffer())
            return D3DERR_INVALIDCALL;
    }
    if (!BindFramebuffer())
        return D3DERR_INVALIDCALL;
    const bool prepared = m_pipeline.PrepareDraw(m_state, user_stream, mode == GL_POINTS);
    m_state.changed = 0;  // the pipeline took them
    if (!prepared)
        return D3DERR_INVALIDCALL;
    const bool indexed = user_indices || index_format != D3DFMT_UNKNOWN;
    if (!indexed) {
        glDrawArrays(mode, GLint(start), GLsizei(count));
        return D3D_OK;
    }
    const bool wide = index_format == D3DFMT_INDEX32;
    size_t offset = size_t(start) * (wide ? 4 : 2);
    if (user_indices)
        offset = m_pipeline.StreamUserIndices(user_indices, size_t(count) * (wide ? 4 : 2));
    else
        m_pipeline.BindIndexBuffer(m_state.indices->GetGLBuffer());
    glDrawElementsBaseVertex(mode, GLsizei(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(offset), base_vertex);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count)
{
    return Draw(type, primitive_count, nullptr, nullptr, D3DFMT_UNKNOWN, 0, start_vertex);
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int base_vertex, UINT, UINT,
                                               UINT start_index, UINT primitive_count)
{
    if (!m_state.indices)
        return D3DERR_INVALIDCALL;
    return Draw(type, primitive_count, nullptr, nullptr, m_state.indices->GetFormat(), base_vertex, start_index);
}

HRESULT IDirect3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* data, UINT stride)
{
    UINT vertices = 0;
    GLenum mode = GL_NONE;
    if (!PrimitiveToGL(type, primitive_count, &vertices, &mode) || !data || stride == 0)
        return D3DERR_INVALIDCALL;
    // Direct3D unbinds stream 0 after a draw from user memory.
    m_state.streams[0] = {};
    if (IsLost() || vertices == 0)
        return D3D_OK;
    t_d3d_draw_stream stream;
    stream.stride = stride;
    UINT first = 0;
    stream.gl_buffer = m_pipeline.StreamUserVertices(data, size_t(vertices) * stride, stride, &first);
    return Draw(type, primitive_count, &stream, nullptr, D3DFMT_UNKNOWN, 0, first);
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                                 UINT primitive_count, const void* indices, D3DFORMAT index_format,
                                                 const void* data, UINT stride)
{
    UINT index_count = 0;
    GLenum mode = GL_NONE;
    if (!PrimitiveToGL(type, primitive_count, &index_count, &mode) || !indices || !data || stride == 0 ||
        (index_format != D3DFMT_INDEX16 && index_format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    m_state.streams[0] = {};
    m_state.indices = nullptr;  // Direct3D unbinds the index buffer too
    if (IsLost() || index_count == 0)
        return D3D_OK;
    // Vertices [0, min_index + vertex_count) are the ones the indices can reach.
    t_d3d_draw_stream stream;
    stream.stride = stride;
    UINT first = 0;
    stream.gl_buffer = m_pipeline.StreamUserVertices(data, size_t(min_index + vertex_count) * stride, stride, &first);
    return Draw(type, primitive_count, &stream, indices, index_format, int(first), 0);
}
