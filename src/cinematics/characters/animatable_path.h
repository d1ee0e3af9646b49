// CAnimatablePathBase: the C++ base of the two controllers that move their
// target along an authored path, the object and the character controller (no
// registered class of its own: their registered parent stays
// CAnimatableBase). The path is the transform track named "position"; the
// base holds the speed settings that track takes, the path's "position"
// accessor (the target's placement as one text of 16 numbers or 16 floats),
// and the observer link to the target by which the target's deletion reaches
// the controller (OnTargetDestroyed).
//
// Each derived class lists the plain members m_speed_at_start, m_speed_at_end
// and m_drawpath (32-bit booleans, readable and writable) in its own member
// table. Their settings reach the "position" track through OnChanged, which
// runs after the scene loaded (PostSceneLoad) and after a path write of either
// speed setting. Records write "{" and "}" each followed by a line break.
// Main thread only.
#pragma once

#include "cinematics/controllers/animatable_targeted.h"

class CAnimatableParamTM;
class CNTuple;

class CAnimatablePathBase : public CAnimatableTargeted {
public:
    static constexpr const char* kPathTrack = "position";

    explicit CAnimatablePathBase(CScene* scene);
    // Leaves the target's observers.
    ~CAnimatablePathBase() override;

    // The base, then the speed settings into the "position" track when it exists.
    void OnChanged() override;
    // Leaves the old target's observers, keeps the handle, joins the new target's observers → 1.
    int SetTarget(CSceneObject* object) override;
    // The name resolved through SetTarget (so the observer link is made), then OnChanged.
    void PostSceneLoad() override;
    // The base write; a written m_speed_at_start or m_speed_at_end then runs OnChanged.
    bool WriteCVar(const CNTuple& path, CNTuple& value) override;
    // The target's destroy notice → OnTargetDestroyed, 1; any other event → the base's answer.
    int OnNotify(CCoreEvent* event) override;

    // The "position" track when it is a transform track, else null.
    CAnimatableParamTM* FindPathTrack();

    int32_t m_speed_at_start = 0;
    int32_t m_speed_at_end = 0;
    int32_t m_drawpath = 1;  // stored only

protected:
    bool RecordBraceBreaks() const override { return true; }
    // Called once when the target goes (it is still whole; the observer link is gone afterwards).
    virtual void OnTargetDestroyed() {}
    // The "position" member on the target: a read into a one-item n-tuple gives one text of the 16
    // values ("%f" each, row by row, comma-separated), into a larger one items 0-15 as floats;
    // a write takes such a text (16 finite numbers) or items 0-15 as floats and makes the matrix
    // the target's local one → 1; 0 when the value does not hold 16 numbers (nothing changed).
    static int AccessPlacement(CSceneObject& target, CNTuple* value, int direction);

private:
    void LeaveObservers();

    CBaseObject* m_observed = nullptr;  // the target whose observer this is, while linked
};
