// The object store's model files: each animated model's data beside the
// scene file.
#include "foundation/os/host_path.h"
#include "scene/graph/file_in_place.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/geometry_node.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Whether a component of the name (split at '/' and '\') is "..", so that the file would leave
// the folder.
bool LeavesFolder(const char* name)
{
    for (const char* start = name;;) {
        const size_t length = std::strcspn(start, "/\\");
        if (length == 2 && start[0] == '.' && start[1] == '.')
            return true;
        if (!start[length])
            return false;
        start += length + 1;
    }
}

}  // namespace

int CSceneObjects::WriteModelFiles(const char* folder, int binarized)
{
    static const char* const kExtensions[2] = {".mdl", ".mdl_bin"};
    for (CSceneObject* object : m_order) {
        auto* model = object->IsAnimatedModel() ? dynamic_cast<CGeometryNode*>(object) : nullptr;
        if (!model)
            continue;
        const char* name = object->GetName() ? object->GetName() : "";
        if (LeavesFolder(name)) {
            Error("Model file of \"%s\" not written: the name leads out of \"%s\"", name, folder ? folder : "");
            continue;
        }
        const std::string base = std::string(folder ? folder : "") + "\\" + name;
        const std::string file = base + kExtensions[binarized ? 1 : 0];
        std::remove(HostPath((base + kExtensions[binarized ? 0 : 1]).c_str()).c_str());
        WriteFileInPlace(file.c_str(), binarized, [model](COStream* stream) { return model->WriteModelData(stream); });
    }
    return 1;
}
