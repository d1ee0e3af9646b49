// Blend maps: the weight conversions of the four layers, clamping, editing,
// and the file form written and read back, with the reads that must leave
// the texels alone (another size, a block cut short). On memory surfaces, and
// once on the headless Direct3D device.
#include "render/blend_map/blend_map.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "support/render/memory_surface.h"
#include "support/render/recording_rend_device.h"
#include "texture_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace render_test {
namespace {

// The file form of a map, binarized or text.
std::string Written(CBlendMap& map, int binary = 1)
{
    COStreamMem out;
    // The mode must be set before Write, as it decides which of the two forms is produced.
    out.SetMode(binary, &g_TextLexer);
    EXPECT_EQ(map.Write(&out), 1);
    const uint8_t* data = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&data, &length);
    // Copies by length, since binarized data may contain zero bytes, and before the stream that
    // supplied the pointer goes out of scope.
    return std::string(reinterpret_cast<const char*>(data), length);
}

// Read of the bytes as a binarized or a text stream.
int ReadFrom(CBlendMap& map, const std::string& bytes, int binary = 1)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    // The lexer and the binary flag must agree. The cast gives both branches of the conditional
    // the common type CLexer*.
    stream.OpenSource("terrain.blend", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    return map.Read(&stream);
}

class BlendMapTest : public core_test::LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        m_core = std::make_unique<CMemorySurfaceCore>();
    }
    void TearDown() override
    {
        // Maps hold a raw pointer to this core, so each must be gone by now; the tests keep them
        // in locals.
        m_core.reset();
        LoggingTest::TearDown();
    }
    // A created map of the size on memory surfaces.
    std::unique_ptr<CBlendMap> Map(int size)
    {
        auto map = std::make_unique<CBlendMap>(m_core.get(), &m_device);
        map->Create(size);
        return map;
    }
    // The texels of a map's surface.
    static std::vector<uint32_t>& Texels(CBlendMap& map)
    {
        // The cast is unchecked and holds only for maps built on m_core, whose surfaces are memory
        // surfaces.
        return static_cast<CMemoryTextureSurface*>(map.GetSurface(0))->m_texels;
    }

    std::unique_ptr<CMemorySurfaceCore> m_core;
    CRecordingRendDevice m_device;
};

TEST_F(BlendMapTest, ANewMapReadsItsClearedWeights)
{
    auto map = Map(8);
    EXPECT_EQ(map->GetSize(), 8);
    EXPECT_EQ(map->GetLayerCount(), 4);
    for (uint32_t texel : Texels(*map))
        ASSERT_EQ(texel, 0x00808080u);
    map->BeginEdit();
    // Layers 0 to 2 read as (byte - 127) / 128, so the cleared 0x80 gives 1 / 128 = 0.0078125.
    // Layer 3 reads as byte / 255, and its cleared byte is 0.
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ(map->GetValue(layer, 7, 3), layer < 3 ? 0.0078125f : 0.0f) << layer;
    map->EndEdit(nullptr);
}

TEST_F(BlendMapTest, WeightsBecomeBytesOfTheirLayerOnly)
{
    // Layer n is byte n of the texel, counted from the lowest. Layers 0 to 2 store value x 128 +
    // 127 cut to an integer: 0.99 gives 253.72, so 0xFD. Layer 3 stores value x 255: 0.5 gives
    // 127.5, so 0x7F.
    struct {
        int layer;
        float value;
        uint32_t texel;
    } const cases[] = {
        {0, 0.99f, 0x008080FD},   {3, 0.5f, 0x7F808080},   {1, -127.0f / 128.0f, 0x00800080},
        {2, 1.0f, 0x00FF8080},    {3, 1.0f, 0xFF808080},   {3, 0.0f, 0x00808080},
        // Out of range: clamped to the layer's byte, the neighbours untouched.
        {0, 3.0f, 0x008080FF},    {0, -2.0f, 0x00808000},  {1, 1.5f, 0x0080FF80},
        {2, -1.0e9f, 0x00008080}, {3, 2.0f, 0xFF808080},   {3, -0.5f, 0x00808080},
    };
    for (const auto& c : cases) {
        auto map = Map(4);
        map->BeginEdit();
        map->SetValue(c.layer, 2, 1, c.value);
        map->EndEdit(nullptr);
        // Texels lie row by row, so x = 2, y = 1 in a map 4 wide is index 6.
        EXPECT_EQ(Texels(*map)[1 * 4 + 2], c.texel) << "layer " << c.layer << " value " << c.value;
        EXPECT_EQ(Texels(*map)[0], 0x00808080u);
    }
    auto map = Map(4);
    Texels(*map)[0] = 0x00000000;
    map->BeginEdit();
    // A zero byte reads as -127 / 128, the lowest weight of the first three layers; -1 cannot be
    // stored.
    EXPECT_EQ(map->GetValue(1, 0, 0), -0.9921875f);
    EXPECT_EQ(map->GetValue(3, 0, 0), 0.0f);
    map->EndEdit(nullptr);
}

TEST_F(BlendMapTest, AWrittenMapReadsBackExactlyIntoOneOfTheSameSizeInEitherForm)
{
    auto map = Map(16);
    // Multiplying by a large odd number modulo 2^32 gives each texel a different value with all
    // four bytes in use, so a swapped or dropped layer shows up.
    for (size_t i = 0; i < Texels(*map).size(); ++i)
        Texels(*map)[i] = uint32_t(i * 2654435761u);
    for (int binary : {1, 0}) {
        const std::string bytes = Written(*map, binary);
        auto copy = Map(16);
        EXPECT_EQ(ReadFrom(*copy, bytes, binary), 1) << binary;
        EXPECT_EQ(Texels(*copy), Texels(*map)) << binary;
    }
}

TEST_F(BlendMapTest, AReadThatFailsLeavesTheTexels)
{
    auto source = Map(16);
    Texels(*source)[5] = 0x12345678;
    const std::string bytes = Written(*source);
    struct {
        const char* what;
        // Size of the map that is read into; the written source is 16 wide in each case.
        int size;
        std::string bytes;
    } const cases[] = {
        {"another size", 8, bytes},
        {"a block cut short (a truncated scene file)", 16, bytes.substr(0, bytes.size() / 2)},
        {"no closing brace", 16, bytes.substr(0, bytes.size() - 1)},
        {"no opening brace", 16, bytes.substr(1)},
    };
    for (const auto& c : cases) {
        auto map = Map(c.size);
        // One edited weight makes the target differ from a freshly cleared map, so a failed read
        // that merely cleared the texels would be caught too.
        map->BeginEdit();
        map->SetValue(2, 0, 0, 0.5f);
        map->EndEdit(nullptr);
        const std::vector<uint32_t> before = Texels(*map);
        // Without the closing brace all the texel data is present, yet nothing may change. The
        // reader can therefore store texels only once the whole block has been accepted.
        EXPECT_EQ(ReadFrom(*map, c.bytes), 0) << c.what;
        EXPECT_EQ(Texels(*map), before) << c.what;
    }
}

TEST_F(BlendMapTest, LayersLockAtTheirByteOfTheFirstTexel)
{
    auto map = Map(4);
    int pitch = 0, bytes = 0;
    uint8_t* layer2 = map->LockLayer(2, &pitch, &bytes);
    // Pitch is the byte distance between rows, 4 texels x 4 bytes; the other output is the
    // distance between neighbouring texels of one layer.
    EXPECT_EQ(pitch, 16);
    EXPECT_EQ(bytes, 4);
    EXPECT_EQ(layer2 - reinterpret_cast<uint8_t*>(Texels(*map).data()), 2);
    // One step of 4 bytes from layer 2 of texel 0 lands on layer 2 of texel 1, so only its third
    // byte becomes 0x11.
    layer2[bytes] = 0x11;
    EXPECT_EQ(map->UnlockLayer(2, nullptr), 1);
    EXPECT_EQ(Texels(*map)[1], 0x00118080u);
    static_cast<CMemoryTextureSurface*>(map->GetSurface(0))->m_refuse_lock = true;
    EXPECT_EQ(map->LockSurface(0, &pitch, &bytes), nullptr);
    // The reported size must exceed the 64 bytes the texels take by themselves.
    EXPECT_GT(map->GetMemorySize(), 4 * 4 * 4);
}

// The same map on the headless Direct3D device.
class DeviceBlendMapTest : public FilesDeviceTest {};

TEST_F(DeviceBlendMapTest, AMapOnTheDeviceEditsAndReadsBack)
{
    // The device and core do not exist until this call, so it has to precede the maps.
    MakeDevice();
    CBlendMap map(m_core.get(), m_device.get());
    map.Create(64);
    map.BeginEdit();
    EXPECT_EQ(map.GetValue(0, 63, 63), 0.0078125f);
    map.SetValue(3, 10, 20, 0.5f);
    map.EndEdit(nullptr);
    CBlendMap copy(m_core.get(), m_device.get());
    copy.Create(64);
    ASSERT_EQ(ReadFrom(copy, Written(map)), 1);
    copy.BeginEdit();
    // The stored byte is 127, so 0.5 comes back as 127 / 255, about 0.498. The comparison is exact
    // because both sides make the same division.
    EXPECT_EQ(copy.GetValue(3, 10, 20), 127.0f / 255.0f);
    EXPECT_EQ(copy.GetValue(3, 11, 20), 0.0f);
    copy.EndEdit(nullptr);
    EXPECT_EQ(Errors(), "");
}

} // namespace
} // namespace render_test
