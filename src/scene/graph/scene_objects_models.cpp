// The object store's model files: each animated model's data beside the
// scene file.
#include "foundation/os/host_path.h"
#include "scene/graph/relative_path.h"
#include "scene/graph/scene_objects.h"
#include "scene/graph/temporary_file.h"
#include "scene/object/geometry_node.h"

#include <cstdio>
#include <string>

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
        // A failed write keeps the old file.
        WriteThroughTemporary(file, binarized, [model](COStream* stream) { return model->WriteModelData(stream); });
    }
    return 1;
}
