// Vertex and index buffers of the Direct3D device: records with the usage and
// pool of their flags, engine buffer objects and their servers, range locks,
// Fill, the leak report and the server's part in a device loss; and the
// particle stream's batches through a wrap and a reset.
#include "render_fixture.h"

#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/particles/particle_stream.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace render_test {
namespace {

// Exercises vertex and index buffers as raw device records and as engine objects made by the
// servers, then the particle stream that draws in batches. An engine object starts without a
// record; Create gives it one, Lock, LockRange or Fill write to it, and CopyOut or the drawn
// pixels show the result. The servers count default-pool buffers, which lose their records in a
// device loss and must be created again, while managed ones carry on. The tests own the buffer
// objects and delete them. Both fixtures share LoseAndReset.
constexpr uint32_t kMeshFormat = 1034;  // position, normal, one coordinate set: 32 bytes

class BuffersTest : public RenderDeviceTest {
protected:
    // Loses the device, resets the layer and restores the device, as the frame loop does.
    void LoseAndReset()
    {
        // Direct3D 9 refuses a Reset while default-pool resources exist, so the servers and then
        // the device release theirs first. The restore below runs in the opposite order, device
        // before servers.
        ASSERT_EQ(m_device->ServersDeviceLost(), 1);
        m_device->OnDeviceLost();
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = pp.BackBufferHeight = kSize;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        // Only the SDL backend has a window to present to; the other one passes null.
        pp.hDeviceWindow = GetParam() == Backend::kSdlOffscreen ? m_window.GetHandle() : nullptr;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(D3D()->Reset(&pp), D3D_OK) << "a default-pool resource of the device outlived the loss";
        m_device->OnDeviceRestored();
        ASSERT_EQ(m_device->ServersDeviceRestored(), 1);
    }
};

TEST_P(BuffersTest, FlagsChooseUsagePoolAndWhetherTheServerListsTheBuffer)
{
    CVBServer* server = m_device->GetVBServer();
    ASSERT_NE(server, nullptr);
    CVertexBuffer* dynamic = server->CreateVertexBuffer();
    CVertexBuffer* managed = server->CreateVertexBuffer();
    ASSERT_EQ(dynamic->Create(16, kMeshFormat, BUFFER_DYNAMIC | BUFFER_WRITEONLY), 1);
    ASSERT_EQ(managed->Create(16, kMeshFormat, BUFFER_MANAGED), 1);
    EXPECT_EQ(dynamic->GetRecord()->usage, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
    EXPECT_EQ(dynamic->GetRecord()->pool, uint32_t(D3DPOOL_DEFAULT));
    // 1034 is 0x400 + 0x8 + 0x2 in engine bits. Direct3D uses others for the same elements: 0x100
    // for one coordinate set, 0x2 for position and 0x10 for the normal.
    EXPECT_EQ(dynamic->GetRecord()->fvf, 0x112u);
    EXPECT_EQ(dynamic->GetRecord()->stride, 32);
    EXPECT_EQ(managed->GetRecord()->pool, uint32_t(D3DPOOL_MANAGED));
    EXPECT_EQ(server->GetCount(), 1) << "only the default-pool buffer is listed";
    EXPECT_EQ(dynamic->GetByteSize(), 16 * 32);

    // The loss releases the listed buffer's Direct3D buffer; the managed one survives the reset.
    LoseAndReset();
    // The loss takes the record but not the engine object, so code that keeps a buffer must check
    // for a null record before using it.
    EXPECT_EQ(dynamic->GetRecord(), nullptr);
    ASSERT_NE(managed->GetRecord(), nullptr);
    ASSERT_EQ(dynamic->Create(16, kMeshFormat, BUFFER_DYNAMIC | BUFFER_WRITEONLY), 1);
    // Creating again on the same object must not list it twice.
    EXPECT_EQ(server->GetCount(), 1);
    delete dynamic;
    delete managed;
    EXPECT_EQ(server->GetCount(), 0);
}

TEST_P(BuffersTest, ARangeLockCoversItsVerticesOnly)
{
    CVertexBuffer* buffer = m_device->GetVBServer()->CreateVertexBuffer();
    ASSERT_EQ(buffer->Create(20, kMeshFormat, BUFFER_MANAGED), 1);
    void* range = nullptr;
    // Both vertex numbers are inclusive: 10 to 19 is 10 vertices x 32 bytes = 320 bytes, starting
    // at byte 320.
    ASSERT_EQ(buffer->LockRange(&range, 10, 19, 0, 1, 0), 1);
    std::memset(range, 0xAB, 320);
    ASSERT_EQ(buffer->Unlock(), 1);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(buffer->CopyOut(&bytes), 1);
    ASSERT_EQ(bytes.size(), 640u);
    // The last byte of vertex 9, just outside the range, must still be zero.
    EXPECT_EQ(bytes[319], 0);
    EXPECT_EQ(bytes[320], 0xAB);
    EXPECT_EQ(bytes[639], 0xAB);
    // The last valid index is count - 1, so a range ending at 20 in a buffer of 20 is refused as a
    // whole.
    EXPECT_EQ(buffer->LockRange(&range, 10, 20, 0, 0, 0), 0) << "vertex 20 lies beyond the buffer";
    delete buffer;
}

TEST_P(BuffersTest, TheBufferItsLocksAndTheDeviceAgreeOnOneSizeOrTheFormatIsRefused)
{
    // Sizes add up by element: position 12, diffuse 4, two weights 8, transformed position 16, a
    // coordinate set 8. The third case is 16 + 4 + 8 = 28.
    const struct {
        uint32_t format;
        int vertex_size;  // 0: refused
    } cases[] = {
        {0x8 | 0x1, 16},      // position, diffuse
        {0x8 | 0x60, 20},     // position and two blend weights
        {0x10 | 0x1 | 0x400, 28},
        {0x100008, 0},        // a reserved bit: the engine counts 8 bytes Direct3D has not
        {0x400008, 0},
        {0x40008, 0},         // an extension element has no Direct3D form
        {0x8 | 0x10, 0},      // both positions
        {0x10 | 0x20, 0},     // blend weights beside a transformed position
    };
    CVBServer* server = m_device->GetVBServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format);
        // Owned by a unique_ptr so that the continue for refused formats also frees the object.
        std::unique_ptr<CVertexBuffer> buffer(server->CreateVertexBuffer());
        EXPECT_EQ(CRendDevice::GetBufferVertexSize(c.format), c.vertex_size);
        t_vb_record* record = m_device->CreateVertexBuffer(10, c.format, BUFFER_MANAGED);
        EXPECT_EQ(record != nullptr, c.vertex_size != 0);
        // For a refused format the record is null, so the release is also called with null here.
        m_device->ReleaseVertexBuffer(record);
        if (!c.vertex_size) {
            EXPECT_EQ(buffer->Create(10, c.format, BUFFER_MANAGED), 0);
            // A failed Create leaves the object without a record rather than with a partly made
            // one.
            EXPECT_EQ(buffer->GetRecord(), nullptr);
            continue;
        }
        ASSERT_EQ(buffer->Create(10, c.format, BUFFER_MANAGED), 1);
        EXPECT_EQ(buffer->GetByteSize(), 10 * c.vertex_size);
        EXPECT_EQ(buffer->GetRecord()->stride, c.vertex_size);
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(&data, 0), 1);
        // Writes to the very last byte, so an engine size larger than the Direct3D buffer would
        // run past the locked memory.
        std::memset(data, 0x5A, size_t(buffer->GetByteSize()));  // the whole byte size is the buffer's
        ASSERT_EQ(buffer->Unlock(), 1);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(buffer->CopyOut(&bytes), 1);
        EXPECT_EQ(bytes, std::vector<uint8_t>(size_t(10 * c.vertex_size), 0x5A));
    }
    std::unique_ptr<CVertexBuffer> huge(server->CreateVertexBuffer());
    // 268435455 vertices x 16 bytes is 4294967280, which would wrap to -16 in a 32-bit int, so the
    // size must be checked before it is used.
    EXPECT_EQ(huge->Create(INT_MAX / 8, 0x8 | 0x1, BUFFER_MANAGED), 0) << "a byte size beyond an int";
    EXPECT_NE(TakeErrors(), "") << "each refusal is reported";
}

TEST_P(BuffersTest, FillChecksTheCountAndTheSixteenBitRange)
{
    CIndexBuffer* indices = m_device->GetIBServer()->CreateIndexBuffer();
    ASSERT_EQ(indices->Create(4, BUFFER_MANAGED), 1);
    EXPECT_EQ(indices->Is32Bit(), 0);
    // 65536 is the first value that does not fit a 16-bit index.
    const uint32_t values[4] = {1, 2, 65536, 4};
    // The count must equal the buffer's own; it is checked before anything is written.
    EXPECT_EQ(indices->Fill(values, 3), 0);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(indices->CopyOut(&bytes), 1);
    EXPECT_EQ(bytes, std::vector<uint8_t>(8, 0)) << "a wrong count writes nothing";
    // Fill is not all or nothing: it stops at the third value, so 1 and 2 are stored and the final
    // 4 is not.
    EXPECT_EQ(indices->Fill(values, 4), 0);
    ASSERT_EQ(indices->CopyOut(&bytes), 1);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 2, 0, 0, 0, 0, 0})) << "the values before 65536 stay written";

    CIndexBuffer* wide = m_device->GetIBServer()->CreateIndexBuffer();
    ASSERT_EQ(wide->Create(4, BUFFER_IB_32BIT), 1);
    // The 32-bit buffer was created without the managed flag and is listed; the managed one above
    // is not, hence 1.
    EXPECT_EQ(m_device->GetIBServer()->GetCount(), 1);
    ASSERT_EQ(wide->Fill(values, 4), 1);
    ASSERT_EQ(wide->CopyOut(&bytes), 1);
    // The third index starts at byte 8. 65536 in little-endian order is 0, 0, 1, 0, so the 1 is at
    // byte 10.
    EXPECT_EQ(bytes[8], 0);
    EXPECT_EQ(bytes[10], 1);
    EXPECT_EQ(wide->GetByteSize(), 16);
    delete wide;
    delete indices;
}

TEST_P(BuffersTest, IndexedBuffersDrawAndCountTheirBindings)
{
    CVertexBuffer* vertices = m_device->GetVBServer()->CreateVertexBuffer();
    CIndexBuffer* indices = m_device->GetIBServer()->CreateIndexBuffer();
    ASSERT_EQ(vertices->Create(4, 0x1 | 0x10, BUFFER_MANAGED), 1);  // XYZRHW and diffuse
    ASSERT_EQ(indices->Create(6, BUFFER_MANAGED), 1);
    const float size = kSize;
    // Must match the buffer's format byte for byte: 16 bytes of transformed position and 4 of
    // colour, 80 for the quad.
    const struct {
        float x, y, z, rhw;
        uint32_t colour;
    } quad[4] = {{0, 0, 0.5f, 1, 0xFFFF00FF}, {size, 0, 0.5f, 1, 0xFFFF00FF},
                 {0, size, 0.5f, 1, 0xFFFF00FF}, {size, size, 0.5f, 1, 0xFFFF00FF}};
    void* data = nullptr;
    ASSERT_EQ(vertices->Lock(&data, 0), 1);
    std::memcpy(data, quad, sizeof quad);
    ASSERT_EQ(vertices->Unlock(), 1);
    // Two triangles share the edge between corners 1 and 2, so six indices cover the target with
    // four vertices.
    const uint32_t order[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(indices->Fill(order, 6), 1);
    // With depth testing and culling off, neither the depth buffer nor the winding can hide the
    // quad.
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_ZENABLE, 0), 1);
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_CULLMODE, CULL_NONE), 1);
    ASSERT_EQ(m_device->SelectVertexFormat(0x11), 1);
    // Copied by value, because the pointer leads to the device's running counters; only the
    // differences across the draw are compared.
    const t_render_stats before = *m_device->GetStats();
    ASSERT_EQ(m_device->DrawIndexedBuffers(PRIMITIVE_TRIANGLELIST, vertices->GetRecord(), indices->GetRecord(), 2), 1);
    const t_render_stats after = *m_device->GetStats();
    EXPECT_EQ(after[STAT_TRIANGLES] - before[STAT_TRIANGLES], 2);
    // Counts the vertices of the buffer, not the six indices.
    EXPECT_EQ(after[STAT_VERTICES] - before[STAT_VERTICES], 4);
    EXPECT_EQ(after[STAT_VERTEX_BUFFER_SETS] - before[STAT_VERTEX_BUFFER_SETS], 1);
    EXPECT_EQ(after[STAT_INDEX_BUFFER_SETS] - before[STAT_INDEX_BUFFER_SETS], 1);
    EXPECT_EQ(Pixel(kSize / 2, kSize / 2) & 0xFFFFFF, 0xFF00FFu);
    delete indices;
    delete vertices;
}

TEST_P(BuffersTest, BuffersNeverFreedAreReportedWhenTheServerFinishes)
{
    std::vector<CVertexBuffer*> leaked;
    for (int i = 0; i < 3; ++i) {
        leaked.push_back(m_device->GetVBServer()->CreateVertexBuffer());
        // Without the managed flag these go to the default pool, which is what puts them in the
        // server's list and count.
        ASSERT_EQ(leaked.back()->Create(8, kMeshFormat, BUFFER_WRITEONLY), 1);
    }
    // Takes away earlier log output so that the errors read next come from Done.
    TakeLines();
    EXPECT_EQ(m_device->GetVBServer()->Done(), 1);
    EXPECT_NE(TakeErrors().find("CVBServer::Done: 3 vertex buffer(s) still allocated"), std::string::npos);
    // Done only reports; the objects remain the test's to delete, and a second Done then finds
    // nothing.
    for (CVertexBuffer* buffer : leaked)
        delete buffer;
    EXPECT_EQ(m_device->GetVBServer()->Done(), 1);
    EXPECT_EQ(TakeErrors(), "");
}

// ---- the particle stream ----

class ParticleStreamTest : public BuffersTest {
protected:
    void SetUp() override
    {
        BuffersTest::SetUp();
        // The stream belongs to the device, so the fixture only borrows the pointer and never
        // deletes it.
        m_stream = m_device->GetParticleRenderer();
        ASSERT_NE(m_stream, nullptr);
        ASSERT_EQ(m_stream->GetBatchVertices(), 3072);
        // A 2 x 2 texture: red, green over blue, white; point sampled.
        ASSERT_EQ(D3D()->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_texture), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(m_texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        auto* texels = static_cast<uint32_t*>(locked.pBits);
        texels[0] = 0xFFFF0000;
        texels[1] = 0xFF00FF00;
        // Pitch is in bytes and may exceed the two texels of a row, so the second row is found
        // through it and not at index 2.
        texels[locked.Pitch / 4] = 0xFF0000FF;
        texels[locked.Pitch / 4 + 1] = 0xFFFFFFFF;
        m_texture->UnlockRect(0);
        PrepareDraw();
    }
    void TearDown() override
    {
        // The pointer is null when SetUp stopped early. The texture must go before the base class
        // tears down its device.
        if (m_texture)
            m_texture->Release();
        BuffersTest::TearDown();
    }
    // Separate from SetUp because a Reset returns the device's states to their defaults, after
    // which all of this has to be set again.
    void PrepareDraw()
    {
        PrepareClipSpaceDraws();
        // Point sampling keeps the four texel colours unmixed, so pixels can be compared exactly.
        ASSERT_EQ(m_device->SetSamplerState(0, SAMPLER_MINFILTER, 0), 1);
        ASSERT_EQ(m_device->SetSamplerState(0, SAMPLER_MAGFILTER, 0), 1);
        ASSERT_EQ(m_device->SetSamplerState(0, SAMPLER_MIPFILTER, 0), 1);
        ASSERT_EQ(m_device->SetTexture(0, m_texture), 1);
        ASSERT_EQ(m_device->SetVertexShader(m_stream->GetFVF()), 1);
        ASSERT_EQ(m_device->Clear(CLEAR_COLOR, 0, 0, 0, 255, 1.0f, -1), 1);
    }
    // One full batch; the first particle is a big triangle over the screen when `visible`, the
    // others have no area.
    void FullBatch(bool visible)
    {
        // The order is fixed: BeginBatch, write through GetBatch, SetWritten, EndBatch.
        ASSERT_TRUE(m_stream->BeginBatch());
        struct t_vertex {
            float x, y, z;
            uint32_t colour;
            // These two are never written here. The stream keeps its own coordinates in the
            // buffer, and ExpectTextured passes only if they are in place.
            float u, v;
        };
        auto* vertices = static_cast<t_vertex*>(m_stream->GetBatch());
        for (int i = 0; i < m_stream->GetBatchVertices(); ++i) {
            // All three corners of a triangle on one point give it no area, so nothing is drawn
            // for it.
            vertices[i].x = vertices[i].y = 0.0f;
            vertices[i].z = 0.5f;
            vertices[i].colour = 0xFFFFFFFF;
        }
        if (visible) {
            const float corners[3][2] = {{0.0f, 0.95f}, {0.95f, -0.95f}, {-0.95f, -0.95f}};
            for (int i = 0; i < 3; ++i) {
                vertices[i].x = corners[i][0];
                vertices[i].y = corners[i][1];
            }
        }
        // The count of vertices written decides how far the cursor moves, here a full 3072.
        m_stream->SetWritten(m_stream->GetBatchVertices());
        ASSERT_TRUE(m_stream->EndBatch());
    }
    // The triangle's pixels near its bottom corners read the texture's bottom row.
    void ExpectTextured()
    {
        // The bottom right corner shows the white texel and the bottom left one the blue, so a
        // batch with wrong coordinates gives other colours.
        EXPECT_EQ(Pixel(kSize - 6, kSize - 3) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(Pixel(5, kSize - 3) & 0xFFFFFF, 0x0000FFu);
    }

    CParticleStream* m_stream = nullptr;
    IDirect3DTexture9* m_texture = nullptr;
};

TEST_P(ParticleStreamTest, BatchesFollowEachOtherAndTheFifthWrapsWithItsCoordinates)
{
    // Four batches of 3072 fill the stream's 12288 vertices, so the fifth starts at 0 again.
    const int starts[5] = {0, 3072, 6144, 9216, 0};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(m_stream->BeginBatch());
        EXPECT_EQ(m_stream->GetCursor(), starts[i]);
        // A batch with nothing written lets the test read the start position without moving it;
        // FullBatch then begins at the same place.
        m_stream->SetWritten(0);
        ASSERT_TRUE(m_stream->EndBatch());
        // Only the wrapped batch is visible, so the pixels checked afterwards cannot come from an
        // earlier one.
        FullBatch(i == 4);
    }
    ExpectTextured();

    // An empty batch draws nothing and leaves the cursor.
    ASSERT_EQ(m_device->Clear(CLEAR_COLOR, 0, 0, 0, 255, 1.0f, -1), 1);
    const int cursor = m_stream->GetCursor();
    // SetWritten is left out on purpose: BeginBatch has to clear the 3072 left by the last full
    // batch, or the cursor would move.
    ASSERT_TRUE(m_stream->BeginBatch());
    ASSERT_TRUE(m_stream->EndBatch());
    EXPECT_EQ(m_stream->GetCursor(), cursor);
    EXPECT_EQ(Pixel(kSize / 2, kSize / 2) & 0xFFFFFF, 0u);
}

TEST_P(ParticleStreamTest, TheCoordinatesAreThereAgainAfterAReset)
{
    LoseAndReset();
    ASSERT_NE(m_device->GetParticleRenderer(), nullptr);
    // Uses the pointer taken before the loss, so the device must keep the same stream object
    // through a reset.
    EXPECT_EQ(m_stream->GetCursor(), 0);
    PrepareDraw();
    // FullBatch writes no coordinates, so the right corner colours mean the stream itself put them
    // back after the reset.
    FullBatch(true);
    ExpectTextured();
}

// TEST_P bodies run only once their fixture is instantiated, so each fixture needs its own line,
// the derived one included.
RENDER_BACKENDS(BuffersTest);
RENDER_BACKENDS(ParticleStreamTest);

} // namespace
} // namespace render_test
