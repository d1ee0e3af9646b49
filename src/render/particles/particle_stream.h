// The particle vertex stream: particles are drawn as one triangle each from
// a ring of 15000 vertices (5000 particles) in one dynamic, write-only
// vertex buffer that the device owns (CRendDevice::GetParticleRenderer). A
// writer calls BeginBatch, writes up to GetBatchVertices() vertices of the
// engine format 2057 (position, diffuse colour, one coordinate set; 24 bytes)
// at GetBatch(), sets the count with SetWritten, and EndBatch draws them.
// Batches follow each other with no-overwrite locks until the ring is full,
// then start again at vertex 0 with a discarding lock.
//
// Each particle's three vertices carry fixed texture coordinates (0.5,
// 0.134), (1, 1), (0, 1), written once when the buffer is made; writers set
// position and colour only. They survive the discarding lock at the wrap
// because the Direct3D layer keeps a dynamic buffer's contents across
// DISCARD, which Direct3D itself does not promise.
//
// BeginBatch and EndBatch are virtual so that a device without Direct3D (the
// tests' recording device) can hand out CPU memory through SetBatchMemory.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>

class CRendDevice;
class IDirect3DDevice9;
class IDirect3DVertexBuffer9;

class CParticleStream : public CBaseObject {
public:
    static constexpr int kCapacity = 15000;
    static constexpr uint32_t kEngineFormat = 2057;
    static constexpr int kVertexSize = 24;

    CParticleStream() = default;
    ~CParticleStream() override;
    CParticleStream(const CParticleStream&) = delete;
    CParticleStream& operator=(const CParticleStream&) = delete;

    // Makes the vertex buffer for the capacity and writes the texture coordinates → 1, or 0 when
    // the buffer cannot be made.
    int CreateBuffer(IDirect3DDevice9* device);
    // Releases the buffer → 1.
    int DeviceLost();
    // Locks the next batch → true when the lock succeeded; the written count starts at 0.
    virtual bool BeginBatch();
    // Unlocks and draws the written vertices as a triangle list from the cursor (not counted in
    // the statistics) → true when the draw succeeded or nothing was written.
    virtual bool EndBatch();
    // Binds the stream to the devices with n particles per batch and makes the buffer → 1; the
    // Direct3D device must not be null.
    int Init(CRendDevice* device, IDirect3DDevice9* d3d_device, int particles_per_batch);
    void ReleaseBuffer();

    // For the writers.
    void* GetBatch() const { return m_batch; }
    void SetWritten(int vertices) { m_written = vertices; }
    int GetWritten() const { return m_written; }
    int GetBatchVertices() const { return m_batch_vertices; }
    uint32_t GetFVF() const { return m_fvf; }
    // The first vertex of the current batch.
    int GetCursor() const { return m_cursor; }

protected:
    // For a stream without a Direct3D buffer: the batch memory (null: none) and its size in
    // vertices; the written count starts at 0.
    void SetBatchMemory(void* batch, int vertices)
    {
        m_batch = batch;
        m_batch_vertices = vertices;
        m_written = 0;
    }

private:
    void* m_batch = nullptr;
    int m_written = 0;
    int m_batch_vertices = 0;
    IDirect3DDevice9* m_device = nullptr;
    IDirect3DVertexBuffer9* m_buffer = nullptr;
    uint32_t m_fvf = 0;
    int m_cursor = 0;
};
