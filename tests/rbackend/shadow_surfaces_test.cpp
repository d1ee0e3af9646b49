// The shadow surfaces on the headless layer device: the dynamic lights' map
// pool (size classes, handles, refused frees, device loss and reset) and the
// super-surface (the cascade atlas, the depth kinds on adapters answered by
// fake probes, cells and their viewports, device loss and reset, "SaveCSM" of
// a colour atlas into the user folder).
#include "rbackend/hlsl_fixture.h"

#include "core/events/core_event.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/os/host_path.h"
#include "foundation/scoped_env.h"
#include "platform/d3d9/d3d9.h"
#include "rbackend/shadow/shadow_csm.h"
#include "rbackend/shadow/smap_super_surface.h"
#include "rbackend/shadow/smap_surf_pool.h"
#include "render/gpuid/device_id.h"
#include "render/targets/dx_surfaces.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace rbackend_test {
namespace {

using testing::HasSubstr;

// What a fake adapter answers; the vendor formats are made as their standard cousins (the layer
// has none).
struct t_fake_adapter {
    // The case tables fill these flags by position (d16, d24s8, df16, df24, null_rt), so {0, 1, 0,
    // 1, 0} means D24S8 and DF24 only. A new order here silently changes every table.
    int d16 = 0, d24s8 = 0, df16 = 0, df24 = 0, null_rt = 0;
};
// The probe lambdas capture nothing, so their answers travel through this global. A test sets it
// before it builds a pool or atlas with FakeProbes(), and the value stays until the next
// assignment.
t_fake_adapter g_fake;

t_shadow_depth_probes FakeProbes()
{
    // Starting from the defaults leaves any probe not replaced below as it normally is.
    t_shadow_depth_probes probes = t_shadow_depth_probes::Default();
    probes.probe_hw = [](CRendDevice*, int* d16, int* d24s8) {
        *d16 = g_fake.d16;
        *d24s8 = g_fake.d24s8;
        // The call reports success even when both flags are 0, so an adapter without these formats
        // is told apart only by the out values.
        return 1;
    };
    probes.probe_df = [](CRendDevice*, int* df16, int* df24) {
        *df16 = g_fake.df16;
        *df24 = g_fake.df24;
        return 1;
    };
    probes.null_rt = [](CRendDevice*) { return g_fake.null_rt; };
    probes.create_df = CreateDepthTexture;
    return probes;
}

D3DSURFACE_DESC LevelDesc(IDirect3DTexture9* texture)
{
    D3DSURFACE_DESC desc = {};
    // The result is not checked: if the call fails, the zeroed desc gives Width 0 and the unknown
    // format, and the caller's comparison fails.
    texture->GetLevelDesc(0, &desc);
    return desc;
}

class ShadowSurfacesTest : public HLSLShaderTest {
protected:
    // Reaches the pool or atlas only through the core's event posting; no test calls a loss or
    // reset method directly. The checks right after a Post rely on the event having been handled
    // by the time it returns.
    void Post(ECoreEventId id)
    {
        CCoreEvent event(id);
        m_core->PostEvent(&event);
    }
};

// The shadow-buffer renderer's classes: 3 maps of 1024, 6 of 512, 24 of 256.
constexpr CSMapSurfPool::t_class_spec kDefaultClasses[] = {{1024, 3}, {512, 6}, {256, 24}};

TEST_F(ShadowSurfacesTest, TheDefaultPoolHolds33D16MapsIn12MB)
{
    CSMapSurfPool pool(m_device.get());
    ASSERT_TRUE(pool.Init(kDefaultClasses, 3));
    EXPECT_TRUE(pool.IsInitialised());
    EXPECT_TRUE(pool.HasHWDepthFormats());
    EXPECT_EQ(pool.GetDepthFormat(), SHADOW_DEPTH_D16);
    EXPECT_EQ(pool.GetCapacity(1024) + pool.GetCapacity(512) + pool.GetCapacity(256), 33);
    // At 2 bytes a texel: 3 x 1024 x 1024 x 2 = 6291456, plus 3145728 for the six 512 maps and
    // 3145728 for the 24 maps of 256.
    EXPECT_EQ(pool.GetMemorySize(), 12582912);
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f MB", double(pool.GetMemorySize()) / 1048576.0);
    EXPECT_STREQ(text, "12.0 MB");
    for (int32_t index = 0; index < 6; ++index) {
        IDirect3DTexture9* texture = pool.GetTextureAt(512, index);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(LevelDesc(texture).Format, D3DFMT_D16);
        EXPECT_EQ(LevelDesc(texture).Width, 512u);
        EXPECT_NE(pool.GetSurfaceAt(512, index), nullptr);
    }
    // Indices run from 0 to 5 here; one past the end gives null, and a size without a class has
    // capacity 0. Neither lookup may log an error, as the last check of the test shows.
    EXPECT_EQ(pool.GetTextureAt(512, 6), nullptr);
    EXPECT_EQ(pool.GetCapacity(128), 0);
    // The layer makes NULL render targets: no dummy colour targets.
    EXPECT_EQ(pool.GetDummyColorSurface(256), nullptr);
    EXPECT_EQ(TakeErrors(), "");
}

// Handles count from 1 within each class, which leaves 0 free to mean that no map could be given.
TEST_F(ShadowSurfacesTest, MapsAreHandedOutUntilNoneIsFreeAndTheFreedOneComesNext)
{
    CSMapSurfPool pool(m_device.get());
    ASSERT_TRUE(pool.Init(kDefaultClasses, 3));
    EXPECT_EQ(pool.Alloc(1024), 1);
    EXPECT_EQ(pool.Alloc(1024), 2);
    EXPECT_EQ(pool.Alloc(1024), 3);
    EXPECT_EQ(pool.Alloc(1024), 0);
    EXPECT_EQ(pool.GetUsedCount(1024), 3);
    EXPECT_EQ(pool.Alloc(2048), 0) << "no class of that size";
    // Handle 2 is index 1: GetTexture takes a handle, GetTextureAt a zero-based index.
    EXPECT_EQ(pool.GetTexture(1024, 2), pool.GetTextureAt(1024, 1));
    EXPECT_TRUE(pool.Free(1024, 2));
    EXPECT_EQ(pool.GetUsedCount(1024), 2);
    // Maps 1 and 3 are still out, so the only right answer is the handle just freed.
    EXPECT_EQ(pool.Alloc(1024), 2);
    EXPECT_EQ(pool.Alloc(1024), 0);
    EXPECT_EQ(pool.Alloc(256), 1) << "classes are independent";
}

TEST_F(ShadowSurfacesTest, FreeingAMapThatIsNotOutIsRefusedAndTheListStaysWhole)
{
    CSMapSurfPool pool(m_device.get());
    ASSERT_TRUE(pool.Init(kDefaultClasses, 3));
    const int32_t first = pool.Alloc(1024);
    ASSERT_TRUE(pool.Free(1024, first));
    const struct {
        // In order: a map already freed, the "no map" value, a handle past the three maps, a
        // negative one, a size without a class, and a valid handle that was never given out.
        int32_t size, handle;
    } refused[] = {{1024, first}, {1024, 0}, {1024, 4}, {1024, -1}, {2048, 1}, {1024, 3}};
    for (const auto& c : refused) {
        EXPECT_FALSE(pool.Free(c.size, c.handle)) << c.size << " " << c.handle;
        EXPECT_THAT(TakeErrors(), HasSubstr("not in use")) << c.size << " " << c.handle;
    }
    EXPECT_EQ(pool.GetUsedCount(1024), 0);
    // A double free that went through would hand one map out twice.
    std::set<int32_t> handles;
    for (int i = 0; i < 3; ++i)
        handles.insert(pool.Alloc(1024));
    // The set drops duplicates, so a map handed out twice would leave fewer than three entries.
    // The order in which the maps come is left open.
    EXPECT_EQ(handles, (std::set<int32_t>{1, 2, 3}));
    EXPECT_EQ(pool.Alloc(1024), 0);
}

TEST_F(ShadowSurfacesTest, HandlesSurviveDeviceLossAndResetWithFreshTextures)
{
    CSMapSurfPool pool(m_device.get());
    ASSERT_TRUE(pool.Init(kDefaultClasses, 3));
    const int32_t handle = pool.Alloc(512);
    ASSERT_NE(pool.GetTexture(512, handle), nullptr);
    Post(CE_DEVICE_LOST);
    // The handle stays allocated while its texture is gone, so a lookup between loss and reset has
    // to cope with null.
    EXPECT_EQ(pool.GetTexture(512, handle), nullptr);
    EXPECT_EQ(pool.GetSurfaceAt(256, 0), nullptr);
    EXPECT_EQ(pool.GetUsedCount(512), 1) << "links and counts are kept";
    Post(CE_DEVICE_RESET);
    IDirect3DTexture9* texture = pool.GetTexture(512, handle);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(LevelDesc(texture).Format, D3DFMT_D16);
    EXPECT_EQ(LevelDesc(texture).Width, 512u);
    EXPECT_NE(pool.GetSurface(512, handle), nullptr);
    EXPECT_EQ(pool.GetUsedCount(512), 1);
    // Handle 1 was taken before the loss. Getting 1 again would mean that the reset had rebuilt
    // the free list and given one map to two owners.
    EXPECT_EQ(pool.Alloc(512), 2) << "the handed-out map is still out";
    EXPECT_TRUE(pool.Free(512, handle));
    EXPECT_EQ(pool.GetMemorySize(), 12582912);
    EXPECT_EQ(TakeErrors(), "");
}

// The rows pin the pool's order of preference: D16, DF16, D24S8, DF24. The second row has both
// DF16 and D24S8 and takes DF16, which the atlas does the other way round.
TEST_F(ShadowSurfacesTest, ThePoolTakesTheFirstFormatTheAdapterHasAndDummyTargetsWithoutNullTargets)
{
    const struct {
        t_fake_adapter adapter;
        EShadowDepthFormat format;
        // A 256 map has 65536 texels: 131072 bytes at 16 bits, 262144 at 32 bits.
        int64_t bytes;  // of one 256 map
    } cases[] = {
        {{1, 1, 1, 1, 0}, SHADOW_DEPTH_D16, 131072},
        {{0, 1, 1, 1, 0}, SHADOW_DEPTH_DF16, 131072},
        {{0, 1, 0, 1, 0}, SHADOW_DEPTH_D24S8, 262144},
        {{0, 0, 0, 1, 0}, SHADOW_DEPTH_DF24, 262144},
    };
    const CSMapSurfPool::t_class_spec one[] = {{256, 1}};
    for (const auto& c : cases) {
        g_fake = c.adapter;
        CSMapSurfPool pool(m_device.get(), FakeProbes());
        ASSERT_TRUE(pool.Init(one, 1)) << c.format;
        EXPECT_EQ(pool.GetDepthFormat(), c.format);
        EXPECT_EQ(pool.GetMemorySize(), c.bytes);
        // This tells what the adapter offers, not what was picked: the second row uses DF16 and
        // still answers true because D24S8 is there.
        EXPECT_EQ(pool.HasHWDepthFormats(), c.adapter.d16 || c.adapter.d24s8);
        // Every row has null_rt 0, so a dummy colour target must exist for each listed size; 128
        // is not among them and gives null.
        for (int32_t size : CSMapSurfPool::kDummySizes)
            EXPECT_NE(pool.GetDummyColorSurface(size), nullptr) << size;
        EXPECT_EQ(pool.GetDummyColorSurface(128), nullptr);
    }
    // With no format at all Init fails, and the pool must still take calls: Alloc answers 0 and
    // nothing is logged as an error.
    g_fake = {};
    CSMapSurfPool none(m_device.get(), FakeProbes());
    EXPECT_FALSE(none.Init(one, 1)) << "no depth-texture format";
    EXPECT_FALSE(none.IsInitialised());
    EXPECT_EQ(none.Alloc(256), 0);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ShadowSurfacesTest, TheCascadeAtlasIsA12MBDepthMapWithoutCells)
{
    CSMapSuperSurface atlas(m_device.get());
    // The two -1 ask for no cells and the false for no colour target. The depth alone takes 3072 x
    // 2048 x 2 = 12582912 bytes, the 12 MB of the log line.
    ASSERT_TRUE(atlas.Init(3072, 2048, -1, -1, false, true));
    EXPECT_EQ(TakeLines(), "CSMapSuperSurface: 3072 x 2048 (NONE:DEPTH_FMT_NV_16), 12 MB (0 c-rects)\n");
    EXPECT_EQ(atlas.GetDepthKind(), CSMapSuperSurface::DEPTH_KIND_D16);
    EXPECT_EQ(atlas.GetCellCount(), 0);
    EXPECT_EQ(atlas.AllocCell(nullptr, nullptr), -1);
    EXPECT_FALSE(atlas.HasColorTarget());
    EXPECT_FALSE(atlas.HasStencil());
    EXPECT_EQ(atlas.GetColorTexture(), nullptr);
    ASSERT_NE(atlas.GetNullSurface(), nullptr);
    // Without a colour texture the companion surface stands in, so a depth pass still has
    // something to bind as target 0.
    EXPECT_EQ(atlas.GetColorSurface(), atlas.GetNullSurface());
    ASSERT_NE(atlas.GetDepthTexture(), nullptr);
    EXPECT_EQ(LevelDesc(atlas.GetDepthTexture()).Width, 3072u);
    EXPECT_EQ(LevelDesc(atlas.GetDepthTexture()).Height, 2048u);
    EXPECT_TRUE(atlas.SaveToFile("never_written.dds", -1, -1, -1, -1)) << "nothing to save without colour";
}

// The atlas prefers D16, then D24S8, DF16 and DF24. The sizes follow from 3072 x 2048 texels: 12
// MB at 2 bytes each, 24 MB at 4.
TEST_F(ShadowSurfacesTest, TheAtlasDepthKindFollowsTheAdapter)
{
    const struct {
        t_fake_adapter adapter;
        const char* kind;
        int mb;
        bool stencil;
    } cases[] = {
        {{0, 0, 0, 1, 1}, "DEPTH_FMT_ATI_24", 24, true},
        {{0, 0, 1, 1, 1}, "DEPTH_FMT_ATI_16", 12, false},
        {{0, 1, 1, 1, 1}, "DEPTH_FMT_NV_32", 24, true},
        {{1, 1, 1, 1, 0}, "DEPTH_FMT_NV_16", 12, false},
    };
    for (const auto& c : cases) {
        g_fake = c.adapter;
        CSMapSuperSurface atlas(m_device.get(), FakeProbes());
        ASSERT_TRUE(atlas.Init(3072, 2048, -1, -1, false, true)) << c.kind;
        // The closing bracket and comma tie the kind to its size, so a right name with a wrong
        // size fails too.
        EXPECT_THAT(TakeLines(), HasSubstr(std::string(c.kind) + "), " + std::to_string(c.mb) + " MB"));
        EXPECT_STREQ(atlas.GetDepthKindName(), c.kind);
        EXPECT_EQ(atlas.HasStencil(), c.stencil);
        EXPECT_EQ(atlas.IsNullRTSupported(), c.adapter.null_rt != 0);
        ASSERT_NE(atlas.GetNullSurface(), nullptr) << "a companion target in any case";
    }
    g_fake = {};
    CSMapSuperSurface none(m_device.get(), FakeProbes());
    EXPECT_FALSE(none.Init(3072, 2048, -1, -1, false, true));
    // A failed Init leaves width 0 and null surfaces, not a half-made atlas.
    EXPECT_EQ(none.GetWidth(), 0);
    EXPECT_EQ(none.GetDepthTexture(), nullptr);
    EXPECT_EQ(none.GetNullSurface(), nullptr);
}

TEST_F(ShadowSurfacesTest, TheAtlasAndAPooledMapBecomeTheTargetsAndTakeViewportsInside)
{
    CSMapSuperSurface atlas(m_device.get());
    ASSERT_TRUE(atlas.Init(3072, 2048, -1, -1, false, true));
    CSMapSurfPool pool(m_device.get());
    ASSERT_TRUE(pool.Init(kDefaultClasses, 3));
    IDirect3DDevice9* d3d = m_device->GetD3DDevice();
    // The tile ends at 2048, 2048, inside 3072 x 2048. A companion target smaller than that would
    // make SetViewport fail, since Direct3D 9 checks the viewport against the colour target.
    const D3DVIEWPORT9 tile = {1024, 1024, 1024, 1024, 0.0f, 1.0f};

    IDirect3DSurface9 *saved_colour = nullptr, *saved_depth = nullptr;
    ASSERT_TRUE(atlas.PushTarget(m_device.get(), &saved_colour, &saved_depth));
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(d3d->GetRenderTarget(0, &target), D3D_OK);
    EXPECT_EQ(target, atlas.GetNullSurface());
    // GetRenderTarget adds a reference; kept, it would hold the atlas's surface alive.
    SafeRelease(target);
    EXPECT_EQ(d3d->SetViewport(&tile), D3D_OK) << "the companion target spans the atlas";
    EXPECT_EQ(d3d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    // The saved pair must go back before the next push, which reuses the same two variables.
    ASSERT_TRUE(atlas.PopTarget(m_device.get(), saved_colour, saved_depth));

    // A pooled map is drawn with the atlas's companion as its colour target.
    const int32_t map = pool.Alloc(1024);
    ASSERT_EQ(DxPushRenderTarget(m_device.get(), 0, atlas.GetNullSurface(), pool.GetSurface(1024, map), &saved_colour,
                                 &saved_depth),
              1);
    // Binding target 0 sets the viewport to the whole companion, 3072 x 2048, so it has to be
    // narrowed to the 1024 map after the push.
    const D3DVIEWPORT9 whole = {0, 0, 1024, 1024, 0.0f, 1.0f};
    EXPECT_EQ(d3d->SetViewport(&whole), D3D_OK);
    EXPECT_EQ(d3d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(DxPopRenderTarget(m_device.get(), 0, saved_colour, saved_depth), 1);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ShadowSurfacesTest, TheAtlasHasTheSameSurfacesAfterDeviceLossAndReset)
{
    CSMapSuperSurface atlas(m_device.get());
    ASSERT_TRUE(atlas.Init(3072, 2048, -1, -1, false, true));
    Post(CE_DEVICE_LOST);
    EXPECT_EQ(atlas.GetDepthSurface(), nullptr);
    EXPECT_EQ(atlas.GetNullSurface(), nullptr);
    // The kind is forgotten on loss and chosen again on reset, while the dimensions given to Init
    // are kept: nothing here calls Init a second time.
    EXPECT_EQ(atlas.GetDepthKind(), CSMapSuperSurface::DEPTH_KIND_NONE);
    Post(CE_DEVICE_RESET);
    ASSERT_NE(atlas.GetDepthTexture(), nullptr);
    EXPECT_NE(atlas.GetDepthSurface(), nullptr);
    EXPECT_NE(atlas.GetNullSurface(), nullptr);
    EXPECT_EQ(atlas.GetDepthKind(), CSMapSuperSurface::DEPTH_KIND_D16);
    EXPECT_EQ(LevelDesc(atlas.GetDepthTexture()).Width, 3072u);
    EXPECT_FALSE(atlas.HasColorTarget());
    EXPECT_EQ(atlas.GetMemorySize(), 3072 * 2048 * 2);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ShadowSurfacesTest, SaveCSMWritesAColourAtlasIntoTheUserFolder)
{
    // The search below covers only the test's own folder, so the user data home is placed inside
    // it.
    fixture::CScopedEnv home("XDG_DATA_HOME", (m_dir.Path() + "/home").c_str());
    CSMapSuperSurface atlas(m_device.get());
    // The colour target matters: without one SaveToFile answers true and writes nothing, which is
    // also why the test looks for the file itself.
    ASSERT_TRUE(atlas.Init(768, 256, 768, 128, true, true));
    CShadowCSM2 csm(m_core.get());
    ASSERT_TRUE(csm.Init(&atlas));
    CNTuple::t_item path_items[1] = {}, result_items[1] = {};
    CNTuple path(path_items, 1), none(nullptr, 0), result(result_items, 1);
    path.SetString(0, "SaveCSM");
    EXPECT_TRUE(csm.CVarCall(path, none, result));
    int32_t answer = 0;
    // Two separate answers: CVarCall says that the command was taken, the result tuple says
    // whether the save worked.
    EXPECT_TRUE(result.GetBool(0, &answer));
    EXPECT_EQ(answer, 1) << TakeLines();
    std::vector<std::filesystem::path> saved;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.Path()))
        if (entry.path().filename() == "ssurf.dds")
            saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u) << "one file, in the user folder only";
    EXPECT_EQ(saved[0].parent_path(), std::filesystem::path(HostPath(m_core->GetUserDir().c_str())));
}

TEST_F(ShadowSurfacesTest, CellsOfAColourSuperSurfaceHoldSixCubeFacesSideBySide)
{
    CSMapSuperSurface surface(m_device.get());
    // Cells of 768 x 128 in a 768 x 256 surface give two, one above the other, and each holds six
    // faces of 128 (6 x 128 = 768).
    ASSERT_TRUE(surface.Init(768, 256, 768, 128, true, true));
    // The size is cut down to whole megabytes: 786432 bytes is 0.75 MB and prints as 0. Each texel
    // takes 4 bytes, 2 of colour and 2 of depth.
    EXPECT_EQ(TakeLines(), "CSMapSuperSurface: 768 x 256 (PIXELFORMAT_R5G6B5:DEPTH_FMT_NV_16), 0 MB (2 c-rects)\n");
    EXPECT_TRUE(surface.HasColorTarget());
    EXPECT_EQ(surface.GetColorFormat(), PIXELFORMAT_R5G6B5);
    EXPECT_EQ(surface.GetMemorySize(), 768 * 256 * 4);
    // Starting at -1 shows that the zeros of the first cell were really written.
    int32_t x = -1, y = -1;
    const int32_t first = surface.AllocCell(&x, &y);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    const int32_t second = surface.AllocCell(&x, &y);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(y, 128);
    // Cell numbers start at 0, unlike the pool's handles, so the failure value is -1.
    EXPECT_EQ(surface.AllocCell(&x, &y), -1) << "no eviction of cells";
    EXPECT_EQ(surface.GetUsedCellCount(), 2);

    m_device->ClearJournal();
    ASSERT_TRUE(surface.BeginCell(second, true, 255, 255, 255, 255, true, 1.0f));
    EXPECT_EQ(surface.GetCurrentCell(), second);
    EXPECT_EQ(surface.GetNesting(), 1);
    ASSERT_TRUE(surface.SelectCubeFace(second, 3, false, 0, 0, 0, 0, true, 1.0f));
    EXPECT_TRUE(surface.EndCell());
    EXPECT_EQ(surface.GetCurrentCell(), -1);
    EXPECT_EQ(surface.GetNesting(), 0);
    // Cell 1 starts at y = 128, and face 3 at x = 3 x 128 = 384. Flags 0x3 clear colour and depth,
    // 0x2 depth only, matching the two booleans passed to each call.
    EXPECT_EQ(m_device->m_journal, (std::vector<std::string>{"SetViewport 0 128 768 128",
                                                             "Clear 0x3 255 255 255 255 1 -1",
                                                             "SetViewport 384 128 128 128", "Clear 0x2 0 0 0 0 1 -1"}));
    // Without a clear the cell leaves the viewport to the face selection.
    m_device->ClearJournal();
    ASSERT_TRUE(surface.BeginCell(first, false, 0, 0, 0, 0, false, 1.0f));
    EXPECT_TRUE(m_device->m_journal.empty());
    surface.EndCell();
    EXPECT_FALSE(surface.BeginCell(7, false, 0, 0, 0, 0, false, 1.0f)) << "no such cell";
    // Faces run from 0 to 5; a face 6 would start at x = 768, past the right edge.
    EXPECT_FALSE(surface.SelectCubeFace(first, 6, false, 0, 0, 0, 0, false, 1.0f));

    surface.FreeCell(first);
    EXPECT_EQ(surface.GetFreeCellCount(), 1);
    // The second cell is still out, so the freed one is the only cell left to give.
    EXPECT_EQ(surface.AllocCell(&x, &y), first);
}

} // namespace
} // namespace rbackend_test
