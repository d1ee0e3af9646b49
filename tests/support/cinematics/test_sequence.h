// A sequence for the tests of sequences and their manager: the entity class
// kRecordingSequenceDefs gives "animation_sequence" the three events, each
// with an n-tuple handler that reaches this object's command entry, so every
// event the sequence raises through its entity is recorded with the applied
// time and the play position at that moment. A test camera stands in for the
// camera-selector controllers.
#pragma once

#include "cinematics/sequence/anim_sequence.h"
#include "game/game_imports.h"

#include <string>
#include <vector>

namespace cine_support {

// "animation_sequence" with "OnBeginPlay", "OnPreEnd", "OnEndReached" (handlers "rec_OnBeginPlay" ...)
// and the seven member properties of the shipped class.
extern const char* const kRecordingSequenceDefs;
// "anim_ctrl_visibility" (track "visible") and "anim_ctrl_position" ("posx" ... "rotz"), as shipped.
extern const char* const kTargetedControllerDefs;

class CTestCamera : public ICameraDesc {
public:
    Vec3 GetCameraPosition() override { return Vec3{0.0f, 0.0f, 0.0f}; }
    Vec3 GetCameraTarget() override { return Vec3{0.0f, 0.0f, 1.0f}; }
    float GetCameraRoll() override { return 0.0f; }
};

class CRecordingSequence : public CAnimationSequence {
public:
    struct t_event {
        std::string name;
        float applied = 0.0f;   // GetTime() when raised
        float position = 0.0f;  // m_tcurr when raised
    };

    explicit CRecordingSequence(CScene* scene) : CAnimationSequence(scene) {}

    // "rec_<event>" records the event; anything else is the sequence's.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    // The test camera while m_enable_cine_cam is set.
    ICameraDesc* GetCineCamera() override { return m_enable_cine_cam ? m_camera : nullptr; }
    // The recorded event names in order, then forgotten.
    std::vector<std::string> TakeEventNames();

    std::vector<t_event> m_events;
    ICameraDesc* m_camera = nullptr;
};

}  // namespace cine_support
