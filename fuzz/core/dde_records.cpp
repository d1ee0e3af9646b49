// Reads arbitrary bytes as a records block (format version 15; the first
// byte chooses the form: even text, odd binarized) into a carrier over a
// fixed linked definition set, writes what the carrier holds in the same
// form, reads that into a fresh carrier and writes again. The second read
// must succeed and both writes must be identical: whatever a carrier holds,
// it saves in a form that reads back to the same records (floats are written
// with ten decimals in the text form, so the first values read may differ
// from the re-read ones, but not what is written).
#include "core/core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/platform_services.h"
#include "quiet_kernel.h"
#include "written_bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const char* kDefinitions =
    "struct Inner { INT16 a = -3; FLOAT f = 0.5; STRING s = \"in\"; };\n"
    "enum Mode { M0, M1 = 7, M2 };\n"
    "bitarray_16 Bits { \"one\" 1; \"two\" 2; };\n"
    "struct All { INT8 i8 = -1; INT16 i16; INT32 i32; UINT8 u8; UINT16 u16; UINT32 u32; COLOR c; BOOL b;"
    " FLOAT f; STRING s = \"dflt\"; enum Mode m; bitarray_16 Bits b16; struct Inner inner; id_values ids;"
    " ARRAY [2] INT8 arr; };\n"
    "struct Lamp { INT32 count; FLOAT radius; STRING tag; };\n"
    "extend CFuzz { All all; Lamp lamp; Mode mode; Bits bits; [grp] { Lamp grouped; } }\n"
    "extend CFuzzBase { Inner inner; }\n";

// A carrier whose class chain is "CFuzz", "CFuzzBase".
class CFuzzCarrier : public CDDE_Interface {
public:
    int GetDDEClassNames(const char** names, int* count, int capacity) override
    {
        return AppendDDEClassName(names, count, capacity, "CFuzz") &&
               AppendDDEClassName(names, count, capacity, "CFuzzBase");
    }
};

// The server over the fixed definitions with the record service installed, made once per
// process and kept to its end (with its data folder, removed at exit).
struct t_setup {
    std::string folder;
    CMultiFileSystem* fs = nullptr;
    CDDE_Server* server = nullptr;
    CBaseObject* messages = nullptr;
    CDDE_RecordService* service = nullptr;
};

const t_setup& Setup()
{
    static const t_setup& setup = *new t_setup([] {
        t_setup made;
        std::string templ = (std::filesystem::temp_directory_path() / "corvane-records-fuzz-XXXXXX").string();
        made.folder = mkdtemp(templ.data()) ? templ : std::string(".");
        std::filesystem::create_directories(made.folder + "/DATA/DDE");
        std::ofstream(made.folder + "/DATA/DDE/fuzz.dde", std::ios::binary) << kDefinitions;
        made.fs = new CMultiFileSystem(nullptr);
        made.server = new CDDE_Server(made.fs);
        if (!made.fs->Init((made.folder + "/").c_str()) || !made.server->LoadDefinitions(kDDEDefinitionPattern) ||
            !made.server->Link())
            std::abort();
        made.messages = new CBaseObject;
        made.service = new CDDE_RecordService(*made.server, *made.messages);
        SetDDERecordService(made.service);
        std::error_code ec;
        std::filesystem::remove_all(made.folder, ec);
        return made;
    }());
    return setup;
}

// Reads the bytes into the carrier → Read's result.
int ReadBlock(CDDE_Interface& carrier, const uint8_t* data, size_t size, int binary)
{
    CSourceMem source;
    source.SetData(data, size);
    CIStream stream;
    stream.OpenSource("fuzz", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    stream.PushVersion(15);
    return carrier.Read(&stream);
}

std::string WriteBlock(CDDE_Interface& carrier, int binary)
{
    return WrittenBytes(binary, [&](COStream& out) { return carrier.Write(&out); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    Setup();
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    CFuzzCarrier first;
    ReadBlock(first, data + 1, size - 1, binary);
    const std::string written = WriteBlock(first, binary);
    CFuzzCarrier second;
    if (!ReadBlock(second, reinterpret_cast<const uint8_t*>(written.data()), written.size(), binary))
        std::abort();
    if (WriteBlock(second, binary) != written)
        std::abort();
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
