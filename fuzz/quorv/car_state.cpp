// The car's driving block as data: the input (cut or zero-padded to the block's size) follows the
// saved state of a valid model block, in a buffer of exactly the state's size, and is loaded into
// a car whose scene holds the trajectory "road". Nothing may crash or read past the buffer; a
// block refused for its mode keeps the driving state.

#include "../core/quiet_kernel.h"
#include "model_world.h"

#include "cinematics/trajectory/trajectory.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "quorv/car/quorv_car.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/quorv_test_model.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/scene/test_scene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct t_world : t_model_world {
    CQuorvCar* car = nullptr;
    std::vector<uint8_t> model_state;
};
t_world* g_world = nullptr;

void Fail(const char* what) { FuzzFail("car_state", what); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_world = new t_world;
    t_world& w = *g_world;
    if (!w.Start(CarSkeletonBlock(), "car_state.mdl", 1))
        Fail("no model");
    auto* road = NewSceneObject<CTrajectory>(&w.scene);
    road->SetName("road");
    w.scene.Store(road);
    for (int k = 0; k < 8; ++k) {
        CTrajectory::t_key_record key;
        key.position = Vec3(0.0f, 0.5f, 10.0f * float(k));
        key.time = float(k - 1);
        road->AddKey(key, 1);
    }
    const std::string script = "{ density(1) rbody { name(\"chassis\") primaddbox(1, 0.5, 2) } car { "
                               "wheel(\"w_fl\", \"chassis\", 10, 1, 0.3, -0.3, 100, 5, 2) "
                               "wheel(\"w_rl\", \"chassis\", 10, 1, 0.3, -0.3, 100, 5, 2) "
                               "wheelset(0, 1, 50, 80, 200) } }";
    CSourceMem source;
    source.SetData(script.data(), script.size());
    CIStream stream;
    stream.OpenSource("car_state.pscript", &source, &g_TextLexer, 0);
    w.car = static_cast<CQuorvCar*>(w.ctx->CreateCarFromStream(w.model.get(), &stream));
    if (!w.car)
        Fail("no car");
    w.model_state.resize(size_t(w.car->GetStateSize()));
    w.car->SaveState(w.model_state.data());
    w.model_state.resize(w.model_state.size() - CQuorvCar::kDriveStateSize);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_world& w = *g_world;
    CQuorvCar* car = w.car;
    // Exactly the state's size on the heap: a read past it is caught.
    auto block = std::make_unique<uint8_t[]>(w.model_state.size() + CQuorvCar::kDriveStateSize);
    std::memcpy(block.get(), w.model_state.data(), w.model_state.size());
    std::memset(block.get() + w.model_state.size(), 0, CQuorvCar::kDriveStateSize);
    std::memcpy(block.get() + w.model_state.size(), data, std::min(size, size_t(CQuorvCar::kDriveStateSize)));
    const uint32_t flags = car->GetDriveFlags();
    const float steering = car->GetSteering();
    const uint32_t mode = size >= 4 ? uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                          uint32_t(data[3]) << 24
                                    : 0u;
    const int loaded = car->LoadState(block.get());
    const float now = car->GetSteering();
    if (!loaded && mode > 2 && (car->GetDriveFlags() != flags || std::memcmp(&steering, &now, sizeof now) != 0))
        Fail("a refused block changed the driving state");
    if (loaded && car->GetPath())
        car->Step(1.0f / 60.0f);
    return 0;
}
