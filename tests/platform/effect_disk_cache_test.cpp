// The compiled-effect disk cache: entries read back whole, stale and damaged
// entries are refused with their log line, and an effect compiled through a
// folder of entries yields what a fresh compile yields. Preprocessed texts:
// read back while the source, the defines and every include are unchanged,
// preprocessed again as without the cache otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effect_fixture.h"
#include "platform/effect/fx_compiler.h"
#include "platform/effect/fx_disk_cache.h"
#include "platform/effect/fx_preprocess.h"

namespace {

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary and closes at the end of the statement, so the bytes are in the file
// before the caller reads it again.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Made by hand and not compiled, since only the round trip through the file matters. A constant is
// name, first register and count: h_Bones starts at 1 and takes 3, which ends at 1 + 3 = 4, the
// number of registers.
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

// Each test gets its own temporary folder, so entries of one cannot serve another. Entries land
// directly in m_folder unless a derived fixture redirects them.
class EffectDiskCacheTest : public EffectTest {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, hence the writable string, which
        // afterwards holds the folder's real name.
        std::string templ = (std::filesystem::temp_directory_path() / "fxcache_XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_folder = templ;
        FxSetDiskCacheFolder(m_folder);
    }
    void TearDown() override
    {
        // The cache is turned away from the folder before the folder is deleted. The process cache
        // is emptied too, or a stage compiled in one test could be served from memory in the next.
        FxSetDiskCacheFolder("");
        FxClearCompileCache();
        std::filesystem::remove_all(m_folder);
    }
    // The cache's log lines while `run` runs.
    template <class F>
    std::string Logged(F run)
    {
        // All of stderr is caught, not the cache's lines alone. Captures cannot nest, so run must
        // not call Logged itself.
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
    // No temporary file may be left beside the entry once the store has returned.
    EXPECT_FALSE(std::filesystem::exists(FxCachedStagePath("key A") + ".tmp"));

    FxSetDiskCacheFolder("");
    // The file of key A is still on disk at this point, so the refusal comes from the setting and
    // not from a missing entry.
    EXPECT_FALSE(FxLoadCachedStage("key A", &read)) << "the cache is off";
    EXPECT_FALSE(FxStoreCachedStage("key A", stage));
}

// An entry under another key's name (a different compiler version, or two keys of one hash) is
// stale; one cut short, grown or with any byte changed is damaged. Neither is taken.
TEST_F(EffectDiskCacheTest, StaleAndDamagedEntriesAreRefusedWithALogLine)
{
    ASSERT_TRUE(FxStoreCachedStage("key A", SampleStage()));
    const std::string sound = ReadBytes(FxCachedStagePath("key A"));
    // The file carries the key it was stored under. Copied to the name of key B it is whole, but
    // the key inside is still that of A, which makes it stale and not damaged.
    std::filesystem::copy_file(FxCachedStagePath("key A"), FxCachedStagePath("key B"));
    t_fx_compiled_stage read;
    EXPECT_NE(Logged([&] { EXPECT_FALSE(FxLoadCachedStage("key B", &read)); }).find("effect cache: stale entry"),
              std::string::npos);

    std::string flipped = sound;
    // One bit changes and the length stays, so only a check of the content can notice.
    flipped[sound.size() / 2] ^= 0x20;
    // A sound checksum over a SPIR-V word count far beyond the bytes left (after the magic, the
    // version, the key, the stage, "ps_3_0" and "PS").
    std::string counted = sound.substr(0, sound.size() - 8);
    // The key's length stands after 4 bytes of magic and 4 of version. The fixed parts around the
    // key add up to 8 + 4 + 4 + 10 + 6 = 32, so a key of 5 bytes would put the word count at
    // offset 37. A change to the entry format has to be followed here.
    uint32_t key_length = 0;
    std::memcpy(&key_length, counted.data() + 8, 4);
    const size_t count_at = 8 + 4 + key_length + 4 + (4 + 6) + (4 + 2);
    // That many 4-byte words come to almost 16 GiB, far more than the file holds.
    const uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(counted.data() + count_at, &huge, 4);
    // The last 8 bytes of an entry are the hash of all before them, lowest byte first. Recomputed
    // over the changed bytes it matches, so the refusal has to come from the count and not from
    // the checksum.
    const uint64_t hash = FxHash(counted);
    for (int i = 0; i < 8; ++i)
        counted += char(hash >> (8 * i));
    // An empty file counts as damaged, not as missing. Each case is built from the sound bytes and
    // overwrites the whole entry, so the cases do not depend on each other.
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
    // Two days back is far from any time a rewrite would set, so an unchanged time shows that the
    // entry was not written.
    for (const std::string& entry : entries)
        std::filesystem::last_write_time(entry, old_time);
    // Without this the stages could come from memory and the files would not be put to the test.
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
    // Ten bytes end inside the key length, after magic and version. Which of the two shaders
    // entries[0] belongs to depends on directory order, and the checks below hold for either.
    WriteBytes(entries[0], sound.substr(0, 10));
    FxClearCompileCache();
    log = Logged([&] { cached = Create(text); });
    ASSERT_NE(cached, nullptr);
    EXPECT_NE(log.find("effect cache: damaged entry"), std::string::npos) << log;
    EXPECT_EQ(cached->Body().techniques[0]->passes[0]->pixel.code->glsl, fresh_glsl);
    cached->Release();
    // Equal bytes also mean that an entry holds nothing that varies from one compile to the next,
    // such as a time.
    EXPECT_EQ(ReadBytes(entries[0]), sound);
}

// A folder of shipped entries beside the program's own: read where the program's folder has no
// sound entry, never written.
class EffectShippedCacheTest : public EffectDiskCacheTest {
protected:
    // The base goes first, since it makes m_folder. Both folders lie inside it, so the base's
    // cleanup removes them as well. From here on new entries go to m_user and no longer to
    // m_folder itself.
    void SetUp() override
    {
        EffectDiskCacheTest::SetUp();
        m_shipped = m_folder + "/shipped";
        m_user = m_folder + "/user";
        std::filesystem::create_directory(m_shipped);
        std::filesystem::create_directory(m_user);
        FxSetShippedCacheFolder(m_shipped);
        FxSetDiskCacheFolder(m_user);
    }
    void TearDown() override
    {
        FxSetShippedCacheFolder("");
        EffectDiskCacheTest::TearDown();
    }
    // Stores the entry of the key in the shipped folder → its file.
    std::string Ship(const std::string& key, const t_fx_compiled_stage& stage)
    {
        // A store writes to the disk cache folder, so that setting points at the shipped folder
        // for this one store. The path is taken before the switch back, because FxCachedStagePath
        // follows the folder set at the time.
        FxSetDiskCacheFolder(m_shipped);
        EXPECT_TRUE(FxStoreCachedStage(key, stage));
        const std::string path = FxCachedStagePath(key);
        FxSetDiskCacheFolder(m_user);
        return path;
    }
    static size_t Count(const std::string& folder)
    {
        return size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
    }
    std::string m_shipped, m_user;
};

TEST_F(EffectShippedCacheTest, AShippedEntryIsReadWhereTheUserFolderHasNoSoundOne)
{
    const std::string shipped = Ship("key A", SampleStage());
    const std::string shipped_bytes = ReadBytes(shipped);
    t_fx_compiled_stage read;
    EXPECT_EQ(Logged([&] { EXPECT_TRUE(FxLoadCachedStage("key A", &read)); }), "");
    EXPECT_EQ(read.glsl, SampleStage().glsl);
    EXPECT_EQ(read.spirv, SampleStage().spirv);
    EXPECT_EQ(Count(m_user), 0u) << "a shipped entry is read where it is";

    // The user folder's entry comes first.
    t_fx_compiled_stage own = SampleStage();
    // One more space between the braces is enough to tell this entry from the shipped one.
    own.glsl = "#version 330\nvoid main() { }\n";
    ASSERT_TRUE(FxStoreCachedStage("key A", own));
    ASSERT_TRUE(FxLoadCachedStage("key A", &read));
    EXPECT_EQ(read.glsl, own.glsl);

    // A stale or damaged one of the user folder is logged, and the shipped one replaces it.
    const std::string cases[] = {ReadBytes(Ship("key B", SampleStage())), shipped_bytes.substr(0, 20)};
    // The first is a sound entry of key B under the name of key A, so stale; the second is cut to
    // 20 bytes, so damaged. The load succeeds in both cases, through the shipped entry.
    for (const std::string& bad : cases) {
        WriteBytes(FxCachedStagePath("key A"), bad);
        const std::string log = Logged([&] { EXPECT_TRUE(FxLoadCachedStage("key A", &read)); });
        EXPECT_NE(log.find("effect cache: "), std::string::npos) << log;
        EXPECT_NE(log.find(FxCachedStagePath("key A")), std::string::npos) << log;
        EXPECT_EQ(read.glsl, SampleStage().glsl);
        // A bad file in the user folder is overwritten with the shipped bytes, whereas with no
        // file there at all, as checked above, nothing is written.
        EXPECT_EQ(ReadBytes(FxCachedStagePath("key A")), shipped_bytes);
    }
    EXPECT_EQ(ReadBytes(shipped), shipped_bytes) << "the shipped folder is only read";
}

// A stale or damaged shipped entry is logged and the shader compiled again into the user folder,
// as a fresh compile; the shipped entry stays as it is.
TEST_F(EffectShippedCacheTest, AnEffectIsCompiledAgainOverAStaleOrDamagedShippedEntry)
{
    const std::string text = R"(
float4 Tint;
float4 VS(float4 p : POSITION) : POSITION { return p * Tint.x; }
float4 PS() : COLOR0 { return Tint * 2; }
technique T { pass { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)";
    FxSetDiskCacheFolder(m_shipped);
    ID3DXEffect* effect = Create(text);
    ASSERT_NE(effect, nullptr);
    const std::string fresh_glsl = effect->Body().techniques[0]->passes[0]->pixel.code->glsl;
    effect->Release();
    FxSetDiskCacheFolder(m_user);
    std::vector<std::string> entries;
    for (const auto& file : std::filesystem::directory_iterator(m_shipped))
        if (file.is_regular_file())
            entries.push_back(file.path().string());
    ASSERT_EQ(entries.size(), 2u);

    FxClearCompileCache();
    std::string log = Logged([&] { effect = Create(text); });
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(log.find("effect cache:"), std::string::npos) << log;
    EXPECT_EQ(effect->Body().techniques[0]->passes[0]->pixel.code->glsl, fresh_glsl);
    effect->Release();
    EXPECT_EQ(Count(m_user), 0u) << "nothing compiled";

    const std::string sound = ReadBytes(entries[0]);
    // The stale bytes are the sound entry of the other shader. entries[1] itself is not
    // overwritten, so that shader is still read from the shipped folder, which is why one new file
    // is expected and not two.
    const struct {
        const char* what;
        std::string bytes;
        const char* logged;
    } cases[] = {{"damaged", sound.substr(0, sound.size() - 1), "effect cache: damaged entry"},
                 {"stale", ReadBytes(entries[1]), "effect cache: stale entry"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left its recompiled entry here. The user folder is read first, so that
        // entry would hide the bad shipped one.
        std::filesystem::remove_all(m_user);
        std::filesystem::create_directory(m_user);
        WriteBytes(entries[0], c.bytes);
        FxClearCompileCache();
        log = Logged([&] { effect = Create(text); });
        ASSERT_NE(effect, nullptr);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find(entries[0]), std::string::npos) << log;
        EXPECT_EQ(effect->Body().techniques[0]->passes[0]->pixel.code->glsl, fresh_glsl);
        effect->Release();
        EXPECT_EQ(ReadBytes(entries[0]), c.bytes);
        EXPECT_EQ(Count(m_user), 1u) << "the shader compiled again, into the user folder";
    }
}

// Preprocessing through a folder of texts (beside the compiled shaders' folder) into `m_result`.
class EffectTextCacheTest : public EffectDiskCacheTest {
protected:
    struct t_result {
        bool ok = false;
        std::string text, errors;
    };
    void SetUp() override
    {
        EffectDiskCacheTest::SetUp();
        m_texts = m_folder + "/texts";
        std::filesystem::create_directory(m_texts);
        FxSetTextCacheFolder(m_texts);
        // The main text includes a.fxh, which includes b.fxh, and a.fxh uses the macro that b.fxh
        // defines. A change to b.fxh alone therefore changes the result: B_VALUE 5 gives "float A
        // = 5;".
        m_include.files = {{"a.fxh", "#include \"b.fxh\"\nfloat A = B_VALUE;\n"}, {"b.fxh", "#define B_VALUE 2\n"}};
    }
    void TearDown() override
    {
        FxSetTextCacheFolder("");
        EffectDiskCacheTest::TearDown();
    }
    t_result Preprocess()
    {
        // The define points into m_define, so a test changes the next run by assigning to that
        // member.
        const D3DXMACRO defines[] = {{"DEF", m_define.c_str()}, {nullptr, nullptr}};
        const std::string source = "#include \"a.fxh\"\nfloat C = DEF;\n";
        t_result result;
        result.ok = PreprocessEffect(source.data(), UINT(source.size()), defines, &m_include, "main.fx", &result.text,
                                     &result.errors);
        // This has to hold for a text read from its entry as well as for one preprocessed afresh
        // or failed.
        EXPECT_EQ(m_include.open, 0) << "every include closed again";
        return result;
    }
    // What the same preprocessing gives with the text cache off.
    t_result Fresh()
    {
        // With the text folder unset the entry is neither read nor replaced, so a stale one is
        // still there for the cached run that follows.
        FxSetTextCacheFolder("");
        t_result result = Preprocess();
        FxSetTextCacheFolder(m_texts);
        return result;
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> entries;
        for (const auto& file : std::filesystem::directory_iterator(m_texts))
            entries.push_back(file.path().string());
        return entries;
    }
    std::string m_texts, m_define = "3";
    CMemoryInclude m_include;
};

TEST_F(EffectTextCacheTest, ATextIsReadBackFromItsEntryWhileItsSourceDefinesAndIncludesStayTheSame)
{
    const t_result first = Preprocess();
    ASSERT_TRUE(first.ok) << first.errors;
    EXPECT_NE(first.text.find("float A = 2;"), std::string::npos) << first.text;
    const std::vector<std::string> entries = Entries();
    // One entry covers the main text together with both includes.
    ASSERT_EQ(entries.size(), 1u);

    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(entries[0], old_time);
    t_result again;
    EXPECT_EQ(Logged([&] { again = Preprocess(); }), "");
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.text, first.text);
    EXPECT_EQ(std::filesystem::last_write_time(entries[0]), old_time) << "read, not preprocessed and written again";
}

TEST_F(EffectTextCacheTest, ATextIsPreprocessedAgainWhenAnIncludeOrADefineChangesOrItsEntryIsDamaged)
{
    ASSERT_TRUE(Preprocess().ok);
    const std::string entry = Entries().at(0);
    // The cases build on one another and must keep their order. The first run stores B_VALUE 2 and
    // case one replaces that with 5, so going back to 2 is stale again. DEF 4 logs nothing because
    // it has an entry of its own, which leaves the one for DEF 3 to be cut to 12 bytes and
    // selected again. In the last case the include is gone, and the old entry must not hide that
    // failure.
    const struct {
        const char* what;
        std::function<void()> change;
        const char* logged;  // a part of the log line, or empty for none
        bool ok;
    } cases[] = {
        {"a nested include changed", [&] { m_include.files["b.fxh"] = "#define B_VALUE 5\n"; }, "stale entry", true},
        {"an include changed back", [&] { m_include.files["b.fxh"] = "#define B_VALUE 2\n"; }, "stale entry", true},
        {"another define", [&] { m_define = "4"; }, "", true},
        {"the entry damaged", [&] { WriteBytes(entry, ReadBytes(entry).substr(0, 12)); m_define = "3"; },
         "damaged entry", true},
        {"an include gone", [&] { m_include.files.erase("b.fxh"); }, "stale entry", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const t_result fresh = Fresh();
        t_result cached;
        const std::string log = Logged([&] { cached = Preprocess(); });
        EXPECT_EQ(cached.ok, c.ok) << cached.errors;
        EXPECT_EQ(cached.text, fresh.text);
        EXPECT_EQ(cached.errors, fresh.errors);
        // An empty string stands for no log line, and then stderr has to be empty altogether.
        if (*c.logged)
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
}

}  // namespace
