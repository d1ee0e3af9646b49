// What the start-up checks ask of the machine: the DirectX version, the
// processor's features, the graphics adapter's PCI ids and two format probes
// on the render device. IStartupHardware is the seam tests replace;
// CStartupHardware answers for this machine.
#pragma once

#include <cstdint>

class CRendDevice;

class IStartupHardware {
public:
    virtual ~IStartupHardware() = default;
    // The installed DirectX version; the letter is lower case, a space when there is none.
    virtual void QueryDirectXVersion(int* major, int* minor, char* letter) = 0;
    // The processor's feature bits (ECpuFeature of foundation/os/cpu.h).
    virtual uint32_t GetCpuFeatures() = 0;
    // The primary adapter's PCI ids → 1, or 0 when they cannot be read.
    virtual int GetGPUIds(uint32_t* device_id, uint32_t* vendor_id) = 0;
    // Whether 64 x 64 depth-stencil textures of D16 and D24S8 can be made on the device.
    virtual void ProbeDepthTextureFormats(CRendDevice* device, int* d16, int* d24s8) = 0;
    // Whether a 32 x 32 render-target texture of the "NULL" format can be made on the device.
    virtual int IsNullRenderTargetSupported(CRendDevice* device) = 0;
};

// The machine as the Direct3D layer presents it: DirectX 9.0c, the layer's adapter ids, probes
// through the device's Direct3D device (none without one), and the processor's own features.
class CStartupHardware : public IStartupHardware {
public:
    void QueryDirectXVersion(int* major, int* minor, char* letter) override;
    uint32_t GetCpuFeatures() override;
    int GetGPUIds(uint32_t* device_id, uint32_t* vendor_id) override;
    void ProbeDepthTextureFormats(CRendDevice* device, int* d16, int* d24s8) override;
    int IsNullRenderTargetSupported(CRendDevice* device) override;
};
