// ReSaveScene: reads a scene file into a scene of the core's own and writes
// it again, e.g. to convert it between the compressed and the plain form.
#include "core/server/engine_core.h"

int CEngineCore::ReSaveScene(const char* source, const char* target, int32_t mode)
{
    Log("Loading \"%s\"", source ? source : "");
    std::unique_ptr<CIStream> in = CreateIStream(source, 1, 1);
    if (!in) {
        Error("Error loading \"%s\"", source ? source : "");
        return 0;
    }
    const std::string target_path = JoinRootPath(m_root_dir, target);
    std::unique_ptr<COStream> out = CreateOStream(target_path.c_str(), mode);
    if (!out) {
        Error("Cannot create \"%s\"", target_path.c_str());
        return 0;
    }
    CoreConstructor make = FindCoreConstructor("scene");
    std::unique_ptr<CBaseObject> object(make ? make(this, nullptr) : nullptr);
    auto* scene = QueryCoreIface<CSceneIface>(object.get());
    if (!scene) {
        Error("Core: cannot create a scene: no constructor \"scene\"");
        return 0;
    }
    CBaseObject* previous = m_scene;
    SetScene(object.get());
    const int read = scene->Read(in.get(), 1, 0);
    SetScene(previous);
    if (!read)
        return 0;
    Log("Saving \"%s\"", target ? target : "");
    scene->PrepareForSave();
    return scene->Write(out.get(), 0, 1, 0);
}
