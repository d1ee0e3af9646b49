// The object store: names byte-wise and unique (numbers counted up, octal
// runs, runs too large to count), lookups by kind, store order in lists,
// removal and renaming, ids and deleting everything.
#include "scene_fixture.h"

#include "core/lists/obj_list.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/geometry_node.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace scene_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Each test works on its own store, built on the base fixture's scene and called directly. The
// store keeps the scene's pointer from construction on, so both must come and go in a fixed order.
class SceneObjectsTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        // The base goes first because the store's constructor takes the scene that the base set
        // up.
        SceneObjectTest::SetUp();
        m_store = std::make_unique<CSceneObjects>(m_scene.get());
    }
    void TearDown() override
    {
        // Reverse of SetUp: the store is destroyed while the scene it was built on still exists.
        m_store.reset();
        SceneObjectTest::TearDown();
    }
    // A new helper held by the store under the name it asked for.
    CSceneObject* Add(const char* name)
    {
        CSceneObject* object = NewSceneObject<CHelperObject>(m_scene.get());
        object->SetName(name);
        // A taken name is accepted too: AddObject still returns 1 and the object is renamed, so a
        // caller that adds a duplicate has to read GetName() to learn the final name.
        EXPECT_EQ(m_store->AddObject(object), 1);
        return object;
    }
    // Uses up the list: the names are copied into strings first, then the list goes back to the
    // store, so a caller may pass a fresh ListObjects() result straight in and must not touch it
    // afterwards.
    std::vector<std::string> Names(CObjList* list)
    {
        std::vector<std::string> names;
        for (CBaseObject* object = list->First(); object; object = list->Next())
            names.emplace_back(static_cast<CSceneObject*>(object)->GetName());
        m_store->FreeList(list);
        return names;
    }

    std::unique_ptr<CSceneObjects> m_store;
};

// MakeUniqueName only proposes a name and stores nothing, so after the "box7" row "box8" is still
// free.
TEST_F(SceneObjectsTest, UniqueNamesCountTheTrailingNumberUp)
{
    struct t_case {
        const char* taken;
        // Worked rows: 010 is octal for 8 and 8 + 1 gives "box9"; 2147483645 + 1 gives 2147483646,
        // still one below the largest 32-bit int. Where no number can be read, a "0" is put after
        // the whole name.
        const char* expected;
    } cases[] = {
        {"box", "box0"},
        {"box7", "box8"},
        {"box010", "box9"},             // a leading zero reads as octal
        {"box08", "box080"},             // not octal: a number is appended
        {"7", "70"},                     // digits alone are no number to count
        {"box99999999999", "box999999999990"},  // beyond an int: appended, not wrapped
        {"box2147483645", "box2147483646"},
    };
    // The rows share one store and nothing is removed between them, so a new row's expected name
    // must not be one that an earlier row has taken.
    for (const t_case& row : cases) {
        SCOPED_TRACE(row.taken);
        Add(row.taken);
        EXPECT_EQ(m_store->MakeUniqueName(row.taken), row.expected);
    }
    Add("box2147483646");
    // Counting on would reach 2147483647, the largest 32-bit int. The answer is then an empty
    // string, so callers have to check for it before using the name.
    EXPECT_EQ(m_store->MakeUniqueName("box2147483646"), "");
    EXPECT_EQ(m_store->MakeUniqueName("free"), "free");
}

TEST_F(SceneObjectsTest, ADuplicateIsRenamedAndNamesAreByteWise)
{
    CSceneObject* first = Add("lamp");
    CSceneObject* second = Add("lamp");
    EXPECT_STREQ(second->GetName(), "lamp0");
    EXPECT_THAT(TakeErrors(), testing::HasSubstr("Duplicated node \"lamp\" renamed to \"lamp0\""));
    EXPECT_EQ(m_store->ObjectForName("lamp"), first);
    EXPECT_EQ(m_store->ObjectForName("Lamp"), nullptr);
    EXPECT_EQ(m_store->ObjectForName(nullptr), nullptr);
    // The helper answers to kind 7 and not to kind 1. The RTTI form below also compares the helper
    // type, so a right name and kind with the wrong type still finds nothing.
    EXPECT_EQ(m_store->ObjectForNameType("lamp", 7), first);
    EXPECT_EQ(m_store->ObjectForNameType("lamp", 1), nullptr);
    EXPECT_EQ(m_store->ObjectForNameTypeRTTI("lamp", 7, first->GetHelperType()), first);
    EXPECT_EQ(m_store->ObjectForNameTypeRTTI("lamp", 7, 3), nullptr);
    EXPECT_NE(first->GetFlags() & SO_IN_OBJECT_STORE, 0u);
    // The same object a second time is refused with 0, unlike another object with the same name,
    // which is taken in and renamed.
    EXPECT_EQ(m_store->AddObject(first), 0);
}

TEST_F(SceneObjectsTest, ListsKeepStoreOrderAndRenamingAndRemovalKeepTheMapRight)
{
    // Added in reverse alphabetical order, so a list sorted by name would not pass for one in
    // store order.
    Add("c");
    CSceneObject* b = Add("b");
    CSceneObject* a = Add("a");
    a->SetSysFlags(a->GetSysFlags() | SCENE_OBJECT_SELECTED);
    EXPECT_THAT(Names(m_store->ListObjects()), ElementsAre("c", "b", "a"));
    EXPECT_THAT(Names(m_store->ListSelectedObjects()), ElementsAre("a"));
    EXPECT_THAT(Names(m_store->ListOfKind(7)), ElementsAre("c", "b", "a"));
    EXPECT_THAT(Names(m_store->ListOfKind(1)), ElementsAre());

    // Renaming to a taken name is refused, whereas adding under a taken name makes it unique. The
    // object stays "b", which the next rename starts from.
    EXPECT_EQ(m_store->RenameObject(b, "a"), 0);
    EXPECT_EQ(m_store->RenameObject(b, "bee"), 1);
    // The old key has to leave the map along with the rename, or "b" would still lead to the
    // renamed object.
    EXPECT_EQ(m_store->ObjectForName("b"), nullptr);
    EXPECT_EQ(m_store->ObjectForName("bee"), b);

    EXPECT_EQ(m_store->RemoveObject(b), 1);
    EXPECT_EQ(m_store->RemoveObject(b), 0);
    EXPECT_EQ(b->GetFlags() & SO_IN_OBJECT_STORE, 0u);
    EXPECT_EQ(m_store->GetObjectCount(), 2);
    // Removal hands the object back to the caller: the store no longer holds it, so it is deleted
    // here, while "c" and "a" stay with the store.
    delete b;
}

TEST_F(SceneObjectsTest, IdsNamesCheckAndDeletingEverything)
{
    EXPECT_EQ(m_store->NextObjectId(), 1u);
    Add("x")->SetId(41);
    Add("y");  // no id
    // One past the highest id held: 41 + 1 = 42. An object without an id does not disturb this,
    // and an empty store starts at 1.
    EXPECT_EQ(m_store->NextObjectId(), 42u);

    // An empty name is valid but a null one is not, so the two can't be used interchangeably.
    EXPECT_TRUE(CSceneObjects::IsValidObjectName(""));
    EXPECT_TRUE(CSceneObjects::IsValidObjectName("a_b c.d/e\\9"));
    EXPECT_FALSE(CSceneObjects::IsValidObjectName(nullptr));
    EXPECT_FALSE(CSceneObjects::IsValidObjectName("a$b"));

    m_store->DeleteAllObjects();
    EXPECT_EQ(m_store->GetObjectCount(), 0);
    EXPECT_EQ(m_store->ObjectForName("x"), nullptr);
}

// Reads "scene_objects" from the bytes into the store (the section name first, as the scene does).
int ReadSection(CSceneObjects& store, const std::string& bytes, int binary, int ask)
{
    // Declared before the stream that reads from it, so it is destroyed after the stream.
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("test.scn", &source, nullptr, binary);
    // The bytes hold only the section, so the version is supplied by hand before anything is read.
    stream.PushVersion(15);
    CLexerGuard lexer(&stream);
    CToken name = stream.NextToken();
    const bool named = name.kind == TK_STRING && std::string(name.text) == "scene_objects";
    name.Clear();
    // A 0 can mean a wrong section name as well as a failed Init; the tests tell failures apart by
    // the logged error.
    return named ? store.Init(&stream, ask) : 0;
}

TEST_F(SceneObjectsTest, TheSectionRoundTripsInBothFormsWithoutSystemObjects)
{
    ASSERT_EQ(DefineExtensions(""), 1);
    m_scene->RegisterSceneFactory(new CSceneClassFactory<CHelperObject>("helper"));
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        // Both passes use the same m_store; without emptying it, the second pass would add its
        // objects beside the first pass's and they would be renamed.
        m_store->DeleteAllObjects();
        for (const char* name : {"b", "a", "system"}) {
            // Made through the factory, so that the object carries the name "helper", which the
            // section stores and the reader needs to make it again.
            CSceneObject* object = static_cast<CSceneObject*>(m_scene->CreateByFactory("helper"));
            object->SetName(name);
            m_store->AddObject(object);
        }
        CSceneObject* system = m_store->ObjectForName("system");
        system->SetSysFlags(system->GetSysFlags() | SCENE_OBJECT_DONT_SAVE);
        const std::string bytes =
            WrittenBytes(binary, [&](COStream& out) { return m_store->Write(&out, 0, 0, 0); });

        CSceneObjects loaded(m_scene.get());
        ASSERT_EQ(ReadSection(loaded, bytes, binary, 0), 1);
        EXPECT_THAT(Names(loaded.ListObjects()), ElementsAre("b", "a"));
        EXPECT_NE(loaded.ObjectForName("a")->GetFlags() & SO_JUST_LOADED, 0u);
        EXPECT_STREQ(loaded.ObjectForName("a")->GetFactoryName(), "helper");

        // A merge that may not replace keeps what is held (headless answers No).
        ASSERT_EQ(ReadSection(loaded, bytes, binary, 1), 1);
        EXPECT_EQ(loaded.GetObjectCount(), 2);
        // Without asking, the newcomers are renamed.
        ASSERT_EQ(ReadSection(loaded, bytes, binary, 0), 1);
        // The two held plus the same two read again under new names: 2 + 2 = 4.
        EXPECT_EQ(loaded.GetObjectCount(), 4);
        TakeErrors();
    }
}

TEST_F(SceneObjectsTest, AnUnknownFactoryOrABadRecordFailsTheSectionKeepingWhatWasRead)
{
    ASSERT_EQ(DefineExtensions(""), 1);
    m_scene->RegisterSceneFactory(new CSceneClassFactory<CHelperObject>("helper"));
    // WriteRecord gives the record without its factory name, so that is put in front by hand. The
    // text outlives the object, which is deleted next.
    const std::string good = "\"helper\" " + WriteRecord(Add("kept"));
    m_store->DeleteAllObjects();
    struct t_case {
        std::string text;
        const char* error;
    } cases[] = {
        {"\"scene_objects\" { " + good + " \"Helper\" { } }", "Cannot create factory(\"Helper\") object"},
        {"\"scene_objects\" { " + good + " \"helper\" { 1 2 } }", "CSceneObjects::Init: syntax error"},
        {"\"scene_objects\" { " + good, "CSceneObjects::Init: syntax error"},
        {"\"scene_objects\" 5", "CSceneObjects::Init: syntax error"},
    };
    for (const t_case& row : cases) {
        SCOPED_TRACE(row.text);
        CSceneObjects loaded(m_scene.get());
        EXPECT_EQ(ReadSection(loaded, row.text, 0, 0), 0);
        EXPECT_THAT(TakeErrors(), testing::HasSubstr(row.error));
        // The length tells the rows apart: the last is 17 characters and holds no record, so
        // nothing is kept. The longer ones all begin with the good record, which stays in the
        // store although Init returned 0.
        EXPECT_EQ(loaded.GetObjectCount(), row.text.size() > 30 ? 1 : 0);
    }
}

// An animated model of the tests: its model data is one line.
class CModelNode : public CGeometryNode {
public:
    using CGeometryNode::CGeometryNode;
    int GetHelperType() override { return 1; }
    // Goes past CGeometryNode to the plain scene object's bounds.
    int GetLocalBounds(Vec3* min, Vec3* max) override { return CSceneObject::GetLocalBounds(min, max); }
    int RayPick(t_trace_query&) override { return 0; }
    int CollideShape(t_collide_query&) override { return 1; }
    int GetRenderAtoms(CRenderAtomRequest*) override { return 1; }
    int WriteModelData(COStream* stream) override { return stream->Printf("model data\n"); }
};

// A file that can't be opened reads as an empty string, so a missing file fails a comparison with
// expected text.
std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(SceneObjectsTest, ModelFilesStayInTheirFolder)
{
    const std::string folder = m_root.Path() + "/models";
    std::filesystem::create_directories(folder);
    // The last name goes down one folder and up two, which would land beside "models", as
    // "..\\escape" would with backslashes. Only "tree" stays inside.
    for (const char* name : {"tree", "..\\escape", "sub/../../x"}) {
        CSceneObject* model = NewSceneObject<CModelNode>(m_scene.get());
        model->SetName(name);
        m_store->AddObject(model);
    }
    // A leftover binary file that the write must remove, so that it doesn't remain beside the
    // newer text file.
    std::ofstream(folder + "/tree.mdl_bin") << "old";
    // Refused names don't fail the call: it still returns 1 with two of three models skipped, and
    // only the errors tell of them.
    EXPECT_EQ(m_store->WriteModelFiles(folder.c_str(), 0), 1);
    EXPECT_EQ(FileText(folder + "/tree.mdl"), "model data\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/tree.mdl_bin"));
    EXPECT_FALSE(std::filesystem::exists(m_root.Path() + "/escape.mdl"));
    EXPECT_FALSE(std::filesystem::exists(m_root.Path() + "/x.mdl"));
    const std::string errors = TakeErrors();
    EXPECT_THAT(errors, HasSubstr("\"..\\escape\" not written: the name leads out of"));
    EXPECT_THAT(errors, HasSubstr("\"sub/../../x\" not written: the name leads out of"));
    m_store->DeleteAllObjects();
}

TEST_F(SceneObjectsTest, WriteSortsByKindAndLeavesPrefabInstancesToTheirSection)
{
    ASSERT_EQ(DefineExtensions(""), 1);
    m_scene->RegisterSceneFactory(new CSceneClassFactory<CHelperObject>("helper"));
    m_scene->RegisterSceneFactory(new CSceneClassFactory<CModelNode>("model"));
    // The model is added between the helpers, so its coming first in the output can only be the
    // sort's doing.
    for (const char* factory_and_name : {"helper h1", "model m1", "helper h2"}) {
        const std::string text = factory_and_name;
        // Splits factory from name: in "helper h1" the blank is at 6, giving "helper" and "h1".
        const size_t blank = text.find(' ');
        auto* object = static_cast<CSceneObject*>(m_scene->CreateByFactory(text.substr(0, blank).c_str()));
        object->SetName(text.substr(blank + 1).c_str());
        m_store->AddObject(object);
    }
    CSceneObject* instance = m_store->ObjectForName("h2");
    instance->SetFlags(instance->GetFlags() | SO_PREFAB_INSTANCE);
    const std::string bytes = WrittenBytes(0, [&](COStream& out) { return m_store->Write(&out, 0, 0, 0); });
    ASSERT_NE(bytes.find("\"m1\""), std::string::npos);
    EXPECT_LT(bytes.find("\"model\""), bytes.find("\"helper\""));
    EXPECT_EQ(bytes.find("\"h2\""), std::string::npos);
    const std::string xref = WrittenBytes(0, [&](COStream& out) { return m_store->WriteXRefObjects(&out, 0); });
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test. The second line counts the instances written: 1 for h2 here, 0 once it is marked as
    // not saved.
    EXPECT_EQ(xref.rfind("2\n1\n", 0), 0u) << xref;
    // A prefab instance the game made for itself (marked as never written) stays out of that
    // section too: a loaded save would hold it beside the one the game makes again.
    instance->SetSysFlags(instance->GetSysFlags() | SCENE_OBJECT_DONT_SAVE);
    const std::string kept = WrittenBytes(0, [&](COStream& out) { return m_store->WriteXRefObjects(&out, 0); });
    EXPECT_EQ(kept.rfind("2\n0\n", 0), 0u) << kept;
    m_store->DeleteAllObjects();
}

}  // namespace
}  // namespace scene_test
