// Arbitrary bytes as a model cluster record ("model_cluster"), read in their
// own form (binarized tokens when the first byte is a token kind, else text)
// into a cluster of a stand-in scene of
// the model fuzz world, then expanded. A record that reads may give model
// nodes back into the scene (deleted here); a failing expansion must give
// none.
#include "model_fuzz_world.h"

#include "../foundation/token_form.h"

#include "geometry/cluster/model_cluster.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void ReadAndExpand(const std::string& bytes, int binary)
{
    scene_support::CTestScene scene(ModelFuzzWorld().world.shaders->Core());
    std::unique_ptr<CModelCluster> cluster(NewSceneObject<CModelCluster>(&scene));
    if (cluster && ReadFuzzRecord(cluster.get(), bytes, binary) && !cluster->Expand() && !scene.m_objects.empty())
        std::abort();
    for (CSceneObject* object : scene.m_objects)
        delete object;
    scene.m_objects.clear();
    cluster.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelFuzzWorld();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadAndExpand(bytes, FuzzInputIsBinarized(data, size));
    EndAnimFuzzInput();
    return 0;
}
