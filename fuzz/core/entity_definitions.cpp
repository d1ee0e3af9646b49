// Feeds arbitrary bytes to the entity manager as the file
// DATA\ENTITIES\fuzz.edef, beside a fixed second file. Whatever the bytes,
// the manager answers with definitions or an error naming the file and line,
// and the fixed file's definition stays unless the bytes name it themselves.
#include "core/entity/entity_mgr.h"
#include "fuzz_core.h"
#include "fuzz_data_folder.h"
#include "quiet_kernel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* kFixed = "anchor { events { { event_id \"Go\" \"\" ntuple_handler \"a.b\" \"\" } }\n"
                     " properties { { property_id \"P\" \"\" property_type \"INT\" \"\" property_ntuple \"x\" \"\" } } }\n";

const std::string& DataFolder()
{
    return FuzzDataFolder("corvane-edef-fuzz", "DATA/ENTITIES/fixed.edef", kFixed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static CFuzzCore& core = *new CFuzzCore(DataFolder());
    WriteFuzzFile(DataFolder(), "DATA/ENTITIES/fuzz.edef", data, size);
    CEntityMgr defs(&core);
    if (!defs.Init())
        std::abort();
    CEntityDef* anchor = defs.FindDef("anchor");
    if (!anchor && !FuzzBytesMention(data, size, "anchor"))
        std::abort();
    // Every definition answers its lookups whatever its declarations held.
    std::vector<CEntityDef*> all;
    defs.ListDefs(all);
    for (CEntityDef* def : all) {
        std::vector<std::string> ids;
        def->ListPropertyIds(ids);
        for (const std::string& id : ids) {
            std::vector<CEntityDef::t_enum_item> items;
            def->GetEnumItems(id.c_str(), &items, nullptr, nullptr);
        }
        def->GetClassId();
        def->HandlerHasEventPattern("Go");
    }
    return 0;
}
