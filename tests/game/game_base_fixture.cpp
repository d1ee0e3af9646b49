#include "game_base_fixture.h"

namespace game_test {

CRTTI CTestGame::ms_rtti("CTestGame", sizeof(CTestGame), &CGameBase::ms_rtti);

CTestGame::CTestGame(CEngineCore* core) : CMinimalGame(core)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"test_counter", 0, CV_MEMBER_OFFSET(test_counter), 4, MT_I4, MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "tests/game/game_base_fixture");
}

namespace {

// The game tests' scenes: the core's "scene" constructor makes test scenes (the scene library,
// which fills it in the program, is not linked here).
[[maybe_unused]] const int g_scene_constructor = AddCoreConstructor("scene", ConstructPlain<CTestScene>);

}  // namespace

}  // namespace game_test
