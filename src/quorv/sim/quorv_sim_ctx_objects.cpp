// The context's physics objects: creation, the body flags word and its lists, destruction.
#include "quorv/sim/quorv_sim_ctx.h"

#include "foundation/kernel/assert.h"
#include "quorv/agent/quorv_agent.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/joints/quorv_joint.h"
#include "quorv/joints/quorv_joint_rope.h"
#include "quorv/keyframer/quorv_key_framer.h"
#include "quorv/playermover/quorv_player_mover.h"
#include "quorv/ragdoll/quorv_ragdoll.h"
#include "quorv/ropeex/quorv_ropeex.h"
#include "quorv/car/quorv_car.h"
#include "scene/object/scene_object.h"

// Creates and destroys the context's physics objects and joints, and keeps a rigid body's flags
// word in step with the lists it belongs to. A rigid body enters the list of all bodies first;
// SetBodyFlags then handles its active entry, its grid entry and its physics-core body.
// Destruction clears the cache, keys and moving list, sets the flags to 0 and only then drops the
// body's own entry. The mover makers at the end build on CreatePhysObj and destroy what fails to
// initialise.
CPhysObjBase* CQuorvSimCtx::CreatePhysObj(int type, int flags)
{
    if (type == PHT_AGENT)
        return new CQuorvInterface_Agent(this);
    if (type == PHT_PLAYER)
        return new CQuorvPlayerMover(this, flags);
    if (type == PHT_RAGDOLL)
        return new CQuorvInterface_Ragdoll(this, flags);
    if (type == PHT_SCRIPTED)
        return new CQuorvInterface_Scripted(this, flags);
    if (type == PHT_CAR)
        return new CQuorvCar(this, flags);
    if (type == PHT_HELICOPTER || type == PHT_HELICOPTER_B || type == PHT_ROCKET)
        return CreateFlyer(type, flags);
    if (type == PHT_ROPE) {
        auto* rope = new CQuorvRopeEx(this);
        if (rope->CreateCallbacks())
            return rope;
        delete rope;
        return nullptr;
    }
    if (type != PHT_RIGID)
        return nullptr;  // the other objects come with their own work
    auto* body = new CQuorvRBody(this, flags);
    // The entry number is kept so that DestroyPhysObj can remove the body without a search;
    // QuorvBodyBefore also orders joints by it.
    body->bodyLink = m_allBodies.Insert(reinterpret_cast<uintptr_t>(body));
    uint32_t initial = 0;
    // The low three bits choose the starting flags and 0x8 adds QBF_SWEPT: flags 9 gives 0x2321
    // plus that bit. Values such as 0 or 3 return the body listed but with no flags set here.
    switch (flags & 7) {
    case 1:
        initial = 0x2321;
        break;
    case 2:
        initial = 0x11;
        break;
    case 4:
        initial = 0x18321;
        break;
    default:
        return body;
    }
    if (flags & 0x8)
        initial |= QBF_SWEPT;
    // Goes through SetBodyFlags because storing the word alone would leave the body out of the
    // active list and without its physics-core body.
    SetBodyFlags(body, initial);
    body->categoryFlags = 1;
    return body;
}

int CQuorvSimCtx::DestroyPhysObj(CPhysObjBase* object)
{
    if (!object)
        return 0;
    if (!IsKindOfClass(object->GetRTTI(), "CQuorvRBody")) {
        delete object;  // composite objects take their own parts with them
        return 1;
    }
    auto* body = static_cast<CQuorvRBody*>(object);
    // A body of another context, or one without an entry in m_allBodies, is refused and left
    // alive.
    if (body->ctx != this || body->bodyLink < 0) {
        Out()->Error("DestroyPhysObj: the body is not this context's");
        return 0;
    }
    m_colCache->ForgetBody(body);
    m_keyFramer->ReleaseKeys(body);
    if (body->movingLink != -1) {
        m_movingBodies.Remove(body->movingLink);
        body->movingLink = -1;
    } else {
        // The write-back leaves its bodies listed without their entries until the end of the
        // sub-step: a body destroyed after it (by a post-step updater) must leave the list too.
        for (int32_t e = m_movingBodies.FirstEntry(); e >= 0;) {
            // The next entry is read before a removal can invalidate the current one.
            const int32_t next = m_movingBodies.NextEntry(e);
            if (MovingBodyAt(e) == body)
                m_movingBodies.Remove(e);
            e = next;
        }
    }
    // A static entry that outlived its body would be met by the next query or ray cast.
    if (GetBodyFlags(body) & QBF_GROUP1)
        RemoveFromStaticSubdiv(body);
    // Clearing the flags takes the body off the active list and out of its grid and destroys its
    // physics-core body, all while the body still exists.
    SetBodyFlags(body, 0);
    m_allBodies.Remove(body->bodyLink);
    body->bodyLink = -1;
    delete body;
    return 1;
}

CPhysSimJoint* CQuorvSimCtx::CreateJoint(int type, CPhysObjBase* a, CPhysObjBase* b)
{
    if (type != CQuorvJointRope::kJointType)
        return nullptr;
    // Null and objects that are not rigid bodies both become a null end for Attach.
    auto as_body = [](CPhysObjBase* object) {
        return object && IsKindOfClass(object->GetRTTI(), "CQuorvRBody") ? static_cast<CQuorvRBody*>(object) : nullptr;
    };
    auto* rope = new CQuorvJointRope(this);
    rope->Attach(as_body(a), as_body(b));
    return rope;
}

CQuorvJoint* CQuorvSimCtx::CreateJointObject()
{
    return new CQuorvJoint(this);
}

int CQuorvSimCtx::DestroyJoint(CPhysSimJoint* joint)
{
    delete joint;
    return 1;
}

uint32_t CQuorvSimCtx::GetBodyFlags(const CQuorvRBody* body) const { return body->bodyFlags; }

void CQuorvSimCtx::SetBodyFlags(CQuorvRBody* body, uint32_t flags)
{
    const uint32_t old = body->bodyFlags;
    // Only a change of QBF_ENABLED touches the active list, so setting the same flags twice does
    // not list the body twice.
    const bool enabling = !(old & QBF_ENABLED) && (flags & QBF_ENABLED);
    const bool disabling = (old & QBF_ENABLED) && !(flags & QBF_ENABLED);
    if (enabling) {
        body->activeLink = m_activeBodies.Insert(reinterpret_cast<uintptr_t>(body));
    } else if (disabling) {
        CV_ASSERT(body->activeLink >= 0);
        if (body->activeLink >= 0)
            m_activeBodies.Remove(body->activeLink);
        body->activeLink = -1;
    }
    // A body leaves this grid when it is disabled or belongs to neither group 2 nor group 3.
    // Nothing here puts it in.
    if (body->gridLink != -1 && (!(flags & (QBF_GROUP2 | QBF_GROUP3)) || disabling)) {
        const int removed = body->RemoveFromGrid();
        CV_ASSERT(removed);
    }
    // Both bits are needed for a physics-core body. Attach and detach return 1 when there is
    // nothing to do, but the detach asserts the physics manager even then.
    const int linked = (flags & (QBF_ENABLED | QBF_PHYSICS)) == (QBF_ENABLED | QBF_PHYSICS) ? AttachPhysBody(body)
                                                                                          : DetachPhysBody(body);
    CV_ASSERT(linked);
    // Stored last, so the calls above still see the old word in the body.
    body->bodyFlags = flags;
}

CQuorvRBody* CQuorvSimCtx::FindBodyOfObject(CSceneObject* object, int part)
{
    CBaseObject* phys = object ? object->GetPhysObject() : nullptr;
    if (!phys)
        return nullptr;
    // A single rigid body is returned whatever part was asked for; part only counts for scripted
    // objects.
    if (IsKindOfClass(phys->GetRTTI(), "CQuorvRBody"))
        return static_cast<CQuorvRBody*>(phys);
    auto* scripted = dynamic_cast<CQuorvInterface_Scripted*>(phys);  // scripted models and cars
    return scripted ? scripted->GetBody(part) : nullptr;
}

namespace {

// A mover of the type made by the context and initialised; null (the mover destroyed) when its
// Init fails.
template <typename TMover>
CPhysObjBase* CreateInitialisedMover(CQuorvSimCtx& ctx, int type)
{
    // The cast holds only if type is the one CreatePhysObj makes a TMover for.
    auto* mover = static_cast<TMover*>(ctx.CreatePhysObj(type, 0));
    if (mover->Init())
        return mover;
    ctx.DestroyPhysObj(mover);
    return nullptr;
}

} // namespace

CPhysObjBase* CQuorvSimCtx::CreateAgentMover() { return CreateInitialisedMover<CQuorvInterface_Agent>(*this, PHT_AGENT); }

// Needs no Init step: CreatePhysObj has already made the rope's callbacks, or returned null.
CPhysObjBase* CQuorvSimCtx::CreateRopeEx() { return CreatePhysObj(PHT_ROPE, 0); }

CPhysObjBase* CQuorvSimCtx::CreatePlayerMover() { return CreateInitialisedMover<CQuorvPlayerMover>(*this, PHT_PLAYER); }
