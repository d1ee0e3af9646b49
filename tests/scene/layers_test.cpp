// Layers: the default layer, names without regard to case and their order,
// the header's layers block in both layouts, saving only the layers of
// selected objects, and deleting a layer with its objects.
#include "scene_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"

#include <gmock/gmock.h>

namespace scene_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Tests the layer manager through the test scene, which is passed as one. Written flattens the
// layers block to a single line, turning newlines into spaces, so a whole block compares with one
// string. ReadLayers goes the other way, feeding text through a memory source under a chosen
// version. The written blocks leave out the default layer, though it is counted and numbered with
// the rest.
std::string Written(CLayerManager& layers, int selected_only)
{
    std::string text = WrittenBytes(0, [&](COStream& out) { return layers.WriteLayers(&out, selected_only); });
    for (char& c : text)
        c = c == '\n' ? ' ' : c;
    return text;
}

int ReadLayers(CLayerManager& layers, const std::string& text, int version)
{
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource("header", &source, &g_TextLexer, 0);
    // The version must be on the stream before the read, because it decides the layout: 15 has a
    // number, a name and flags per layer, 14 has names alone.
    stream.PushVersion(version);
    return layers.ReadLayers(&stream);
}

TEST_F(SceneObjectTest, LayersAreNamedWithoutRegardToCaseAndNumberedInNameOrder)
{
    ASSERT_EQ(m_scene->GetLayerCount(), 1);
    EXPECT_STREQ(m_scene->GetDefaultLayer()->GetName(), "default_layer");
    EXPECT_EQ(m_scene->GetDefaultLayer()->m_index, 0);
    EXPECT_EQ(Written(*m_scene, 0), "0 ");
    // GetLayer makes a layer when the name is new, whereas FindLayer below only looks and answers
    // null.
    CLayer* b = m_scene->GetLayer("b");
    EXPECT_EQ(m_scene->GetLayer("B"), b);
    CLayer* a = m_scene->GetLayer("a");
    // b was made first, yet a takes index 0: adding a layer can renumber others, so an index is no
    // lasting handle.
    EXPECT_EQ(a->m_index, 0);
    EXPECT_EQ(b->m_index, 1);
    EXPECT_EQ(m_scene->GetDefaultLayer()->m_index, 2);
    EXPECT_EQ(m_scene->FindLayer("c"), nullptr);
    a->m_flags = 5;
    EXPECT_EQ(Written(*m_scene, 0), "2 1 \"a\" 5 1 \"b\" 0 ");
}

TEST_F(SceneObjectTest, TheLayersBlockReadsBothLayouts)
{
    ASSERT_EQ(ReadLayers(*m_scene, "3 1 \"walls\" 7 1 \"Default_Layer\" 2 1 \"doors\" 0", 15), 1);
    EXPECT_EQ(m_scene->FindLayer("walls")->m_flags, 7);
    EXPECT_EQ(m_scene->GetDefaultLayer()->m_flags, 2) << "a record replaces the one of its name";
    EXPECT_EQ(m_scene->GetLayerCount(), 3);
    // One name is already there in another case, so two names add one layer. In name order
    // default_layer, doors, roof, walls, the new one gets index 2.
    EXPECT_EQ(ReadLayers(*m_scene, "2 \"DEFAULT_LAYER\" \"roof\"", 14), 1);
    EXPECT_EQ(m_scene->GetLayerCount(), 4);
    EXPECT_EQ(m_scene->FindLayer("roof")->m_index, 2);
    // The record stops after its name, and the missing flags make the read fail.
    EXPECT_EQ(ReadLayers(*m_scene, "1 1 \"x\"", 15), 0);
}

TEST_F(SceneObjectTest, SavingSelectedOnlyWritesTheLayersOfSelectedObjects)
{
    CHelperObject* lamp = Make("lamp");
    lamp->SetLayer(m_scene->GetLayer("lights"));
    Make("crate")->SetLayer(m_scene->GetLayer("props"));
    EXPECT_EQ(Written(*m_scene, 1), "0 ");
    lamp->SetSysFlags(SCENE_OBJECT_SELECTED);
    Make("sun")->SetSysFlags(SCENE_OBJECT_SELECTED);  // on the default layer, never written
    EXPECT_EQ(Written(*m_scene, 1), "1 1 \"lights\" 0 ");
}

TEST_F(SceneObjectTest, DeletingALayerDeletesItsObjectsButTheDefaultLayerStays)
{
    EXPECT_EQ(m_scene->DeleteLayer(m_scene->GetLayer("Default_Layer"), m_scene.get()), 0);
    EXPECT_EQ(m_scene->GetLayerCount(), 1);
    bool logged = false;
    for (const auto& line : m_console.m_lines)
        logged = logged || line.second.find("Cannot delete default layer") != std::string::npos;
    EXPECT_TRUE(logged);

    CLayer* doomed = m_scene->GetLayer("doomed");
    CHelperObject* kept = Make("kept");
    for (const char* name : {"one", "two"}) {
        // These two are stored in the scene directly instead of coming from the fixture's Make,
        // since deleting the layer is what deletes them.
        auto* object = NewSceneObject<CHelperObject>(m_scene.get());
        object->SetName(name);
        object->SetLayer(doomed);
        m_scene->Store(object);
    }
    CObjList* list = m_scene->GetListPool().AllocList();
    m_scene->CollectLayerObjects(doomed, list, m_scene.get());
    EXPECT_EQ(list->GetCount(), 2);
    m_scene->GetListPool().FreeList(list);
    ASSERT_EQ(m_scene->DeleteLayer(doomed, m_scene.get()), 1);
    EXPECT_THAT(m_scene->m_objects, ElementsAre(kept));
    // The layer is gone by now, so the check asks by name and leaves the old pointer alone.
    EXPECT_EQ(m_scene->FindLayer("doomed"), nullptr);
}

}  // namespace
}  // namespace scene_test
