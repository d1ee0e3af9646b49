// CRecordingParticleStream: the recording device's particle vertex stream.
// BeginBatch hands out CPU memory for the batch ("BeginBatch" in the device's
// journal); EndBatch keeps the written vertices as one of the device's draw
// records (call "EndBatch", a triangle list of format 2057 with the texture of
// stage 0) and notes "EndBatch <n> vertices". Draws are not counted in the
// statistics, as on the Direct3D device. With recording off (benchmarks) the
// batches are handed out and dropped, and nothing is kept.
#pragma once

#include "render/particles/particle_stream.h"

#include <cstdint>
#include <vector>

class CRecordingRendDevice;

class CRecordingParticleStream : public CParticleStream {
public:
    // 1000 particles (3000 vertices) per batch unless set otherwise.
    explicit CRecordingParticleStream(CRecordingRendDevice* device);

    bool BeginBatch() override;
    bool EndBatch() override;
    // The batch size for the next BeginBatch.
    void SetParticlesPerBatch(int particles) { m_batch_particles = particles; }
    void SetRecording(bool on) { m_recording = on; }

private:
    CRecordingRendDevice* m_device;
    std::vector<uint8_t> m_memory;
    int m_batch_particles = 1000;
    bool m_open = false;
    bool m_recording = true;
};
