// CAnimatableBone ("animctrl_bone", entity class "anim_ctrl_bone"): overrides
// the translation, rotation and scale of one named bone of its target, an
// animated model. It installs a bone controller on the bone of the target's
// animated object; at every evaluation of the pose the bone's local matrix is
// multiplied by the translation ("posx", "posy", "posz"), the rotation
// ("rotx", "roty", "rotz", degrees) and the scale ("scalex", "scaley",
// "scalez"; a value that is not positive counts as 1).
//
// "bone_id" (accessor member, a text) names the bone: writing it binds the
// bone when the target has it; an unknown bone leaves the controller unbound
// without a message, and every pre-update tries again while a name is set.
// Each pre-update also invalidates the target's pose cache so that this
// update's values are used even when the animation time did not move.
// Record: the targeted record (tag "animctrl_bone"). Main thread only.
#pragma once

#include "cinematics/controllers/animatable_targeted.h"
#include "foundation/strings/shared_str.h"

#include <memory>

class CAnimModel;
class CBoneControllerImpl;

class CAnimatableBone : public CAnimatableTargeted {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_bone";
    static constexpr const char* kEntityClass = "anim_ctrl_bone";

    // Registers the member table (once), binds the entity class and builds the tracks; no bone.
    explicit CAnimatableBone(CScene* scene);
    // Destroys the bone controller (detaching it).
    ~CAnimatableBone() override;
    CSceneObject* Clone(CScene* scene, int flag = 0) override;

    // An animated model.
    int IsTargetCompatible(CSceneObject* object) override;
    // Binds the named bone again while unbound, then invalidates the target's pose cache → 1.
    int PreUpdate(float time) override;
    // The target, the target name and the bone name, then the base copy (the bone binds on the next
    // pre-update).
    int CopyFrom(CSceneObject* other) override;

    // Stores the name and binds the bone (above) → 1 when a bone controller is bound.
    int BindBone(const char* name);
    // 1 while a bone controller is installed on the bone.
    int IsBound() const { return m_controller != nullptr; }
    const char* GetBoneName() const { return m_bone_id.GetText(); }

    float posx = 0.0f, posy = 0.0f, posz = 0.0f;
    float rotx = 0.0f, roty = 0.0f, rotz = 0.0f;
    float scalex = 1.0f, scaley = 1.0f, scalez = 1.0f;

private:
    class CController;
    static int BoneIdAccessor(void* object, int32_t index, CNTuple* value, int direction);
    CAnimModel* TargetModel();

    CSharedStr m_bone_id;
    std::unique_ptr<CBoneControllerImpl> m_controller;
};
