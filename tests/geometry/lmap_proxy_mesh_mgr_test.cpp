// The proxy-mesh manager's shared chunks and "lm_geometry.dat": a body saved
// reads back equal, chunks of another vertex format convert, and broken
// bodies are refused.
#include "geometry/lightmap/lmap_proxy_mesh.h"
#include "lmap_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "support/render/recording_rend_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using lmap_test::kIndices;
using lmap_test::kVertices;
using t_body = lmap_test::t_geometry_body;

constexpr uint32_t kFormat = 0xC09;      // position, diffuse, two coordinate sets: 32 bytes
constexpr uint32_t kOtherFormat = 0x40A; // position, normal, one coordinate set: 32 bytes

// Fixture with a manager over a recording device; its chunk sizes and format match those of the
// default body.
class LMapProxyMeshMgrTest : public ::testing::Test {
protected:
    int Load(const std::string& bytes)
    {
        return lmap_test::ReadBytes(bytes, 1, [&](CIStream* in) { return m_mgr.Load(in); });
    }
    std::vector<uint8_t> Chunk(int id)
    {
        const auto* data = static_cast<const uint8_t*>(m_mgr.LockVB(0, id));
        // Copied while the chunk is locked, so that callers do not use the pointer after the
        // unlock.
        std::vector<uint8_t> bytes(data, data + 32 * kVertices);
        m_mgr.UnlockVB(id);
        return bytes;
    }

    CRecordingRendDevice m_device;
    CLMapProxyMeshMgr m_mgr{&m_device, kVertices, kIndices, kFormat};
};

TEST_F(LMapProxyMeshMgrTest, SavedBodyReadsBackEqual)
{
    const std::string body = t_body().Bytes();
    ASSERT_EQ(Load(body), 1);
    EXPECT_EQ(m_mgr.GetVBChunkCount(), 1);
    EXPECT_EQ(m_mgr.GetIBChunkCount(), 1);
    const std::vector<uint8_t> vertices = Chunk(0);
    const std::string saved = lmap_test::WriteBytes([&](COStream* out) { return m_mgr.Save(out); }, 1);
    // Equal byte for byte, so the header fields and both blocks survive the round trip.
    EXPECT_EQ(saved, body);

    CLMapProxyMeshMgr again(&m_device, kVertices, kIndices, kFormat);
    ASSERT_EQ(lmap_test::ReadBytes(saved, 1, [&](CIStream* in) { return again.Load(in); }), 1);
    const auto* data = static_cast<const uint8_t*>(again.LockVB(0, 0));
    EXPECT_EQ(std::vector<uint8_t>(data, data + vertices.size()), vertices);
    again.UnlockVB(0);
    // The lock starts at index 3, so element 2 is index 3 + 2 = 5.
    EXPECT_EQ(again.LockIB(3, 0)[2], 5);  // index 5 of the chunk
    again.UnlockIB(0);
}

TEST_F(LMapProxyMeshMgrTest, OtherFormatLoadsWithMissingElementsZeroed)
{
    t_body body;
    body.format = kOtherFormat;
    ASSERT_EQ(Load(body.Bytes()), 1);
    const std::vector<uint8_t> vertices = Chunk(0);
    // Stored vertex 1: position at bytes 32-43, the normal (dropped) at 44-55, coordinates at 56-63.
    uint8_t stored[32];
    // The body's pattern from byte 32 on; the first value is 32 x 7 + 1 = 225.
    for (int i = 0; i < 32; ++i)
        stored[i] = uint8_t((32 + i) * 7 + 1);
    // Vertex 1 starts at byte 32 in the manager's layout too, but its parts lie elsewhere:
    // position at 0, diffuse at 12, coordinate set 0 at 16 and set 1 at 24.
    const uint8_t* vertex = vertices.data() + 32;
    EXPECT_EQ(memcmp(vertex, stored, 12), 0);          // position
    EXPECT_EQ(std::vector<uint8_t>(vertex + 12, vertex + 16), std::vector<uint8_t>(4, 0));  // diffuse
    EXPECT_EQ(memcmp(vertex + 16, stored + 24, 8), 0);  // coordinate set 0
    EXPECT_EQ(std::vector<uint8_t>(vertex + 24, vertex + 32), std::vector<uint8_t>(8, 0));  // set 1
}

TEST_F(LMapProxyMeshMgrTest, BrokenBodiesAreRefused)
{
    struct t_case {
        const char* what;
        t_body body;
    };
    std::vector<t_case> cases(6);
    cases[0] = {"oversized byte count", {}};
    // 33 x 64 = 2112 bytes, more than the 2048 that 64 vertices of 32 bytes take.
    cases[0].body.byte_count = 33 * kVertices;
    cases[1] = {"index out of range", {}};
    // 64 is the first index past the vertices 0 to 63.
    cases[1].body.bad_index = kVertices;
    cases[2] = {"other chunk size", {}};
    cases[2].body.vertices = kVertices + 1;
    cases[3] = {"short vertex block", {}};
    // The body ends 40 bytes before the announced end of the block.
    cases[3].body.cut = 40;
    cases[4] = {"unconvertible format", {}};
    cases[4].body.format = kFormat | 0x20;  // a blend weight
    // 36 bytes a vertex make room for the added weight, so that the format is refused for itself
    // and not for its byte count.
    cases[4].body.vertex_size = 36;
    cases[5] = {"byte count below the vertices", {}};
    // 16 x 64 = 1024 bytes, half of what the vertices need.
    cases[5].body.byte_count = 16 * kVertices;
    for (const t_case& c : cases)
        EXPECT_EQ(Load(c.body.Bytes()), 0) << c.what;
    // A good body after the refusals loads into a cleared manager.
    ASSERT_EQ(Load(t_body().Bytes()), 1);
    // One chunk, not more: nothing of the refused bodies is left over.
    EXPECT_EQ(m_mgr.GetVBChunkCount(), 1);
}

TEST_F(LMapProxyMeshMgrTest, UnknownChunkIdsFindNothing)
{
    ASSERT_EQ(Load(t_body().Bytes()), 1);
    // The body brings one chunk of each kind, so 0 is the one valid id.
    EXPECT_NE(m_mgr.GetVBHandle(0), nullptr);
    EXPECT_EQ(m_mgr.GetVBHandle(1), nullptr);
    EXPECT_EQ(m_mgr.GetIBHandle(-1), nullptr);
    EXPECT_EQ(m_mgr.LockVB(0, 1), nullptr);
    EXPECT_EQ(m_mgr.LockIB(0, 1), nullptr);
    // Unlocking an unknown chunk is let pass with 1, while freeing a range in one answers 0.
    EXPECT_EQ(m_mgr.UnlockVB(7), 1);
    EXPECT_EQ(m_mgr.FreeIBRange(0, 3, 7), 0);
    m_mgr.Clear();
    EXPECT_EQ(m_mgr.GetVBHandle(0), nullptr);
}

}  // namespace
