// Feeds arbitrary bytes to the data-extension definition parser as the file
// DATA\DDE\fuzz.dde, beside a fixed second file. Whatever the bytes, the
// server answers with templates or an error naming the file and line; when
// the definitions link, every extension value is created, cloned and
// destroyed, the extension set of all extensions is built, and the header
// and dumps are written.
#include "core/core.h"
#include "fuzz_data_folder.h"
#include "quiet_kernel.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/foundation_imports.h"
#include "foundation/kernel/kernel.h"
#include "foundation/platform_services.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* kLibrary = "struct Lib { INT8 a = 3; STRING s = \"lib\"; id_values ids; };\n"
                       "enum LibMode { One, Two = 5 };\n"
                       "bitarray_8 LibBits { \"b\" 1; };\n"
                       "extend CLib { Lib value; }\n";

const std::string& DataFolder() { return FuzzDataFolder("corvane-dde-fuzz", "DATA/DDE/lib.dde", kLibrary); }

void ExerciseValues(CDDE_Server& server)
{
    std::vector<const char*> names;
    for (const auto& [name, ext] : server.GetExtensions()) {
        names.push_back(name.c_str());
        for (int i = 0; i < ext->NumValues(); ++i) {
            const char* value_name = ext->GetValue(i)->name.GetText();
            uint8_t* value = ext->CreateValue(value_name);
            uint8_t* copy = ext->CloneValue(value_name, value);
            ext->DestroyValue(value_name, value);
            ext->DestroyValue(value_name, copy);
        }
    }
    uint32_t key = 0;
    if (server.AcquireExtSet(names.data(), int(names.size()), &key))
        server.ReleaseExtSet(key);
    server.WriteHeader((DataFolder() + "/" + kDDEHeaderName).c_str());
    server.DumpTemplates();
    server.DumpExtensions();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    const std::string& folder = DataFolder();
    WriteFuzzFile(folder, "DATA/DDE/fuzz.dde", data, size);
    CMultiFileSystem fs(nullptr);
    if (!fs.Init((folder + "/").c_str()))
        return 0;
    {
        CDDE_Server server(&fs);
        if (server.LoadDefinitions(kDDEDefinitionPattern) && server.Link())
            ExerciseValues(server);
    }
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
