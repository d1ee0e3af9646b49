// Reads arbitrary bytes as the record of a test controller whose entity
// definition declares one track of each of the seven kinds (the first byte
// chooses the form: even text, odd binarized). When the read succeeds, the
// controller is written in the same form, that is read into a fresh
// controller, which must succeed, and written again: the two writes must be
// identical. Every track is then evaluated at a few times, before and after
// the "speed_linearize" plug-in re-timed the transform track: scalar tracks
// never give NaN (their keys are finite: the reader refuses anything else),
// nor does the transform track while its keys stay within ±1e15 (beyond, the
// single-precision spline overflows, as any float curve would).
#include "../core/quiet_kernel.h"
#include "../core/written_bytes.h"
#include "support/cinematics/cine_world.h"
#include "support/cinematics/test_controller.h"

#include "cinematics/params/anim_param_scalar.h"
#include "cinematics/params/anim_param_tm.h"
#include "cinematics/plugins/anim_seq_plugin.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/platform_services.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using cine_support::CTestController;

constexpr float kBounded = 1e15f;

bool Bounded(float value) { return std::fabs(value) <= kBounded; }

// Every key of the transform track (times and matrices) within ±1e15.
bool TransformKeysBounded(const CAnimatableParamTM& track)
{
    for (const auto& key : track.GetKeys()) {
        if (!Bounded(key.time))
            return false;
        for (float value : key.matrix.m) {
            if (!Bounded(value))
                return false;
        }
    }
    return true;
}

// The times to evaluate at: around every key of every track, and a few fixed ones.
std::vector<float> SampleTimes(CTestController& controller)
{
    std::vector<float> times = {-1.0f, 0.0f, 0.5f, 1000.0f};
    for (int i = 0; i < controller.GetParamCount(); ++i) {
        CAnimatableParam* param = controller.GetParam(i);
        for (int k = 0; k < param->GetNumKeys() && k < 8; ++k) {
            const float time = param->GetKeyTime(k);
            times.push_back(time);
            times.push_back(std::nextafter(time, 1e30f));
            if (k + 1 < param->GetNumKeys())
                times.push_back(time + (param->GetKeyTime(k + 1) - time) * 0.5f);
        }
    }
    return times;
}

void Evaluate(CTestController& controller)
{
    CNTuple::t_item items[32];
    CNTuple value(items, 32);
    auto* tm = static_cast<CAnimatableParamTM*>(controller.GetParam(6));
    const bool bounded = TransformKeysBounded(*tm);
    for (float time : SampleTimes(controller)) {
        if (!std::isfinite(time))
            continue;
        for (int i = 0; i < 6; ++i) {
            if (controller.GetParam(i)->GetValue(time, value) && items[0].tag == CNTuple::TAG_FLOAT &&
                std::isnan(items[0].value.f))
                std::abort();
        }
        Matrix44 m;
        Vec3 velocity, acceleration;
        const int made = tm->GetMatrix(time, &m);
        tm->GetVelocity(time, &velocity);
        tm->GetAcceleration(time, &acceleration);
        const float distance = tm->GetDistanceToNextStop(time, nullptr);
        if (made && bounded) {
            for (float element : m.m) {
                if (!std::isfinite(element))
                    std::abort();
            }
            if (std::isnan(velocity.x + velocity.y + velocity.z) ||
                std::isnan(acceleration.x + acceleration.y + acceleration.z) || std::isnan(distance))
                std::abort();
        }
        controller.UpdateAtTime(time);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static cine_support::CCineWorld& world = *new cine_support::CCineWorld(cine_support::kTestControllerDefs);
    static CAnimSeqPluginBase* linearize =
        dynamic_cast<CAnimSeqPluginBase*>(world.Core().CreateObject("animseq_plugin_speed_linearize"));
    // A controller that lives as long as the world keeps the handle tables of scene objects and
    // entities from being freed and made anew (and cleared) by every run.
    static CTestController* keeper = new CTestController(&world.Scene());
    if (!world.Ok() || !linearize || !keeper)
        std::abort();
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    CTestController first(&world.Scene());
    if (scene_support::ReadObjectRecord(&first, bytes, binary)) {
        const std::string written = WrittenBytes(binary, [&](COStream& out) { return first.WriteRecord(&out); });
        CTestController second(&world.Scene());
        if (!scene_support::ReadObjectRecord(&second, written, binary))
            std::abort();
        if (WrittenBytes(binary, [&](COStream& out) { return second.WriteRecord(&out); }) != written)
            std::abort();
        Evaluate(first);
        linearize->ProcessController(nullptr, &first);
        Evaluate(first);
    }
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
