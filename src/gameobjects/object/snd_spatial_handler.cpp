// CGameObjectSndHandler and CAgentSndSpatialReqHandler: the positions of game
// objects' and agents' sound channels.
#include "gameobjects/object/snd_spatial_handler.h"

#include "core/server/engine_core.h"
#include "game/base/game_base.h"
#include "game/camera/camera.h"
#include "game/client/client_game.h"
#include "gameobjects/object/game_object.h"

namespace {

// The handler of the class kept in `shared` while someone holds it, else a new one.
template <typename THandler>
std::shared_ptr<CObjSndSpatialReqHandler> AcquireSharedHandler(std::weak_ptr<CObjSndSpatialReqHandler>& shared)
{
    // The static weak pointer does not keep the handler alive: it dies with its last holder, and
    // the next call then makes a new one.
    std::shared_ptr<CObjSndSpatialReqHandler> handler = shared.lock();
    if (!handler) {
        handler = std::make_shared<THandler>();
        shared = handler;
    }
    return handler;
}

}  // namespace

std::shared_ptr<CObjSndSpatialReqHandler> CGameObjectSndHandler::Acquire()
{
    // Each class needs its own static; with a common one, whichever handler was made first would
    // also answer for the other class.
    static std::weak_ptr<CObjSndSpatialReqHandler> shared;
    return AcquireSharedHandler<CGameObjectSndHandler>(shared);
}

std::shared_ptr<CObjSndSpatialReqHandler> CAgentSndSpatialReqHandler::Acquire()
{
    static std::weak_ptr<CObjSndSpatialReqHandler> shared;
    return AcquireSharedHandler<CAgentSndSpatialReqHandler>(shared);
}

void CGameObjectSndHandler::GetViewPosition(CGameObject* object, Vec3* out)
{
    CGameBase* game = object->GetGameBase();
    if (CCamera* camera = game ? game->GetCamera() : nullptr)
        *out = camera->GetPosition();
}

void CAgentSndSpatialReqHandler::GetViewPosition(CGameObject* object, Vec3* out)
{
    if (auto* client = dynamic_cast<CClientGame*>(object->GetGameBase()))
        *out = client->GetViewPoint(0);
}

int CGameObjectSndHandler::GetPosition(void* context, int32_t channel, Vec3* out)
{
    *out = Vec3();
    // The context must have been passed as a CBaseObject pointer, because a cast from void*
    // adjusts nothing; the dynamic cast then rejects objects that are not game objects.
    auto* object = dynamic_cast<CGameObject*>(static_cast<CBaseObject*>(context));
    CGameBase* game = object ? object->GetGameBase() : nullptr;
    // Tested before the object, so a bad channel such as 6 is reported even when the context holds
    // no game object.
    if (channel < 0 || channel > 5) {
        if (g_EngineCore)
            g_EngineCore->Error("%s", BadChannelError());
        return 0;
    }
    if (!object)
        return 0;
    // Stored before the switch so that channel 3 falls back to the object's own position when
    // GetViewPosition leaves *out alone.
    const Vec3 position = object->GetWorldMatrix().GetTranslation();
    *out = position;
    float raise = 0.0f;
    switch (channel) {
    case 0:
        raise = game ? game->GetVar(GV_SND_HEAD_PIVOT_OFFSY).AsFloat() : 0.0f;
        break;
    case 2:
        raise = game ? game->GetVar(GV_SND_WEAPON_PIVOT_OFFSY).AsFloat() : 0.0f;
        break;
    // Returns at once, as the view point takes no height offset.
    case 3:
        GetViewPosition(object, out);
        return 1;
    case 4:
    case 5:
        raise = game ? game->GetVar(GV_SND_FOOT_PIVOT_OFFSY).AsFloat() : 0.0f;
        break;
    default:
        break;
    }
    // An object at (2, 1, 5) with a head offset of 1.5 answers (2, 2.5, 5) on channel 0. Channel
    // 1, or an object without a game, adds 0.
    out->y += raise;
    return 1;
}

CBaseObject* CGameObjectSndHandler::GetSoundObject(void* context)
{
    auto* object = dynamic_cast<CGameObject*>(static_cast<CBaseObject*>(context));
    return object ? object->GetSceneObject() : nullptr;
}
