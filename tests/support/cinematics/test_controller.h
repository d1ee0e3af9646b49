// A controller for the tests, fuzz target and benchmark of the animation
// controllers: it binds an entity class (by default "test_controller", whose
// definition kTestControllerDefs gives one track of each of the seven kinds)
// and builds its tracks; its members are what the tracks' paths write: "f"
// (float), "i" and "e" (int), "b" (bool), "s" (shared string), "c" (32-bit
// colour) and "tm" (an accessor of 16 floats, items 0..15 of the value). Every
// write through a path counts in m_writes.
#pragma once

#include "cinematics/controllers/animatable_base.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>

namespace cine_support {

// The definitions file of "test_controller": the seven tracks "f", "i", "e", "b", "s", "c" and "tm"
// (of the kinds float, int, enum, bool, string, color and tm) at the paths of the same names, and
// the description "Test controller".
extern const char* const kTestControllerDefs;

class CTestController : public CAnimatableBase {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kEntityClass = "test_controller";

    // Binds the entity class and builds the tracks.
    explicit CTestController(CScene* scene, const char* entity_class = kEntityClass);

    bool WriteCVar(const CNTuple& path, CNTuple& value) override;

    float f = -1.0f;
    int32_t i = -1;
    int32_t e = -1;
    int32_t b = -1;
    CSharedStr s;
    uint32_t c = 0;
    float tm[16] = {};
    int m_writes = 0;

private:
    static int TMAccessor(void* object, int32_t selector, CNTuple* value, int direction);
};

}  // namespace cine_support
