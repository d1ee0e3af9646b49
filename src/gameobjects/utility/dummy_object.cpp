// CDummyObject and CAIGroup: start and end around the game object's, and
// their factories.
#include "gameobjects/utility/dummy_object.h"

#include "foundation/cmdlist/cmd_list.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object_factory.h"

// Wraps the start and end of a game object in script events for placeholders that live outside the
// simulation. BeginAsDummy leads into OnCreate, which runs the overridable start and then OnBegin.
CRTTI CDummyObject::ms_rtti("CDummyObject", sizeof(CDummyObject), &CGameObject::ms_rtti);
CRTTI CAIGroup::ms_rtti("CAIGroup", sizeof(CAIGroup), &CDummyObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_dummy_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CDummyObject>(game, "game_dummy"); });
[[maybe_unused]] const int g_ai_group_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CAIGroup>(game, "game_ai_group"); });

}  // namespace

int CDummyObject::BeginAsDummy(CGameSceneIface*)
{
    // The answer of OnCreate is dropped, so the caller gets 1 even if the start failed.
    OnCreate(GetGameBase());
    return 1;
}

int CDummyObject::OnCreate(CGameBase* game)
{
    if (!BeginGameObject(game))
        return 0;
    RunScriptEvent("OnBegin");
    return 1;
}

void CDummyObject::OnDestroy(CGameBase* game)
{
    CGameObject::OnDestroy(game);
    // Runs after the base end, so the script sees an object that has already ended.
    RunScriptEvent("OnEnd");
}

int CDummyObject::SetCmdList(CCmdList* list)
{
    // A null list does not use up the single report.
    if (list && !m_cmd_list_reported) {
        m_cmd_list_reported = true;
        Error("\"%s\": command list \"%s\" given outside the simulation: a dummy never runs it",
              GetName() ? GetName() : "", list->GetName() ? list->GetName() : "");
    }
    return CGameObject::SetCmdList(list);
}
