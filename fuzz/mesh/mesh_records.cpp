// Mesh records read from arbitrary bytes. The first byte picks the class (bit
// 0: "dmesh", else "d3dmesh") and the form (bit 1: binarized); the rest is
// the record after its class name. Each is read by CMesh::Init on a recording
// device with a table of test shaders; a mesh that loads is saved in both
// forms and, for the skinned mesh, reduced. Whatever the bytes: a mesh or a
// syntax-error report, never a crash, a read past an array or an allocation
// beyond the stream's size.
#include "../core/quiet_kernel.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "mesh/meshes/d3d_tmesh.h"
#include "mesh/meshes/dmesh.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "support/mesh/shader_table_core.h"
#include "support/render/recording_rend_device.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// The core and its device, made once.
struct t_fuzz_world {
    t_fuzz_world() : device(shaders.Core())
    {
        device.Init(64, 64, 0, 0, nullptr, nullptr);
        shaders.SetRenderDevice(&device);
    }
    CShaderTableCore shaders;
    CRecordingRendDevice device;
    // Keeps the colliders that all meshes share alive between inputs (the last mesh deletes them).
    CMeshSysMem keep_colliders;
};

// Reads the record (the class and form from its first byte) and, when it loads, saves and reduces
// the mesh.
void ReadAndSave(t_fuzz_world& world, const uint8_t* data, size_t size)
{
    const bool skinned = data[0] & 1;
    const int binarized = (data[0] >> 1) & 1;
    CSourceMem source;
    source.SetData(data + 1, size - 1);
    CIStream stream;
    stream.OpenSource("DATA\\MODELS\\FUZZ\\fuzz.mdl", &source,
                      binarized ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binarized);
    std::unique_ptr<CMesh> mesh;
    if (skinned)
        mesh = std::make_unique<CDMesh>(world.shaders.Core());
    else
        mesh = std::make_unique<CD3DTMesh>(world.shaders.Core());
    if (!mesh->Init(&stream))
        return;
    for (int form : {0, 1}) {
        COStreamMem out;
        out.SetMode(form, &g_TextLexer);
        mesh->Save(&out);
    }
    if (skinned)
        static_cast<CDMesh*>(mesh.get())->ReduceInfluences(3, 0.01f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_fuzz_world* world = new t_fuzz_world;
    if (size < 1)
        return 0;
    ReadAndSave(*world, data, size);
    // What the input left noted: the device's journal and the shader names its materials asked for.
    world->device.ClearJournal();
    world->shaders.ClearLoadedNames();
    return 0;
}
