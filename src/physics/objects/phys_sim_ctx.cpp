// The simulation context base: the save and restore of the scene's physical objects, the impact
// callback and the forwarding of effect requests.
#include "core/effects/effect_events.h"
#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/os/timer.h"
#include "foundation/perf/perf_monitor.h"
#include "game/base/game_base.h"
#include "physics/iface/phys_ctx.h"
#include "physics/objects/phys_obj_support.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <algorithm>

namespace {

// The physical object of a scene object, or null.
CPhysObjPrimary* PhysObjectOf(CBaseObject* object)
{
    // The class test has to pass before the static_cast, which checks nothing itself. A null
    // object is accepted, so callers can hand over a failed lookup directly.
    if (!object || !IsKindOfClass(object->GetRTTI(), "CSceneObject"))
        return nullptr;
    CBaseObject* phys = static_cast<CSceneObject*>(object)->GetPhysObject();
    return phys && IsKindOfClass(phys->GetRTTI(), "CPhysObjPrimary") ? static_cast<CPhysObjPrimary*>(phys) : nullptr;
}

}  // namespace

// The block holds the number 1, the context's own data from Write, and then a name, a size and raw
// bytes for each object with state. RestoreObjectStates reads the same order and finds the objects
// by these names.
int CPhysSimCtx::WriteObjectStates(COStream* stream, void* context)
{
    const double start = GetTimeSec();
    stream->BeginBlock();
    stream->WriteInt(1);
    if (!Write(stream, context))
        return 0;
    int32_t written = 0;
    if (m_scene) {
        CObjList* list = m_scene->AllocObjList();
        m_scene->ListObjects(list);
        // One buffer serves the whole loop; each object's bytes are written to the stream before
        // the next Get can overwrite them.
        CSnapshotBuffer buffer;
        for (CBaseObject* object = list->First(); object; object = list->Next()) {
            // An object the store never writes has no state in a save either: a load would not
            // find it by name and would refuse the whole save.
            CPhysObjPrimary* phys = PhysObjectOf(object);
            if (phys && (static_cast<CSceneObject*>(object)->GetSysFlags() & SCENE_OBJECT_DONT_SAVE))
                continue;
            // Objects without a physical object get size 0 and leave by the same test as those
            // with no state to save.
            const int32_t size = phys ? phys->GetStateSize() : 0;
            if (size <= 0)
                continue;
            uint8_t* bytes = buffer.Get(size);
            phys->SaveState(bytes);
            stream->WriteString(static_cast<CSceneObject*>(object)->GetName());
            stream->WriteInt(size);
            stream->WriteBytes(bytes, size);
            ++written;
        }
        // The list comes from the scene and goes back to it; the loop above has no early return
        // that would skip this.
        m_scene->FreeObjList(list);
    }
    stream->EndBlock();
    Log("%s: state serialized (%d objects) in %.3f second(s)", GetRTTI()->GetName(), written, GetTimeSec() - start);
    return 1;
}

// Entries are matched by name, so their order in the stream need not be that of the scene. An
// unknown name, a changed size or a state refused by LoadState costs only that entry; a malformed
// or short stream ends the restore with 0, and objects already loaded keep their new state.
int CPhysSimCtx::RestoreObjectStates(CIStream* stream, void* context)
{
    int32_t format = 0;
    if (!ExpectToken(stream, TK_LBRACE) || !ReadIntToken(stream, &format) || !Read(stream, context))
        return 0;
    CSnapshotBuffer buffer;
    for (;;) {
        CToken token = stream->NextToken();
        // The closing brace is the one way out with success.
        if (token.kind == TK_RBRACE)
            return 1;
        if (!token.HasText()) {
            token.Clear();
            return 0;
        }
        // Without a scene or a match this is null, and the entry's bytes are then skipped below.
        CSceneObject* object = m_scene && token.text ? m_scene->ObjectForName(token.text) : nullptr;
        CPhysObjPrimary* phys = PhysObjectOf(object);
        int32_t stored = 0;
        int ok = ReadIntToken(stream, &stored);
        // The size must match exactly before the bytes reach LoadState, which is given no length
        // to check against.
        if (ok && phys && stored == phys->GetStateSize()) {
            uint8_t* bytes = buffer.Get(stored);
            ok = stream->Read(bytes, stored);
            // A refusal leaves ok set: the bytes have been consumed, so the next entry can still
            // be read.
            if (ok && !phys->LoadState(bytes))
                Error("%s: phys-obj \"%s\" state refused; its state is kept", GetRTTI()->GetName(), token.text);
        } else if (ok) {
            if (phys)
                Error("%s: phys-obj \"%s\" state buffer size mismatch", GetRTTI()->GetName(), token.text);
            else
                Error("%s: phys-obj \"%s\" not found", GetRTTI()->GetName(), token.text);
            // Moves past the state bytes to the next name; a negative size fails here and ends the
            // restore.
            ok = SkipRawBytes(stream, stored);
        }
        // Cleared only now because the messages above print the token's text.
        token.Clear();
        if (!ok)
            return 0;
    }
}

// One contact set can feed two receivers: the game, which needs both owners, and the effects,
// which are told even when an owner is null. The result is 1 on every path.
int CPhysSimCtx::ReportImpacts(const t_contact_set* set)
{
    CV_PERF_MONITOR("CPhysSimCtx_ImpactCallback", nullptr);
    if (set->m_count <= 0 || !set->m_contacts)
        return 1;
    CSceneObject* owner_a = set->m_obj_a ? set->m_obj_a->m_owner : nullptr;
    CSceneObject* owner_b = set->m_obj_b ? set->m_obj_b->m_owner : nullptr;
    if (owner_a && owner_b) {
        // Without a current game (loading, menus) nothing is queued; the effects still play.
        CGameBase* game = CurrentGameBase(m_core, 0);
        t_phys_game_event payload;
        // Starts far below the expected speeds so that the first contact replaces it. Speeds of
        // 0.5, 3.2 and -1 give 3.2; if none is above 0, no game event is queued.
        payload.impulse = -1e9f;
        for (int32_t i = 0; i < set->m_count; ++i)
            payload.impulse = std::max(payload.impulse, set->m_contacts[i].m_approach_speed);
        payload.mass_a = GetObjectMass(set->m_obj_a);
        payload.mass_b = GetObjectMass(set->m_obj_b);
        if (game && payload.impulse > 0.0f) {
            // Each owner gets an event naming the other. The payload is passed by value, so the
            // handle filled in for the first does not reach the second, and mass_a remains the
            // mass of m_obj_a in both.
            QueuePhysGameEvent(game, owner_a, PHGE_IMPACT, owner_b, payload);
            QueuePhysGameEvent(game, owner_b, PHGE_IMPACT, owner_a, payload);
        }
    }
    if (CEffectEvents* effects = m_core ? m_core->GetEffectEvents() : nullptr) {
        t_impact_record impact;
        impact.a = owner_a;
        impact.b = owner_b;
        // Points into the set's own contact array, with no copy made, so it is good only as long
        // as that array is.
        impact.contact = reinterpret_cast<const float*>(set->m_contacts);
        impact.count = set->m_count;
        effects->OnImpact(&impact);
    }
    return 1;
}

int CPhysSimCtx::ForwardEffect(const t_effect_request* request)
{
    CEffectEvents* effects = m_core ? m_core->GetEffectEvents() : nullptr;
    // Having nobody to tell, or nothing to tell about, also counts as handled and returns 1.
    if (!effects || !request || !request->object)
        return 1;
    // The record lives on this stack frame and is gone once the call returns.
    t_effect_record record;
    record.object = request->object;
    record.kind = request->kind;
    record.position = request->position;
    effects->OnEffectEvent(request->object, &record);
    return 1;
}
