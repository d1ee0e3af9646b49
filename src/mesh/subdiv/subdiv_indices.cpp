/*
 * Narrows 32-bit index lists to 16 bits and keeps them either in a device index buffer or in a
 * vector. In the device holder, single indices are reached through the pointer that Lock obtains,
 * so GetIndex and SetIndex work only between Lock and Unlock. The memory holder reads its vector
 * directly and needs no lock.
 */
#include "mesh/subdiv/subdiv_indices.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "mesh/base/mesh_log.h"
#include "render/rend_device.h"

namespace {

// Whether every index fits 16 bits; logs the first that does not.
bool Fits16(const std::vector<int32_t>& indices, const char* who)
{
    // Narrowing keeps the low 16 bits, so 65536 would turn into index 0; callers therefore check
    // the whole list before they store any of it.
    for (int32_t index : indices) {
        if (index < 0 || index > 0xFFFF) {
            MeshError("%s: index %d does not fit 16 bits", who, index);
            return false;
        }
    }
    return true;
}

} // namespace

// ---- the device holder ----

std::unique_ptr<CMeshDrawSubdivAdaptor> MakeMeshDrawSubdivAdaptor()
{
    // std::make_unique cannot reach the private constructor; this friend can.
    return std::unique_ptr<CMeshDrawSubdivAdaptor>(new CMeshDrawSubdivAdaptor());
}

CMeshDrawSubdivAdaptor::~CMeshDrawSubdivAdaptor() { ReleaseIndices(); }

int CMeshDrawSubdivAdaptor::Lock()
{
    if (!m_buffer)
        return 0;
    m_locked = static_cast<uint16_t*>(m_device->LockIndexBufferAll(m_buffer, 0, 0));
    CV_ASSERT(m_locked != nullptr);
    return m_locked ? 1 : 0;
}

void CMeshDrawSubdivAdaptor::Unlock()
{
    // ReleaseIndices calls Unlock whether or not a lock is held, so the unlocked case must do
    // nothing.
    if (!m_locked)
        return;
    const int ok = m_device->UnlockIndexBuffer(m_buffer);
    CV_ASSERT(ok);
    m_locked = nullptr;
}

int CMeshDrawSubdivAdaptor::CreateFromList(const std::vector<int32_t>& indices)
{
    // The old buffer goes first, so a list that is refused below leaves the holder empty.
    ReleaseIndices();
    CRendDevice* device = g_EngineCore ? GetCoreRendDevice(g_EngineCore) : nullptr;
    if (!device) {
        MeshError("CMeshDrawSubdivAdaptor: no render device for the indices");
        return 0;
    }
    if (indices.empty() || !Fits16(indices, "CMeshDrawSubdivAdaptor"))
        return 0;
    m_buffer = device->CreateIndexBuffer(int(indices.size()), BUFFER_MANAGED);
    if (!m_buffer) {
        MeshError("CMeshDrawSubdivAdaptor: an index buffer of %zu indices cannot be made", indices.size());
        return 0;
    }
    // Lock and ReleaseIndices go through m_device, so it is set before the first lock.
    m_device = device;
    m_count = int(indices.size());
    Lock();
    for (size_t i = 0; i < indices.size(); ++i)
        m_locked[i] = uint16_t(indices[i]);
    Unlock();
    return 1;
}

int CMeshDrawSubdivAdaptor::CreateFromShorts(const uint16_t*, int)
{
    MeshError("CMeshDrawSubdivAdaptor: indices from 16-bit lists are not supported");
    return 0;
}

int CMeshDrawSubdivAdaptor::ReadToList(std::vector<int32_t>* indices)
{
    if (!m_buffer || !Lock())
        return 0;
    // Appends after what the list already holds. The Unlock that follows clears m_locked, so a
    // caller that held a lock must lock again before using GetIndex.
    indices->insert(indices->end(), m_locked, m_locked + m_count);
    Unlock();
    return 1;
}

int CMeshDrawSubdivAdaptor::SetIndex(int i, int value)
{
    m_locked[i] = uint16_t(value);
    return 1;
}

void CMeshDrawSubdivAdaptor::ReleaseIndices()
{
    // Unlocking needs m_buffer, so it comes before the release.
    Unlock();
    if (m_buffer)
        m_device->ReleaseIndexBuffer(m_buffer);
    m_buffer = nullptr;
    m_count = 0;
}

// ---- the system-memory holder ----

int CMeshDrawSubdivMemIndices::CreateFromList(const std::vector<int32_t>& indices)
{
    if (!Fits16(indices, "CMeshDrawSubdivMemIndices"))
        return 0;
    m_indices.assign(indices.begin(), indices.end());
    return 1;
}

int CMeshDrawSubdivMemIndices::CreateFromShorts(const uint16_t* indices, int count)
{
    // A count of zero or less gives an empty range and so an empty holder.
    m_indices.assign(indices, indices + (count > 0 ? count : 0));
    return 1;
}

int CMeshDrawSubdivMemIndices::ReadToList(std::vector<int32_t>* indices)
{
    if (m_indices.empty())
        return 0;
    indices->insert(indices->end(), m_indices.begin(), m_indices.end());
    return 1;
}

int CMeshDrawSubdivMemIndices::SetIndex(int i, int value)
{
    m_indices[size_t(i)] = uint16_t(value);
    return 1;
}
