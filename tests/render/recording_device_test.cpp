// The recording device that later subsystems test against: it records what
// they draw with the device's counts, keeps what they set, and hands out CPU
// memory for buffer locks.
#include "render_fixture.h"

#include "render/shader/shader_cache.h"
#include "support/render/recording_rend_device.h"

namespace render_test {
namespace {

// A shader cache that records the device notifications it hears.
class CHearingShaderCache : public CShaderCache {
public:
    using CShaderCache::CShaderCache;
    // Writes to the same journal as the fixture's core; the prefix "cache " tells the two apart.
    int OnDeviceNotify(int* code) override
    {
        Heard().push_back("cache " + std::to_string(*code));
        return 1;
    }
};

// A recording device whose shader cache is that one.
class CHearingCacheDevice : public CRecordingRendDevice {
public:
    CHearingCacheDevice() { m_shader_cache = new CHearingShaderCache(this); }
};

TEST_F(RenderCoreTest, DeviceNotificationsReachTheShaderCache)
{
    CHearingCacheDevice device;
    for (int code : {DEVICE_NOTIFY_LOST, DEVICE_NOTIFY_RESTORED}) {
        // The listener reads the code from the first int; the journal below shows lost as 2 and
        // restored as 3.
        int notification[2] = {code, 0};
        EXPECT_EQ(device.OnDeviceNotify(notification), 1);
    }
    EXPECT_EQ(Heard(), (std::vector<std::string>{"cache 2", "cache 3"}));
}

TEST_F(RenderCoreTest, RecordingDeviceCountsDrawsAndResetsOnPresent)
{
    CRecordingRendDevice device(m_core.get());
    ASSERT_EQ(device.Init(320, 200, 0, DEVICE_INIT_CORE, nullptr, nullptr), 1);
    const float vertices[7 * 4] = {};
    // Seven vertices make 7 / 3 = 2 whole triangles; the one left over makes no primitive but
    // still counts as a vertex.
    ASSERT_EQ(device.DrawPrimitiveUP(PRIMITIVE_TRIANGLELIST, D3DFVF_XYZ, vertices, 7), 1);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(device.DrawIndexedPrimitiveUP(PRIMITIVE_TRIANGLESTRIP, D3DFVF_XYZ, vertices, 4, indices, 6, 0), 1);
    ASSERT_EQ(device.DrawPrimitiveUP(PRIMITIVE_LINESTRIP, D3DFVF_XYZ, vertices, 5), 1);
    device.AddLine3D(Vec3(0, 0, 0), Vec3(1, 0, 0), 0xFF00FF00);
    // Held by reference, so the reads after Present see the live counters and not a copy.
    const t_render_stats& stats = *device.GetStats();
    EXPECT_EQ(stats[STAT_DRAW_CALLS], 3);
    // 7 + 4 + 5: the indexed draw adds its 4 vertices, not its 6 indices, and the 3D line adds
    // nothing.
    EXPECT_EQ(stats[STAT_VERTICES], 16);
    EXPECT_EQ(stats[STAT_TRIANGLES], 4);
    ASSERT_EQ(device.m_draws.size(), 3u);
    EXPECT_EQ(device.m_draws[2].primitives, 4);
    ASSERT_EQ(device.m_lines.size(), 1u);
    EXPECT_EQ(device.Lines("Draw").front(), "DrawPrimitiveUP 0 fvf 0x2 2 primitives 7 vertices");

    // Starts at 1 so that the 0 below proves Present wrote it.
    int lost = 1;
    ASSERT_EQ(device.Present(&lost), 1);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(stats[STAT_FRAMES], 1);
    EXPECT_EQ(stats[STAT_DRAW_CALLS], 0);

    // The core hears of loss and restore with the flag Init was given.
    device.OnDeviceLost();
    device.OnDeviceRestored();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"core 2", "core 3"}));
}

TEST(RecordingDevice, BufferLocksHandOutTheRecordsMemory)
{
    CRecordingRendDevice device;
    t_vb_record* vertices = device.CreateVertexBuffer(20, 0x8 | 0x2 | 0x400, BUFFER_DYNAMIC);
    ASSERT_NE(vertices, nullptr);
    // In Direct3D 0x112 is position, normal and one set of texture coordinates: 12 + 12 + 8 = 32
    // bytes a vertex.
    EXPECT_EQ(vertices->fvf, 0x112u);
    EXPECT_EQ(vertices->vertex_size, 32);
    EXPECT_EQ(vertices->usage, D3DUSAGE_DYNAMIC);
    uint8_t* memory = device.GetBufferMemory(vertices);
    // The first and last vertex are both included: 10 to 19 fits a buffer of 20 and starts at byte
    // 10 * 32 = 320, while a last vertex of 20 lies past the end and gives null.
    EXPECT_EQ(device.LockVertexBuffer(vertices, 10, 19, 0, 0, 0), memory + 320);
    EXPECT_EQ(device.LockVertexBuffer(vertices, 10, 20, 0, 0, 0), nullptr);
    EXPECT_EQ(device.LockVertexBufferAll(vertices, 0, 1), memory);
    EXPECT_EQ(device.UnlockVertexBuffer(vertices), 1);
    device.ReleaseVertexBuffer(vertices);

    t_ib_record* indices = device.CreateIndexBuffer(6, BUFFER_IB_32BIT | BUFFER_MANAGED);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices->is_32bit, 1);
    // 32-bit indices take 4 bytes, so index 2 starts at byte 8, and 5 is the last of the 6.
    EXPECT_EQ(device.LockIndexBuffer(indices, 2, 5, 0, 0, 0), device.GetBufferMemory(indices) + 8);
    EXPECT_EQ(device.ReleaseIndexBuffer(indices), 1);
}

} // namespace
} // namespace render_test
