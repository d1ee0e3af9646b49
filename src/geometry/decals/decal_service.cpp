/*
 * Connects a scene to its decal system. The link entry registers both the factory that makes a
 * CDecalMgr and the hook that builds the service for a scene. The service then forwards section
 * reading and writing, updates and atom requests to the system it owns. Code that holds only a
 * scene gets the system through GetSceneDecalSystem.
 */
#include "geometry/decals/decal_service.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/io/ostream.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/decals/decal_mgr.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"

namespace {

constexpr const char* kFactory = "decal_system";

// The core's decal system for the scene, wrapped as its service; null without a render device (a
// server's scenes draw no decals and keep none) or when the core makes none.
CSceneService* MakeDecalService(CScene* scene)
{
    CEngineCore* core = scene ? scene->GetCore() : nullptr;
    if (!core || !GetCoreRendDevice(core))
        return nullptr;
    CFactoryObject* made = core->CreateObject(kFactory);
    auto* system = dynamic_cast<CDecalSystem*>(made);
    // Covers both a failed creation and an object of another type: the cast gives null either way,
    // and deleting a null pointer does nothing.
    if (!system) {
        delete made;
        return nullptr;
    }
    system->SetScene(scene);
    return new CDecalService(std::unique_ptr<CDecalSystem>(system));
}

int RegisterDecalSystem(CEngineCore* core)
{
    SetSceneServiceHook(SCENE_SERVICE_DECALS, MakeDecalService);
    return RegisterCoreFactory(core, kFactory, [core] { return new CDecalMgr(core); });
}

// The initializer is what matters: it adds the registration during static initialization, before
// any core can run it.
[[maybe_unused]] const int g_decal_service_registered = AddCoreLink(RegisterDecalSystem);

}  // namespace

CDecalService::CDecalService(std::unique_ptr<CDecalSystem> system) : m_system(std::move(system)) {}

CDecalService::~CDecalService() = default;

int CDecalService::ReadSection(CIStream* stream, int32_t merge)
{
    return merge ? SkipDecalSection(stream) : m_system->Read(stream);
}

int CDecalService::WriteSection(COStream* stream)
{
    // The name goes first, and a refused name keeps the body from being written.
    return stream->WriteString("scene_decals") && m_system->Write(stream);
}

int CDecalService::UpdateDecals(float now) { return m_system->Update(now, 0.0f); }

int CDecalService::GetRenderDecals(const t_decal_visible_part* parts, int part_count, CRenderAtom* atoms, int* count,
                                   int capacity, int32_t frame)
{
    return m_system->GetRenderDecals(parts, part_count, atoms, count, capacity, frame);
}

CDecalSystem* GetSceneDecalSystem(CScene* scene)
{
    auto* service = scene ? dynamic_cast<CDecalService*>(scene->GetDecals()) : nullptr;
    return service ? service->GetSystem() : nullptr;
}
