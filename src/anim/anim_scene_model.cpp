/*
 * Makes animated objects usable as scene models by wrapping each in an adapter that owns it and
 * forwards requests for render atoms. A static initialiser queues the registration, which installs
 * the loader when it is run; the loader then builds an object from a path and wraps it.
 */
#include "anim/anim_scene_model.h"

#include "anim/anim_object.h"
#include "core/server/engine_core.h"
#include "foundation/rtti/link_lists.h"

#include <memory>

namespace {

// An animated object as the scene draws it.
class CAnimSceneModel : public ISceneModel {
public:
    explicit CAnimSceneModel(CAnimObject* object) : m_object(object) {}
    int GetRenderAtoms(CRenderAtomRequest* request, const Matrix44& world) override
    {
        return m_object->GetRenderAtoms(request, world);
    }

private:
    std::unique_ptr<CAnimObject> m_object;
};

int RegisterSceneModelLoader(CEngineCore*)
{
    SetSceneModelLoader(LoadSceneModelFromAnimObject);
    return 1;
}

[[maybe_unused]] const int g_anim_scene_model_registered = AddCoreLink(RegisterSceneModelLoader);

}  // namespace

ISceneModel* LoadSceneModelFromAnimObject(const char* path, CEngineCore* core)
{
    // Without a core there is no log to write to, so these cases return null silently.
    if (!core || !path)
        return nullptr;
    // Models need the animation engine's servers (skeletons, sequences, meshes).
    if (!core->GetAnimEngine()) {
        core->Log("Warning: scene model \"%s\" not loaded: no animation engine", path);
        return nullptr;
    }
    CAnimObject* object = CAnimObject::CreateFromModelFile(path, core);
    if (!object) {
        core->Log("Warning: scene model \"%s\" not loaded", path);
        return nullptr;
    }
    core->Log("Scene model \"%s\" loaded", path);
    return new CAnimSceneModel(object);
}
