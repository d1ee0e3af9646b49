// Look-ups of the core's data: FindNode of the game database over 10,110
// nodes four levels deep, beside a std::unordered_map keyed by the upper-cased
// full path (the query upper-cased each time, as FindNode ignores the case of
// a-z); and GetNodeData of a carrier holding 32 records, beside a std::map
// keyed by the same formatted full name.
#include "core/core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/kernel/kernel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A data folder of its own, removed when the program ends.
struct t_folder {
    // Holds no trailing slash, so Write and the callers of Init add their own.
    std::string path;
    t_folder()
    {
        // mkdtemp overwrites the six X characters in place and creates the directory, so it needs
        // a writable buffer; path is set only once that has worked.
        std::string templ = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            std::abort();
        path = templ;
    }
    ~t_folder()
    {
        // The error_code overload reports failure without throwing, so a folder that can't be
        // removed doesn't end the program from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void Write(const std::string& relative, const std::string& text)
    {
        // An ofstream creates no directories, so the parents must exist first. The temporary
        // stream closes at the end of its statement, so the text is written out before a file
        // system is initialised over the folder.
        std::filesystem::create_directories(std::filesystem::path(path + "/" + relative).parent_path());
        std::ofstream(path + "/" + relative, std::ios::binary) << text;
    }
};

// Ten files, each a root with 10 children of 10 children of 9 leaves: 10,110 nodes.
struct t_database {
    // Members are destroyed in reverse order: db goes before the fs it was given, and the folder
    // is removed last.
    t_folder folder;
    CMultiFileSystem fs{nullptr};
    std::unique_ptr<CDBaseImpl> db;
    std::vector<std::string> paths;  // every leaf's path, shuffled
    // The values are the pointers FindNode returned, so the map is of use only while db lives.
    std::unordered_map<std::string, CCIDValuePair*> peer;

    t_database()
    {
        KernelStartup();
        for (int r = 0; r < 10; ++r) {
            std::string text = "{ (root" + std::to_string(r) + ")\n";
            for (int c = 0; c < 10; ++c) {
                text += " { (child" + std::to_string(c) + ")\n";
                for (int g = 0; g < 10; ++g) {
                    text += "  { (grand" + std::to_string(g) + ")";
                    for (int l = 0; l < 9; ++l) {
                        text += " { (leaf" + std::to_string(l) + ") \"value\" \"1\" \"\" }";
                        // Levels are joined by dots, as in root0.child3.grand7.leaf2; these 9,000
                        // leaf paths are the queries of both benchmarks.
                        paths.push_back("root" + std::to_string(r) + ".child" + std::to_string(c) + ".grand" +
                                        std::to_string(g) + ".leaf" + std::to_string(l));
                    }
                    text += " }\n";
                }
                text += " }\n";
            }
            folder.Write("DATA/DBASE/file" + std::to_string(r) + ".db", text + "}\n");
        }
        if (!fs.Init((folder.path + "/").c_str()))
            std::abort();
        db = std::make_unique<CDBaseImpl>(&fs);
        // Each file gives 1 + 10 + 100 + 900 = 1,011 nodes, so ten give 10,110. Any other count
        // stops the run before a smaller or larger tree is timed.
        if (!db->Load() || db->NumIndexed() != 10110)
            std::abort();
        for (const std::string& path : paths)
            peer[Upper(path)] = db->FindNode(path.c_str());
        // In file order, neighbouring queries would mostly share their parent. The fixed seed
        // gives both benchmarks the same mixed order.
        std::shuffle(paths.begin(), paths.end(), std::mt19937(7));
    }
    static std::string Upper(std::string text)
    {
        // Lower case lies 32 above upper case in ASCII, so 'a' (97) becomes 'A' (65); all other
        // bytes stay as they are, whatever the locale.
        for (char& c : text)
            c = c >= 'a' && c <= 'z' ? char(c - 32) : c;
        return text;
    }
};

// The one fixture of its kind, made on first use.
template <typename T>
T& Shared()
{
    // One instance per T, built by the first benchmark that asks. They ask before their timing
    // loop, so the set-up isn't measured.
    static T fixture;
    return fixture;
}

void BM_FindNode(benchmark::State& state)
{
    t_database& data = Shared<t_database>();
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.db->FindNode(data.paths[at].c_str()));
        at = at + 1 == data.paths.size() ? 0 : at + 1;
    }
}
BENCHMARK(BM_FindNode);

void BM_FindNode_UnorderedMapPeer(benchmark::State& state)
{
    t_database& data = Shared<t_database>();
    size_t at = 0;
    for (auto _ : state) {
        // The upper-cased copy is made inside the loop, so its cost counts. The result needs no
        // check against end(), as every path was inserted under this same key.
        auto found = data.peer.find(t_database::Upper(data.paths[at]));
        benchmark::DoNotOptimize(found->second);
        at = at + 1 == data.paths.size() ? 0 : at + 1;
    }
}
BENCHMARK(BM_FindNode_UnorderedMapPeer);

// A carrier of the extension "CBench" with its 32 values created.
class CBenchCarrier : public CDDE_Interface {
public:
    int GetDDEClassNames(const char** names, int* count, int capacity) override
    {
        // The same name stands in the definition text, the GetNodeData calls and the peer's keys;
        // change them together.
        return AppendDDEClassName(names, count, capacity, "CBench");
    }
};

struct t_records {
    t_folder folder;
    CMultiFileSystem fs{nullptr};
    // The service is built on server and messages, so both are declared before it and outlive it.
    std::unique_ptr<CDDE_Server> server;
    CBaseObject messages;
    std::unique_ptr<CDDE_RecordService> service;
    CBenchCarrier carrier;
    std::vector<std::string> values;
    std::map<std::string, uint8_t*> peer;

    t_records()
    {
        KernelStartup();
        std::string text = "struct Value { INT32 a; FLOAT b; STRING c; };\nextend CBench {";
        for (int i = 0; i < 32; ++i) {
            values.push_back("value" + std::to_string(i));
            text += " Value " + values.back() + ";";
        }
        folder.Write("DATA/DDE/bench.dde", text + " }\n");
        if (!fs.Init((folder.path + "/").c_str()))
            std::abort();
        server = std::make_unique<CDDE_Server>(&fs);
        // Link runs only if the definitions loaded, and the service is created only after both
        // succeed.
        if (!server->LoadDefinitions(kDDEDefinitionPattern) || !server->Link())
            std::abort();
        service = std::make_unique<CDDE_RecordService>(*server, messages);
        // The carrier is handed no service of its own, so this registration comes before its first
        // GetNodeData call.
        SetDDERecordService(service.get());
        // Every value is asked for once here, so the timed loops only repeat earlier requests.
        for (const std::string& value : values)
            peer["CBench." + value] = carrier.GetNodeData("CBench", value.c_str());
        std::shuffle(values.begin(), values.end(), std::mt19937(7));
    }
};

void BM_GetNodeData(benchmark::State& state)
{
    t_records& data = Shared<t_records>();
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.carrier.GetNodeData("CBench", data.values[at].c_str()));
        // The mask wraps 31 + 1 = 32 back to 0; it relies on there being exactly 32 values, a
        // power of two.
        at = (at + 1) & 31;
    }
}
BENCHMARK(BM_GetNodeData);

void BM_GetNodeData_StdMapPeer(benchmark::State& state)
{
    t_records& data = Shared<t_records>();
    size_t at = 0;
    char name[256];
    for (auto _ : state) {
        snprintf(name, sizeof(name), "%s.%s", "CBench", data.values[at].c_str());
        // The longest name, such as CBench.value31, has 14 characters and fits the buffer. find
        // builds a std::string key from it on each pass, which is part of the measured time.
        benchmark::DoNotOptimize(data.peer.find(name)->second);
        at = (at + 1) & 31;
    }
}
BENCHMARK(BM_GetNodeData_StdMapPeer);

} // namespace
