// Opening and reading 1,000 small files by engine path (upper case,
// backslashes; the disk holds them in lower case): members of a ZIP archive
// and loose files, through the layered file system and the archive alone.
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/filesystem/zip_file_system.h"

#include "../../tests/foundation/fs_fixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const int kFiles = 1000;

// The files, made once: loose under loose/, packed in packed.dat; the layered
// file system over packed/ finds nothing loose.
struct t_bench_data {
    fixture::TempDir dir;
    std::vector<std::string> names; // engine paths
    bool ok = false;

    t_bench_data()
    {
        std::vector<fixture::t_member> members;
        for (int i = 0; i < kFiles; ++i) {
            char rel[64], engine[64];
            snprintf(rel, sizeof(rel), "data/bench/set%d/file%04d.txt", i % 10, i);
            snprintf(engine, sizeof(engine), "DATA\\BENCH\\SET%d\\FILE%04d.TXT", i % 10, i);
            std::string text(200 + i % 300, char('a' + i % 26));
            fixture::WriteFile(dir / ("loose/" + std::string(rel)), text);
            members.push_back({rel, text});
            names.push_back(engine);
        }
        fixture::WriteFile(dir / "packed/readme.txt", "nothing loose here");
        ok = fixture::MakeZip(dir / "packed.dat", members);
        // Shipped data is old: folders changed just now would make every
        // missed look-up read its folder again, as a change could hide in
        // the file system's coarse clock.
        auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
            if (entry.is_directory())
                std::filesystem::last_write_time(entry.path(), past);
        std::filesystem::last_write_time(dir.Path(), past);
    }
};

t_bench_data& Data()
{
    static t_bench_data data;
    return data;
}

void OpenAndReadAll(benchmark::State& state, CFileSystem& fs)
{
    char buffer[1024];
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& name : Data().names) {
            FSHandle file = fs.Open(name.c_str(), "rb");
            if (!file) {
                state.SkipWithError("a file was not found");
                return;
            }
            bytes += fs.Read(buffer, 1, sizeof(buffer), file);
            fs.Close(file);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
    state.SetBytesProcessed(int64_t(bytes));
}

void BM_ArchiveMembersLayered(benchmark::State& state)
{
    CMultiFileSystem fs(nullptr);
    fs.Init((Data().dir / "packed/").c_str());
    auto zip = new CZIPFileSystem(nullptr, "");
    if (!Data().ok || !zip->Init((Data().dir / "packed.dat").c_str())) {
        delete zip;
        state.SkipWithError("archive not made");
        return;
    }
    fs.Mount(zip);
    OpenAndReadAll(state, fs);
}

void BM_ArchiveMembersDirect(benchmark::State& state)
{
    CZIPFileSystem zip(nullptr, "");
    if (!Data().ok || !zip.Init((Data().dir / "packed.dat").c_str())) {
        state.SkipWithError("archive not made");
        return;
    }
    OpenAndReadAll(state, zip);
}

void BM_LooseFilesLayered(benchmark::State& state)
{
    CMultiFileSystem fs(nullptr);
    if (!fs.Init((Data().dir / "loose/").c_str())) {
        state.SkipWithError("no root");
        return;
    }
    OpenAndReadAll(state, fs);
}

} // namespace

BENCHMARK(BM_ArchiveMembersLayered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveMembersDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LooseFilesLayered)->Unit(benchmark::kMillisecond);
