/*
 * Lends a byte vector to the base class for each batch and, while recording, turns the written
 * part into a draw record of the device at EndBatch.
 */
#include "support/render/recording_particle_stream.h"

#include "support/render/recording_rend_device.h"

#include <string>

CRecordingParticleStream::CRecordingParticleStream(CRecordingRendDevice* device) : m_device(device) {}

bool CRecordingParticleStream::BeginBatch()
{
    const int vertices = 3 * m_batch_particles;
    m_memory.resize(size_t(vertices) * kVertexSize);
    SetBatchMemory(m_memory.data(), vertices);
    m_open = true;
    if (m_recording)
        m_device->m_journal.push_back("BeginBatch");
    return true;
}

bool CRecordingParticleStream::EndBatch()
{
    // Without an open batch nothing is noted or recorded.
    if (!m_open)
        return false;
    m_open = false;
    const int written = GetWritten();
    if (!m_recording) {
        SetBatchMemory(nullptr, 0);
        return true;
    }
    m_device->m_journal.push_back("EndBatch " + std::to_string(written) + " vertices");
    if (written > 0) {
        CRecordingRendDevice::t_draw draw;
        draw.call = "EndBatch";
        draw.kind = PRIMITIVE_TRIANGLELIST;
        draw.primitives = written / 3;
        draw.vertices = written;
        draw.fvf = kEngineFormat;
        // Copies only what was written: 6 vertices give 2 primitives and 6 * kVertexSize bytes,
        // however large the batch. The copy keeps the record independent of m_memory, which the
        // next batch reuses.
        draw.vertex_bytes.assign(m_memory.begin(), m_memory.begin() + size_t(written) * kVertexSize);
        draw.texture0 = m_device->GetTexture(0);
        m_device->m_draws.push_back(std::move(draw));
    }
    SetBatchMemory(nullptr, 0);
    return true;
}
