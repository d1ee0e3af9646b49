// The rules game's AI scene with its player, its fight manager, and the configuration paths of
// the rules game: "board", which reaches the AI scene's blackboard, and "player", which leads to
// the AI scene's player.
#include "gameplay/custom_game.h"

#include "core/server/engine_core.h"
#include "foundation/ntuple/ntuple.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/ai/custom_fight_manager.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <cstring>

namespace {

// A path of just "board" passes this test too. It fails later, when ReadCVar or WriteCVar asks for
// the name in item 1.
bool IsBoardPath(const CNTuple& path) { return path.GetSize() >= 1 && path.IsString(0, "board"); }

}  // namespace

// The scene and its plugin are looked up on every call and nothing is cached. The result is null
// without a core, without a scene, or when either has another type, so callers have to test it.
CCustomAIScene* CCustomGame::GetAIScene()
{
    auto* scene = dynamic_cast<CScene*>(GetCore() ? GetCore()->GetScene() : nullptr);
    return scene ? dynamic_cast<CCustomAIScene*>(scene->GetAIScenePlugin()) : nullptr;
}

CCustomFightManager* CCustomGame::GetFightManager()
{
    auto* scene = dynamic_cast<CScene*>(GetCore() ? GetCore()->GetScene() : nullptr);
    return scene ? dynamic_cast<CCustomFightManager*>(scene->GetFightManagerPlugin()) : nullptr;
}

CGameObject* CCustomGame::GetPlayer()
{
    CCustomAIScene* ai_scene = GetAIScene();
    return ai_scene ? ai_scene->GetPlayer() : nullptr;
}

CBaseObject* CCustomGame::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    // With no player, a "player" path yields null with nothing consumed. It does not fall through
    // to the base class, which handles only the other paths.
    if (path.GetSize() >= 1 && path.IsString(0, "player")) {
        *consumed = 0;
        CGameObject* player = GetPlayer();
        if (!player)
            return nullptr;
        *consumed = 1;
        return player;
    }
    return CClientGame::GetSubObject(path, consumed);
}

const char* CCustomGame::GetPlayerName()
{
    CGameObject* player = GetPlayer();
    return player && player->GetSceneObj() ? player->GetSceneObj()->GetName() : nullptr;
}

bool CCustomGame::ReadCVar(const CNTuple& path, CNTuple& value)
{
    if (!IsBoardPath(path))
        return CClientGame::ReadCVar(path, value);
    CCustomAIScene* ai_scene = GetAIScene();
    const char* name = nullptr;
    // The result is written into item 0 of value, so the caller has to pass a tuple that already
    // holds at least one item.
    if (!ai_scene || value.GetSize() < 1 || !path.GetString(1, &name))
        return false;
    const CCustomAIScene::t_board_entry* entry = ai_scene->GetBoardValue(name);
    // A name that is not on the board is treated as SV_NONE and lands in the default case. It
    // reads as integer 0 and the call still succeeds, so callers cannot tell it from a stored 0.
    switch (entry ? entry->value.type : SV_NONE) {
    case SV_STRING:
        return value.SetString(0, entry->value.value.s) != 0;
    case SV_FLOAT:
        return value.SetFloat(0, entry->value.value.f) != 0;
    case SV_BOOL:
        return value.SetBool(0, entry->value.value.i) != 0;
    case SV_INT:
        return value.SetInt(0, entry->value.value.i) != 0;
    default:
        return value.SetInt(0, 0) != 0;
    }
}

bool CCustomGame::WriteCVar(const CNTuple& path, CNTuple& value)
{
    if (!IsBoardPath(path))
        return CClientGame::WriteCVar(path, value);
    CCustomAIScene* ai_scene = GetAIScene();
    const char* name = nullptr;
    if (!ai_scene || value.GetSize() < 1 || !path.GetString(1, &name))
        return false;
    // The size check above guarantees that item 0 exists before it is dereferenced.
    const CNTuple::t_item& item = *value.GetItem(0);
    const char* text = nullptr;
    const bool is_text = value.GetString(0, &text) && text;
    if (!is_text && item.tag != CNTuple::TAG_INT && item.tag != CNTuple::TAG_BOOL && item.tag != CNTuple::TAG_FLOAT)
        return false;
    // The entry is requested only after the type check, so a value of an unsupported type returns
    // false before the board is touched.
    CCustomAIScene::t_board_entry* entry = ai_scene->SetBoardValue(name);
    // The comparison is exact: "true" and "false" become booleans, while "True" or "1" passed as
    // text stay text.
    if (is_text && std::strcmp(text, "true") != 0 && std::strcmp(text, "false") != 0) {
        entry->SetText(text);
        return true;
    }
    // Text left from an earlier string value is dropped before the entry takes a boolean or a
    // number.
    entry->text.clear();
    if (is_text)
        entry->value = CScriptValue::Bool(std::strcmp(text, "true") == 0 ? 1 : 0);
    else if (item.tag == CNTuple::TAG_INT)
        entry->value = CScriptValue::Int(item.value.i);
    else if (item.tag == CNTuple::TAG_BOOL)
        entry->value = CScriptValue::Bool(item.value.i);
    else
        entry->value = CScriptValue::Float(item.value.f);
    return true;
}
