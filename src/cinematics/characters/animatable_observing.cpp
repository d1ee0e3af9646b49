/*
 * Keeps at most one observer link, recorded in m_observed. SetTarget moves the link, the
 * destructor drops it, and OnNotify ends it when the target reports its destruction.
 */
#include "cinematics/characters/animatable_observing.h"

#include "core/events/core_event.h"
#include "scene/graph/scene.h"

CAnimatableObserving::CAnimatableObserving(CScene* scene) : CAnimatableTargeted(scene) {}

CAnimatableObserving::~CAnimatableObserving() { LeaveObservers(); }

void CAnimatableObserving::LeaveObservers()
{
    if (m_observed && GetScene())
        GetScene()->GetObserverMgr().RemoveObserver(m_observed, this);
    m_observed = nullptr;
}

int CAnimatableObserving::SetTarget(CSceneObject* object)
{
    LeaveObservers();
    CAnimatableTargeted::SetTarget(object);
    // m_observed is set only when the link was made, so a refused link is not removed later, and a
    // destroy notice then goes to the base.
    if (object && GetScene() && GetScene()->GetObserverMgr().AddObserver(object, this))
        m_observed = object;
    return 1;
}

void CAnimatableObserving::PostSceneLoad()
{
    CAnimatableTargeted::PostSceneLoad();
    SetTarget(GetTarget());
}

int CAnimatableObserving::OnNotify(CCoreEvent* event)
{
    if (!event || !event->Is(CE_OBJECT_DESTROYED) || !m_observed ||
        static_cast<CBaseObject*>(static_cast<CSceneObject*>(event->GetObjectPointer())) != m_observed)
        return CAnimatableTargeted::OnNotify(event);
    OnTargetDestroyed();
    m_observed = nullptr;  // the scene drops the subject's links
    return 1;
}
