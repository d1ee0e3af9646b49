// Fixture of the controller tests: a started kernel whose console records
// every line and the controllers' world (support/cinematics) with the test
// controller's definitions; helpers that read and write key tracks and
// controller records in either form.
#pragma once

#include "../foundation/test_core.h"
#include "support/cinematics/cine_world.h"
#include "scene/graph/scene.h"
#include "scene/object/helper_object.h"
#include "support/cinematics/test_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class CAnimatableBase;
class CAnimatableParam;
class CScene;
class CSceneObject;

namespace cine_test {

// Runs the track's Init on the bytes in the form (binary 1: binarized) → its result.
int ReadTrack(CAnimatableParam& param, const std::string& bytes, int binary = 0);
// What the track's Write puts into a stream of the form → the bytes (a failing write fails the test).
std::string WriteTrack(CAnimatableParam& param, int binary = 0);
// The controller's record read from the bytes → Init's result.
int ReadRecord(CSceneObject& object, const std::string& bytes, int binary = 0);
// The controller's record in the form → the bytes.
std::string WriteRecord(CSceneObject& object, int binary = 0);
// A key at the time on the controller's track of that name holding the text, int, float or bool (the
// track's kind must take it) → true when the track exists and took the key and the value.
bool SetKey(CAnimatableBase& controller, const char* track, float time, const char* text);
bool SetKey(CAnimatableBase& controller, const char* track, float time, int32_t number);
bool SetKey(CAnimatableBase& controller, const char* track, float time, float number);
bool SetKey(CAnimatableBase& controller, const char* track, float time, bool flag);
// The scene's file in text form → the bytes.
std::string WriteSceneText(CScene& scene);
// The text read into the scene (replacing its content) as its core's current scene → Init's result.
int ReadSceneText(CScene& scene, const std::string& bytes);

class CineTest : public KernelCoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Parses the shipped entity definitions (data/DATA/ENTITIES/system.edef) into the world → true.
    bool DefineShipped();
    // A new test controller of the entity class in the world's scene, deleted after the test.
    cine_support::CTestController* Make(const char* entity_class = cine_support::CTestController::kEntityClass);
    // A helper object of the name added to the world's scene, owned by the test (see Drop).
    std::unique_ptr<CHelperObject> AddHelper(const char* name);
    // Takes the object out of the world's scene and deletes it; nothing when it is null.
    template <class TObject>
    void Drop(std::unique_ptr<TObject>& object)
    {
        if (object)
            m_world->Scene().RemoveObject(object.get());
        object.reset();
    }
    // The error lines since the last call, joined by line breaks.
    std::string TakeErrors();
    // Registers the core factory "counting_factory" (it makes plain base objects, no tracks) → the
    // number of objects it made.
    const int& CountingFactory();

    std::unique_ptr<cine_support::CCineWorld> m_world;
    std::vector<std::unique_ptr<cine_support::CTestController>> m_owned;
    int m_counted = 0;
};

}  // namespace cine_test
