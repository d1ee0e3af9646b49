// CAnimatableBase: the base of every scene animation controller, a helper
// scene object owned by an animation sequence. It holds one parameter entry
// per key track (t_param_entry: the track and the configuration path of the
// value it drives); at a sequence time it evaluates every track and writes
// the value through the core's WriteCVarValue with the controller as the
// start object, so a derived controller's own member access decides how a
// path reaches its target.
//
// Which tracks a controller has comes from the entity definition of the
// entity class its constructor binds (SetEntity), then InitParams: each
// property with all of "property_animatable" (the track's factory name, a
// parameter kind), "property_ui_widget" and "property_ntuple" (the path, split
// at ".") becomes one track named by its "property_id", in definition order.
// The definition's "animation_controller_ui_description" is the description
// and "animation_controller" marks it as a controller class.
//
// Lifecycle: a derived constructor binds its entity class and calls
// InitParams, so the tracks exist before a record is read; Init then fills
// them by name. A sequence adopts the controller with SetSequence(sequence)
// and OnAttach, applies a time with PreUpdate, UpdateAtTime and PostUpdate
// (each pass over all its controllers before the next), calls OnPlay /
// OnStop and OnActivate / OnDeactivate, and releases it with OnDetach and
// SetSequence(null). Destruction deletes every entry. The shared scratch
// n-tuple (CNTuple::GetScratch) holds one value from a track's evaluation
// until its write returns. Main thread only.
#pragma once

#include "foundation/ntuple/ntuple.h"
#include "scene/object/helper_object.h"

#include <memory>
#include <vector>

class CAnimatableParam;
class CAnimationSequence;

class CAnimatableBase : public CHelperObject {
    CV_DECLARE_RTTI()

public:
    // One track of the controller (an entry always holds its track).
    struct t_param_entry {
        t_param_entry() = default;
        t_param_entry(const t_param_entry&) = delete;
        t_param_entry& operator=(const t_param_entry&) = delete;
        // Deletes the track and the path with its storage.
        ~t_param_entry();

        CAnimatableParam* param = nullptr;   // owned
        CNTuple* path = nullptr;             // owned; null when the property gave no usable path
        CNTuple::t_item* path_items = nullptr;  // the path's item array, owned with it
    };

    // An empty parameter list, inactive, in no sequence.
    explicit CAnimatableBase(CScene* scene);
    ~CAnimatableBase() override;

    // ---- scene-object operations ----
    // Controllers are not cloned by the base: null (derived controllers that can be cloned make
    // the copy and call CopyFrom).
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    // Replaces every entry by a clone of the other controller's track with a copy of its path, then
    // the scene-object copy → its result; 0 (nothing changed) when the other is no controller.
    int CopyFrom(CSceneObject* other) override;
    // The controller record (below) → 1: the tracks are matched to the existing parameters by name;
    // a track of a name the definition no longer has is read into a parameter of its recorded kind
    // and dropped; a track of another kind than its parameter's is reported ("incompatible
    // factory") and read into the parameter all the same. Afterwards the controller is in its
    // scene's "default_layer". 0 at a token of a wrong kind, a failing scene-object record or track,
    // or a skipped track whose kind cannot be made (reported as InitParams reports it).
    int Init(CIStream* stream) override;
    // INTEGER 1, the scene-object record, INTEGER track count, then per track its factory name and
    // name (STRINGs) and the track → 1 when every part was written.
    int WriteRecord(COStream* stream) override;
    // The change notification of controllers (the scene object has none): nothing here; the object
    // and character controllers pass their speed settings on to their transform track.
    virtual void OnChanged() {}

    // ---- controller operations ----
    // 1. Rebinds the entity class → 1 here (the entity-properties controller rebinds and rebuilds).
    virtual int SetEntityClass(const char* class_name);
    // 2. The owning sequence (not owned; null: none) → 1.
    virtual int SetSequence(CAnimationSequence* sequence);
    // 3. 1: the controller animates a target object (controllers without one answer 0).
    virtual int NeedsTarget();
    // 4. → 1.
    virtual int IsTargetCompatible(CSceneObject* object);
    // 5. Ignores the object → 1.
    virtual int SetTarget(CSceneObject* object);
    // 6, 7. null.
    virtual CSceneObject* GetTarget();
    virtual const char* GetTargetName();
    // 8.
    virtual int GetParamCount();
    // 9. The entry's track (a valid index; null for any other).
    virtual CAnimatableParam* GetParam(int index);
    // 10. The index of the entry that holds this track, or -1.
    virtual int GetParamIndex(CAnimatableParam* param);
    // 11. The index of the first track whose name equals the text exactly (letter case counts), or -1.
    virtual int FindParam(const char* name);
    // 12, 13. The target value at the path of track index, read into or written from item 0 of
    // value, through the core from GetParamPathStart → the core's answer; 0 for an entry without
    // path or without a core.
    virtual int ReadParamCVar(int index, CNTuple& value);
    virtual int WriteParamCVar(int index, CNTuple& value);
    // 14. The definition's "animation_controller_ui_description", else "Unknown".
    virtual const char* GetUIDescription();
    // 15. → 1.
    virtual int PreUpdate(float time);
    // 16. Every track evaluated at the time into the shared scratch n-tuple and, when it has a
    // key, written through its path (results ignored) → 1. Allocates nothing.
    virtual int UpdateAtTime(float time);
    // 17. → 1.
    virtual int PostUpdate(float time);
    // 18, 19. On every track → 1.
    virtual int DeselectAllKeys();
    virtual int DeleteSelectedKeys();
    // 20. The target's current value of every track into its selected keys → 1; a value that cannot
    // be read ("error reading param") or that a key refuses ("error updating key") is reported.
    virtual int UpdateSelectedKeys();
    // 21. The tracks' selected keys together.
    virtual int GetNumSelectedKeys();
    // 22, 23. Sets or clears the active flag → 1.
    virtual int OnActivate();
    virtual int OnDeactivate();
    // 24-27. → 1.
    virtual int OnPlay();
    virtual int OnStop();
    virtual int OnAttach();
    virtual int OnDetach();

    // Rebuilds the entries from the bound entity's definition → 1 (no entity or definition: no
    // tracks). A property whose kind cannot be made is reported ("unable to create factory object"
    // when no factory has the name, "invalid factory object" when it is no parameter kind or makes
    // no track) and skipped; a name that is no parameter kind is never handed to the core.
    int InitParams();

    int IsActive() const { return m_active; }
    CAnimationSequence* GetSequence() const { return m_sequence; }

protected:
    // The record of the controllers without target (after the tag their sequence writes): "{",
    // INTEGER version (1 written, any read), the CAnimatableBase record, "}" → 1; 0 at a wrong
    // token or a failing base record.
    int InitBraced(CIStream* stream);
    int WriteBraced(COStream* stream);
    // Where the tracks' paths start: this controller (its members, then what its member access
    // forwards to); null starts them at the core itself.
    virtual CBaseObject* GetParamPathStart() { return this; }
    // The controller's name for messages ("" when unnamed).
    const char* NameForMessages() const;
    // The core of the controller's scene, else the global core, or null.
    CEngineCore* CoreForParams();

private:
    std::vector<std::unique_ptr<t_param_entry>> m_params;
    int m_active = 0;
    CAnimationSequence* m_sequence = nullptr;
};
