// The renderer's debug views on the recording device: the textured rectangle
// and its sampler states, the render-target format probe without a
// Direct3D device, scene labels (text order, colour, scale at the distance
// limit) and the overlay's boxes and pivots.
#include "rbackend/debug/debug_views.h"

#include "core/attribute/attr_set.h"
#include "render/render_fixture.h"
#include "scene/object/helper_object.h"
#include "scene/object/node_binding.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// A bone of a model.
class CBone : public INodeBinding {
public:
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
    std::unique_ptr<INodeBinding> CreateNodeBinding(const char* node) override
    {
        return std::string(node) == "hand" ? std::make_unique<CBone>() : nullptr;
    }
};

class DebugViewsTest : public render_test::RenderCoreTest {
protected:
    void SetUp() override
    {
        RenderCoreTest::SetUp();
        m_device = std::make_unique<CRecordingRendDevice>(m_core.get());
        ASSERT_EQ(m_device->Init(640, 480, 0, 0, nullptr, nullptr), 1);
        m_scene = std::make_unique<scene_support::CTestScene>();
    }
    void TearDown() override
    {
        m_objects.clear();
        m_scene.reset();
        m_device.reset();
        RenderCoreTest::TearDown();
    }
    template <class TObject>
    TObject* Make(const char* name, const Vec3& position)
    {
        TObject* object = NewSceneObject<TObject>(m_scene.get());
        object->SetName(name);
        object->SetPosition(position, 1);
        m_objects.emplace_back(object);
        return object;
    }
    int JournalCount(const std::string& line) const
    {
        return int(std::count(m_device->m_journal.begin(), m_device->m_journal.end(), line));
    }

    std::unique_ptr<CRecordingRendDevice> m_device;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::vector<std::unique_ptr<CSceneObject>> m_objects;
};

TEST_F(DebugViewsTest, TexturedRectPushesItsSamplingAndClearsStageZero)
{
    auto* texture = reinterpret_cast<IDirect3DBaseTexture9*>(uintptr_t(0x1000));
    m_device->SetSamplerState(0, SAMPLER_ADDRESS, 1);
    m_device->ClearJournal();
    EXPECT_EQ(DrawTexturedRect(m_device.get(), texture, 10, 20, 100, 50, 0, 0, 1, 1), 1);
    const auto& journal = m_device->m_journal;
    const auto bound = std::find(journal.begin(), journal.end(), "SetTexture 0 texture");
    const auto address = std::find(journal.begin(), journal.end(), "SetSamplerState 0 3 2");
    const auto draw = std::find_if(journal.begin(), journal.end(),
                                   [](const std::string& line) { return line.rfind("DrawPrimitiveUP", 0) == 0; });
    ASSERT_TRUE(bound != journal.end() && address != journal.end() && draw != journal.end());
    EXPECT_LT(bound, draw);
    EXPECT_LT(address, draw);
    EXPECT_EQ(m_device->m_draws.back().texture0, texture);
    EXPECT_EQ(journal.back(), "SetTexture 0 none");
    EXPECT_EQ(m_device->GetSamplerState(0, SAMPLER_ADDRESS), 1) << "popped";
    EXPECT_EQ(IsRenderTargetFormatSupported(m_device.get(), PIXELFORMAT_A8R8G8B8), 0) << "no Direct3D device";
    EXPECT_EQ(GetRenderTargetTexture(m_device.get(), nullptr), nullptr);
}

TEST_F(DebugViewsTest, LabelsListPathLinkBoneAndPrefabInOrder)
{
    auto* rack = Make<CBonedHelper>("rack", Vec3(0, 0, 0));
    auto* lamp = Make<CHelperObject>("lamp", Vec3(0, 0, 0));
    ASSERT_EQ(rack->AddChild(lamp, "hand"), 1);
    lamp->SetPrefabName("crate");
    const Vec3 pivot = lamp->GetWorldTM().GetTranslation();

    t_scene_label label;
    ASSERT_EQ(MakeSceneLabel(lamp, Vec3Add(pivot, Vec3(0, 0, 50)), 100.0f, 0x00FFFF00u, &label), 1);
    EXPECT_EQ(label.text, "\"lamp\" <CHelperObject> linked to \"rack\"->\"hand\" [Prefab : \"crate\"]");
    EXPECT_EQ(label.colour, 0xFFFF0000u) << "prefab objects are red";
    EXPECT_FLOAT_EQ(label.scale_x, 0.8f * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(label.scale_y, 0.8f * 0.5f);
    Vec3 minimum, maximum;
    lamp->GetCurrentBox(&minimum, &maximum);
    EXPECT_FLOAT_EQ(label.position.y, maximum.y + 1.5f);
    EXPECT_FLOAT_EQ(label.position.x, (minimum.x + maximum.x) * 0.5f);

    ASSERT_EQ(MakeSceneLabel(rack, Vec3(0, 0, 10), 100.0f, 0x00FFFF00u, &label), 1);
    EXPECT_EQ(label.text, "\"rack\" <CHelperObject>");
    EXPECT_EQ(label.colour, 0xFFFFFF00u) << "the identifier colour, opaque";
}

TEST_F(DebugViewsTest, LabelScaleIsZeroAtTheLimitAndNoneBeyond)
{
    auto* node = Make<CHelperObject>("far", Vec3(0, 0, 0));
    t_scene_label label;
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
    EXPECT_EQ(JournalCount("SetTexture 15 none"), 2) << "every stage emptied, at each of the two draws";

    m_device->m_lines.clear();
    SetConfig("Render core\\Debug\\Display boxes", 0);
    SetConfig("Render core\\Debug\\Display pivots", 0);
    helper->SetSysFlags(helper->GetSysFlags() | SCENE_OBJECT_SELECTED);
    DrawSceneDebug(m_scene.get(), m_device.get(), settings, nullptr, visible, 0);
    ASSERT_EQ(m_device->m_lines.size(), 12u + 3u) << "the selected helper's white box and axes";
    EXPECT_EQ(m_device->m_lines.front().colour | 0xFF000000u, 0xFFFFFFFFu);
}

} // namespace
