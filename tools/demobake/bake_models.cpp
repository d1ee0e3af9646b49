#include "demobake/bake_steps.h"

#include "anim/anim_engine.h"
#include "anim/anim_imports.h"
#include "anim/anim_object.h"
#include "anim/meta_sequencer.h"
#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "mesh/meshes/d3d_tmesh.h"
#include "mesh/meshes/dmesh.h"
#include "physics/sim/phys_anim_shapes.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "render/core/core_render.h"
#include "render/dx8/rend_device_dx8.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

// A constructed core (no Init) over the staged folder: its files, an animation engine over them,
// the makers of the model reader's objects, a render device for the meshes' buffers and the
// physics plug-in's engine with the animated objects' shape service, so that a model's collision
// shapes are read and written into its binary form (without an engine they would be skipped).
class CBakeCore : public CEngineCore {
public:
    explicit CBakeCore(const std::string& folder)
    {
        m_root_dir = folder + "/";
        m_file_system = new CMultiFileSystem(this);
        m_ready = m_file_system->Init(m_root_dir.c_str()) != 0;
        m_engine = std::make_unique<CAnimEngine>(m_file_system);
        RegisterCoreFactory(this, "anim_sequencer", [this] { return new CMetaAnimSequencer(this); });
        RegisterCoreFactory(this, "d3dmesh", [this] { return new CD3DTMesh(this); });
        RegisterCoreFactory(this, "dmesh", [this] { return new CDMesh(this); });
        // The render layer's device, headless (no window), held by the core render object: only
        // its buffers are used.
        m_render = std::make_unique<CCoreRender>(this);
        m_render->Init(this);
        auto* device = new CRendDeviceDX8(this);
        m_device = device;
        m_ready = m_ready && device->Init(64, 64, 0, DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8, nullptr, nullptr) != 0;
        m_render->SetRenderDevice(device);
        m_physics = std::make_unique<CQuorvPhysicsEngine>(this);
        SetAnimShapeService(PhysicsAnimShapeService());
    }
    ~CBakeCore() override
    {
        m_device = nullptr;
        m_render.reset();  // the device with it, after every model is gone
        m_engine.reset();
        SetAnimShapeService(nullptr);
        m_physics.reset();  // after the models, whose shapes it made
    }
    bool IsReady() const { return m_ready; }
    CCoreRenderIface* GetCoreRender() override { return m_render.get(); }
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    CAnimEngineIface* GetAnimEngine() override { return m_engine.get(); }
    CPhysicsEngineIface* GetPhysics() override { return m_physics.get(); }

private:
    std::unique_ptr<CAnimEngine> m_engine;
    std::unique_ptr<CQuorvPhysicsEngine> m_physics;
    std::unique_ptr<CCoreRender> m_render;
    CRendDeviceDX8* m_device = nullptr;  // owned by m_render
    bool m_ready = false;
};

// The staged text models under DATA/MODELS, as engine paths (DATA\MODELS\...\name.mdl), sorted.
std::vector<std::string> StagedTextModels(const std::string& folder)
{
    std::vector<std::string> models;
    std::error_code ec;
    const std::filesystem::path root(folder);
    for (std::filesystem::recursive_directory_iterator it(root / "DATA" / "MODELS", ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || strcasecmp(it->path().extension().c_str(), ".mdl") != 0)
            continue;
        std::string relative = std::filesystem::relative(it->path(), root, ec).generic_string();
        std::replace(relative.begin(), relative.end(), '/', '\\');
        models.push_back(relative);
    }
    std::sort(models.begin(), models.end());
    return models;
}

}  // namespace

int BakeModels(const std::string& folder)
{
    const std::vector<std::string> models = StagedTextModels(folder);
    CBakeCore core(folder);
    if (!core.IsReady()) {
        std::fprintf(stderr, "demobake models: no file system or render device for \"%s\"\n", folder.c_str());
        return -1;
    }
    int failures = 0;
    for (const std::string& model : models) {
        int converted = 0;
        std::unique_ptr<CAnimObject> object(CAnimObject::LoadModelFile(model.c_str(), &core, 0, &converted, 1));
        const std::string binary = model + "_bin";
        // The written file must load again before its source goes.
        std::unique_ptr<CAnimObject> reloaded(
            object && converted ? CAnimObject::LoadModelFile(binary.c_str(), &core, 0, nullptr, 0) : nullptr);
        std::string host = folder + "/" + model;
        std::replace(host.begin(), host.end(), '\\', '/');
        std::error_code ec;
        if (!reloaded || !std::filesystem::remove(host, ec)) {
            std::fprintf(stderr, "demobake models: \"%s\" could not be converted\n", model.c_str());
            ++failures;
        }
    }
    std::printf("demobake models: %zu model(s), %d failure(s)\n", models.size(), failures);
    return failures;
}
