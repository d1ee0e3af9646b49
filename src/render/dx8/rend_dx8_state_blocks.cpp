// State blocks of the engine: recorded through the Direct3D device and kept
// in a table with an allocation id each (0, 1, 2, ... over the device's
// life), so that the ones still alive at shutdown can be named. The table
// outlives a device reset; the layer refuses to reset while a block lives, so
// the frame loop's reset needs the engine's holders to let go of theirs when
// the device is lost, as the debug font does.
#include "render/dx8/rend_device_dx8.h"

#include "foundation/kernel/assert.h"
#include "platform/d3d9/d3d9.h"

namespace {

constexpr const char* kRendDx8StateBlocksSource = "d3d8_render";

} // namespace

int CRendDeviceDX8::BeginStateBlock()
{
    const HRESULT hr = m_device->BeginStateBlock();
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

IDirect3DStateBlock9* CRendDeviceDX8::EndStateBlock()
{
    IDirect3DStateBlock9* block = nullptr;
    const HRESULT hr = m_device->EndStateBlock(&block);
    if (FAILED(hr)) {
        ReportD3D(hr);
        return nullptr;
    }
    m_state_blocks[block] = m_next_state_block++;
    return block;
}

int CRendDeviceDX8::ApplyStateBlock(IDirect3DStateBlock9* block)
{
    ++m_stats[STAT_STATE_BLOCKS];
    const HRESULT hr = block->Apply();
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

int CRendDeviceDX8::CaptureStateBlock(IDirect3DStateBlock9* block)
{
    const HRESULT hr = block->Capture();
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

int CRendDeviceDX8::DeleteStateBlock(IDirect3DStateBlock9* block)
{
    const auto found = m_state_blocks.find(block);
    if (found == m_state_blocks.end())
        AssertFailed(kRendDx8StateBlocksSource, __LINE__);
    m_state_blocks.erase(found);
    block->Release();
    return 1;
}

int32_t CRendDeviceDX8::GetStateBlockId(IDirect3DStateBlock9* block) const
{
    const auto found = m_state_blocks.find(block);
    return found == m_state_blocks.end() ? -1 : found->second;
}
