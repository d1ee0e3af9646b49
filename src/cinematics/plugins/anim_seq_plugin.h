// Sequence plug-ins: small named tools that process one controller of a
// sequence on request, made by their core factories; nothing in the game runs
// them. Both report the class CAnimSeqPluginBase (neither registers its own):
//
//   factory name                      GetName            ProcessController
//   "animseq_plugin_test"             "test"             1, changes nothing
//   "animseq_plugin_speed_linearize"  "speed_linearize"  Linearize on every transform track
#pragma once

#include "foundation/object/base_object.h"

class CAnimatableBase;
class CAnimationSequence;

class CAnimSeqPluginBase : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // The plug-in's display name.
    virtual const char* GetName() = 0;
    // Processes the controller of the owning sequence (which neither plug-in uses) → 1 when done.
    virtual int ProcessController(CAnimationSequence* owner, CAnimatableBase* controller) = 0;
};

// "test": does nothing.
class CAnimSeqPluginTest : public CAnimSeqPluginBase {
public:
    static constexpr const char* kFactoryName = "animseq_plugin_test";
    const char* GetName() override { return "test"; }
    // → 1.
    int ProcessController(CAnimationSequence* owner, CAnimatableBase* controller) override;
};

// "speed_linearize": re-times the selected keys of the controller's transform tracks to an even
// speed along their paths.
class CAnimSeqPluginSpeedLinearize : public CAnimSeqPluginBase {
public:
    static constexpr const char* kFactoryName = "animseq_plugin_speed_linearize";
    const char* GetName() override { return "speed_linearize"; }
    // CAnimatableParamTM::Linearize on every track of the factory name "animatable_param_tm" (the
    // track count read anew after each) → 1; 0 at a missing track, a failing Linearize or a null
    // controller (the tracks processed before stay changed).
    int ProcessController(CAnimationSequence* owner, CAnimatableBase* controller) override;
};
