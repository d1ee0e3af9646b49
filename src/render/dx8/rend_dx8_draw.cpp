// Vertex and pixel shaders, streams, vertex declarations and the draw calls
// of the Direct3D 9 device, with the statistics they count.
#include "render/dx8/rend_device_dx8.h"

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_vertex_input.h"
#include "render/device/rend_geometry.h"
#include "render/vertex/vertex_decl.h"

namespace {

// Direct3D's primitive type of each engine kind.
constexpr D3DPRIMITIVETYPE kPrimitiveTypes[6] = {D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN,
                                                 D3DPT_POINTLIST,    D3DPT_LINELIST,      D3DPT_LINESTRIP};

// The kind indexes kPrimitiveTypes, so each draw call checks it here before the lookup.
bool ValidKind(int kind)
{
    return kind >= PRIMITIVE_TRIANGLELIST && kind <= PRIMITIVE_LINESTRIP;
}

} // namespace

// ---- vertex shaders ----

int CRendDeviceDX8::SetVertexShader(VShaderHandle handle)
{
    if (!m_device)
        return 0;
    HRESULT hr;
    // A handle has three forms, told apart by its flag bits: a shader slot, a vertex declaration,
    // or, with neither bit, a plain vertex format code. The slot bit is tested first.
    if (handle & kVShaderSlotBit) {
        const uint32_t slot = handle & ~kVShaderSlotBit;
        // Slots in handles count from 1, so the slot bit alone names nothing. A released shader
        // leaves a null entry, which is refused here as well.
        if (slot == 0 || slot > m_draw.vertex_shaders.size() || !m_draw.vertex_shaders[slot - 1]) {
            Error("CRendDeviceDX8::SetVertexShader(): no vertex shader 0x%X", handle);
            return 0;
        }
        hr = m_device->SetVertexShader(m_draw.vertex_shaders[slot - 1]);
    } else if (handle & kVShaderDeclBit) {
        // A declaration leaves the bound shader: effects bind theirs around it.
        auto found = m_draw.declarations.find(handle & ~kVShaderDeclBit);
        if (found == m_draw.declarations.end()) {
            Error("CRendDeviceDX8::SetVertexShader(): no vertex declaration %u", handle & ~kVShaderDeclBit);
            return 0;
        }
        hr = m_device->SetVertexDeclaration(found->second);
    } else {
        // The shader is unbound first so that the format drives the fixed-function pipeline.
        hr = m_device->SetVertexShader(nullptr);
        if (SUCCEEDED(hr))
            hr = m_device->SetFVF(handle);
    }
    if (FAILED(hr))
        return ReportD3D(hr);
    // Only successful sets are counted; the failure paths have all returned before this.
    ++m_stats[STAT_VERTEX_SHADER_SETS];
    return 1;
}

int CRendDeviceDX8::SetVertexShaderHandle(VShaderHandle handle)
{
    return SetVertexShader(handle);
}

int CRendDeviceDX8::SetVertexShaderCounted(VShaderHandle handle)
{
    const int result = SetVertexShader(handle);
    // A plain format handle is counted twice, once as a shader set inside SetVertexShader and once
    // here as a format set.
    if (result && !(handle & (kVShaderSlotBit | kVShaderDeclBit)))
        ++m_stats[STAT_VERTEX_FORMAT_SETS];
    return result;
}

VShaderHandle CRendDeviceDX8::CreateVertexShader(const char* source)
{
    IDirect3DVertexShader9* shader = nullptr;
    if (!m_device)
        return 0;
    const HRESULT hr = m_device->CreateVertexShader(source, &shader);
    if (FAILED(hr)) {
        ReportD3D(hr);
        return 0;
    }
    std::vector<IDirect3DVertexShader9*>& slots = m_draw.vertex_shaders;
    // The first empty slot is reused before the list grows. With slots A, null, C the new shader
    // takes index 1 and its handle carries slot number 2. A handle kept after its release can
    // therefore come to name a different shader.
    size_t slot = 0;
    while (slot < slots.size() && slots[slot])
        ++slot;
    if (slot == slots.size())
        slots.push_back(nullptr);
    slots[slot] = shader;
    return kVShaderSlotBit | VShaderHandle(slot + 1);
}

int CRendDeviceDX8::ReleaseVertexShader(VShaderHandle handle)
{
    // The slot number is meaningful only if the slot bit is set, which the next test checks before
    // using it.
    const uint32_t slot = handle & ~kVShaderSlotBit;
    if (!(handle & kVShaderSlotBit) || slot == 0 || slot > m_draw.vertex_shaders.size() ||
        !m_draw.vertex_shaders[slot - 1])
        return 0;
    m_draw.vertex_shaders[slot - 1]->Release();
    // The entry is emptied, not erased, so the handles of the shaders behind it keep their
    // positions.
    m_draw.vertex_shaders[slot - 1] = nullptr;
    return 1;
}

int CRendDeviceDX8::SetFVF(uint32_t fvf)
{
    if (!m_device)
        return 0;
    // Unlike SetVertexShader with a format handle, this leaves any bound vertex shader in place.
    const HRESULT hr = m_device->SetFVF(fvf);
    if (FAILED(hr))
        return ReportD3D(hr);
    ++m_stats[STAT_VERTEX_FORMAT_SETS];
    return 1;
}

int CRendDeviceDX8::SetVertexShaderConstants(int first, const float* values, int count)
{
    if (!m_device)
        return 0;
    // The count is in registers of four floats, so a count of 3 reads 12 floats from values.
    const HRESULT hr = m_device->SetVertexShaderConstantF(UINT(first), values, UINT(count));
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

// ---- pixel shaders ----

int CRendDeviceDX8::SetPixelShader(IDirect3DPixelShader9* shader)
{
    if (!m_device)
        return 0;
    // Null is a valid argument and returns to fixed-function pixel processing.
    const HRESULT hr = m_device->SetPixelShader(shader);
    if (FAILED(hr))
        return ReportD3D(hr);
    ++m_stats[STAT_PIXEL_SHADER_SETS];
    return 1;
}

IDirect3DPixelShader9* CRendDeviceDX8::CreatePixelShader(const char* source)
{
    IDirect3DPixelShader9* shader = nullptr;
    if (!m_device)
        return nullptr;
    const HRESULT hr = m_device->CreatePixelShader(source, &shader);
    if (FAILED(hr)) {
        ReportD3D(hr);
        return nullptr;
    }
    // The caller owns this reference and gives it back through ReleasePixelShader; the device
    // keeps no list of pixel shaders.
    return shader;
}

int CRendDeviceDX8::ReleasePixelShader(IDirect3DPixelShader9* shader)
{
    if (!shader)
        return 0;
    shader->Release();
    return 1;
}

int CRendDeviceDX8::PushPixelShader(IDirect3DPixelShader9* shader)
{
    // Eight entries: a ninth push is refused rather than written past the stack.
    if (m_draw.pixel_shader_depth + 1 >= t_dx8_draw_state::kPixelShaderStackSize) {
        Error("pixel-shader stack overflow");
        return 0;
    }
    if (!m_device)
        return 0;
    // With no pixel shader bound this stays null, and the matching pop then restores that state.
    IDirect3DPixelShader9* bound = nullptr;
    m_device->GetPixelShader(&bound);
    m_draw.pixel_shader_stack[++m_draw.pixel_shader_depth] = bound;  // the reference GetPixelShader added
    // The entry stays on the stack even if this set fails, so the push still has to be matched by
    // a pop.
    return SetPixelShader(shader);
}

int CRendDeviceDX8::PopPixelShader()
{
    // The depth is the index of the top entry, and an empty stack has a negative depth.
    if (m_draw.pixel_shader_depth < 0) {
        Error("pixel-shader stack underflow");
        return 0;
    }
    IDirect3DPixelShader9* saved = m_draw.pixel_shader_stack[m_draw.pixel_shader_depth];
    m_draw.pixel_shader_stack[m_draw.pixel_shader_depth--] = nullptr;
    const int result = SetPixelShader(saved);
    // The stack's own reference is dropped only after the shader has been bound again, when the
    // device holds one of its own. Releasing first could destroy the shader.
    if (saved)
        saved->Release();
    return result;
}

int CRendDeviceDX8::SetPixelShaderConstants(int first, const float* values, int count)
{
    if (!m_device)
        return 0;
    // As with vertex constants, each register takes four floats.
    const HRESULT hr = m_device->SetPixelShaderConstantF(UINT(first), values, UINT(count));
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

// ---- streams and vertex declarations ----

int CRendDeviceDX8::SetStreamSource(int stream, t_vb_record* record)
{
    if (!m_device)
        return 0;
    // A record is bound from its first byte, with its vertex size as the stride.
    const HRESULT hr = record ? m_device->SetStreamSource(UINT(stream), record->buffer, 0, UINT(record->vertex_size))
                              : m_device->SetStreamSource(0, nullptr, 0, 0);
    if (FAILED(hr))
        return ReportD3D(hr);
    ++m_stats[STAT_VERTEX_BUFFER_SETS];
    return 1;
}

int CRendDeviceDX8::SetIndices(t_ib_record* record)
{
    if (!m_device)
        return 0;
    // A null record unbinds the index buffer.
    const HRESULT hr = m_device->SetIndices(record ? record->buffer : nullptr);
    if (FAILED(hr))
        return ReportD3D(hr);
    ++m_stats[STAT_INDEX_BUFFER_SETS];
    return 1;
}

uint32_t CRendDeviceDX8::StoreDeclaration(const D3DVERTEXELEMENT9* elements)
{
    // The number is used up even when creation fails, so no two declarations share one. Zero is
    // returned for failure.
    const uint32_t id = m_draw.next_declaration++;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (!m_device || FAILED(m_device->CreateVertexDeclaration(elements, &declaration)))
        return 0;
    m_draw.declarations[id] = declaration;
    return id;
}

uint32_t CRendDeviceDX8::CreateVertexDeclarationWithStreams(const t_vertex_element_stream* elements, int count)
{
    std::vector<t_decl_input> inputs;
    for (int i = 0; i < count; ++i)
        inputs.push_back({elements[i].stream, elements[i].usage, elements[i].type});
    // The element array is a temporary that lives until the end of this full expression, so its
    // pointer stays valid throughout StoreDeclaration.
    return StoreDeclaration(BuildDeclarationElements(inputs.data(), int(inputs.size())).data());
}

uint32_t CRendDeviceDX8::CreateVertexDeclaration(const t_vertex_element* elements, int count)
{
    std::vector<t_decl_input> inputs;
    // These elements carry no stream number, so they all go to stream 0.
    for (int i = 0; i < count; ++i)
        inputs.push_back({0, elements[i].usage, elements[i].type});
    return StoreDeclaration(BuildDeclarationElements(inputs.data(), int(inputs.size())).data());
}

uint32_t CRendDeviceDX8::GetVertexDecl(uint32_t engine_format)
{
    // Each engine format gets its declaration built once and then answered from this map.
    auto found = m_draw.format_declarations.find(engine_format);
    if (found != m_draw.format_declarations.end())
        return found->second;
    std::vector<D3DVERTEXELEMENT9> elements;
    if (!BuildFormatDeclaration(engine_format, &elements)) {
        Error("CRendDeviceDX8::GetVertexDecl(): format 0x%X has no declaration", engine_format);
        return 0;
    }
    const uint32_t id = StoreDeclaration(elements.data());
    // A failure is not remembered, so the next request for the format tries again.
    if (id)
        m_draw.format_declarations[engine_format] = id;
    return id;
}

int CRendDeviceDX8::SetVertexDeclaration(uint32_t id)
{
    // Zero is refused here because it is the failure answer of the creating methods.
    return id ? SetVertexShader(kVShaderDeclBit | id) : 0;
}

// ---- draw calls ----

uint32_t CRendDeviceDX8::CachedVertexSize(uint32_t fvf)
{
    // Only the last format is remembered, which pays off when successive draws share a format.
    if (fvf != m_draw.cached_fvf) {
        m_draw.cached_fvf = fvf;
        m_draw.cached_fvf_size = D3DFvfVertexSize(fvf);
    }
    return m_draw.cached_fvf_size;
}

void CRendDeviceDX8::InvalidateVertexSizeCache()
{
    // The all-ones key marks the cache as empty, so the next real format is computed afresh.
    m_draw.cached_fvf = ~0u;
    m_draw.cached_fvf_size = 0;
}

int CRendDeviceDX8::CountDraw(int kind, int primitives, int vertices, int32_t hr)
{
    // The draw has already run by now, because its result is an argument of this call. A failed
    // draw adds nothing to the statistics.
    if (FAILED(hr))
        return ReportD3D(hr);
    ++m_stats[STAT_DRAW_CALLS];
    m_stats[STAT_VERTICES] += vertices;
    // This relies on the three triangle kinds coming before points and lines in the enumeration;
    // for the latter only calls and vertices are counted.
    if (kind <= PRIMITIVE_TRIANGLEFAN)
        m_stats[STAT_TRIANGLES] += primitives;
    return 1;
}

int CRendDeviceDX8::DrawPrimitiveUP(int kind, uint32_t fvf, const void* vertices, int vertex_count)
{
    if (!ValidKind(kind) || !m_device)
        return ReportD3D(D3DERR_INVALIDCALL);
    // Without indices the vertex count also stands in for the index count.
    const int primitives = ImmediatePrimitiveCount(kind, vertex_count, vertex_count);
    // The format given here supplies only the stride. The matching format or declaration must
    // already be set on the device.
    return CountDraw(kind, primitives, vertex_count,
                     m_device->DrawPrimitiveUP(kPrimitiveTypes[kind], UINT(primitives), vertices,
                                               CachedVertexSize(fvf)));
}

int CRendDeviceDX8::DrawIndexedPrimitiveUP(int kind, uint32_t fvf, const void* vertices, int vertex_count,
                                           const void* indices, int index_count, int indices_32bit)
{
    if (!ValidKind(kind) || !m_device)
        return ReportD3D(D3DERR_INVALIDCALL);
    const int primitives = ImmediatePrimitiveCount(kind, vertex_count, index_count);
    const D3DFORMAT format = indices_32bit ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
    // Direct3D unbinds stream 0 and the index buffer after drawing from caller memory, so a later
    // buffered draw has to bind them again.
    return CountDraw(kind, primitives, vertex_count,
                     m_device->DrawIndexedPrimitiveUP(kPrimitiveTypes[kind], 0, UINT(vertex_count), UINT(primitives),
                                                      indices, format, vertices, CachedVertexSize(fvf)));
}

int CRendDeviceDX8::DrawIndexedBuffers(int kind, t_vb_record* vertices, t_ib_record* indices, int count)
{
    if (!ValidKind(kind) || !vertices || !indices)
        return ReportD3D(D3DERR_INVALIDCALL);
    // The null device is caught here, since SetStreamSource answers 0 without one. Both buffers
    // stay bound after the draw.
    if (!SetStreamSource(0, vertices) || !SetIndices(indices))
        return 0;
    // The count is in primitives, not indices: a triangle list with a count of 2 reads 6 indices.
    // The whole vertex buffer is declared as the range in use and counted in full.
    return CountDraw(kind, count, vertices->vertex_count,
                     m_device->DrawIndexedPrimitive(kPrimitiveTypes[kind], 0, 0, UINT(vertices->vertex_count), 0,
                                                    UINT(count)));
}

int CRendDeviceDX8::DrawPrimitive(int kind, int count, int start_vertex, int vertex_count)
{
    if (!ValidKind(kind) || !m_device)
        return ReportD3D(D3DERR_INVALIDCALL);
    // The vertex count goes only to the statistics; the device works from the start vertex and the
    // primitive count.
    return CountDraw(kind, count, vertex_count,
                     m_device->DrawPrimitive(kPrimitiveTypes[kind], UINT(start_vertex), UINT(count)));
}

int CRendDeviceDX8::DrawIndexedPrimitive(int kind, int min_index, int vertex_count, int start_index, int count)
{
    if (!ValidKind(kind) || !m_device)
        return ReportD3D(D3DERR_INVALIDCALL);
    // The minimum index and vertex count tell Direct3D which vertices the indices may touch. The
    // base vertex is 0, so indices are used unshifted.
    return CountDraw(kind, count, vertex_count,
                     m_device->DrawIndexedPrimitive(kPrimitiveTypes[kind], 0, UINT(min_index), UINT(vertex_count),
                                                    UINT(start_index), UINT(count)));
}
