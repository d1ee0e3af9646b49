// CAnimatableEntityEvent ("animctrl_event", entity class "anim_ctrl_event"):
// a controller without target that fires entity input events at authored
// times. Each key of its first track (a string track) is a text
// "object;event[;parameters]": the object is a scene object's name or
// "scene" (the scene's own entity), the parameters a list of at most 64
// values in the engine's token syntax (integers, reals, strings). Every key
// in [previous time, time) fires once, in time order, as the sequence
// advances; a jump backwards fires nothing, and activation, play and stop
// start a new interval. The member "event" (a shared string) is writable by
// a track and not used by the firing.
#pragma once

#include "cinematics/controllers/animatable_base.h"
#include "foundation/strings/shared_str.h"

class CAnimatableEntityEvent : public CAnimatableBase {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_event";
    static constexpr const char* kEntityClass = "anim_ctrl_event";
    static constexpr int32_t kMaxEventParams = 64;
    static constexpr size_t kEventTextBuffer = 1024;

    // Binds the entity class and builds the tracks.
    explicit CAnimatableEntityEvent(CScene* scene);

    int NeedsTarget() override { return 0; }
    // The base evaluation, then the keys crossed since the previous time fire → 1.
    int UpdateAtTime(float time) override;
    // A new interval (previous time forgotten), then the base operation.
    int OnActivate() override;
    int OnDeactivate() override;
    int OnPlay() override;
    int OnStop() override;
    // "{", INTEGER version (any), the CAnimatableBase record, "}" → 1; 0 at a wrong token.
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;
    CSceneObject* Clone(CScene* scene, int flag = 0) override;

    // Runs one key text: split at ";" (fewer than two parts: nothing, 0), the object's entity
    // ("%s: invalid target \"%s\""), the parameters ("%s: error parsing params \"%s\""), the event
    // invoked and logged ("Invoking event ...") → the invocation's result.
    int ExecEvent(const char* text);

    CSharedStr m_event;

private:
    float m_last_time = -1.0f;
};
