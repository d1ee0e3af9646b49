// The dynamic-light table: a 1024 x 1 texture of four 32-bit floats a texel
// that the light-map passes read. Its texels form three sections of 256
// entries (0-255, 256-511, 512-767; 768-1023 unused). The light-map manager
// owns one for its whole life; the setters write through the address of a
// preceding Lock. Without PIXELFORMAT_F32R32G32B32A textures on the device
// the table is invalid and does not lock. Main thread only.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>

class CRendDevice;
class CTextureSurface;

class CLMapDLightTab : public CBaseObject {
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 1;
    static constexpr int kSectionSize = 256;
    // Floats of one entry: four of section 0, three of section 1, four of section 2.
    static constexpr int kEntryFloats = 11;

    // Makes the texture in the managed pool with a full mip chain when the device supports the
    // format.
    explicit CLMapDLightTab(CRendDevice* device);
    ~CLMapDLightTab() override;
    CLMapDLightTab(const CLMapDLightTab&) = delete;
    CLMapDLightTab& operator=(const CLMapDLightTab&) = delete;

    // 1 when the texture exists.
    int IsValid() const { return m_texture != nullptr; }
    // Locks mip level 0 for writing → 1; 0 for an invalid table or a refused lock.
    int Lock();
    // Unlocks and forgets the address → 1; 0 when not locked.
    int Unlock();
    CTextureSurface* GetTexture() const { return m_texture; }
    int GetWidth() const { return kWidth; }
    int GetHeight() const { return kHeight; }

    // Write texel i of section 0 (a, b, c, d), section 1 (a, b, c, 0) or section 2 (a, b, c, d)
    // → 1; 0 when not locked or i lies outside 0-255.
    int SetSection0(int i, float a, float b, float c, float d);
    int SetSection1(int i, float a, float b, float c);
    int SetSection2(int i, float a, float b, float c, float d);
    // Writes the three texels of entry i from eleven floats (4, then 3 and 0, then 4) → 1, or 0 as
    // the section setters.
    int SetEntry(int i, const float values[kEntryFloats]);

private:
    // Writes four floats to the texel → 1; 0 when not locked or outside the row.
    int SetTexel(int texel, float a, float b, float c, float d);

    CTextureSurface* m_texture = nullptr;  // owned
    float* m_locked = nullptr;             // texel 0 while locked
    int m_pitch = 0;                       // bytes of the locked row
};
