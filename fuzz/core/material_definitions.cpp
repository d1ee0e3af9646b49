// Feeds arbitrary bytes to the material manager as the file
// DATA\MATERIALS\fuzz.mdef, beside a fixed second file. Whatever the bytes,
// the manager answers with materials or an error naming the file and line,
// and the fixed file's material stays unless the bytes name it themselves.
#include "core/materials/ai_material_mgr.h"
#include "fuzz_core.h"
#include "fuzz_data_folder.h"
#include "quiet_kernel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* kFixed = "basalt { phys_snd_class_hard \"rock\" \"\" { (decals) impact_bullet \"b.shader\" \"\" } }\n";

const std::string& DataFolder()
{
    return FuzzDataFolder("corvane-mdef-fuzz", "DATA/MATERIALS/fixed.mdef", kFixed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static CFuzzCore& core = *new CFuzzCore(DataFolder());
    WriteFuzzFile(DataFolder(), "DATA/MATERIALS/fuzz.mdef", data, size);
    CAIMaterialMgr materials(&core);
    materials.Load();
    materials.ReloadDecals();
    if (!materials.FindMaterial("basalt") && !FuzzBytesMention(data, size, "basalt"))
        std::abort();
    return 0;
}
