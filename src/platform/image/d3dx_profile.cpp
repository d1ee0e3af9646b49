/*
 * Maps the pixel-shader version in the device's capabilities to a profile name, capping it at
 * ps_3_0.
 */
#include "platform/image/d3dx_profile.h"

#include <algorithm>

const char* D3DXGetPixelShaderProfile(IDirect3DDevice9* device)
{
    D3DCAPS9 caps;
    if (!device || FAILED(device->GetDeviceCaps(&caps)))
        return nullptr;
    const int major = D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion);
    const int minor = D3DSHADER_VERSION_MINOR(caps.PixelShaderVersion);
    if (major >= 3)
        return "ps_3_0";
    if (major == 2)
        return "ps_2_0";
    // Indexed by the minor version: 0 shares ps_1_1, and anything above 4 is held at ps_1_4.
    static const char* const kVersionOne[] = {"ps_1_1", "ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4"};
    return major == 1 ? kVersionOne[std::min(minor, 4)] : nullptr;
}
