/*
 * Streams particle triangles through one dynamic vertex buffer used as a ring. Init sets the batch
 * size and vertex format before CreateBuffer needs them. BeginBatch then locks room for a whole
 * batch at the cursor, and EndBatch unlocks it, draws the written part and moves the cursor past
 * it. After DeviceLost, CreateBuffer must run again before batches can continue.
 */
#include "render/particles/particle_stream.h"

#include "foundation/kernel/assert.h"
#include "platform/d3d9/d3d9.h"
#include "render/rend_device.h"

namespace {

constexpr const char* kParticleStreamSource = "particle_dx8";

struct t_particle_vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(t_particle_vertex) == CParticleStream::kVertexSize, "a particle vertex is 24 bytes");

// The texture coordinates of a particle's three corners: a nearly equilateral triangle standing
// on the texture's bottom edge (0.134 is 1 - sqrt(3) / 2 to three places).
constexpr float kCorners[3][2] = {{0.5f, 0.134f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

} // namespace

CParticleStream::~CParticleStream()
{
    ReleaseBuffer();
}

int CParticleStream::Init(CRendDevice*, IDirect3DDevice9* d3d_device, int particles_per_batch)
{
    if (!d3d_device)
        AssertFailed(kParticleStreamSource, __LINE__);
    // 500 particles reserve 1500 vertices; a batch may not exceed 5000 particles, the whole ring.
    m_batch_vertices = 3 * particles_per_batch;
    m_fvf = CRendDevice::GetD3DVertexFormat(kEngineFormat);
    ReleaseBuffer();
    return CreateBuffer(d3d_device);
}

int CParticleStream::CreateBuffer(IDirect3DDevice9* device)
{
    m_device = device;
    m_cursor = 0;
    if (FAILED(device->CreateVertexBuffer(kCapacity * kVertexSize, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, m_fvf,
                                          D3DPOOL_DEFAULT, &m_buffer)))
        return 0;
    void* data = nullptr;
    if (FAILED(m_buffer->Lock(0, 0, &data, D3DLOCK_DISCARD)))
        AssertFailed(kParticleStreamSource, __LINE__);
    auto* vertices = static_cast<t_particle_vertex*>(data);
    // Vertex 4 gets corner 1, so each triangle must start at a multiple of 3.
    for (int i = 0; i < kCapacity; ++i) {
        vertices[i].u = kCorners[i % 3][0];
        vertices[i].v = kCorners[i % 3][1];
    }
    if (FAILED(m_buffer->Unlock()))
        AssertFailed(kParticleStreamSource, __LINE__);
    return 1;
}

void CParticleStream::ReleaseBuffer()
{
    if (m_buffer)
        m_buffer->Release();
    // Null pointers make a repeated release harmless and BeginBatch answer false.
    m_buffer = nullptr;
    m_batch = nullptr;
}

int CParticleStream::DeviceLost()
{
    ReleaseBuffer();
    return 1;
}

bool CParticleStream::BeginBatch()
{
    m_written = 0;
    m_batch = nullptr;
    if (!m_buffer)
        return false;
    HRESULT hr;
    // With batches of 1500, cursor 12000 appends, but 13500 wraps because 15000 is not below the
    // capacity.
    if (m_cursor + m_batch_vertices < kCapacity) {
        hr = m_buffer->Lock(UINT(m_cursor * kVertexSize), UINT(m_batch_vertices * kVertexSize), &m_batch,
                            D3DLOCK_NOOVERWRITE);
    } else {
        hr = m_buffer->Lock(0, 0, &m_batch, D3DLOCK_DISCARD);
        m_cursor = 0;
    }
    return SUCCEEDED(hr);
}

bool CParticleStream::EndBatch()
{
    if (!m_buffer)
        return false;
    m_buffer->Unlock();
    m_batch = nullptr;
    // An empty batch leaves the cursor in place, so the next one reuses the same room.
    if (m_written <= 0)
        return true;
    HRESULT hr = m_device->SetStreamSource(0, m_buffer, 0, kVertexSize);
    if (SUCCEEDED(hr))
        hr = m_device->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(m_cursor), UINT(m_written / 3));
    // Advances by the vertices written, not reserved; the count must be a multiple of 3 to keep
    // the corners aligned.
    m_cursor += m_written;
    return SUCCEEDED(hr);
}
