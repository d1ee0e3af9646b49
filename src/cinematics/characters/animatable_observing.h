// CAnimatableObserving: the C++ base of the targeted controllers that must
// hear of their target's deletion (the object, character, movement and facial
// controllers; no registered class of its own). It observes the target
// through the scene's observer manager from SetTarget (and the post-load
// resolution, which goes through SetTarget) until the target changes, goes,
// or the controller is destroyed; the target's destroy notice reaches the
// derived class once through OnTargetDestroyed while the target is still
// whole. Its records write "{" and "}" each followed by a line break. Main
// thread only.
#pragma once

#include "cinematics/controllers/animatable_targeted.h"

class CAnimatableObserving : public CAnimatableTargeted {
public:
    explicit CAnimatableObserving(CScene* scene);
    // Leaves the target's observers.
    ~CAnimatableObserving() override;

    // Leaves the old target's observers, keeps the handle, joins the new target's observers → 1.
    int SetTarget(CSceneObject* object) override;
    // The name resolved, then passed through SetTarget (so the observer link is made).
    void PostSceneLoad() override;
    // The target's destroy notice → OnTargetDestroyed, 1; any other event → the base's answer.
    int OnNotify(CCoreEvent* event) override;

protected:
    bool RecordBraceBreaks() const override { return true; }
    // Called once when the target goes (it is still whole; the observer link is gone afterwards).
    virtual void OnTargetDestroyed() {}

private:
    void LeaveObservers();

    CBaseObject* m_observed = nullptr;  // the target whose observer this is, while linked
};
