// The compiled-effect disk cache: entries read back whole, stale and damaged
// entries are refused with their log line, and an effect compiled through a
// folder of entries yields what a fresh compile yields.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effect_fixture.h"
#include "platform/effect/fx_compiler.h"
#include "platform/effect/fx_disk_cache.h"

namespace {

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

t_fx_compiled_stage SampleStage()
{
    t_fx_compiled_stage stage;
    stage.stage = EFxStage::PIXEL;
    stage.profile = "ps_3_0";
    stage.entry = "PS";
    stage.spirv = {0x07230203u, 0x00010000u, 42u};
    stage.glsl = "#version 330\nvoid main() {}\n";
    stage.constants = {{"h_Tint", 0, 1}, {"h_Bones", 1, 3}};
    stage.samplers = {{"ps_s2", 2}};
    stage.registers = 4;
    return stage;
}

class EffectDiskCacheTest : public EffectTest {
protected:
    void SetUp() override
    {
        std::string templ = (std::filesystem::temp_directory_path() / "fxcache_XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_folder = templ;
        FxSetDiskCacheFolder(m_folder);
    }
    void TearDown() override
    {
        FxSetDiskCacheFolder("");
        FxClearCompileCache();
        std::filesystem::remove_all(m_folder);
    }
    // The cache's log lines while `run` runs.
    template <class F>
    std::string Logged(F run)
    {
        testing::internal::CaptureStderr();
        run();
        return testing::internal::GetCapturedStderr();
    }
    std::string m_folder;
};

TEST_F(EffectDiskCacheTest, AnEntryReadsBackWholeAndOnlyUnderItsOwnKey)
{
    const t_fx_compiled_stage stage = SampleStage();
    ASSERT_TRUE(FxStoreCachedStage("key A", stage));
    t_fx_compiled_stage read;
    ASSERT_TRUE(FxLoadCachedStage("key A", &read));
    EXPECT_EQ(read.stage, stage.stage);
    EXPECT_EQ(read.profile, stage.profile);
    EXPECT_EQ(read.entry, stage.entry);
    EXPECT_EQ(read.spirv, stage.spirv);
    EXPECT_EQ(read.glsl, stage.glsl);
    ASSERT_EQ(read.constants.size(), 2u);
    EXPECT_EQ(read.constants[1].name, "h_Bones");
    EXPECT_EQ(read.constants[1].reg, 1u);
    EXPECT_EQ(read.constants[1].count, 3u);
    ASSERT_EQ(read.samplers.size(), 1u);
    EXPECT_EQ(read.samplers[0].name, "ps_s2");
    EXPECT_EQ(read.samplers[0].reg, 2u);
    EXPECT_EQ(read.registers, 4u);
    EXPECT_FALSE(FxLoadCachedStage("key B", &read)) << "no entry of that key";
    EXPECT_FALSE(std::filesystem::exists(FxCachedStagePath("key A") + ".tmp"));

    FxSetDiskCacheFolder("");
    EXPECT_FALSE(FxLoadCachedStage("key A", &read)) << "the cache is off";
    EXPECT_FALSE(FxStoreCachedStage("key A", stage));
}

// An entry under another key's name (a different compiler version, or two keys of one hash) is
// stale; one cut short, grown or with any byte changed is damaged. Neither is taken.
TEST_F(EffectDiskCacheTest, StaleAndDamagedEntriesAreRefusedWithALogLine)
{
    ASSERT_TRUE(FxStoreCachedStage("key A", SampleStage()));
    const std::string sound = ReadBytes(FxCachedStagePath("key A"));
    std::filesystem::copy_file(FxCachedStagePath("key A"), FxCachedStagePath("key B"));
    t_fx_compiled_stage read;
    EXPECT_NE(Logged([&] { EXPECT_FALSE(FxLoadCachedStage("key B", &read)); }).find("effect cache: stale entry"),
              std::string::npos);

    std::string flipped = sound;
    flipped[sound.size() / 2] ^= 0x20;
    // A sound checksum over a SPIR-V word count far beyond the bytes left (after the magic, the
    // version, the key, the stage, "ps_3_0" and "PS").
    std::string counted = sound.substr(0, sound.size() - 8);
    uint32_t key_length = 0;
    std::memcpy(&key_length, counted.data() + 8, 4);
    const size_t count_at = 8 + 4 + key_length + 4 + (4 + 6) + (4 + 2);
    const uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(counted.data() + count_at, &huge, 4);
    const uint64_t hash = FxHash(counted);
    for (int i = 0; i < 8; ++i)
        counted += char(hash >> (8 * i));
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"empty", ""},
                 {"cut short", sound.substr(0, sound.size() - 3)},
                 {"grown", sound + "x"},
                 {"a byte changed", flipped},
                 {"another magic", "XVFX" + sound.substr(4)},
                 {"a count beyond its bytes", counted}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(FxCachedStagePath("key A"), c.bytes);
        EXPECT_NE(Logged([&] { EXPECT_FALSE(FxLoadCachedStage("key A", &read)); }).find("effect cache: damaged entry"),
                  std::string::npos);
    }
}

TEST_F(EffectDiskCacheTest, AnEffectCompiledFromItsEntriesMatchesAFreshCompile)
{
    const std::string text = R"(
float4 Tint;
float4 VS(float4 p : POSITION) : POSITION { return p * Tint.x; }
float4 PS() : COLOR0 { return Tint; }
technique T { pass { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)";
    ID3DXEffect* fresh = Create(text);
    ASSERT_NE(fresh, nullptr);
    const std::string fresh_glsl = fresh->Body().techniques[0]->passes[0]->pixel.code->glsl;
    fresh->Release();
    std::vector<std::string> entries;
    for (const auto& file : std::filesystem::directory_iterator(m_folder))
        entries.push_back(file.path().string());
    ASSERT_EQ(entries.size(), 2u) << "one entry for each shader";

    // From the entries alone: the process cache is emptied first. Entries dated back stay as
    // they are when read; a compile would write them again.
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    for (const std::string& entry : entries)
        std::filesystem::last_write_time(entry, old_time);
    FxClearCompileCache();
    std::string log;
    ID3DXEffect* cached = nullptr;
    log = Logged([&] { cached = Create(text); });
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->Body().techniques[0]->passes[0]->pixel.code->glsl, fresh_glsl);
    EXPECT_EQ(log.find("effect cache:"), std::string::npos) << log;
    for (const std::string& entry : entries)
        EXPECT_EQ(std::filesystem::last_write_time(entry), old_time) << "read, not compiled again";
    cached->Release();

    // A damaged entry: compiled again, logged, and written back sound.
    const std::string sound = ReadBytes(entries[0]);
    WriteBytes(entries[0], sound.substr(0, 10));
    FxClearCompileCache();
    log = Logged([&] { cached = Create(text); });
    ASSERT_NE(cached, nullptr);
    EXPECT_NE(log.find("effect cache: damaged entry"), std::string::npos) << log;
    EXPECT_EQ(cached->Body().techniques[0]->passes[0]->pixel.code->glsl, fresh_glsl);
    cached->Release();
    EXPECT_EQ(ReadBytes(entries[0]), sound);
}

}  // namespace
