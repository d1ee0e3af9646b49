// The two index holders of subdivided draw meshes. CMeshDrawSubdivAdaptor
// keeps the indices in a managed 16-bit index buffer of the core's render
// device (made only by MakeMeshDrawSubdivAdaptor); CMeshDrawSubdivMemIndices
// keeps them in system memory, for meshes that are read but never drawn
// through the device (tools, checks).
#pragma once

#include "mesh/subdiv/draw_subdiv.h"

#include <cstdint>
#include <memory>
#include <vector>

class CRendDevice;

class CMeshDrawSubdivAdaptor : public CMeshDrawSubdivIndices {
public:
    ~CMeshDrawSubdivAdaptor() override;
    CMeshDrawSubdivAdaptor(const CMeshDrawSubdivAdaptor&) = delete;
    CMeshDrawSubdivAdaptor& operator=(const CMeshDrawSubdivAdaptor&) = delete;

    // Locks the whole buffer → 1; 0 without a buffer. A failed lock is an assertion.
    int Lock() override;
    void Unlock() override;
    // Releases the old buffer, then makes one on the core's render device and writes the
    // indices → 1; 0 with a log line without a device, for an index outside 0-65535 or when the
    // buffer cannot be made.
    int CreateFromList(const std::vector<int32_t>& indices) override;
    // Not supported: 0 with a log line.
    int CreateFromShorts(const uint16_t* indices, int count) override;
    int ReadToList(std::vector<int32_t>* indices) override;
    int GetIndex(int i) override { return m_locked[i]; }
    int SetIndex(int i, int value) override;
    int GetIndexCount() override { return m_count; }
    void ReleaseIndices() override;
    int GetMemorySize() override { return m_buffer ? 2 * m_count : 0; }
    t_ib_record* GetDeviceBuffer() override { return m_buffer; }

private:
    friend std::unique_ptr<CMeshDrawSubdivAdaptor> MakeMeshDrawSubdivAdaptor();
    CMeshDrawSubdivAdaptor() = default;

    CRendDevice* m_device = nullptr;  // the device that made the buffer
    t_ib_record* m_buffer = nullptr;
    uint16_t* m_locked = nullptr;
    int m_count = 0;
};

// An empty adaptor.
std::unique_ptr<CMeshDrawSubdivAdaptor> MakeMeshDrawSubdivAdaptor();

class CMeshDrawSubdivMemIndices : public CMeshDrawSubdivIndices {
public:
    // → 1 (0 while empty).
    int Lock() override { return m_indices.empty() ? 0 : 1; }
    void Unlock() override {}
    // 0 with a log line for an index outside 0-65535 (the contents stay).
    int CreateFromList(const std::vector<int32_t>& indices) override;
    int CreateFromShorts(const uint16_t* indices, int count) override;
    int ReadToList(std::vector<int32_t>* indices) override;
    int GetIndex(int i) override { return m_indices[size_t(i)]; }
    int SetIndex(int i, int value) override;
    int GetIndexCount() override { return int(m_indices.size()); }
    void ReleaseIndices() override { m_indices = {}; }
    int GetMemorySize() override { return int(m_indices.size() * 2); }
    t_ib_record* GetDeviceBuffer() override { return nullptr; }
    // The indices themselves, for callers that copy ranges of them (GetIndexCount values).
    const uint16_t* GetData() const { return m_indices.data(); }

private:
    std::vector<uint16_t> m_indices;
};
