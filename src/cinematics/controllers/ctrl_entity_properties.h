// CAnimatableEntityProperties ("animctrl_entityprop"): animates properties of
// one target object. Its entity class is chosen per controller (stored in
// its record) and gives its tracks; every member access by path on the
// controller is handed to the target, so each track writes the target's
// member, entity property or script global that its path names. Without a
// resolvable target a read fails and a write succeeds doing nothing.
// Record: "{", version, the entity class (STRING, IDENTIFIER accepted; ""
// for none), the CAnimatableBase record, the target name, "}"; the class is
// bound and the tracks rebuilt before the stored tracks are read. The class
// written is the one the tracks were built from: a class that only the
// object record's entity data bound (after a head naming no bindable class)
// gave no tracks and is written as "", so a controller reads back as it was.
#pragma once

#include "cinematics/controllers/animatable_targeted.h"
#include "foundation/strings/shared_str.h"

class CAnimatableEntityProperties : public CAnimatableTargeted {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_entityprop";

    // No entity class, no tracks.
    explicit CAnimatableEntityProperties(CScene* scene);

    // Binds the class and rebuilds the tracks → 1; 0 when the class cannot be bound.
    int SetEntityClass(const char* class_name) override;
    // The paths start at the target: the controller consumes no step.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    bool ReadCVar(const CNTuple& path, CNTuple& value) override;
    bool WriteCVar(const CNTuple& path, CNTuple& value) override;
    using CAnimatableTargeted::ReadCVar;
    using CAnimatableTargeted::WriteCVar;
    // The source's entity class bound and the tracks rebuilt, then the CAnimatableBase copy (the
    // target is not copied); 0 for another class.
    int CopyFrom(CSceneObject* other) override;
    CSceneObject* Clone(CScene* scene, int /*flag*/ = 0) override { return CloneController(this, scene); }

protected:
    bool ReadRecordHead(CIStream* stream) override;
    bool WriteRecordHead(COStream* stream) override;

private:
    CSharedStr m_tracks_class;  // the class the tracks were built from, none before
};
