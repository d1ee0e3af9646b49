// The parameter kinds: the factory names under which track classes are made
// (the six scalar kinds and "animatable_param_tm"). Every kind enters itself
// in the list at static initialisation; at start-up one callback of the core
// link list registers a core factory for each. Controllers make tracks by the
// names that entity definitions and scene records give, so they ask the list
// before they ask the core: a file cannot start another component.
#pragma once

class CAnimatableParam;
class CEngineCore;

// Makes an empty track of the kind (no keys, name, widget text or property info).
using AnimParamMaker = CAnimatableParam* (*)();

template <typename TParam>
CAnimatableParam* MakeAnimParamOf()
{
    return new TParam;
}

// Enters the kind under its factory name → 1; 0 when the name is taken (the first entry stays).
int AddAnimParamKind(const char* name, AnimParamMaker make);
// 1 when the name (exact bytes) is a parameter kind.
int IsAnimParamKind(const char* name);
// Registers a core factory for every kind → the AND of the registrations (a taken name stops
// start-up). The core link list runs it; a test core that does not start walks the list itself.
int RegisterAnimParamKinds(CEngineCore* core);

// Why MakeAnimParam made nothing.
enum EAnimParamRefusal {
    ANIM_PARAM_MADE = 0,
    ANIM_PARAM_NO_FACTORY,   // no factory has the name: "unable to create factory object"
    ANIM_PARAM_NOT_A_TRACK,  // a factory has it but makes no track: "invalid factory object"
};
// A new track made by the core's factory of the kind's name, or null with the reason: a name that
// is no parameter kind is never handed to the core (*refusal tells whether the core has a factory
// of the name); a made object that is no track is deleted. A null core makes nothing.
CAnimatableParam* MakeAnimParam(CEngineCore* core, const char* name, EAnimParamRefusal* refusal);
