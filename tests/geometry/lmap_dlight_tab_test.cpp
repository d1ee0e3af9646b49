// The dynamic-light table: entries land in their three sections of the
// locked row, and a device without four-float textures leaves it invalid.
#include "geometry/lightmap/lmap_dlight_tab.h"

#include "render/render_types.h"
#include "support/render/memory_surface.h"
#include "support/render/recording_rend_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A memory surface of four floats a texel.
class CFloatSurface : public CMemoryTextureSurface {
public:
    // The base class is asked for a row four times as wide, so that each of its texels holds one
    // float. The width is then set back to the caller's, which is the one the test compares with
    // 1024.
    int Create(int width, int height, int format, uint32_t flags, int levels) override
    {
        CMemoryTextureSurface::Create(4 * width, height, format, flags, levels);
        m_width = width;
        return 1;
    }
    float Texel(int texel, int channel) const
    {
        float value = 0.0f;
        memcpy(&value, &m_texels[size_t(4 * texel + channel)], sizeof(value));
        return value;
    }
};

// Makes float surfaces, or refuses the four-float format.
class CFloatDevice : public CRecordingRendDevice {
public:
    CTextureSurface* CreateTextureSurface() override { return m_last = new CFloatSurface; }
    int IsTextureFormatSupported(int format) override
    {
        return format == PIXELFORMAT_F32R32G32B32A ? m_float_textures : CRecordingRendDevice::IsTextureFormatSupported(format);
    }
    CFloatSurface* m_last = nullptr;
    int m_float_textures = 1;
};

TEST(LMapDLightTab, EntriesFillTheirThreeSections)
{
    CFloatDevice device;
    CLMapDLightTab table(&device);
    ASSERT_EQ(table.IsValid(), 1);
    EXPECT_EQ(table.GetTexture(), device.m_last);
    EXPECT_EQ(device.m_last->m_width, 1024);
    const float values[CLMapDLightTab::kEntryFloats] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(table.SetEntry(3, values), 0);  // not locked
    ASSERT_EQ(table.Lock(), 1);
    // An entry's eleven floats split four, three and four over the sections, which start at texels
    // 0, 256 and 512. Entry 3 thus fills texels 3, 259 and 515, and the middle section's fourth
    // channel reads 0.
    EXPECT_EQ(table.SetEntry(3, values), 1);
    EXPECT_EQ(table.SetSection1(255, -1, -2, -3), 1);
    EXPECT_EQ(table.SetSection2(256, 0, 0, 0, 0), 0);  // past the section
    EXPECT_EQ(table.SetSection0(-1, 0, 0, 0, 0), 0);
    // One lock allows one successful unlock; the second is refused.
    EXPECT_EQ(table.Unlock(), 1);
    EXPECT_EQ(table.Unlock(), 0);

    std::vector<float> written;
    // Texel 511 is 256 + 255, the last place of the middle section, which SetSection1 wrote by
    // itself.
    for (int texel : {3, 259, 515, 511})
        for (int channel = 0; channel < 4; ++channel)
            written.push_back(device.m_last->Texel(texel, channel));
    EXPECT_EQ(written, std::vector<float>({1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 10, 11, -1, -2, -3, 0}));
}

TEST(LMapDLightTab, WithoutFourFloatTexturesTheTableIsInvalid)
{
    CFloatDevice device;
    device.m_float_textures = 0;
    CLMapDLightTab table(&device);
    EXPECT_EQ(table.IsValid(), 0);
    // Support for the format is settled before a surface is made, so none exists and the later
    // calls answer 0.
    EXPECT_EQ(device.m_last, nullptr);
    EXPECT_EQ(table.Lock(), 0);
    EXPECT_EQ(table.SetSection0(0, 1, 1, 1, 1), 0);
}

}  // namespace
