// Arbitrary bytes as the block of an actuator after its factory name (the first byte chooses the
// form: even text, odd binarized), read into a push-warp, a dragger, a rope, a rope-ex, a cloth and
// a first-generation actuator of a stand-in scene; the first-generation node is then converted by
// the scene's actuator manager.
// A read that succeeds is written in the same form and read into a fresh node of the kind, which
// must succeed and write the same bytes again. A failed read may leave the node partly filled but
// must neither crash nor leak; every node read is then linked and built (no body, no context).
#include "../core/quiet_kernel.h"
#include "../core/written_bytes.h"
#include "support/scene/test_scene.h"

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "quorv/actuators/actuator2_dragger.h"
#include "quorv/actuators/actuator2_pushwarp.h"
#include "quorv/actuators/cloth/actuator2_cloth.h"
#include "quorv/actuators/legacy/actuator_legacy.h"
#include "quorv/actuators/legacy/actuator_mgr.h"
#include "quorv/actuators/rope/actuator2_rope.h"
#include "quorv/actuators/ropeex/actuator2_ropeex.h"

#include "foundation/rtti/link_lists.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The record service of the scene-object records (no data-extension definitions: a record that
// names one does not read) and the stand-in scene, made once per process, with one node kept for
// the whole run: the scene objects' handle table goes with its last object, and making it anew
// for every input would cost more than the input.
struct t_world {
    t_world() : server(nullptr), service(server, messages)
    {
        SetDDERecordService(&service);
        kept.reset(NewSceneObject<CActuator2_PushWarp>(&scene));
        GetSceneLinkList().Walk(&scene);
    }
    CDDE_Server server;
    CBaseObject messages;
    CDDE_RecordService service;
    scene_support::CTestScene scene;
    std::unique_ptr<CActuator2_PushWarp> kept;
};

t_world* g_world = nullptr;

template <typename TKind>
void ReadWriteRead(CScene* scene, const std::string& bytes, int binary)
{
    std::unique_ptr<TKind> first(NewSceneObject<TKind>(scene));
    if (!first)
        return;
    if (scene_support::ReadObjectRecord(first.get(), bytes, binary)) {
        const std::string written = WrittenBytes(binary, [&](COStream& out) { return first->WriteRecord(&out); });
        std::unique_ptr<TKind> second(NewSceneObject<TKind>(scene));
        if (!scene_support::ReadObjectRecord(second.get(), written, binary))
            std::abort();
        if (WrittenBytes(binary, [&](COStream& out) { return second->WriteRecord(&out); }) != written)
            std::abort();
    }
    first->ResolveBodies();
}

// A first-generation node read (and read again from what it wrote), linked, then stored and
// converted; every object of the scene is deleted afterwards.
void ReadAndConvertLegacy(scene_support::CTestScene* scene, const std::string& bytes, int binary)
{
    std::unique_ptr<CActuator> first(NewSceneObject<CActuator>(scene));
    if (!first)
        return;
    if (scene_support::ReadObjectRecord(first.get(), bytes, binary)) {
        const std::string written = WrittenBytes(binary, [&](COStream& out) { return first->WriteRecord(&out); });
        std::unique_ptr<CActuator> second(NewSceneObject<CActuator>(scene));
        if (!scene_support::ReadObjectRecord(second.get(), written, binary))
            std::abort();
        if (WrittenBytes(binary, [&](COStream& out) { return second->WriteRecord(&out); }) != written)
            std::abort();
    }
    first->OnLoaded();
    scene->Store(first.release());
    CActuatorMgr manager(scene);
    manager.ConvertLegacyActuators();
    for (CSceneObject* object : scene->m_objects) {
        object->UnmapFromSubdivision(object);
        delete object;
    }
    scene->m_objects.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_world = new t_world;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    ReadWriteRead<CActuator2_PushWarp>(&g_world->scene, bytes, binary);
    ReadWriteRead<CActuator2_Dragger>(&g_world->scene, bytes, binary);
    ReadWriteRead<CActuator2_Rope>(&g_world->scene, bytes, binary);
    ReadWriteRead<CActuator2_RopeEx>(&g_world->scene, bytes, binary);
    ReadWriteRead<CActuator2_Cloth>(&g_world->scene, bytes, binary);
    ReadAndConvertLegacy(&g_world->scene, bytes, binary);
    return 0;
}
