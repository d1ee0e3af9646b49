// Opening and reading small files by engine path (upper case, backslashes;
// the disk holds them in lower case): members of ZIP archives of 1,000 and
// 16,000 members and 1,000 loose files, through the layered file system and
// the archive alone. The counter per_open is the time of one open, read and
// close: it should not grow with the archive.
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/filesystem/zip_file_system.h"

#include "../../tests/foundation/fs_fixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

const int kLooseFiles = 1000;

// Engine path and relative disk path of file i.
std::string EnginePath(int i)
{
    char engine[64];
    snprintf(engine, sizeof(engine), "DATA\\BENCH\\SET%d\\FILE%05d.TXT", i % 10, i);
    return engine;
}

std::string DiskPath(int i)
{
    char rel[64];
    snprintf(rel, sizeof(rel), "data/bench/set%d/file%05d.txt", i % 10, i);
    return rel;
}

std::string Text(int i) { return std::string(200 + i % 300, char('a' + i % 26)); }

// Shipped data is old: folders changed just now would make every missed
// look-up read its folder again, as a change could hide in the file system's
// coarse clock.
void AgeFolders(const std::string& root)
{
    auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_directory())
            std::filesystem::last_write_time(entry.path(), past);
    std::filesystem::last_write_time(root, past);
}

// An archive of `count` members, packed.dat, and beside it the folder
// packed/, in which the layered file system finds nothing loose. Made once.
struct t_archive {
    fixture::TempDir dir;
    std::vector<std::string> names;  // engine paths
    bool ok = false;

    explicit t_archive(int count)
    {
        std::vector<fixture::t_member> members;
        for (int i = 0; i < count; ++i) {
            members.push_back({DiskPath(i), Text(i)});
            names.push_back(EnginePath(i));
        }
        fixture::WriteFile(dir / "packed/readme.txt", "nothing loose here");
        ok = fixture::MakeZip(dir / "packed.dat", members);
        AgeFolders(dir.Path());
    }
};

t_archive& Archive(int count)
{
    static std::map<int, std::unique_ptr<t_archive>> archives;
    auto& archive = archives[count];
    if (!archive)
        archive = std::make_unique<t_archive>(count);
    return *archive;
}

// The loose files, under loose/. Made once.
struct t_loose {
    fixture::TempDir dir;
    std::vector<std::string> names;

    t_loose()
    {
        for (int i = 0; i < kLooseFiles; ++i) {
            fixture::WriteFile(dir / ("loose/" + DiskPath(i)), Text(i));
            names.push_back(EnginePath(i));
        }
        AgeFolders(dir.Path());
    }
};

t_loose& Loose()
{
    static t_loose loose;
    return loose;
}

void OpenAndReadAll(benchmark::State& state, CFileSystem& fs, const std::vector<std::string>& names)
{
    char buffer[1024];
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            FSHandle file = fs.Open(name.c_str(), "rb");
            if (!file) {
                state.SkipWithError("a file was not found");
                return;
            }
            bytes += fs.Read(buffer, 1, sizeof(buffer), file);
            fs.Close(file);
        }
    }
    int64_t opens = int64_t(state.iterations()) * int64_t(names.size());
    state.SetItemsProcessed(opens);
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["per_open"] = benchmark::Counter(double(opens), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ArchiveMembersLayered(benchmark::State& state)
{
    t_archive& archive = Archive(int(state.range(0)));
    CMultiFileSystem fs(nullptr);
    fs.Init((archive.dir / "packed/").c_str());
    auto zip = new CZIPFileSystem(nullptr, "");
    if (!archive.ok || !zip->Init((archive.dir / "packed.dat").c_str())) {
        delete zip;
        state.SkipWithError("archive not made");
        return;
    }
    fs.Mount(zip);
    OpenAndReadAll(state, fs, archive.names);
}

void BM_ArchiveMembersDirect(benchmark::State& state)
{
    t_archive& archive = Archive(int(state.range(0)));
    CZIPFileSystem zip(nullptr, "");
    if (!archive.ok || !zip.Init((archive.dir / "packed.dat").c_str())) {
        state.SkipWithError("archive not made");
        return;
    }
    OpenAndReadAll(state, zip, archive.names);
}

void BM_LooseFilesLayered(benchmark::State& state)
{
    CMultiFileSystem fs(nullptr);
    if (!fs.Init((Loose().dir / "loose/").c_str())) {
        state.SkipWithError("no root");
        return;
    }
    OpenAndReadAll(state, fs, Loose().names);
}

} // namespace

BENCHMARK(BM_ArchiveMembersLayered)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveMembersDirect)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LooseFilesLayered)->Unit(benchmark::kMillisecond);
