// The scene-object enumerator on a started core: helpers in the current
// scene's store and selection functions of a test script.
#include "editor/enums/str_enum.h"
#include "lipsync_core_fixture.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/helper_object.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The enumerator is made from the core alone and is handed neither a scene nor a script, so the
// fixture supplies both: a current scene set on the core and a script file in the data directory
// holding the selection functions.
class SceneObjStrEnumTest : public LipSyncCoreTest {
protected:
    void SetUp() override
    {
        LipSyncCoreTest::SetUp();
        // Between them the functions match one object by name, match a whole class, and return the
        // integer 1 where a boolean is wanted.
        Write("DATA/SCRIPTS/EDITOR/ui_enums.script",
              "Second(handle h, string name, string def, string cls) { return param.name == \"crate_b\"; }\n"
              "Helpers(handle h, string name, string def, string cls) { return param.cls == \"CHelperObject\"; }\n"
              "NotABool(handle h, string name, string def, string cls) { return 1; }\n");
        m_scene = std::make_unique<CScene>(Core());
        Core()->SetScene(m_scene.get());
        // The order of these names matters: the first test expects the enumerator to list the
        // helpers as they were added.
        for (const char* name : {"crate_a", "crate_b", "crate_c"}) {
            CSceneObject* object = NewSceneObject<CHelperObject>(m_scene.get());
            ASSERT_NE(object, nullptr);
            object->SetName(name);
            ASSERT_EQ(m_scene->GetObjects()->AddObject(object), 1);
            m_added.push_back(object);
        }
    }
    // Each object leaves the store before it is deleted, and the core lets go of the scene before
    // the scene is destroyed, so neither is left with a dangling pointer.
    void TearDown() override
    {
        for (CSceneObject* object : m_added) {
            m_scene->GetObjects()->RemoveObject(object);
            delete object;
        }
        Core()->SetScene(nullptr);
        m_scene.reset();
    }
    // The names the enumerator lists for the filter, and its answer.
    std::vector<std::string> Names(const char* filter, int* answer)
    {
        // A missing enumerator gives the answer -1, which can't be mistaken for the 0 or 1 the
        // tests expect.
        std::unique_ptr<CStrEnumBase> enumerator = CreateStrEnumerator(Core(), kStrEnumSceneObjects);
        EXPECT_NE(enumerator, nullptr);
        std::vector<std::string> names;
        *answer = enumerator ? enumerator->Enumerate(filter, names) : -1;
        return names;
    }

    std::unique_ptr<CScene> m_scene;
    std::vector<CSceneObject*> m_added;
};

TEST_F(SceneObjStrEnumTest, TheFunctionOfTheFiltersFirstPartSelectsObjectsInStoreOrder)
{
    int answer = 0;
    EXPECT_EQ(Names("Second", &answer), std::vector<std::string>{"crate_b"});
    EXPECT_EQ(answer, 1);
    // Only the text before the dot picks the function. Running Helpers as well, or instead, would
    // have to list more than crate_b or fail to narrow the result.
    EXPECT_EQ(Names("Second.Helpers", &answer), std::vector<std::string>{"crate_b"});
    std::vector<std::string> helpers = Names("Helpers", &answer);
    // Other objects of the class may come first in the list, so the comparison starts at crate_a.
    // If crate_a were missing, the distance would be 0 and pass the check, but the empty tail
    // would then fail against the three names.
    auto first = std::find(helpers.begin(), helpers.end(), "crate_a");
    ASSERT_LE(helpers.end() - first, 3);
    EXPECT_EQ(std::vector<std::string>(first, helpers.end()),
              (std::vector<std::string>{"crate_a", "crate_b", "crate_c"}));
    // A result that is no boolean selects nothing.
    EXPECT_TRUE(Names("NotABool", &answer).empty());
    // The function was found and run, so the answer is still 1 although nothing was selected.
    EXPECT_EQ(answer, 1);
}

TEST_F(SceneObjStrEnumTest, AnEmptyFilterOrAnUnknownFunctionAnswersZero)
{
    int answer = 1;
    const size_t before = Logged().size();
    EXPECT_TRUE(Names("", &answer).empty());
    EXPECT_EQ(answer, 0);
    // An empty filter is turned down silently, while an unknown function leaves a log line that
    // quotes just the first part of the filter.
    EXPECT_EQ(Logged().size(), before);
    EXPECT_TRUE(Names("Missing.Second", &answer).empty());
    EXPECT_EQ(answer, 0);
    std::vector<std::string> logged = Logged();
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find("CSceneObjStrEnum::SelectObjects: invalid filter \"Missing\""), std::string::npos)
        << logged.back();
}
