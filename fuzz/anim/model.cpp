// Arbitrary bytes as a model file in their own form: as "fuzz.mdl_bin"
// (binarized) when the first byte is a token kind, else as "fuzz.mdl" (text),
// with the same bytes as the ".cfg" beside them,
// loaded with the real mesh classes through a core over an in-memory file
// system (read-only: the text model's conversion writes nothing). An object
// that loads is written, boxed, asked for render atoms and traced.
#include "anim_fuzz_world.h"

#include "../foundation/token_form.h"

#include "anim/anim_object.h"
#include "foundation/io/ostream.h"
#include "mesh/render_atom.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

void LoadAndUse(const char* path)
{
    t_anim_fuzz_world& setup = AnimFuzzWorld();
    int converted = 0;
    std::unique_ptr<CAnimObject> object(CAnimObject::LoadModelFile(path, setup.shaders->Core(), 1, &converted, 0));
    if (!object)
        return;
    COStreamMem out;
    out.SetMode(0, nullptr);
    object->Write(&out);
    Vec3 min, max;
    object->GetFrameAABB(&min, &max);
    CRenderAtom atoms[8];
    CRenderAtomRequest request;
    request.out = atoms;
    request.capacity = 8;
    request.view_dist = 5.0f;
    Matrix44 identity;
    identity.SetIdentity();
    object->GetRenderAtoms(&request, identity);
    CMesh::t_trace_hit hit;
    object->TraceLine(Vec3(min.x - 1, min.y - 1, min.z - 1), Vec3(max.x + 1, max.y + 1, max.z + 1),
                      MESH_TRACE_NORMAL | MESH_TRACE_SKINNED, &hit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_anim_fuzz_world& setup = AnimFuzzWorld();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    setup.memory->SetFile("DATA\\MODELS\\FUZZ\\fuzz.mdl", bytes);
    setup.memory->SetFile("DATA\\MODELS\\FUZZ\\fuzz.mdl_bin", bytes);
    setup.memory->SetFile("DATA\\MODELS\\FUZZ\\fuzz.cfg", bytes);
    LoadAndUse(FuzzInputIsBinarized(data, size) ? "FUZZ\\fuzz.mdl_bin" : "FUZZ\\fuzz.mdl");
    EndAnimFuzzInput();
    return 0;
}
