// State blocks as Direct3D defines them: a block holds the states recorded
// between BeginStateBlock and EndStateBlock (or every state, for
// CreateStateBlock(D3DSBT_ALL)); Apply writes those values to the device,
// Capture reads the device's current values of the same states back into
// the block. No other state is touched by either.
//
// A block holds its bindings (textures, buffers, shaders, declarations)
// without references, like the device's own state: an object released
// while a block names it is cleared from the block.
#pragma once

#include "platform/d3d9/d3d9_resource.h"
#include "platform/d3d9/d3d9_state.h"

class IDirect3DStateBlock9 final : public CD3DDeviceChild {
public:
    explicit IDirect3DStateBlock9(IDirect3DDevice9* device);

    HRESULT Capture();
    HRESULT Apply();

    // Layer-internal: the recorded values and which of them the block holds
    // (a change of the mask through Mask() is seen at the next Apply or Capture).
    CD3DStateModel& Values() { return m_values; }
    t_d3d_state_mask& Mask()
    {
        m_copy_valid = false;
        return m_mask;
    }

private:
    ~IDirect3DStateBlock9() override;
    // The runs of the state the mask names, worked out again after a change of the mask.
    const t_d3d_state_copy& Copy();

    CD3DStateModel m_values;
    t_d3d_state_mask m_mask;
    t_d3d_state_copy m_copy;
    bool m_copy_valid = false;
};
