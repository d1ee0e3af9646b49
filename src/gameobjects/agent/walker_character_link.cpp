// The link between the character controllers and the walker.
#include "gameobjects/agent/walker_character_link.h"

#include "game/base/game_base.h"
#include "gameobjects/agent/agent_walker.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/model/anim_model.h"

#include <unordered_map>

namespace {

// Forwards the calls of ICharacterWalker to a walker it owns, adapting arguments where the two
// sides differ. Init attaches the walker and the destructor detaches it. PlayActionSpec files each
// custom action under a number that ReleaseAction later trades back for the pointer. When a core
// starts, the hook is pointed at MakeCharacterWalker, which builds this link for a suitable
// target.
class CWalkerCharacterLink : public ICharacterWalker {
public:
    explicit CWalkerCharacterLink(std::unique_ptr<CAgentWalkerDummy> walker) : m_walker(std::move(walker)) {}
    // The body runs before the members are destroyed, so the walker still exists when it is
    // detached.
    ~CWalkerCharacterLink() override { m_walker->Detach(); }

    int Init() override { return m_walker->Attach(); }
    void RestartBiped() override { m_walker->RestartBiped(); }
    void Update(float time, int flag, const Matrix44& matrix) override { m_walker->UpdateWalker(time, flag, &matrix); }
    void SetRemainingDistance(float distance) override { m_walker->SetRemainingDistance(distance); }
    void SetTurnAngleOverride(float angle) override { m_walker->SetTurnAngleOverride(angle); }
    void SetMoveVelocity(const Vec3& velocity) override { m_walker->SetMoveVelocity(velocity); }
    void SetMoveVelocity2(const Vec3& acceleration) override { m_walker->SetMoveVelocity2(acceleration); }
    void SetCrouch(float crouch) override { m_walker->SetCrouch(crouch); }
    void SetWalkRun(float value) override
    {
        // One controller value feeds both the gait target and the walker's parameter, so the two
        // stay equal through this call.
        m_walker->SetGaitTarget(value);
        m_walker->SetWalkerParamA(value);
    }
    void SetWeaponKind(int32_t style) override { m_walker->SetWeaponKind(style); }
    void SetBipedClock(float time) override { m_walker->SetBipedClock(time); }
    // The walker's result is dropped, so the controller does not learn that a request was refused
    // because another action was running.
    void RequestBipedAction(int32_t kind) override { m_walker->RequestBipedAction(kind); }
    void OpenActionWindow(int32_t action) override { m_walker->OpenActionWindow(action); }
    int32_t PlayActionSpec(const char* name) override
    {
        CAgentWalkerDummy::t_custom_action* action = m_walker->PlayActionSpec(name);
        if (!action)
            return -1;
        // Handles count up from 0 and are not used again after a release, so an old handle cannot
        // hit a newer action. As 0 is valid, failure shows as -1.
        const int32_t handle = m_next_handle++;
        m_handles[handle] = action;
        return handle;
    }
    void ReleaseAction(int32_t handle) override
    {
        auto found = m_handles.find(handle);
        // An unknown handle, including -1 or one already released, is ignored.
        if (found == m_handles.end())
            return;
        m_walker->ReleaseAction(found->second);
        // Erasing the entry makes sure the same pointer is not released twice through this table.
        m_handles.erase(found);
    }
    void SelectIdle(int32_t index, int32_t flag) override { m_walker->SelectIdle(index, float(flag)); }
    void BlendLookAt(int32_t enable, CSceneObject* object, const Vec3& offset, float blend_time,
                     const float weights[3]) override
    {
        m_walker->BlendLookAt(enable, object, offset, blend_time, Vec3(weights[0], weights[1], weights[2]));
    }
    void ChangeAimAt(int32_t enable, CSceneObject* object, const Vec3& point, float time) override
    {
        // The point is always given here, so ChangeAimAt returns early only on a disable.
        m_walker->ChangeAimAt(enable, object, &point, time);
    }
    CMAnimBipedCtx* GetBipedCtx() override { return m_walker->GetBipedCtx(); }

private:
    std::unique_ptr<CAgentWalkerDummy> m_walker;
    // The pointers are borrowed from the walker; dropping an entry frees nothing.
    std::unordered_map<int32_t, CAgentWalkerDummy::t_custom_action*> m_handles;
    int32_t m_next_handle = 0;
};

// The hook is filled when a core starts.
[[maybe_unused]] const int g_walker_hook_link = AddCoreLink([](CEngineCore*) {
    InstallCharacterWalkerHook();
    return 1;
});

}  // namespace

ICharacterWalker* MakeCharacterWalker(CBaseObject* game, CSceneObject* target)
{
    // A walker needs no game of its own to walk: another kind of game gives it none.
    auto* game_base = dynamic_cast<CGameBase*>(game);
    auto* model = dynamic_cast<CAnimModel*>(target);
    // A null target fails the cast as well and ends here.
    if (!model || !model->GetAnimObject())
        return nullptr;
    // The caller receives a link that is not yet attached; its Init does that.
    return new CWalkerCharacterLink(std::make_unique<CAgentWalkerDummy>(game_base, target));
}

void InstallCharacterWalkerHook()
{
    t_scene_anim_hooks hooks = GetSceneAnimHooks();
    // Starting from the current hooks and changing one field keeps the rest when the set is
    // written back.
    hooks.create_walker = &MakeCharacterWalker;
    SetSceneAnimHooks(hooks);
}
