// The renderer's debug views on the recording device: the textured rectangle
// and its sampler states, the render-target format probe without a
// Direct3D device, the overdraw view giving the Direct3D state back, scene
// labels (text order, colour, scale at the distance limit) and the overlay's
// boxes (a model's oriented ones among them) and pivots.
#include "rbackend/debug/debug_views.h"

#include "core/attribute/attr_set.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "platform/d3d9/d3d9.h"
#include "rbackend/hlsl_fixture.h"
#include "render/gfx2d/gfx2d.h"
#include "render/render_fixture.h"
#include "scene/object/helper_object.h"
#include "scene/object/node_binding.h"
#include "support/geometry/lmap_model.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

using RecordingLine = CRecordingRendDevice::t_line;

// A bone of a model.
class CBone : public INodeBinding {
public:
    // This name has to match the string that CBonedHelper::CreateNodeBinding accepts, because the
    // label test expects it back as the "hand" part of the label text.
    const char* GetName() override { return "hand"; }
    const Matrix44& GetMatrix() override { return m_matrix; }
    Matrix44 m_matrix = Placed(Vec3(0.0f, 1.0f, 0.0f));

    static Matrix44 Placed(const Vec3& position)
    {
        Matrix44 m;
        m.SetIdentity();
        m.SetTranslation(position);
        return m;
    }
};

// A model with one bone, "hand".
class CBonedHelper : public CHelperObject {
public:
    using CHelperObject::CHelperObject;
    // Any name but "hand" yields null, so a child can be bound to this one bone only. The name
    // must not be null, since a std::string is built from it.
    std::unique_ptr<INodeBinding> CreateNodeBinding(const char* node) override
    {
        return std::string(node) == "hand" ? std::make_unique<CBone>() : nullptr;
    }
};

// A model node (node kind 1) over the animated object the test gives it.
class CModelNode : public lmap_test::CLMapOwner {
public:
    using CLMapOwner::CLMapOwner;
    int GetHelperType() override { return 1; }
};

// A rigid mesh whose box is (0, 0, 0) to (1, 2, 3).
class CCrateMesh : public CMeshSysMem {
public:
    using CMeshSysMem::CMeshSysMem;
    // The three extents differ, so a box drawn with swapped axes would end at other coordinates
    // than the test expects.
    void GetBBox(Vec3* min, Vec3* max) override
    {
        *min = Vec3(0, 0, 0);
        *max = Vec3(1, 2, 3);
    }
};

// The layer device whose vertex formats reach Direct3D, as the engine's device's do.
class CForwardingLayerDevice : public rbackend_test::CLayerRecordingDevice {
public:
    using CLayerRecordingDevice::CLayerRecordingDevice;
    // The handle is taken as a vertex format code and set on the Direct3D device before the base
    // class records the call. Without this the overdraw test could not read the 2-D layer's format
    // change back through GetFVF.
    int SetVertexShader(VShaderHandle handle) override
    {
        GetD3DDevice()->SetFVF(DWORD(handle));
        return CLayerRecordingDevice::SetVertexShader(handle);
    }
};

// Holds a recording device, a scene and the objects made in it. Tests create objects through Make,
// run a debug view, then read the device's journal, draws and lines.
class DebugViewsTest : public render_test::RenderCoreTest {
protected:
    void SetUp() override
    {
        RenderCoreTest::SetUp();
        m_device = std::make_unique<CRecordingRendDevice>(m_core.get());
        ASSERT_EQ(m_device->Init(640, 480, 0, 0, nullptr, nullptr), 1);
        m_scene = std::make_unique<scene_support::CTestScene>();
    }
    // Objects go before the scene they were created in, and scene and device go before the base
    // class tears down the core they were built on.
    void TearDown() override
    {
        m_objects.clear();
        m_scene.reset();
        m_device.reset();
        RenderCoreTest::TearDown();
    }
    // The fixture owns the object; the returned pointer stays valid until TearDown clears
    // m_objects.
    template <class TObject>
    TObject* Make(const char* name, const Vec3& position)
    {
        TObject* object = NewSceneObject<TObject>(m_scene.get());
        object->SetName(name);
        object->SetPosition(position, 1);
        m_objects.emplace_back(object);
        return object;
    }
    int JournalCount(const std::string& line) const { return JournalOf(*m_device, line); }
    // Counts entries equal to the whole line, so a line with other arguments is not counted. It is
    // static so that a test with its own device can use it too.
    static int JournalOf(const CRecordingRendDevice& device, const std::string& line)
    {
        return int(std::count(device.m_journal.begin(), device.m_journal.end(), line));
    }

    std::unique_ptr<CRecordingRendDevice> m_device;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::vector<std::unique_ptr<CSceneObject>> m_objects;
};

TEST_F(DebugViewsTest, TexturedRectPushesItsSamplingAndClearsStageZero)
{
    // The test only compares this pointer for identity and never reads through it.
    auto* texture = reinterpret_cast<IDirect3DBaseTexture9*>(uintptr_t(0x1000));
    // The starting value 1 differs from the 2 looked for in the journal, so the last check can
    // tell a restored state from one left behind by the rectangle.
    m_device->SetSamplerState(0, SAMPLER_ADDRESS, 1);
    m_device->ClearJournal();
    EXPECT_EQ(DrawTexturedRect(m_device.get(), texture, 10, 20, 100, 50, 0, 0, 1, 1), 1);
    const auto& journal = m_device->m_journal;
    const auto bound = std::find(journal.begin(), journal.end(), "SetTexture 0 texture");
    const auto address = std::find(journal.begin(), journal.end(), "SetSamplerState 0 3 2");
    // Matches by prefix, since the entry continues with the arguments of the draw.
    const auto draw = std::find_if(journal.begin(), journal.end(),
                                   [](const std::string& line) { return line.rfind("DrawPrimitiveUP", 0) == 0; });
    // A missing entry gives end(), which compares greater than every found position. Without this
    // check the order tests below would pass even if nothing had been drawn.
    ASSERT_TRUE(bound != journal.end() && address != journal.end() && draw != journal.end());
    EXPECT_LT(bound, draw);
    EXPECT_LT(address, draw);
    EXPECT_EQ(m_device->m_draws.back().texture0, texture);
    EXPECT_EQ(journal.back(), "SetTexture 0 none");
    EXPECT_EQ(m_device->GetSamplerState(0, SAMPLER_ADDRESS), 1) << "popped";
    EXPECT_EQ(IsRenderTargetFormatSupported(m_device.get(), PIXELFORMAT_A8R8G8B8), 0) << "no Direct3D device";
    EXPECT_EQ(GetRenderTargetTexture(m_device.get(), nullptr), nullptr);
}

TEST_F(DebugViewsTest, OverdrawLegendIs128By256At0And30)
{
    COverdrawView view;
    ASSERT_EQ(view.Load(m_device.get()), 1);
    EXPECT_NE(view.GetLegend(), kNoTexture);
    // Drops whatever was drawn so far, so that back() below can only be a draw made by Draw.
    m_device->m_draws.clear();
    EXPECT_EQ(view.Draw(m_device.get()), 1);
    ASSERT_FALSE(m_device->m_draws.empty());
    // The legend's corners in output pixels: the virtual 1024 x 768 screen scaled to 640 x 480.
    const std::vector<uint8_t>& bytes = m_device->m_draws.back().vertex_bytes;
    const size_t stride = sizeof(CGFX2D::t_texrect_vertex);
    // Whole vertices only: otherwise the last memcpy of the loop would read past the end of the
    // bytes.
    ASSERT_EQ(bytes.size() % stride, 0u);
    float low_x = 1e9f, low_y = 1e9f, high_x = -1e9f, high_y = -1e9f;
    for (size_t at = 0; at < bytes.size(); at += stride) {
        CGFX2D::t_texrect_vertex vertex;
        std::memcpy(&vertex, bytes.data() + at, stride);
        low_x = std::min(low_x, vertex.x), high_x = std::max(high_x, vertex.x);
        low_y = std::min(low_y, vertex.y), high_y = std::max(high_y, vertex.y);
    }
    // The factor is 640 / 1024 = 480 / 768 = 0.625, so the legend should measure 80 by 160 output
    // pixels with its top at 18.75. The tolerance of one pixel leaves room for a half-pixel
    // offset.
    EXPECT_NEAR(high_x - low_x, 128.0f * 0.625f, 1.0f);
    EXPECT_NEAR(high_y - low_y, 256.0f * 0.625f, 1.0f);
    EXPECT_NEAR(low_y, 30.0f * 0.625f, 1.0f);
    EXPECT_EQ(m_device->m_journal.back(), "SetTexture 0 none");
    view.Release();
    EXPECT_EQ(view.GetLegend(), kNoTexture);
}

TEST_F(DebugViewsTest, OverdrawViewGivesTheDirect3DStateBack)
{
    // The format can only be read back from a real Direct3D device, so this test brings its own
    // instead of the fixture's recording one.
    CForwardingLayerDevice device(m_core.get());
    ASSERT_EQ(device.Init(64, 64, 0, 0, nullptr, nullptr), 1);
    IDirect3DDevice9* d3d = device.GetD3DDevice();
    ASSERT_NE(d3d, nullptr);
    COverdrawView view;
    ASSERT_EQ(view.Load(&device), 1);

    EXPECT_EQ(view.Draw(&device), 1);
    EXPECT_EQ(device.m_journal.back(), "SetTexture 0 none");
    // Shows that the format did change during Draw, so the GetFVF check below proves a restore and
    // not merely a state nobody touched.
    EXPECT_EQ(JournalOf(device, "SetVertexShader 0x244"), 1) << "the 2-D layer drew in its own format";
    DWORD fvf = 0;
    d3d->GetFVF(&fvf);
    EXPECT_EQ(fvf, DWORD(D3DFVF_XYZRHW | D3DFVF_DIFFUSE)) << "the format the overdraw counts were shown in, again";
    view.Release();
}

TEST_F(DebugViewsTest, LabelsListPathLinkBoneAndPrefabInOrder)
{
    auto* rack = Make<CBonedHelper>("rack", Vec3(0, 0, 0));
    auto* lamp = Make<CHelperObject>("lamp", Vec3(0, 0, 0));
    // Linking by bone name goes through CreateNodeBinding, and the bone's matrix lifts the lamp by
    // 1 along y. The pivot is therefore read from the world matrix, after the link is made.
    ASSERT_EQ(rack->AddChild(lamp, "hand"), 1);
    lamp->SetPrefabName("crate");
    const Vec3 pivot = lamp->GetWorldTM().GetTranslation();

    t_scene_label label;
    // The viewpoint is 50 from the pivot and the limit is 100, which leaves a factor of 1 - 50 /
    // 100 = 0.5. The height scale is then 0.8 * 0.5 = 0.4, and the width is half of that, 0.2.
    ASSERT_EQ(MakeSceneLabel(lamp, Vec3Add(pivot, Vec3(0, 0, 50)), 100.0f, 0x00FFFF00u, &label), 1);
    EXPECT_EQ(label.text, "\"lamp\" <CHelperObject> linked to \"rack\"->\"hand\" [Prefab : \"crate\"]");
    EXPECT_EQ(label.colour, 0xFFFF0000u) << "prefab objects are red";
    EXPECT_FLOAT_EQ(label.scale_x, 0.8f * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(label.scale_y, 0.8f * 0.5f);
    Vec3 minimum, maximum;
    lamp->GetCurrentBox(&minimum, &maximum);
    // The label floats 1.5 above the top of the box and is centred over it in x.
    EXPECT_FLOAT_EQ(label.position.y, maximum.y + 1.5f);
    EXPECT_FLOAT_EQ(label.position.x, (minimum.x + maximum.x) * 0.5f);

    // With no parent and no prefab name, the link and prefab parts drop out of the text entirely.
    ASSERT_EQ(MakeSceneLabel(rack, Vec3(0, 0, 10), 100.0f, 0x00FFFF00u, &label), 1);
    EXPECT_EQ(label.text, "\"rack\" <CHelperObject>");
    EXPECT_EQ(label.colour, 0xFFFFFF00u) << "the identifier colour, opaque";
}

TEST_F(DebugViewsTest, LabelScaleIsZeroAtTheLimitAndNoneBeyond)
{
    auto* node = Make<CHelperObject>("far", Vec3(0, 0, 0));
    t_scene_label label;
    // The limit itself still counts as in range: at 250 of 250 the call succeeds with scale 0,
    // while at 250.1 it returns 0 and makes no label.
    ASSERT_EQ(MakeSceneLabel(node, Vec3(0, 0, 250), 250.0f, 0, &label), 1);
    EXPECT_EQ(label.scale_x, 0.0f);
    EXPECT_EQ(label.scale_y, 0.0f);
    EXPECT_EQ(MakeSceneLabel(node, Vec3(0, 0, 250.1f), 250.0f, 0, &label), 0);
    EXPECT_EQ(MakeSceneLabel(node, Vec3(0, 0, 1), 0.0f, 0, &label), 0) << "a limit of 0 shows nothing farther";
}

TEST_F(DebugViewsTest, OverlayDrawsBoxesPivotsAndSelection)
{
    auto* box = Make<scene_support::CBoxNode>("box", Vec3(0, 0, 0));
    box->SetBox(Vec3(0, 0, 0), Vec3(1, 2, 3));
    auto* helper = Make<CHelperObject>("helper", Vec3(5, 0, 0));
    std::vector<CSceneObject*> visible{box, helper};
    CAttributeSet* settings = m_core->GetAttributes();

    DrawSceneDebug(m_scene.get(), m_device.get(), settings, nullptr, visible, 0);
    EXPECT_TRUE(m_device->m_lines.empty()) << "every switch off";

    SetConfig("Render core\\Debug\\Display boxes", 1);
    SetConfig("Render core\\Debug\\Display pivots", 1);
    DrawSceneDebug(m_scene.get(), m_device.get(), settings, nullptr, visible, 0);
    EXPECT_EQ(m_device->m_lines.size(), 12u + 3u) << "the geometry node's box and axes; the helper is no geometry";
    // The journal was not cleared after the first call, so a total of 2 also shows that the call
    // with every switch off emptied no stages.
    EXPECT_EQ(JournalCount("SetTexture 15 none"), 2) << "every stage emptied, at each of the two draws";

    m_device->m_lines.clear();
    SetConfig("Render core\\Debug\\Display boxes", 0);
    SetConfig("Render core\\Debug\\Display pivots", 0);
    // Both switches are off again, so the lines that follow come from the selection alone. The
    // flag is or-ed in to keep the helper's other flags.
    helper->SetSysFlags(helper->GetSysFlags() | SCENE_OBJECT_SELECTED);
    DrawSceneDebug(m_scene.get(), m_device.get(), settings, nullptr, visible, 0);
    ASSERT_EQ(m_device->m_lines.size(), 12u + 3u) << "the selected helper's white box and axes";
    // Setting the alpha byte on the drawn colour leaves only red, green and blue to be compared
    // with white.
    EXPECT_EQ(m_device->m_lines.front().colour | 0xFF000000u, 0xFFFFFFFFu);
}

TEST_F(DebugViewsTest, ModelsDrawTheirOrientedBoxesUnderTheirPlacement)
{
    lmap_test::CLMapModel parts;
    auto* model = Make<CModelNode>("crate", Vec3(10, 0, 0));
    // The animated object is built on the core and meshes inside parts, a local of this test,
    // while the model lives on in the fixture until TearDown. That is why the object is released
    // by hand at the end.
    model->m_object.reset(
        CAnimObject::CreateFromMeshes(&parts.m_core, {new CCrateMesh(&parts.m_meshes)}, "Crate"));
    ASSERT_NE(model->m_object, nullptr);
    ASSERT_TRUE(model->IsAnimatedModel());
    std::vector<CSceneObject*> visible{model};
    CAttributeSet* settings = m_core->GetAttributes();
    const uint32_t oriented = settings->GetColor("Editor\\Colors\\oriented boxes");
    // The lines are told apart by colour alone, so equal colours would mix the axis-aligned box
    // into the count.
    ASSERT_NE(oriented, settings->GetColor("Editor\\Colors\\bounding boxes"));
    // Reads m_lines anew on each call, so it serves again after the lines are cleared.
    const auto oriented_lines = [&] {
        std::vector<RecordingLine> lines;
        for (const auto& line : m_device->m_lines)
            if (line.colour == oriented)
                lines.push_back(line);
        return lines;
    };

    SetConfig("Render core\\Debug\\Display boxes", 1);
    DrawSceneDebug(m_scene.get(), m_device.get(), settings, nullptr, visible, 0);
    const std::vector<RecordingLine> lines = oriented_lines();
    ASSERT_EQ(lines.size(), 12u) << "the one node's box, beside the axis-aligned one";
    for (const auto& line : lines)
        for (const Vec3& end : {line.from, line.to}) {
            // Each end is compared with the nearer face of the box moved from 0..1 to 10..11. An
            // unmoved end at x = 0 would be compared with 10 and fail.
            EXPECT_NEAR(end.x, end.x < 10.5f ? 10.0f : 11.0f, 1e-4f) << "moved by the placement";
            EXPECT_TRUE(std::fabs(end.z) < 1e-4f || std::fabs(end.z - 3.0f) < 1e-4f);
        }

    m_device->m_lines.clear();
    SetConfig("Render core\\Debug\\Display boxes", 0);
    model->SetSysFlags(model->GetSysFlags() | SCENE_OBJECT_SELECTED);
    DrawSceneDebug(m_scene.get(), m_device.get(), settings, nullptr, visible, 0);
    EXPECT_EQ(oriented_lines().size(), 12u) << "selected: the oriented box in place of a white one";
    // Twelve oriented edges and three axes make up the whole total, which leaves no room for a
    // white box.
    EXPECT_EQ(m_device->m_lines.size(), 12u + 3u);
    model->m_object.reset();  // before the parts' core and meshes go
}

} // namespace
