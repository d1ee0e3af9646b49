// Runs arbitrary text through the character texts that scene files carry:
// ParseAimParams in both forms (against a scene holding "crate") and the
// "position" member of an object controller whose target is "crate". No
// crash and no read past the text (it sits in a buffer of its exact size); a
// failed parse leaves the record as it was, a refused position write leaves
// the target where it was, and an accepted one places it finitely.
#include "../core/quiet_kernel.h"
#include "support/cinematics/cine_world.h"
#include "support/cinematics/test_controller.h"

#include "cinematics/characters/aim_params.h"
#include "cinematics/characters/ctrl_object.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/platform_services.h"
#include "scene/graph/scene.h"
#include "scene/object/helper_object.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct t_aim_world {
    cine_support::CCineWorld world{cine_support::kTestControllerDefs};
    CHelperObject* crate = nullptr;
    CAnimatableObject* controller = nullptr;
    bool ok = false;

    t_aim_world()
    {
        if (!world.Ok())
            return;
        crate = NewSceneObject<CHelperObject>(&world.Scene());
        if (!crate)
            return;
        crate->SetName("crate");
        world.Scene().AddObject(crate);
        controller = new CAnimatableObject(&world.Scene());
        controller->SetTarget(crate);
        ok = true;
    }
};

bool SameAimState(const WalkerAimState& a, const WalkerAimState& b)
{
    for (int slot = 0; slot < 2; ++slot)
        if (a.m_enable[slot] != b.m_enable[slot] || a.GetObject(slot) != b.GetObject(slot) ||
            std::memcmp(&a.m_point[slot], &b.m_point[slot], sizeof(Vec3)) != 0 || a.m_time[slot] != b.m_time[slot])
            return false;
    return std::memcmp(a.m_look_weights, b.m_look_weights, sizeof(a.m_look_weights)) == 0;
}

void CheckParse(t_aim_world& aim, const char* text)
{
    for (int32_t form : {AIM_FORM_LOOK_AT, AIM_FORM_AIM}) {
        WalkerAimState state;
        state.m_enable[0] = state.m_enable[1] = 9;
        state.m_time[0] = state.m_time[1] = 9.0f;
        const WalkerAimState before = state;
        if (!ParseAimParams(form, text, &aim.world.Scene(), &state) && !SameAimState(before, state))
            std::abort();
    }
}

void CheckPosition(t_aim_world& aim, const char* text)
{
    Matrix44 placement;
    placement.m[3] = 5.0f;
    aim.crate->SetLocalTransformUpdateLinks(placement, 1);
    CNTuple::t_item path_item, value_item;
    CNTuple path(&path_item, 1), value(&value_item, 1);
    path.SetString(0, "position");
    value.SetString(0, text);
    const int written = aim.world.Core().WriteCVarValue(path, value, aim.controller);
    const Matrix44& now = aim.crate->GetLocalTM();
    if (!written && std::memcmp(now.m, placement.m, sizeof(placement.m)) != 0)
        std::abort();
    for (float element : now.m)
        if (!std::isfinite(element))
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_aim_world& aim = *new t_aim_world;
    if (!aim.ok)
        std::abort();
    std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';
    CheckParse(aim, text.get());
    CheckPosition(aim, text.get());
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
