// Arbitrary bytes as DATA\PHYSICS\materials.def: the first byte's low bit picks the binarized
// form, the rest is the token stream. Whatever the bytes, the load answers 1 or 0, a 0 comes with
// a syntax-error line, and the materials loaded are numbered in strictly rising ID order.
#include "../core/quiet_kernel.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "physics/iface/phys_sim.h"
#include "support/physics/recording_cd_shape.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    if (size < 1)
        return 0;
    const int binarized = data[0] & 1;
    CSourceMem source;
    source.SetData(data + 1, size - 1);
    CIStream stream;
    stream.OpenSource("materials.def", &source, nullptr, binarized);

    physics_test::TKeepLines<CPhysicsSim> engine;
    const int result = engine.LoadMaterialDEFs(&stream);
    if (result != 0 && result != 1)
        abort();
    bool said_syntax = false;
    for (const std::string& line : engine.lines)
        said_syntax = said_syntax || line.find("synatx error in \"materials.def\" on line") != std::string::npos;
    if (result == 0 && !said_syntax)
        abort();
    const char* previous = nullptr;
    for (int i = 0; engine.GetMaterialByIndex(i); ++i) {
        const CPhysicsSim::t_phys_material* material = engine.GetMaterialByIndex(i);
        const char* id = material->m_id.GetText();
        if (material->m_index != i || !id || engine.FindMaterial(id) != material ||
            (previous && std::strcmp(previous, id) >= 0))
            abort();
        previous = id;
    }
    return 0;
}
