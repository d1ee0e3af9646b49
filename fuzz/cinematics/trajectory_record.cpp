// Reads arbitrary bytes as a trajectory's record (the first byte chooses the
// form: even text, odd binarized) in the round trip of record_round_trip.h,
// then evaluates what read once: build, points and frames by parameter and
// by length, the lengths and the bounds (the sanitizers watch every read of
// the curve).
#include "../core/quiet_kernel.h"
#include "record_round_trip.h"
#include "support/cinematics/cine_world.h"
#include "support/cinematics/test_controller.h"

#include "cinematics/trajectory/trajectory.h"
#include "foundation/platform_services.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static cine_support::CCineWorld* world = new cine_support::CCineWorld(cine_support::kTestControllerDefs);
    // Keeps the scene-object handle table alive between runs.
    static CTrajectory* keeper = new CTrajectory(&world->Scene());
    if (!world->Ok() || !keeper)
        std::abort();
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    auto make = [] { return std::make_unique<CTrajectory>(&world->Scene()); };
    if (std::unique_ptr<CTrajectory> trajectory = ReadRecordRoundTrip(make, bytes, binary)) {
        trajectory->Build();
        Vec3 point, first, second, min, max;
        trajectory->PointAtParam(0.5f, &point, 0);
        trajectory->PointAtLength(1.0f, &point, 1);
        trajectory->FrameAtParam(1.5f, &point, &first, &second);
        trajectory->FrameAtLength(0.25f, &point, &first, &second);
        trajectory->GetLengthAtKey(trajectory->GetKeyCount() - 1);
        trajectory->GetTotalLength();
        trajectory->GetLocalBounds(&min, &max);
    }
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
