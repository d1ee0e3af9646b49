// The attachment controllers hang models (weapons) on bones of their target,
// an animated model.
//
// CAnimatableAttachements (no factory of its own) keeps a list of slots
// (bone, offset matrix, model name, the loaded model and its attachment in
// the target's animated object). Attaching a name to a slot: the same name in
// any letter case changes nothing; otherwise the slot is emptied, "" or " "
// leave it empty, and any other name is loaded through the core's model cache
// (a name that leaves the models folder, with a ".." component, a drive or a
// leading separator, is refused like a model that does not load: "cannot load
// \"%s\"") and attached to the slot's bone with its offset. Deactivation,
// stop, the target's deletion and destruction detach every slot.
//
// CAnimatableAttachementsHuman ("anim_attachements_human", entity class of
// the same name) has the two hand slots ("Bip01 L Hand", "Bip01 R Hand" with
// fixed offsets) and the members (index: member) 0 "l_hand_gun" and
// 1 "r_hand_gun" (the slots' model names; writing needs a text), and
// 2 "l_hand_gun_shot", 3 "r_hand_gun_shot" (shot counters). Writing a shot
// counter fires a shot when its integer value differs from the last one
// written since play (a value that is not finite or outside the 32-bit range
// changes nothing): the muzzle flash (weapon_muzzle_effect hook) at the
// weapon's bone "muzzle", placed as target × hand bone × offset × muzzle in
// model space, pointing along that matrix's third column; nothing while no
// game runs. Reading a shot counter renumbers its track ("Left hand Shot",
// "Right hand Shot": key i gets the value i) and yields the key count (-1
// without the track). Records: the targeted record. Main thread only.
#pragma once

#include "anim/anim_object.h"
#include "cinematics/characters/animatable_observing.h"
#include "foundation/math/matrix44.h"
#include "foundation/strings/shared_str.h"

#include <memory>
#include <vector>

class CAnimModel;

class CAnimatableAttachements : public CAnimatableObserving {
    CV_DECLARE_RTTI()

public:
    // One slot of the list.
    struct t_slot {
        CSharedStr bone;
        Matrix44 offset;
        CSharedStr model_name;                // "" when empty
        std::unique_ptr<CAnimObject> model;  // the cache's object, given back on detaching
        CAnimObject::t_bone_attachment* attachment = nullptr;  // in the target's object while attached
    };

    ~CAnimatableAttachements() override;

    // An animated model.
    int IsTargetCompatible(CSceneObject* object) override;
    // The base operation, then every slot detached.
    int OnDeactivate() override;
    // Every slot detached.
    int OnStop() override;

    // Attaches the model of that name to the slot (above) → 1 on success (also for nothing to do);
    // 0 without target, for a model that does not load or a bone the target lacks.
    int Attach(size_t slot, const char* name);
    // Empties the slot: the attachment removed while the target resolves, the model given back.
    void Detach(size_t slot);
    void DetachAll();
    size_t GetSlotCount() const { return m_slots.size(); }
    const t_slot& GetSlot(size_t slot) const { return m_slots[slot]; }

    // 1 when the name may name a model under the models folder (no ".." component, no drive, no
    // leading separator, not empty).
    static int IsModelNameInside(const char* name);

protected:
    explicit CAnimatableAttachements(CScene* scene);
    bool RecordBraceBreaks() const override { return false; }
    void OnTargetDestroyed() override { DetachAll(); }
    // Adds a slot on the bone with the offset → its index.
    size_t AddSlot(const char* bone, const Matrix44& offset);
    CAnimModel* TargetModel();
    t_slot& Slot(size_t slot) { return m_slots[slot]; }

private:
    std::vector<t_slot> m_slots;
};

class CAnimatableAttachementsHuman : public CAnimatableAttachements {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "anim_attachements_human";
    static constexpr const char* kEntityClass = "anim_attachements_human";
    static constexpr size_t kLeft = 0;
    static constexpr size_t kRight = 1;

    // The two hand slots, the member table (once), the entity class and its tracks.
    explicit CAnimatableAttachementsHuman(CScene* scene);
    CSceneObject* Clone(CScene* scene, int flag = 0) override;

    // The shot counters forgotten (the first value written only sets them), then the base operation.
    int OnPlay() override;
    // The targeted check; then every key text of the first two tracks (string tracks) must name a
    // file under DATA\MODELS, else "%s:%s: param#%d key#%d: Undefined model \"%s\"" → the targeted
    // check's result.
    int ValidateSubdivMapping(int32_t arg) override;

    // Fires a shot of the slot's weapon (above).
    void FireShot(size_t slot);
    int32_t GetLastShot(size_t slot) const { return m_last_shot[slot]; }

private:
    static int HumanAccessor(void* object, int32_t index, CNTuple* value, int direction);
    int WriteShot(size_t slot, const CNTuple& value);
    // Renumbers the slot's shot track → its key count, or -1 without the track.
    int RenumberShots(size_t slot);

    int32_t m_last_shot[2] = {-1, -1};
};
