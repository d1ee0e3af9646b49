// Reads arbitrary bytes as the record of a scene animation sequence (the
// first byte chooses the form: even text, odd binarized) in a scene whose
// factories make the visibility, position, entity event and entity property
// controllers, with the test entity classes (the sequence's class carries
// its member properties, so the entity data of the object record reaches
// them). When the read succeeds, the sequence is written in the same form,
// that is read into a fresh sequence, which must succeed, and written again:
// the two writes must be identical.
#include "../core/quiet_kernel.h"
#include "../core/written_bytes.h"
#include "support/cinematics/cine_world.h"
#include "support/cinematics/event_receiver.h"
#include "support/cinematics/test_controller.h"
#include "support/cinematics/test_sequence.h"

#include "cinematics/controllers/ctrl_entity_event.h"
#include "cinematics/controllers/ctrl_entity_properties.h"
#include "cinematics/controllers/ctrl_visibility_position.h"
#include "cinematics/sequence/anim_seq_mgr.h"
#include "foundation/platform_services.h"
#include "scene/graph/scene_factory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The world with every definition and factory the records name → null when any is missing.
cine_support::CCineWorld* MakeSequenceWorld()
{
    auto* world = new cine_support::CCineWorld(cine_support::kTestControllerDefs);
    CScene* scene = &world->Scene();
    const bool ok = world->Ok() && world->Define(cine_support::kRecordingSequenceDefs) &&
                    world->Define(cine_support::kTargetedControllerDefs) &&
                    world->Define(cine_support::kEventControllerDefs) &&
                    RegisterSceneClassFactory<CAnimationSeqMgr>(scene) &&
                    RegisterSceneClassFactory<CAnimationSequence>(scene) &&
                    RegisterSceneClassFactory<CAnimationCtrlVisibility>(scene) &&
                    RegisterSceneClassFactory<CAnimationCtrlPosition>(scene) &&
                    RegisterSceneClassFactory<CAnimatableEntityEvent>(scene) &&
                    RegisterSceneClassFactory<CAnimatableEntityProperties>(scene);
    return ok ? world : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static cine_support::CCineWorld* world = MakeSequenceWorld();
    // A sequence that lives as long as the world keeps the manager and the handle tables of scene
    // objects and entities from being made anew by every run.
    static CAnimationSequence* keeper = world ? new CAnimationSequence(&world->Scene()) : nullptr;
    if (!world || !keeper)
        std::abort();
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    CAnimationSequence first(&world->Scene());
    if (scene_support::ReadObjectRecord(&first, bytes, binary)) {
        const std::string written = WrittenBytes(binary, [&](COStream& out) { return first.WriteRecord(&out); });
        CAnimationSequence second(&world->Scene());
        if (!scene_support::ReadObjectRecord(&second, written, binary))
            std::abort();
        if (WrittenBytes(binary, [&](COStream& out) { return second.WriteRecord(&out); }) != written)
            std::abort();
    }
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
