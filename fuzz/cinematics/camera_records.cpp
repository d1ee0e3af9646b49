// Reads arbitrary bytes as the record of one of the camera and cinematics
// scene objects: the first byte chooses the form (bit 0: even text, odd
// binarized) and the class (the rest, modulo the table): camera description,
// free and target cinematics cameras (with their embedded sequences),
// cinematics actor, placeholder sequence, and the four camera and cinematics
// controllers with the shipped entity definitions. The round trip of
// record_round_trip.h, then one evaluation of what read.
#include "../core/quiet_kernel.h"
#include "record_round_trip.h"
#include "support/cinematics/cine_world.h"
#include "support/cinematics/test_controller.h"

#include "cinematics/camera/camera_info.h"
#include "cinematics/cine/cine_actor.h"
#include "cinematics/cine/cine_camera.h"
#include "cinematics/cine/cine_objects.h"
#include "cinematics/controllers/ctrl_cam_info.h"
#include "cinematics/controllers/ctrl_camera_selector.h"
#include "cinematics/controllers/ctrl_cine_actor.h"
#include "cinematics/controllers/ctrl_cine_cam.h"
#include "foundation/platform_services.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// The tests' world with the shipped entity definitions → null when they do not parse.
cine_support::CCineWorld* MakeCameraWorld()
{
    auto* world = new cine_support::CCineWorld(cine_support::kTestControllerDefs);
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/ENTITIES/system.edef", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return world->Ok() && !text.empty() && world->Define(text) ? world : nullptr;
}

// The round trip over a new object of the class each time, then the evaluation on what read.
// The cinematics cameras embed keyed sequences: their second write need not match the first.
template <typename TObject, typename TEval>
void FuzzCameraRecord(CScene* scene, const std::string& bytes, int binary, TEval eval)
{
    auto make = [scene] { return std::make_unique<TObject>(scene); };
    const bool exact = !std::is_base_of_v<CCinematicsCamera, TObject>;
    if (std::unique_ptr<TObject> object = ReadRecordRoundTrip(make, bytes, binary, exact))
        eval(*object);
}

void EvalCamera(CCameraInfo& camera)
{
    Vec3 eye, target;
    float roll = 0.0f;
    Matrix44 view;
    camera.GetPlacement(&eye, &target, &roll);
    camera.GetViewMatrix(&view);
    camera.GetFovY();
}

void EvalController(CAnimatableBase& controller)
{
    controller.OnActivate();
    controller.UpdateAtTime(1.0f);
    controller.OnDeactivate();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static cine_support::CCineWorld* world = MakeCameraWorld();
    // A controller (a scene object bound to an entity) keeps the handle tables of scene objects and
    // entities alive between runs.
    static CAnimatableCineCam* keeper = world ? new CAnimatableCineCam(&world->Scene()) : nullptr;
    if (!world || !keeper)
        std::abort();
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    CScene* scene = &world->Scene();
    switch ((data[0] >> 1) % 9) {
    case 0: FuzzCameraRecord<CCameraInfo>(scene, bytes, binary, EvalCamera); break;
    case 1:
        FuzzCameraRecord<CCinematicsCameraFree>(scene, bytes, binary, [](CCinematicsCameraFree& camera) {
            camera.ApplyAt(0.5f);
            EvalCamera(camera);
        });
        break;
    case 2:
        FuzzCameraRecord<CCinematicsCameraTarget>(scene, bytes, binary, [](CCinematicsCameraTarget& camera) {
            camera.ApplyAt(2.0f);
            EvalCamera(camera);
        });
        break;
    case 3:
        FuzzCameraRecord<CCinematicsActor>(scene, bytes, binary,
                                           [](CCinematicsActor& actor) { actor.Validate(&actor); });
        break;
    case 4: FuzzCameraRecord<CCinematicsSeq>(scene, bytes, binary, [](CCinematicsSeq&) {}); break;
    case 5: FuzzCameraRecord<CAnimatableCineCam>(scene, bytes, binary, EvalController); break;
    case 6: FuzzCameraRecord<CAnimatableCineActor>(scene, bytes, binary, EvalController); break;
    case 7:
        FuzzCameraRecord<CAnimatableCameraSelector>(scene, bytes, binary, [](CAnimatableCameraSelector& selector) {
            EvalController(selector);
            selector.GetCamera();
        });
        break;
    default: FuzzCameraRecord<CAnimatableCamInfo>(scene, bytes, binary, EvalController); break;
    }
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
