// The shadow render elements: the render-element cache (hits, capacity,
// eviction of the least recent caster, casters too big to keep), the writer
// that turns a model's atoms into elements, the gathering of a caster list,
// and the shadow render utilities (projector texture and its texel storage,
// the cube unroller).
#include "rbackend/hlsl_fixture.h"

#include "geometry/model/anim_model.h"
#include "mesh/render_atom.h"
#include "platform/d3d9/d3d9.h"
#include "rbackend/shadow/sb_element_writer.h"
#include "rbackend/shadow/sb_render_utils.h"
#include "rbackend/shadow/sbr_element_cache.h"
#include "render/gpuid/device_id.h"
#include "render/shader/shader.h"
#include "render/targets/dx_surfaces.h"
#include "support/scene/test_scene.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace rbackend_test {
namespace {

// Gives each node the number of elements the test set for it (0 for others), each marked with
// the node and its index in start_index; counts its calls and resets.
class CCountingGenerator : public ISBElementGenerator {
public:
    // Writes the smaller of the node's count and the capacity, so a test can ask for more elements
    // than there is room for and see the list cut short. The last argument is ignored.
    int32_t Generate(CSceneObject* node, t_sb_element* out, int32_t capacity, int32_t) override
    {
        ++m_calls;
        // The count() test comes first because operator[] on the map would insert a zero entry for
        // a node the test never set.
        const int32_t count = m_counts.count(node) ? m_counts[node] : 0;
        int32_t written = 0;
        for (; written < count && written < capacity; ++written) {
            out[written] = t_sb_element{};
            out[written].node = node;
            out[written].start_index = written;
        }
        return written;
    }
    void OnReset() override { ++m_resets; }
    std::map<CSceneObject*, int32_t> m_counts;
    int m_calls = 0;
    int m_resets = 0;
};

// Gives the tests a scene and scene nodes made on demand. The nodes serve as cache keys, so their
// addresses must hold for the whole test.
class ShadowElementsTest : public HLSLShaderTest {
protected:
    void SetUp() override
    {
        HLSLShaderTest::SetUp();
        m_scene = std::make_unique<scene_support::CTestScene>();
    }
    void TearDown() override
    {
        // The nodes were built with a raw pointer to the scene, so they are destroyed before it,
        // and both go before the base fixture is torn down.
        m_nodes.clear();
        m_scene.reset();
        HLSLShaderTest::TearDown();
    }
    CSceneObject* Node(size_t index)
    {
        // Asking for an index creates the nodes below it too, so Node(4) on an empty list makes
        // five.
        while (m_nodes.size() <= index)
            m_nodes.push_back(std::make_unique<CSceneObject>(m_scene.get()));
        return m_nodes[index].get();
    }

    std::unique_ptr<scene_support::CTestScene> m_scene;
    // Held by pointer so that growth of the vector moves the owners and not the nodes; addresses
    // handed out earlier stay valid.
    std::vector<std::unique_ptr<CSceneObject>> m_nodes;
};

TEST_F(ShadowElementsTest, AKeptCasterIsCopiedWithoutBeingGeneratedAgain)
{
    CCountingGenerator generator;
    CSBRElementCache cache(&generator);
    EXPECT_EQ(TakeLines(), "SB r-elements cache: 2427 items, 256 kB\n");
    generator.m_counts[Node(0)] = 3;
    t_sb_element buffer[8];
    int32_t count = -1;
    ASSERT_TRUE(cache.GetElements(Node(0), buffer, 8, &count, 1));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(cache.GetUsed(), 3);
    // Wiping the buffer shows that the second call really fills it; otherwise the elements left
    // from the first call would satisfy the checks below.
    std::memset(static_cast<void*>(buffer), 0, sizeof(buffer));
    ASSERT_TRUE(cache.GetElements(Node(0), buffer, 8, &count, 1));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(buffer[2].node, Node(0));
    EXPECT_EQ(buffer[2].start_index, 2);
    // Two lookups, one generator call: the first lookup missed and generated, the second was
    // answered from the store.
    EXPECT_EQ(generator.m_calls, 1);
    EXPECT_EQ(cache.GetLookups(), 2);
    EXPECT_EQ(cache.GetHits(), 1);
    // A kept list that does not fit the caller's buffer makes the call fail; here three elements
    // are kept and there is room for two.
    EXPECT_FALSE(cache.GetElements(Node(0), buffer, 2, &count, 1)) << "more kept than the buffer holds";

    // The in-place form returns a pointer into the cache's own store instead of copying, so a
    // repeated request for the same caster must give the same address.
    const t_sb_element* in_place = cache.GetElementsInPlace(Node(0), &count, 1);
    ASSERT_NE(in_place, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(cache.GetElementsInPlace(Node(0), &count, 1), in_place);
    generator.m_counts[Node(1)] = 2;
    const t_sb_element* second = cache.GetElementsInPlace(Node(1), &count, 1);
    EXPECT_EQ(second, in_place + 3) << "generated straight into the store after the first";
    EXPECT_EQ(count, 2);
    EXPECT_EQ(generator.m_calls, 2);

    EXPECT_TRUE(cache.Reset());
    EXPECT_EQ(generator.m_resets, 2) << "construction and Reset restart the generator's ids";
    EXPECT_EQ(cache.GetUsed(), 0);
    EXPECT_EQ(cache.GetEntryCount(), 0);
    EXPECT_FALSE(cache.IsCached(Node(0)));
    // Node 0 was dropped by the Reset, so this request reaches the generator again and makes the
    // third call.
    cache.GetElementsInPlace(Node(0), &count, 2);
    EXPECT_EQ(generator.m_calls, 3);
}

TEST_F(ShadowElementsTest, The4096thCasterTakesTheLeastRecentEntryWhoseRecordsStay)
{
    CCountingGenerator generator;
    CSBRElementCache cache(&generator);
    // Just this node has elements, so GetUsed() directly shows what becomes of its records. The
    // others take an entry but no room in the store, and still get a non-null pointer.
    generator.m_counts[Node(1)] = 2;
    int32_t count = 0;
    for (size_t i = 0; i < size_t(CSBRElementCache::kMaxEntries); ++i)
        ASSERT_NE(cache.GetElementsInPlace(Node(i), &count, 1), nullptr) << i;
    EXPECT_EQ(cache.GetEntryCount(), CSBRElementCache::kMaxEntries);
    // Node 0 becomes the most recent; node 1 is then the least recent.
    cache.GetElementsInPlace(Node(0), &count, 1);
    // Taken after node 0 was touched, so the difference checked below covers the newcomer alone.
    const int calls = generator.m_calls;
    ASSERT_NE(cache.GetElementsInPlace(Node(CSBRElementCache::kMaxEntries), &count, 1), nullptr);
    EXPECT_EQ(cache.GetEntryCount(), CSBRElementCache::kMaxEntries);
    EXPECT_FALSE(cache.IsCached(Node(1)));
    EXPECT_TRUE(cache.IsCached(Node(0)));
    EXPECT_TRUE(cache.IsCached(Node(2)));
    EXPECT_TRUE(cache.IsCached(Node(CSBRElementCache::kMaxEntries)));
    EXPECT_EQ(cache.GetUsed(), 2) << "the evicted records stay until Reset";
    EXPECT_EQ(generator.m_calls, calls + 1);
    // The table is full again, so bringing node 1 back pushes out node 2, the next least recent.
    // That node 2 goes although IsCached() was just asked about it shows that the query does not
    // refresh an entry. The two old records stay in the store beside the two new ones, hence 4.
    cache.GetElementsInPlace(Node(1), &count, 1);
    EXPECT_EQ(cache.GetUsed(), 4) << "an evicted caster is generated again";
    EXPECT_FALSE(cache.IsCached(Node(2)));
}

TEST_F(ShadowElementsTest, ACasterBiggerThanTheFreeStoreIsGeneratedButNotKept)
{
    CCountingGenerator generator;
    CSBRElementCache cache(&generator);
    // The store has 2427 places, so after these 2000 elements 427 are left, too few for the 500 of
    // node 1.
    generator.m_counts[Node(0)] = 2000;
    generator.m_counts[Node(1)] = 500;
    std::vector<t_sb_element> buffer(3000);
    int32_t count = 0;
    ASSERT_TRUE(cache.GetElements(Node(0), buffer.data(), 3000, &count, 1));
    EXPECT_EQ(cache.GetUsed(), 2000);
    ASSERT_TRUE(cache.GetElements(Node(1), buffer.data(), 3000, &count, 1));
    EXPECT_EQ(count, 500);
    EXPECT_EQ(buffer[499].node, Node(1));
    EXPECT_EQ(cache.GetUsed(), 2000);
    EXPECT_FALSE(cache.IsCached(Node(1)));
    ASSERT_TRUE(cache.GetElements(Node(1), buffer.data(), 3000, &count, 1));
    // One call for node 0 and two for node 1, which was not kept after its first request.
    EXPECT_EQ(generator.m_calls, 3) << "generated each time";

    // In place it is cut to the room left; a full store answers null.
    const t_sb_element* kept = cache.GetElementsInPlace(Node(1), &count, 1);
    ASSERT_NE(kept, nullptr);
    // The caller must use the returned count: 500 elements were wanted, but 2427 - 2000 = 427 were
    // written, and they fill the store to its end.
    EXPECT_EQ(count, CSBRElementCache::kStoreSize - 2000);
    EXPECT_EQ(cache.GetUsed(), CSBRElementCache::kStoreSize);
    generator.m_counts[Node(2)] = 1;
    EXPECT_EQ(cache.GetElementsInPlace(Node(2), &count, 1), nullptr);
    EXPECT_EQ(count, 0);
}

// A plain atom of the model part with the serial.
CRenderAtom PlainAtom(int32_t serial, int32_t start, int32_t triangles, int32_t min_vertex, int32_t vertices)
{
    CRenderAtom atom;
    // Made-up addresses that serve as identities for the buffers; they must not be dereferenced.
    atom.vb = reinterpret_cast<t_vb_record*>(uintptr_t(0x1000));
    atom.ib = reinterpret_cast<t_ib_record*>(uintptr_t(0x2000));
    atom.vertex_format = 0x40A;
    atom.serial = serial;
    atom.start_index = start;
    atom.prim_count = triangles;
    atom.min_index = min_vertex;
    atom.num_vertices = vertices;
    // Puts the serial into the matrix, so a test can tell from an element which model part its
    // transform came from.
    atom.world[3] = float(serial);
    return atom;
}

// A shader whose material is alpha-tested.
class CAlphaTestedShader : public CShader {
public:
    CAlphaTestedShader()
    {
        // The flag is set before the material info is built, so that the material can take it into
        // account.
        AddFlags(SURFACE_ALPHATEST);
        BuildMaterialInfo();
    }
};

TEST_F(ShadowElementsTest, TheWriterMergesContiguousPlainBatchesAndAddsAlphaTestedOnesAfter)
{
    CAlphaTestedShader alpha;
    // Atom 0 covers indices 0..11 (4 triangles) and atom 1 starts at 12, so they join. Atom 2
    // starts at 30, not at 18, and opens a new run. Atom 3 starts at 33, right where atom 2 ends,
    // but its alpha-tested shader keeps it apart. The last atom repeats the ranges of atom 0 under
    // another serial and must not join it.
    std::vector<CRenderAtom> atoms = {PlainAtom(1, 0, 4, 10, 8), PlainAtom(1, 12, 2, 4, 6), PlainAtom(1, 30, 1, 0, 3),
                                      PlainAtom(1, 33, 5, 0, 9), PlainAtom(2, 0, 4, 10, 8)};
    atoms[3].shader = &alpha;
    CSBElementWriter writer;
    t_sb_element out[8];
    ASSERT_EQ(writer.WriteAtoms(atoms.data(), int32_t(atoms.size()), Node(0), out, 8), 4);
    // The first model part gives the run of indices 0..17 (vertices 4..17), the batch at 30, then its
    // alpha-tested batch; the second part has an id of its own.
    EXPECT_EQ(out[0].start_index, 0);
    // The merged element sums the triangles, 4 + 2, and spans both vertex ranges: 10..17 and 4..9
    // give 4..17, with max_index inclusive.
    EXPECT_EQ(out[0].prim_count, 6);
    EXPECT_EQ(out[0].min_index, 4);
    EXPECT_EQ(out[0].max_index, 17);
    EXPECT_EQ(out[0].flags, 0);
    EXPECT_EQ(out[0].decl, 0x40Au);
    EXPECT_EQ(out[0].cascade, t_sb_element::kNoCascade);
    EXPECT_EQ(out[1].start_index, 30);
    EXPECT_EQ(out[2].start_index, 33);
    EXPECT_EQ(out[2].flags, t_sb_element::kAlphaTested);
    // Plain and alpha-tested elements of one model part share its id.
    EXPECT_EQ(out[0].GetId(), 1.0f);
    EXPECT_EQ(out[2].GetId(), 1.0f);
    EXPECT_EQ(out[3].GetId(), 2.0f);
    EXPECT_EQ(out[3].world[3], 2.0f);
    EXPECT_EQ(out[3].node, Node(0));

    EXPECT_EQ(writer.WriteAtoms(atoms.data(), int32_t(atoms.size()), Node(0), out, 2), 2) << "stops at capacity";
    // Passing 4 leaves out the second part. Of the first part's atoms the final flag then lets
    // just the alpha-tested one through, so it lands in out[0].
    EXPECT_EQ(writer.WriteAtoms(atoms.data(), 4, Node(0), out, 8, true), 1) << "static casters: materials only";
    EXPECT_EQ(out[0].flags, t_sb_element::kAlphaTested);
}

TEST_F(ShadowElementsTest, AnInstanceNeedingMoreThan1024RunsGivesNoPlainElements)
{
    CAlphaTestedShader alpha;
    std::vector<CRenderAtom> atoms;
    // Starts are 6 indices apart but a triangle uses 3, so a gap follows each atom and every one
    // needs a run of its own: 1025 runs, one over the limit.
    for (int32_t i = 0; i < 1025; ++i)
        atoms.push_back(PlainAtom(1, 6 * i, 1, 0, 3));  // never contiguous
    atoms.push_back(PlainAtom(1, 9000, 1, 0, 3));
    atoms.back().shader = &alpha;
    CSBElementWriter writer;
    std::vector<t_sb_element> out(2048);
    // Going over the limit drops the plain elements altogether instead of cutting them at 1024;
    // the alpha-tested batch is not affected.
    EXPECT_EQ(writer.WriteAtoms(atoms.data(), int32_t(atoms.size()), Node(0), out.data(), 2048), 1);
    EXPECT_EQ(out[0].flags, t_sb_element::kAlphaTested);
    // With one atom fewer there are exactly 1024 runs, which is still allowed: 1024 plain elements
    // plus the alpha-tested one make 1025.
    atoms.erase(atoms.begin());
    EXPECT_EQ(writer.WriteAtoms(atoms.data(), int32_t(atoms.size()), Node(0), out.data(), 2048), 1025);
}

TEST_F(ShadowElementsTest, GatheringAListWithoutAnimatedModelsGivesNothing)
{
    CSBRElementCache cache;
    // Starts with a stale entry to show that gathering clears the list even when it finds nothing.
    std::vector<const t_sb_element*> list = {nullptr};
    CSceneObject* nodes[] = {Node(0), Node(1)};
    EXPECT_EQ(GatherCachedElements(&cache, nodes, 2, 1, &list), 0);
    EXPECT_TRUE(list.empty());
    // Nodes that are not animated models are passed over before the cache is asked, so they do not
    // count as lookups.
    EXPECT_EQ(cache.GetLookups(), 0);
    // A model without a loaded model is asked and gives no elements.
    CAnimModel model(m_scene.get());
    CSceneObject* models[] = {Node(0), &model};
    EXPECT_EQ(GatherCachedElements(&cache, models, 2, 1, &list), 0);
    EXPECT_EQ(cache.GetLookups(), 1);
}

TEST_F(ShadowElementsTest, GatheredElementsAreSortedPlainFirstThenByBuffers)
{
    // Elements of two casters through a generator, then sorted: flags, vb, ib, texture.
    class CMixedGenerator : public ISBElementGenerator {
    public:
        int32_t Generate(CSceneObject*, t_sb_element* out, int32_t, int32_t) override
        {
            // As (flags, vb) pairs the elements are written as (3,1), (1,1), (0,2), (0,1) and must
            // come out as (0,1), (0,2), (1,1), (3,1). Flags outrank the buffer: (0,2) goes before
            // (1,1) despite its higher vb.
            const uint8_t flags[] = {3, 1, 0, 0};
            const uintptr_t vbs[] = {1, 1, 2, 1};
            for (int i = 0; i < 4; ++i) {
                out[i] = t_sb_element{};
                out[i].flags = flags[i];
                out[i].vb = reinterpret_cast<t_vb_record*>(vbs[i]);
            }
            return 4;
        }
    } generator;
    CSBRElementCache cache(&generator);
    CAnimModel model(m_scene.get());
    // The node has to be an animated model, since gathering skips plain scene nodes and the
    // generator would not be reached.
    CSceneObject* nodes[] = {&model};
    std::vector<const t_sb_element*> list;
    ASSERT_EQ(GatherCachedElements(&cache, nodes, 1, 1, &list), 4);
    EXPECT_EQ(list[0]->flags, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list[0]->vb), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list[1]->vb), 2u);
    EXPECT_EQ(list[2]->flags, 1);
    EXPECT_EQ(list[3]->flags, 3);
}

TEST_F(ShadowElementsTest, TheProjectorTextureIs128By4FloatTexels)
{
    CSMProjectorTexture projector;
    ASSERT_TRUE(projector.Create(m_device.get(), 128, m_device.get()));
    // The 16 in this message counts bytes: four channels of 4 bytes each.
    EXPECT_THAT(TakeLines(), testing::HasSubstr("CSM: using \"PIXELFORMAT_F32R32G32B32A\" (16 bpp) fmt for s-tex\n"));
    EXPECT_EQ(projector.GetWidth(), 128);
    EXPECT_EQ(projector.GetHeight(), 4);
    EXPECT_EQ(projector.GetFormat(), PIXELFORMAT_F32R32G32B32A);
    EXPECT_EQ(projector.GetStorage(), CSMProjectorTexture::STORAGE_F32);
    ASSERT_NE(projector.GetTexture(), nullptr);
    D3DSURFACE_DESC desc = {};
    projector.GetTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A32B32G32R32F);
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 4u);
    void* bits = nullptr;
    int pitch = 0;
    ASSERT_EQ(DxLockTextureLevel(projector.GetTexture(), 0, &bits, &pitch, 0, 0), 1);
    const float texel[4] = {0.25f, -2.0f, 100.0f, 1.0f};
    projector.StoreTexel(bits, pitch, 5, 3, texel);
    // A texel takes 16 bytes, so column 5 of row 3 lies at 3 * pitch + 80. The pitch must come
    // from the lock, as the driver may pad rows beyond 128 * 16 bytes. This format stores red
    // first, so the four floats can be compared as they stand.
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(bits) + 3 * pitch + 5 * 16, texel, 16), 0);
    DxUnlockTextureLevel(projector.GetTexture(), 0);
    projector.Release();
    EXPECT_EQ(projector.GetTexture(), nullptr);
}

TEST_F(ShadowElementsTest, HalfAndUnormTexelsFollowTheirRounding)
{
    // A half keeps 10 mantissa bits, so the step above 1.0 is 2^-10. 1 + 2^-11 lies exactly
    // between two halves and goes up to 0x3C01, where round-to-even would give 0x3C00. 65504 is
    // the largest finite half; 65520, midway to 65536, becomes infinity, as does -1e9 with its
    // sign. 2^-24 is the smallest subnormal, 2^-26 falls to zero, and 2^-14 is the smallest normal
    // value.
    const struct {
        float value;
        uint16_t half;
    } halves[] = {
        {1.0f, 0x3C00},           {-2.0f, 0xC000},          {0.0f, 0x0000},
        {1.0f + 0x1p-11f, 0x3C01}, // the first dropped bit rounds up
        {1.0f + 0x1p-12f, 0x3C00}, {65504.0f, 0x7BFF},       {65520.0f, 0x7C00},
        {-1e9f, 0xFC00},          {0x1p-24f, 0x0001},       {0x1p-26f, 0x0000},
        {0x1p-14f, 0x0400},
    };
    for (const auto& c : halves)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;

    uint16_t texels[4][4] = {};
    const float values[4] = {1.0f, 0.5f, -32.0f, 0.0f};
    // The row picks the value range for 16-bit storage, so the same values are stored differently
    // in row 2. The pitch of 8 bytes is one row of four uint16_t. Row 3 is left for the half-float
    // check below.
    for (int y = 0; y < 3; ++y)
        CSMProjectorTexture::StoreTexel(CSMProjectorTexture::STORAGE_UNORM16, texels, 8, 0, y, values);
    EXPECT_EQ(texels[0][0], 65535);
    // 0.5 * 65535 = 32767.5, which rounds up.
    EXPECT_EQ(texels[1][1], 32768);
    // (1 + 32) / 64 * 65535 = 33791.48, rounded to 33791. In the same range -32 gives 0, and 0
    // gives 32767.5, stored as 32768.
    EXPECT_EQ(texels[2][0], 33791) << "row 2 maps -32..32 to 0..65535";
    EXPECT_EQ(texels[2][2], 0);
    EXPECT_EQ(texels[2][3], 32768);
    CSMProjectorTexture::StoreTexel(CSMProjectorTexture::STORAGE_F16, texels, 8, 0, 3, values);
    EXPECT_EQ(texels[3][0], 0x3C00);
    EXPECT_EQ(texels[3][2], 0xD000);
}

TEST_F(ShadowElementsTest, TheUnrollerMapsCubeTexelsIntoTheStripOfSixFaces)
{
    uint16_t u = 0, v = 0;
    // The first texel of face 0 lands 1.5 texels into the strip, the border of 1 plus half a
    // texel. Scaled by the 3072 by 2048 size to 16 bits, that gives u = 32 and v = 48.
    CCubeUnroller::UnrolledTexel(0, 0, 0, 32, 768, 128, 1.0f, 3072, 2048, &u, &v);
    EXPECT_EQ(u, uint16_t(std::lround(1.5 / 3072 * 65535)));
    EXPECT_EQ(v, uint16_t(std::lround(1.5 / 2048 * 65535)));
    // The last texel of face 5 lies border + 0.5 texels inside the face's far corner.
    CCubeUnroller::UnrolledTexel(5, 31, 31, 32, 768, 128, 1.0f, 3072, 2048, &u, &v);
    // Face 5 begins at 5 * 128 = 640 in the 768-wide strip, and 128 - 1.5 = 126.5 is the last
    // position inside it. The tolerance of 1 leaves room for float rounding.
    EXPECT_NEAR(u, (5 * 128 + 126.5) / 3072 * 65535, 1.0);
    EXPECT_NEAR(v, 126.5 / 2048 * 65535, 1.0);

    CCubeUnroller unroller(m_device.get());
    ASSERT_TRUE(unroller.Init(32, 768, 128, 1.0f, 3072, 2048, false));
    ASSERT_NE(unroller.GetCubeTexture(), nullptr);
    void* bits = nullptr;
    int pitch = 0;
    ASSERT_EQ(DxLockCubeFace(unroller.GetCubeTexture(), 0, &bits, &pitch, 1, 0), 1);
    // A cube texel packs both coordinates into 32 bits, u in the low half and v in the high half,
    // so this one reads as 48 << 16 | 32.
    const uint32_t first = *static_cast<uint32_t*>(bits);
    DxUnlockCubeFace(unroller.GetCubeTexture(), 0);
    EXPECT_EQ(first & 0xFFFF, std::lround(1.5 / 3072 * 65535));
    EXPECT_EQ(first >> 16, std::lround(1.5 / 2048 * 65535));

    // Init is called again on the same object with a smaller cube. The final true fills it with a
    // fixed pattern in place of coordinates.
    ASSERT_TRUE(unroller.Init(4, 768, 128, 1.0f, 3072, 2048, true));
    ASSERT_EQ(DxLockCubeFace(unroller.GetCubeTexture(), 2, &bits, &pitch, 1, 0), 1);
    // The pitch is in bytes, so it is added to a byte pointer before the cast; this reaches the
    // second row of the face.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(bits) + pitch);
    EXPECT_EQ(row[0], 0xFFFFFFFFu);
    EXPECT_EQ(row[1], 0x80808080u);
    DxUnlockCubeFace(unroller.GetCubeTexture(), 2);
    EXPECT_EQ(TakeErrors(), "");
}

} // namespace
} // namespace rbackend_test
