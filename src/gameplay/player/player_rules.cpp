// The player's view of a CCustomGame: each operation is the rules game's own,
// the mouse sensitivities are the client game's two variables, the bindings
// those of its action map.
#include "gameplay/player/player_rules.h"

#include "core/core_imports.h"
#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "game/input/input_actions.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/custom_game.h"
#include "gameplay/hud/custom_hud.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"

namespace {

// The input codes of the mouse buttons a click block swallows.
constexpr int32_t kMouseCodes[] = {1000, 1001, 1002, 1005, 1006};

// A linear scan for exact matches, not a range test: the list has a gap, so 1002 gives true while
// 1003 and 1004 give false. IsActionOnMouse relies on it for both inputs of a binding.
bool IsMouseCode(int32_t code)
{
    for (int32_t mouse : kMouseCodes)
        if (code == mouse)
            return true;
    return false;
}

// A stateless adapter: nothing is cached, so an answer reflects the game at the moment of the
// call. The core, render device, HUD, input actions and scene are fetched anew each time and
// tested for null, because the player may ask while one of them is absent. m_game itself is not
// tested; MakeCustomGameRules builds the adapter only after its cast has succeeded.
class CCustomGameRules final : public IPlayerRules {
public:
    explicit CCustomGameRules(CCustomGame* game) : m_game(game) {}

    float GetPlayerDamageFactor() override { return m_game->GetPlayerDamageFactor(); }
    float GetDamageFromPlayerFactor() override { return m_game->GetDamageFromPlayerFactor(); }
    float GetRecoilFactor() override { return m_game->GetRecoilFactor(); }
    int IsGoreEnabled() override { return m_game->IsGoreEnabled(); }
    int GetAutoswap() override { return m_game->GetAutoswap(); }
    // The rules game writes no auto saves yet.
    int IsReadingAutoSave() override { return m_game->IsLoadingAutoSave(); }
    int IsBulletTime() override { return m_game->IsBulletTime(); }
    int CanStartBulletTime() override { return m_game->CanStartBulletTime(); }
    void SetBulletTime(int on) override { m_game->SetBulletTime(on); }
    int IsUsingCustomTimeScale() override { return m_game->IsUsingCustomTimeScale(); }
    int IsScreenPlaneActive(int* flash) override { return m_game->IsScreenPlaneActive(flash); }
    void StartScreenPlane(uint32_t colour, float max_alpha, float fade_in, float hold, float fade_out,
                          int flash) override
    {
        m_game->StartScreenPlane(colour, max_alpha, fade_in, hold, fade_out, flash);
    }
    // The id goes in second place, behind a fixed 0. PopPlayerCamera takes no id, so a caller
    // cannot choose which camera it undoes.
    int PushPlayerCamera(uint32_t id) override { return m_game->SetCustomCamera(0, id); }
    int PopPlayerCamera() override { return m_game->PopCustomCamera(); }
    CCamera* GetGameCamera() override { return m_game->GetCamera(); }
    CCameraController* GetCameraController() override { return m_game->GetCameraController(); }
    // Both pointers are written unconditionally and must be valid, unlike the optional outputs of
    // LookLineHit.
    void GetMouseSensitivity(float* x, float* y) override
    {
        *x = m_game->GetClientVar(CClientGame::CV_MOUSE_SENSITIVITY_X).AsFloat();
        *y = m_game->GetClientVar(CClientGame::CV_MOUSE_SENSITIVITY_Y).AsFloat();
    }
    void SetMouseSensitivity(float x, float y) override
    {
        m_game->GetClientVar(CClientGame::CV_MOUSE_SENSITIVITY_X).SetFloat(x);
        m_game->GetClientVar(CClientGame::CV_MOUSE_SENSITIVITY_Y).SetFloat(y);
    }
    TexHandle GetSniperScopeTexture(int32_t index) override { return m_game->GetSniperScopeTexture(index); }
    TexHandle LoadTexture(const char* path) override
    {
        // Without a core the file system becomes null too, which the combined test below turns
        // into the 0 answer.
        CMultiFileSystem* files = m_game->GetCore() ? m_game->GetCore()->GetFileSystem() : nullptr;
        CRendDevice* device = m_game->GetRenderDevice();
        // The order matters: both pointers are tested before FileExists is called through one of
        // them, and a path that does not exist never reaches the device.
        return files && device && files->FileExists(path) ? device->LoadTexture(path, 0) : 0;
    }
    void ReleaseTexture(TexHandle texture) override
    {
        // Handle 0 is skipped, so the result of a failed LoadTexture can be passed here without a
        // test by the caller.
        if (CRendDevice* device = m_game->GetRenderDevice(); device && texture)
            device->ReleaseTexture(texture);
    }
    void SetDrawTexture(TexHandle texture) override
    {
        // Handle 0 is not looked up in the device's cache; it becomes a null bitmap, which clears
        // the texture that a previous call had set.
        if (CRendDevice* device = m_game->GetRenderDevice())
            device->SetTexture(0, texture ? device->GetCachedBitmap(texture) : nullptr);
    }
    // A missing HUD counts as not visible; the pointer test must stay in front of the call.
    int IsHudVisible() override { return m_game->GetHUD() && m_game->GetHUD()->IsVisible(); }
    void SetUseIcon(int on) override
    {
        if (CCustomHUD* hud = m_game->GetHUD())
            hud->SetUseIcon(on);
    }
    CGameObject* PickUsableObject(float distance, CBaseObject* ignored) override
    {
        return m_game->PickUsableObject(distance, ignored);
    }
    CGameObject* LookLineHit(int32_t mode, CBaseObject* object, float height, float length, Vec3* point,
                             Vec3* direction) override
    {
        t_trace_hit hit;
        Vec3 along, start;
        // On a miss the function leaves before any output is written, so point and direction keep
        // the caller's old values. The start of the line is filled in by the test but not passed
        // on.
        if (!m_game->TestLineFromObject(mode, object, height, length, &hit, &along, &start))
            return nullptr;
        if (point)
            *point = hit.mesh_hit.point;
        if (direction)
            *direction = along;
        // What the line hits need not belong to a game object. In that case the answer is null
        // although point and direction have already been written, so callers should judge by the
        // return value and not by changed outputs.
        auto* part = QueryCoreIface<CGameSceneObjectIface>(hit.object);
        return part ? dynamic_cast<CGameObject*>(part->GetGameObject()) : nullptr;
    }
    CBaseObject* RayHit(const Vec3& start, const Vec3& direction, float length, CBaseObject* ignored,
                        Vec3* point) override
    {
        CBaseObject* hit = nullptr;
        // The object is handed on only when the query reports a hit; hit starts as null, so a
        // success that names no object also ends as null.
        return m_game->RayQueryHit(start, direction, length, ignored, &hit, point) ? hit : nullptr;
    }
    void QueryObjectsInSphere(const Vec3& centre, float radius, std::vector<CSceneObject*>* out) override
    {
        CEngineCore* core = m_game->GetCore();
        // A missing core, a missing scene or a scene of another class leaves the list exactly as
        // it was, so an unchanged list does not prove that the sphere was empty.
        if (auto* scene = core ? dynamic_cast<CScene*>(core->GetScene()) : nullptr)
            scene->SphereQuery(centre, radius, out);
    }
    void PlaySoundAt(const char* name, const Vec3& position) override { m_game->PlaySoundAt(name, position); }
    float PlayTimedSoundAt(const char* name, const Vec3& position) override
    {
        return m_game->PlayTimedSoundAt(name, position);
    }
    int IsActionOnMouse(int32_t action) override
    {
        CInputActions* actions = m_game->GetInputActions();
        const t_input_action* records = actions ? actions->GetActions() : nullptr;
        // The null test sits in the loop condition, so without an action map the loop ends before
        // actions is dereferenced. A record for the action without a mouse input does not end the
        // search: if its first record has inputs 30 and 0 and a later one has 30 and 1001, the
        // later one gives 1.
        for (int i = 0; records && i < actions->GetActionCount(); ++i)
            if (records[i].action == action && (IsMouseCode(records[i].input1) || IsMouseCode(records[i].input2)))
                return 1;
        return 0;
    }

private:
    CCustomGame* m_game;
};

}  // namespace

std::unique_ptr<IPlayerRules> MakeCustomGameRules(CGameBase* game)
{
    // The cast also accepts a null game and yields null for it, so callers have one failure result
    // to handle.
    auto* rules = dynamic_cast<CCustomGame*>(game);
    return rules ? std::make_unique<CCustomGameRules>(rules) : nullptr;
}
