// CClientGame: the named game-event handlers, the camera helpers, the view
// points, the per-frame script-update list and the end of a music track.
#include "game/client/client_game.h"

#include "game/music/game_music_player.h"

#include <string>

namespace {

using CClientHandler = CMemberEventHandler<CClientGame>;

// Covers several small duties of the client game: installing and removing its named event
// handlers, setting the camera and view points from scene objects, sending an event to listed
// simulation objects, and choosing what plays when a track ends. One table drives both installing
// and removing handlers, so a new entry takes part in both. The update list is filled by
// AddScriptUpdate, walked but not emptied by SendScriptUpdates, and handed back to its pool by
// ClearScriptUpdates.
struct t_client_handler {
    int32_t stack;  // -1: kept, not pushed
    const char* name;
    CClientHandler::t_operation operation;
};

// The seven handlers pushed over the base's, in push order.
const t_client_handler kClientHandlers[] = {
    {GHS_BEGIN_MAIN_LOOP, "CClientGameOnBeginMainLoop", &CClientGame::OnBeginMainLoop},
    {GHS_END_MAIN_LOOP, "CClientGameOnEndMainLoop", &CClientGame::OnEndMainLoop},
    {GHS_INPUT_EVENT, "CClientGameOnInputEvent", &CClientGame::OnInputEvent},
    {GHS_INPUT_ACTION_BEGIN, "CClientGameOnInputActionBegin", &CClientGame::OnInputActionBegin},
    {GHS_INPUT_ACTION_END, "CClientGameOnInputActionEnd", &CClientGame::OnInputActionEnd},
    {GHS_RENDER, "CClientGameOnClientRender", &CClientGame::OnClientRender},
    {GHS_UPDATE_CAMERA, "CClientGameOnUpdateCamera", &CClientGame::OnUpdateCamera},
};

}  // namespace

// m_client_handlers owns the handlers while the event stacks get raw pointers. When the vector
// grows it moves only the unique_ptrs, so pointers pushed earlier stay valid.
void CClientGame::CreateClientHandlers()
{
    for (const t_client_handler& entry : kClientHandlers) {
        m_client_handlers.push_back(std::make_unique<CClientHandler>(entry.name, this, entry.operation));
        PushEventHandler(entry.stack, m_client_handlers.back().get());
    }
}

void CClientGame::PopClientHandlers()
{
    for (const t_client_handler& entry : kClientHandlers) {
        // Only this game's own handler leaves; a layer's handler above it stays.
        if (!m_client_handlers.empty() && GetEventHandler(entry.stack) &&
            std::string(GetEventHandler(entry.stack)->GetName()) == entry.name)
            PopEventHandler(entry.stack);
    }
    m_client_handlers.clear();
}

int CClientGame::SetCameraFromStart(CBaseObject* scene)
{
    auto* game_scene = QueryCoreIface<CGameSceneIface>(scene);
    CBaseObject* start = game_scene ? game_scene->FindObjectByName("camera_start") : nullptr;
    auto* object = QueryCoreIface<CGameSceneObjectIface>(start);
    Vec3 eye, target;
    float roll = 0.0f;
    // The tests run left to right: a missing scene or "camera_start" ends up as a null object and
    // returns 0 before its type is read. The current camera is then left as it was.
    if (!object || object->GetObjectType() != 6 || !object->GetCameraView(&eye, &target, &roll))
        return 0;
    return SetCamera(eye, target, roll);
}

void CClientGame::SetObjectTimes(float time)
{
    GetSimulationList().ForEach([time](CGameSimObjectIface* object) {
        auto* scene_object = QueryCoreIface<CGameSceneObjectIface>(object->GetSceneObject());
        if (scene_object && scene_object->IsAnimatedModel())
            scene_object->SetAnimationTime(time);
    });
}

void CClientGame::SetViewPoints(const Vec3& position, const Vec3& ahead)
{
    m_view_points[0] = position;
    m_view_points[1] = ahead;
}

int CClientGame::SetViewPoint(CBaseObject* object)
{
    auto* scene_object = QueryCoreIface<CGameSceneObjectIface>(object);
    if (!scene_object)
        return 0;
    // The position is the fourth column, elements 3, 7 and 11. With position (10, 0, 5) and third
    // column (0, 0, 1), the view points become (10, 0, 5) and (10, 0, 6).
    const Matrix44& world = scene_object->GetWorldMatrix();
    const Vec3 position(world.m[3], world.m[7], world.m[11]);
    // The direction vector is the matrix's third column (the object's forward axis).
    const Vec3 direction(world.m[2], world.m[6], world.m[10]);
    SetViewPoints(position, Vec3Add(position, direction));
    return 1;
}

int CClientGame::AddScriptUpdate(CScriptObject* script, CBaseObject* object)
{
    auto* game_object = QueryCoreIface<CGameSimObjectIface>(object);
    if (script || !game_object)
        return 1;
    // New nodes go in at the head, so adding A and then B sends to B first. Duplicates are not
    // filtered: an object added twice gets the event twice per send.
    t_script_update_node* node = m_script_update_pool->Alloc();
    node->object = game_object->GetHandle();
    node->next = m_script_updates;
    m_script_updates = node;
    return 1;
}

void CClientGame::SendScriptUpdates(float time)
{
    CGameObjectEvent event;
    event.time = time;
    event.type = 14;
    // A handle that resolves to null is skipped, but its node stays in the list and in
    // GetScriptUpdateCount until the list is cleared.
    for (t_script_update_node* node = m_script_updates; node; node = node->next)
        if (auto* object = static_cast<CGameSimObjectIface*>(node->object.Get()))
            object->OnEvent(event);
}

void CClientGame::ClearScriptUpdates()
{
    // The head moves on before the node is freed, because its next pointer must be read while the
    // node is still allocated.
    while (t_script_update_node* node = m_script_updates) {
        m_script_updates = node->next;
        m_script_update_pool->Free(node);
    }
}

int CClientGame::GetScriptUpdateCount() const
{
    int count = 0;
    for (const t_script_update_node* node = m_script_updates; node; node = node->next)
        ++count;
    return count;
}

int CClientGame::OnMusicFinished(CGameObjectEvent*)
{
    if (m_music_player->GetStackCount() > 0)
        m_music_player->PopAndPlay();
    else
        m_music_player->Restart();
    return 1;
}
