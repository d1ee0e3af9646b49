// The terrain's material layers on the recording device: the shared blend map
// as the layer store, the version-6 block written and read back (text and
// binarized), the older blocks that hand their rest to the blend map, the
// reads that fail part way, texture sizes, textures given back, and the texel
// address of a locked blend map.
#include "geometry/terrain/terrain_mat_layer.h"

#include "core/core_fixture.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "render/blend_map/blend_map.h"
#include "render/texture/tex_server.h"
#include "support/geometry/terrain_layer_core.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace geometry_test {
namespace {

// Texels along one side of the square blend map; a block's blend map body has to state this same
// size to be read.
constexpr int kMapSize = CCoreRender::kBlendMapSize;

// The block as written, binarized or text.
std::string Written(CTerrainMatLayer& layers, int binary)
{
    COStreamMem out;
    // Mode 0 writes text and mode 1 the binarized form; ReadFrom takes the same number to pick the
    // matching lexer.
    out.SetMode(binary, &g_TextLexer);
    EXPECT_EQ(layers.Write(&out), 1);
    const uint8_t* data = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&data, &length);
    // The length is passed because binarized bytes may contain zeros, and the copy is made while
    // the stream that owns the data still exists.
    return std::string(reinterpret_cast<const char*>(data), length);
}

// The text block's lines.
std::vector<std::string> WrittenLines(CTerrainMatLayer& layers)
{
    std::istringstream text(Written(layers, 0));
    std::vector<std::string> lines;
    // getline drops the line ends, so a block closing with "}" and a newline gives "}" as its last
    // element and no empty one after it.
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

// Parses the bytes as one block into layers and returns Read's answer, 1 for a whole block and 0
// for a failed one. The lexer and the stream's mode are both chosen by binary, so bytes from
// Written need the value they were written with.
int ReadFrom(CTerrainMatLayer& layers, const std::string& bytes, int binary)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("terrain.layers", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    return layers.Read(&stream);
}

// Gives each test its own core with a recording device, so textures and the blend map never carry
// over from one test to the next. Layer sets made in a test are locals and go before TearDown
// destroys the core they use.
class TerrainMatLayerTest : public core_test::LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        m_core = std::make_unique<CTerrainLayerCore>();
        // Borrowed from the core and not to be used once TearDown has reset it.
        m_device = m_core->GetDevice();
    }
    void TearDown() override
    {
        m_core.reset();
        LoggingTest::TearDown();
    }

    std::unique_ptr<CTerrainLayerCore> m_core;
    CRendDevice* m_device = nullptr;
};

TEST_F(TerrainMatLayerTest, ANewSetHoldsTheSharedBlendMapAsItsStoreUntilTheLastGoes)
{
    {
        // The inner scope ends both sets before the check below, which needs the last user of the
        // shared map to be gone.
        CTerrainMatLayer first(m_device);
        CTerrainMatLayer second(m_device);
        ASSERT_NE(first.GetBlendMap(), nullptr);
        EXPECT_EQ(first.GetBlendMap(), m_core->m_render.GetBlendMap());
        EXPECT_EQ(second.GetBlendMap(), first.GetBlendMap()) << "one shared map";
        EXPECT_EQ(first.GetLayerCount(), 4);
        EXPECT_EQ(first.ForwardStoreQuery(), kMapSize) << "the store's query after the count";
        EXPECT_EQ(first.GetBlendMapSize(), kMapSize);
        for (int layer = 0; layer < 4; ++layer) {
            EXPECT_EQ(first.GetLayerScale(layer), 0.0f);
            EXPECT_EQ(first.GetLayerTextureName(layer), nullptr);
            EXPECT_EQ(first.GetLayerTextureHandle(layer), 0u);
            EXPECT_EQ(first.GetLayerTexture(layer), nullptr);
        }
        EXPECT_EQ(first.GetEditableMapName(), nullptr);
        EXPECT_EQ(first.GetSecondMapName(), nullptr);
    }
    EXPECT_EQ(m_core->m_render.HasBlendMap(), 0) << "the last set gave the map back";
}

TEST_F(TerrainMatLayerTest, AnEmptySetWritesTheVersionSixBlock)
{
    CTerrainMatLayer layers(m_device);
    // After the version come four pairs of texture flag and scale, then one flag each for the
    // editable map and the second map. A flag 0 has no name after it.
    EXPECT_EQ(WrittenLines(layers), (std::vector<std::string>{"{", "6", "0", "0.000", "0", "0.000", "0", "0.000", "0",
                                                              "0.000", "0", "0", "}"}));
}

TEST_F(TerrainMatLayerTest, TexturesScalesAndMapsReadBackFromBothForms)
{
    CTerrainMatLayer layers(m_device);
    EXPECT_EQ(layers.SetLayerTexture(0, "DATA\\TEXTURES\\grass.tga"), 1);
    EXPECT_EQ(layers.SetLayerTexture(2, "DATA\\TEXTURES\\rock.tga"), 1);
    for (int layer = 0; layer < 4; ++layer)
        layers.SetLayerScale(layer, 8.0f * float(layer + 1));
    EXPECT_EQ(layers.SetEditableMap("DATA\\TERRAIN\\paint.tga"), 1);
    EXPECT_EQ(layers.SetSecondMap("DATA\\TERRAIN\\color.tga"), 1);
    // A layer's flag and name stand on separate lines, while an extra map's flag and name share
    // one line, so the comparison fixes the line layout as well as the values.
    EXPECT_EQ(WrittenLines(layers),
              (std::vector<std::string>{"{", "6", "1", "\"DATA\\TEXTURES\\grass.tga\"", "8.000", "0", "16.000", "1",
                                        "\"DATA\\TEXTURES\\rock.tga\"", "24.000", "0", "32.000",
                                        "1 \"DATA\\TERRAIN\\paint.tga\"", "1 \"DATA\\TERRAIN\\color.tga\"", "}"}));
    // Kept as the reference for both passes: a set read from either form has to write these same
    // bytes again.
    const std::string binarized = Written(layers, 1);

    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary ? "binarized" : "text");
        CTerrainMatLayer read(m_device);
        ASSERT_EQ(ReadFrom(read, Written(layers, binary), binary), 1);
        EXPECT_STREQ(read.GetLayerTextureName(0), "DATA\\TEXTURES\\grass.tga");
        EXPECT_EQ(read.GetLayerTextureName(1), nullptr);
        EXPECT_STREQ(read.GetLayerTextureName(2), "DATA\\TEXTURES\\rock.tga");
        // Reading a name also loads its texture, so the handle is set without a call to
        // SetLayerTexture.
        EXPECT_NE(read.GetLayerTextureHandle(2), 0u);
        for (int layer = 0; layer < 4; ++layer)
            EXPECT_EQ(read.GetLayerScale(layer), 8.0f * float(layer + 1)) << layer;
        EXPECT_STREQ(read.GetEditableMapName(), "DATA\\TERRAIN\\paint.tga");
        EXPECT_STREQ(read.GetSecondMapName(), "DATA\\TERRAIN\\color.tga");
        EXPECT_EQ(Written(read, 1), binarized);
    }
}

// Versions 4 and 5 end with the blend map's own body; only version 5 carries the extra maps.
TEST_F(TerrainMatLayerTest, OlderBlocksHandTheirRestToTheBlendMap)
{
    for (int version : {4, 5}) {
        SCOPED_TRACE(version);
        COStreamMem out;
        // Binarized mode, since the texels below are raw bytes and the block is read back with
        // binary 1.
        out.SetMode(1, &g_TextLexer);
        // Layers 0 to 2 have flag 0 and just a scale; layer 3 has flag 1, so its name stands
        // between the flag and the scale 4.5.
        out.Printf("{\n%d\n0\n1.500\n0\n2.500\n0\n3.500\n1\n\"DATA\\TEXTURES\\sand.tga\"\n4.500\n", version);
        if (version == 5)
            out.Printf("1 \"DATA\\TERRAIN\\paint.tga\"\n0\n");
        // The blend map's body: its size, the texels (texel 0 with layer 3 at 255) and "}".
        std::vector<uint8_t> texels(size_t(kMapSize) * kMapSize * 4, 0x7F);
        // Byte 3 of a texel is layer 3's weight. Texel 0 gets 255, which reads back as 255 / 255 =
        // 1, and its neighbour keeps 0x7F, or 127 / 255, about 0.498. Two different values show
        // that the body was read from the right starting byte.
        texels[3] = 0xFF;
        out.Printf("%d\n", kMapSize);
        out.WriteBytes(texels.data(), int(texels.size()));
        out.Printf("}\n");
        const uint8_t* data = nullptr;
        size_t length = 0;
        out.GetFile()->GetData(&data, &length);

        CTerrainMatLayer layers(m_device);
        // Cleared first so that the blend values checked below have to come from the block.
        layers.ClearBlendMap();
        ASSERT_EQ(ReadFrom(layers, std::string(reinterpret_cast<const char*>(data), length), 1), 1);
        EXPECT_EQ(layers.GetLayerScale(0), 1.5f);
        EXPECT_STREQ(layers.GetLayerTextureName(3), "DATA\\TEXTURES\\sand.tga");
        EXPECT_EQ(layers.GetLayerScale(3), 4.5f);
        if (version == 5)
            EXPECT_STREQ(layers.GetEditableMapName(), "DATA\\TERRAIN\\paint.tga");
        else
            EXPECT_EQ(layers.GetEditableMapName(), nullptr);
        EXPECT_EQ(layers.GetSecondMapName(), nullptr);
        // The blend values are read between BeginBlendEdit and EndBlendEdit; the null argument
        // ends the edit without giving a rectangle.
        layers.BeginBlendEdit();
        EXPECT_EQ(layers.GetBlendValue(3, 0, 0), 1.0f) << "the body reached the blend map";
        EXPECT_EQ(layers.GetBlendValue(3, 1, 0), 0x7F / 255.0f);
        layers.EndBlendEdit(nullptr);
    }
}

// A read that fails keeps what it set before the unexpected token.
TEST_F(TerrainMatLayerTest, AReadStopsAtTheFirstUnexpectedToken)
{
    // The two expected values show how far a read got. Scale 0 still at 0 means it stopped before
    // layer 0's scale, and a name in layer 1 means it stopped after that name.
    struct t_case {
        const char* block;
        float scale0;        // layer 0's scale after the read
        const char* name1;   // layer 1's texture name after the read
    };
    // In the third block layer 0 takes 2.0 and layer 1 takes "a.tga" before the 3 is refused as a
    // scale, so both stay set although Read answers 0. In the first block the flag 1 is followed
    // by "}", so layer 0's scale is never reached.
    const t_case cases[] = {
        {"{ 6 1 }", 0.0f, nullptr},                                  // a flag 1 without its string
        {"{ 6 1 7 2.0 }", 0.0f, nullptr},                            // a number where the string belongs
        {"{ 6 0 2.0 1 \"a.tga\" 3 }", 2.0f, "a.tga"},                // an INTEGER where the scale belongs
        {"{ 6 0 2.0 0 1.0 0 1.0 0 1.0 1 }", 2.0f, nullptr},          // an editable map without its string
        {"{ 6 0 2.0 0 1.0 0 1.0 0 1.0 0 0 0 }", 2.0f, nullptr},      // no "}"
        {"{ 6 0 2.0 0 1.0 0 1.0 0 1.0 0 0", 2.0f, nullptr},          // the end of the stream
        {"6 0 2.0", 0.0f, nullptr},                                  // no "{"
        {"{ \"6\" 0 2.0", 0.0f, nullptr},                            // a version that is not an INTEGER
        {"{ 4 0 2.0 0 1.0 0 1.0 0 1.0 16 }", 2.0f, nullptr},         // a blend map of another size
        {"{ 6 0 2.0 0 1000000000000000000000000000000000000000000.0 0 1.0 0 1.0 0 0 }", 2.0f,
         nullptr}, // a scale beyond a float
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.block);
        // A new set for each block, so a value left by an earlier case can't pass for one read
        // here.
        CTerrainMatLayer layers(m_device);
        EXPECT_EQ(ReadFrom(layers, c.block, 0), 0);
        EXPECT_EQ(layers.GetLayerScale(0), c.scale0);
        if (c.name1)
            EXPECT_STREQ(layers.GetLayerTextureName(1), c.name1);
        else
            EXPECT_EQ(layers.GetLayerTextureName(1), nullptr);
    }
}

TEST_F(TerrainMatLayerTest, SizesAreTheTexturesWidthOr1024WithoutOne)
{
    CTerrainMatLayer layers(m_device);
    EXPECT_EQ(layers.GetLayerTextureSize(0), 1024);
    EXPECT_EQ(layers.GetSecondMapSize(), 1024);
    layers.SetLayerTexture(0, "DATA\\TEXTURES\\grass.tga");
    layers.SetSecondMap("DATA\\TERRAIN\\color.tga");
    EXPECT_EQ(layers.GetLayerTextureSize(0), CLoadingMemorySurface::kLoadedSize);
    EXPECT_EQ(layers.GetSecondMapSize(), CLoadingMemorySurface::kLoadedSize) << "recorded when set";
    EXPECT_NE(layers.GetLayerTexture(0), nullptr);
    // Layers run from 0 to 3, so 4 is the first index out of range and gets the same 1024 as a
    // layer without a texture.
    EXPECT_EQ(layers.GetLayerTextureSize(4), 1024) << "no such layer";
    // A null name removes the map, and the recorded size falls back to 1024 along with it.
    layers.SetSecondMap(nullptr);
    EXPECT_EQ(layers.GetSecondMapSize(), 1024);
    EXPECT_EQ(layers.GetSecondMapName(), nullptr);
}

TEST_F(TerrainMatLayerTest, ReplacedAndReleasedTexturesAreGivenBack)
{
    CTextureServer* server = m_device->GetTextureServer();
    ASSERT_NE(server, nullptr);
    auto layers = std::make_unique<CTerrainMatLayer>(m_device);
    layers->SetLayerTexture(1, "DATA\\TEXTURES\\grass.tga");
    // The handle is kept before the replacement, because afterwards the set answers with the new
    // texture's handle. The server answers -1 for a handle it no longer holds.
    const TexHandle grass = layers->GetLayerTextureHandle(1);
    layers->SetLayerTexture(1, "DATA\\TEXTURES\\rock.tga");
    EXPECT_EQ(server->GetRefCount(grass), -1) << "the replaced texture went";
    layers->SetEditableMap("DATA\\TERRAIN\\paint.tga");
    layers->SetSecondMap("DATA\\TERRAIN\\color.tga");
    // Three entries remain: rock, paint and color. Grass was given back when rock replaced it, so
    // a leaked texture would make this 4.
    EXPECT_EQ(server->GetEntryCount(), 3);
    // Destroying the set gives back its layer texture and both extra maps, which leaves the server
    // empty.
    layers.reset();
    EXPECT_EQ(server->GetEntryCount(), 0);
}

TEST_F(TerrainMatLayerTest, TheTexelAddressIsThatOfTheLockedBlendMap)
{
    CTerrainMatLayer layers(m_device);
    EXPECT_EQ(layers.GetTexelAddress(0, 0, 0), nullptr) << "not locked";
    int pitch = 0, bytes = 0;
    uint8_t* bits = layers.LockBlendSurface(0, &pitch, &bytes);
    ASSERT_NE(bits, nullptr);
    // The first argument is the row and the second the column: row 3 skips 3 pitches and column 5
    // skips 5 texels. Pitch and texel size come from the lock and aren't assumed from the map's
    // width.
    EXPECT_EQ(layers.GetTexelAddress(3, 5, 0), bits + 3 * pitch + 5 * bytes);
    EXPECT_EQ(layers.GetTexelAddress(3, 5, 1), nullptr) << "the map has one level";
    layers.UnlockBlendSurface(0, nullptr);
    // The address ends with the lock, so the same call answers null again after the unlock.
    EXPECT_EQ(layers.GetTexelAddress(3, 5, 0), nullptr);
}

TEST_F(TerrainMatLayerTest, WithoutAnEditableMapThereIsNothingToLockOrSave)
{
    CTerrainMatLayer layers(m_device);
    int bytes = 0;
    EXPECT_EQ(layers.LockEditableMap(0, &bytes), nullptr);
    EXPECT_EQ(layers.RefreshEditableMap(), 0);
    // With no map there is nothing to write, and saving counts as done and answers 1, whereas the
    // refresh above answers 0.
    EXPECT_EQ(layers.SaveEditableMap(), 1);
    EXPECT_EQ(layers.GetEditableMapBitmap(), nullptr);
}

} // namespace
} // namespace geometry_test
