// Feeds arbitrary bytes to the material manager as the file
// DATA\MATERIALS\fuzz.mdef, beside a fixed second file. Whatever the bytes,
// the manager answers with materials or an error naming the file and line,
// and the fixed file's material stays unless the bytes name it themselves.
#include "core/materials/ai_material_mgr.h"
#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "fuzz_data_folder.h"
#include "quiet_kernel.h"

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const char* kFixed = "basalt { phys_snd_class_hard \"rock\" \"\" { (decals) impact_bullet \"b.shader\" \"\" } }\n";

// A core without start-up whose layered file system reads the data folder.
class CFuzzCore : public CEngineCore {
public:
    explicit CFuzzCore(const std::string& root)
    {
        m_file_system = new CMultiFileSystem(this);
        m_file_system->Init((root + "/").c_str());
    }
};

const std::string& DataFolder()
{
    return FuzzDataFolder("corvane-mdef-fuzz", "DATA/MATERIALS/fixed.mdef", kFixed);
}

// True when the bytes hold the text, letter case ignored.
bool Mentions(const uint8_t* data, size_t size, const char* text)
{
    const size_t length = strlen(text);
    for (size_t i = 0; i + length <= size; ++i) {
        if (strncasecmp(reinterpret_cast<const char*>(data + i), text, length) == 0)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static CFuzzCore& core = *new CFuzzCore(DataFolder());
    std::ofstream(DataFolder() + "/DATA/MATERIALS/fuzz.mdef", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    CAIMaterialMgr materials(&core);
    materials.Load();
    materials.ReloadDecals();
    if (!materials.FindMaterial("basalt") && !Mentions(data, size, "basalt"))
        std::abort();
    return 0;
}
