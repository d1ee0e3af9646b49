// Arbitrary bytes as a collision-shape definition read into a recording shape whose resolver
// knows the meshes "rock" and "wall": the first byte's low bit picks the binarized form, the rest
// is the token stream. Whatever the bytes, Read answers 1 or 0 and every primitive is one the
// definition names; a shape read whole and without meshes writes a definition that reads back
// to the same primitive kinds.
#include "../core/quiet_kernel.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "support/physics/recording_cd_shape.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

CMeshSysMem* Mesh(int triangles)
{
    auto* mesh = new CMeshSysMem;
    mesh->AllocVertices(3, 8);
    mesh->AllocIndices(3 * triangles, 0);
    return mesh;
}

physics_test::CFakeMeshResolver& Resolver()
{
    static physics_test::CFakeMeshResolver resolver = [] {
        physics_test::CFakeMeshResolver made;
        made.meshes["rock"] = Mesh(1);
        made.meshes["wall"] = Mesh(4);
        return made;
    }();
    return resolver;
}

int Read(physics_test::CRecordingCDShape* shape, const void* bytes, size_t size, int binarized)
{
    CSourceMem source;
    source.SetData(bytes, size);
    CIStream stream;
    stream.OpenSource("shape", &source, binarized ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binarized);
    return shape->Read(&stream, &Resolver());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    if (size < 1)
        return 0;
    const int binarized = data[0] & 1;
    physics_test::CRecordingCDShape shape;
    shape.SetName("fuzz");
    const int result = Read(&shape, data + 1, size - 1, binarized);
    if (result != 0 && result != 1)
        abort();
    bool meshes = false;
    for (const auto& prim : shape.prims) {
        if (prim.kind != CDK_BOX && prim.kind != CDK_SPHERE && prim.kind != CDK_CYLINDER && prim.kind != CDK_CONE &&
            prim.kind != CDK_MESH)
            abort();
        meshes = meshes || prim.kind == CDK_MESH;
    }
    if (result != 1 || meshes)
        return 0;
    COStreamMem out;
    out.SetMode(binarized, &g_TextLexer);
    if (shape.Write(&out) != 1)
        abort();
    const uint8_t* written = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&written, &length);
    physics_test::CRecordingCDShape again;
    if (Read(&again, written, length, binarized) != 1 || again.prims.size() != shape.prims.size())
        abort();
    for (size_t i = 0; i < shape.prims.size(); ++i)
        if (again.prims[i].kind != shape.prims[i].kind)
            abort();
    return 0;
}
