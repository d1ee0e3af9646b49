// The shader cache on the headless Direct3D device, with scripts in a
// temporary working folder: sharing by path, the fallback shader, reloading
// touched scripts, custom shaders, deletion with holders, the dump and the
// end; the order of a device reset on a device that records state blocks;
// and the shader pool.
#include "core/server/core_factory.h"
#include "foundation/io/istream.h"
#include "foundation/rtti/rtti.h"
#include "render/shader/shader.h"
#include "render/shader/shader_cache.h"
#include "render/shader/shader_pool.h"
#include "support/render/recording_rend_device.h"
#include "texture_fixture.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>

namespace render_test {
namespace {

using testing::HasSubstr;

// Exercises a shader cache through handles: a test writes small scripts, asks the device or the
// cache for them, then checks the handle, the reference count, the entry's path and the logged
// text. The fixture registers the factories and writes the fallback script before it makes the
// device, so a load that fails has something to fall back on. Handles stay the same while the
// shader object behind them may be replaced, so the tests fetch the object again after a reload.
// The reset test builds its own device and cache, and the pool test needs neither.
constexpr const char* kOnePass = "{ STAGE MTEX BLEND ONE ZERO 0 { } }";
constexpr const char* kTwoPasses = "{ STAGE MTEX BLEND ONE ZERO 0 { } STAGE MTEX BLEND ONE ONE 0 { } }";

// A custom shader that reads one token of its own.
class CCustomTestShader : public CShader {
public:
    // The token taken here is the "x" in { CUSTOMSHADER "custom_test" "x" }, which follows the
    // factory's name.
    bool Init(CIStream* stream, CShader**, const ShaderSymbolSources&, int) override
    {
        stream->NextToken().Clear();
        return true;
    }
};

class ShaderCacheTest : public FilesDeviceTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the lines below use its core and its working folder.
        FilesDeviceTest::SetUp();
        m_core->RegisterFactory(new CFunctionFactory("custom_test", [] { return new CCustomTestShader; }));
        // A factory that exists but makes no CShader, to tell that failure from a factory name
        // that is not registered.
        m_core->RegisterFactory(new CFunctionFactory("not_a_shader", [] { return new CBaseObject; }));
        WriteShader("invalid_shader", kOnePass);
        MakeDevice();
        // Drops what was logged during setup, so that later checks see a test's own lines.
        TakeLines();
    }
    CShaderCache* Cache() { return m_device->GetShaderCache(); }
    // Writes DATA\SHADERS\<name>.shader.
    void WriteShader(const std::string& name, const std::string& text) { Write("DATA/SHADERS/" + name + ".shader", text); }
    // Sets the script's file time ahead by the seconds (no waiting for the clock).
    void Touch(const std::string& name, int seconds)
    {
        const std::filesystem::path path = m_dir / ("DATA/SHADERS/" + name + ".shader");
        // The offset is added to the time of the last write, not to the time of an earlier touch:
        // writing the script again starts over from the current time.
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
    }
    // The entry is used without a null check, so the handle must name a live entry.
    int32_t References(ShaderHandle handle) { return Cache()->GetEntry(handle)->references; }
};

TEST_F(ShaderCacheTest, OnePathIsSharedUntilItsLastRelease)
{
    WriteShader("shared", kOnePass);
    const ShaderHandle first = m_device->LoadShader("DATA\\SHADERS\\shared.shader");
    ASSERT_NE(first, 0u);
    EXPECT_EQ(m_device->LoadShader("DATA\\SHADERS\\shared.shader"), first);
    EXPECT_EQ(References(first), 2);
    EXPECT_EQ(Cache()->GetEntryCount(), 1);
    EXPECT_STREQ(Cache()->GetEntryPath(first), "DATA\\SHADERS\\shared.shader");
    EXPECT_STREQ(m_device->GetShaderObject(first)->GetName(), "DATA\\SHADERS\\shared.shader");
    EXPECT_EQ(m_device->GetShaderFromHandle(first), m_device->GetShaderObject(first));
    EXPECT_EQ(m_device->GetShaderEffect(first), nullptr) << "not an effect shader";
    EXPECT_EQ(m_device->AddRefShader(first), first);
    // Two loads and one AddRefShader make three references. The third release brings the count to
    // 0, and the entry goes with its shader.
    for (int i = 0; i < 3; ++i)
        m_device->ReleaseShader(first);
    EXPECT_EQ(m_device->GetShaderObject(first), nullptr);
    EXPECT_EQ(Cache()->GetEntryCount(), 0);
    // Paths are compared byte by byte (the file system finds both).
    const ShaderHandle lower = m_device->LoadShader("DATA\\SHADERS\\shared.shader");
    const ShaderHandle upper = m_device->LoadShader("DATA\\SHADERS\\SHARED.shader");
    EXPECT_NE(lower, upper);
    EXPECT_EQ(Cache()->GetEntryCount(), 2);
    EXPECT_EQ(Errors(), "");
    m_device->ReleaseShader(lower);
    m_device->ReleaseShader(upper);
}

TEST_F(ShaderCacheTest, AShaderThatCannotLoadGivesTheFallbackAndWithoutItNothing)
{
    // NOPE is no blend factor, so this script opens but does not read; missing.shader below covers
    // the script that does not open.
    WriteShader("broken", "{ STAGE MTEX BLEND NOPE }");
    const ShaderHandle broken = m_device->LoadShader("DATA\\SHADERS\\broken.shader");
    EXPECT_THAT(Errors(), HasSubstr("error loading shader \"DATA\\SHADERS\\broken.shader\""));
    ASSERT_NE(broken, 0u);
    // The entry is filed under the fallback's path, not the path asked for. That is why the
    // missing script below gets the same handle and raises the count to 2.
    EXPECT_STREQ(Cache()->GetEntryPath(broken), kFallbackShader);
    const ShaderHandle missing = m_device->LoadShader("DATA\\SHADERS\\missing.shader");
    EXPECT_THAT(Errors(), HasSubstr("Cannot open shader \"DATA\\SHADERS\\missing.shader\""));
    EXPECT_EQ(missing, broken);
    EXPECT_EQ(References(broken), 2);
    // Both references must go before the file is removed below: a fallback still in the cache
    // could be shared again without reading its file.
    m_device->ReleaseShader(broken);
    m_device->ReleaseShader(missing);

    std::filesystem::remove(m_dir / "DATA/SHADERS/invalid_shader.shader");
    EXPECT_EQ(m_device->LoadShader("DATA\\SHADERS\\broken.shader"), 0u);
    EXPECT_EQ(Cache()->GetEntryCount(), 0);
}

TEST_F(ShaderCacheTest, ATouchedScriptIsReadAgainOnceAndHoldersSeeTheNewShader)
{
    WriteShader("changing", kOnePass);
    WriteShader("steady", kOnePass);
    const ShaderHandle changing = m_device->LoadShader("DATA\\SHADERS\\changing.shader");
    const ShaderHandle steady = m_device->LoadShader("DATA\\SHADERS\\steady.shader");
    // The object's address is kept to show that reloading one script leaves the other shader in
    // place.
    CShader* untouched = m_device->GetShaderObject(steady);
    EXPECT_TRUE(Cache()->ReloadChanged());
    EXPECT_EQ(m_device->GetShaderObject(changing)->GetPassCount(), 1);

    WriteShader("changing", kTwoPasses);
    Touch("changing", 10);
    EXPECT_TRUE(Cache()->ReloadChanged());
    // The handle is unchanged but the object is new, so a CShader pointer taken before a reload
    // must be fetched again through its handle.
    CShader* reloaded = m_device->GetShaderObject(changing);
    EXPECT_EQ(reloaded->GetPassCount(), 2);
    EXPECT_STREQ(reloaded->GetName(), "DATA\\SHADERS\\changing.shader");
    EXPECT_EQ(m_device->GetShaderObject(steady), untouched);
    EXPECT_TRUE(Cache()->ReloadChanged());
    EXPECT_EQ(m_device->GetShaderObject(changing), reloaded) << "read again only once";

    // A script that no longer reads keeps the old shader.
    WriteShader("changing", "{ STAGE");
    // Writing the script set its time back to about now, so 20 seconds puts it well past the 10 of
    // the first touch. With 10 again, the two times would differ just by the moment between the
    // writes.
    Touch("changing", 20);
    // The result is true even though the script fails to read; the failure shows in the log alone.
    EXPECT_TRUE(Cache()->ReloadChanged());
    EXPECT_THAT(Errors(), HasSubstr("error loading shader \"DATA\\SHADERS\\changing.shader\""));
    EXPECT_EQ(m_device->GetShaderObject(changing), reloaded);
    m_device->ReleaseShader(changing);
    m_device->ReleaseShader(steady);
}

TEST_F(ShaderCacheTest, CustomShadersComeFromScriptsAndFactories)
{
    WriteShader("custom", "{ CUSTOMSHADER \"custom_test\" \"x\" }");
    const ShaderHandle scripted = m_device->LoadShader("DATA\\SHADERS\\custom.shader");
    EXPECT_NE(dynamic_cast<CCustomTestShader*>(m_device->GetShaderObject(scripted)), nullptr);

    const ShaderHandle made = m_device->CreateCustomShader("instance", "custom_test");
    ASSERT_NE(made, 0u);
    EXPECT_NE(dynamic_cast<CCustomTestShader*>(m_device->GetShaderObject(made)), nullptr);
    EXPECT_STREQ(m_device->GetShaderObject(made)->GetName(), "instance");
    // The instance name is the key: a second call with "instance" shares the entry and raises its
    // count to 2.
    EXPECT_EQ(m_device->CreateCustomShader("instance", "custom_test"), made);
    EXPECT_EQ(References(made), 2);
    EXPECT_STREQ(Cache()->GetEntry(made)->source.GetText(), "custom_test");
    // Unlike a script that fails to load, a custom shader that cannot be made gives 0 and not the
    // fallback. Neither failure leaves an entry, so the count below stays at 2.
    EXPECT_EQ(m_device->CreateCustomShader("other", "not_a_shader"), 0u);
    EXPECT_EQ(m_device->CreateCustomShader("other", "no_such_factory"), 0u);
    EXPECT_EQ(Cache()->GetEntryCount(), 2);
    m_device->ReleaseShader(scripted);
    m_device->ReleaseShader(made);
    m_device->ReleaseShader(made);
}

TEST_F(ShaderCacheTest, DeletingAHeldShaderReportsItAndItsHandlesNameNothing)
{
    WriteShader("held", kOnePass);
    const ShaderHandle held = m_device->LoadShader("DATA\\SHADERS\\held.shader");
    m_device->AddRefShader(held);
    // Deletion does not wait for the two references; it reports their number and removes the entry
    // anyway.
    Cache()->DeleteShader(held);
    EXPECT_THAT(Errors(), HasSubstr("CShaderCache::DeleteShader: shader \"DATA\\SHADERS\\held.shader\" stil referenced (2)"));
    EXPECT_EQ(m_device->GetShaderObject(held), nullptr);
    EXPECT_EQ(m_device->AddRefShader(held), 0u);
    m_device->ReleaseShader(held);  // a dead handle: nothing
    EXPECT_EQ(Cache()->GetEntryCount(), 0);
    // Loading it again makes a new entry under a new handle.
    const ShaderHandle again = m_device->LoadShader("DATA\\SHADERS\\held.shader");
    // The new handle must differ, or the holders of the dead one would reach a shader they never
    // asked for.
    EXPECT_NE(again, held);
    m_device->ReleaseShader(again);
}

TEST_F(ShaderCacheTest, TheDumpAndTheEndReportWhatIsHeld)
{
    // b is written and loaded before a, so a listing in load order would fail the checks below.
    WriteShader("b", kOnePass);
    WriteShader("a", kOnePass);
    const ShaderHandle b = m_device->LoadShader("DATA\\SHADERS\\b.shader");
    const ShaderHandle a = m_device->LoadShader("DATA\\SHADERS\\a.shader");
    m_device->AddRefShader(a);
    m_device->DumpShaders();
    // The total counts shaders, not references: 2 here, although the references add up to 3.
    EXPECT_THAT(TakeLines(), HasSubstr("------ loaded shaders ------\n"
                                       "shader \"DATA\\SHADERS\\a.shader\", refcnt 2\n"
                                       "shader \"DATA\\SHADERS\\b.shader\", refcnt 1\n"
                                       "2 total shader(s) loaded\n"));
    CShader* shader = m_device->GetShaderObject(b);
    ASSERT_NE(shader, nullptr);
    // The references are left unreleased on purpose, so that the end has holders to report.
    Cache()->Done();
    EXPECT_THAT(TakeLines(), HasSubstr("CShaderCache::Done(): shaders still referenced:\n"
                                       "DATA\\SHADERS\\a.shader 2\n"
                                       "DATA\\SHADERS\\b.shader 1\n"));
    // The shaders went after the report; their holders' handles name nothing.
    EXPECT_EQ(m_device->GetShaderObject(a), nullptr);
    EXPECT_EQ(Cache()->GetEntryCount(), 0);
}

// A recording device whose state blocks are numbered stand-ins (never dereferenced); it records
// the blocks it deletes.
class CBlockDevice : public CRecordingRendDevice {
public:
    using CRecordingRendDevice::CRecordingRendDevice;
    int BeginStateBlock() override { return 1; }
    // The counter is raised first, so the blocks are 16, 32, 48 and so on: never null, all
    // distinct, and a larger number means a later recording.
    IDirect3DStateBlock9* EndStateBlock() override { return reinterpret_cast<IDirect3DStateBlock9*>(++m_made * 16); }
    int ApplyStateBlock(IDirect3DStateBlock9*) override { return 1; }
    int CaptureStateBlock(IDirect3DStateBlock9*) override { return 1; }
    int DeleteStateBlock(IDirect3DStateBlock9* block) override
    {
        m_deleted.push_back(reinterpret_cast<uintptr_t>(block));
        return 1;
    }
    uintptr_t m_made = 0;
    std::vector<uintptr_t> m_deleted;
};

TEST_F(ShaderCacheTest, ADeviceResetReleasesAndRecordsEveryShadersBlocksInKeyOrder)
{
    WriteShader("b", kOnePass);
    WriteShader("a", kOnePass);
    // The device is declared before the cache, so the cache is destroyed first, while its device
    // still exists.
    CBlockDevice device(m_core.get());
    CShaderCache cache(&device);
    const ShaderHandle b = cache.GetShader("DATA\\SHADERS\\b.shader");
    const ShaderHandle a = cache.GetShader("DATA\\SHADERS\\a.shader");
    // Reads the pass anew at every call, so it gives the old blocks before the loss and the new
    // ones after the restore.
    const auto blocks = [&](ShaderHandle handle) {
        const t_shader_pass* pass = cache.GetShaderObject(handle)->GetPass(0);
        return std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(pass->apply_block),
                                      reinterpret_cast<uintptr_t>(pass->restore_block)};
    };
    // Taken before the loss, which releases these blocks. If loading records just two blocks a
    // shader, b has 16 and 32, a has 48 and 64, and the expected order is 48, 64, 16, 32: by path,
    // not by age.
    std::vector<uintptr_t> expected = blocks(a);
    for (uintptr_t block : blocks(b))
        expected.push_back(block);
    ASSERT_TRUE(cache.DeviceLost());
    std::vector<uintptr_t> deleted;
    for (uintptr_t block : device.m_deleted) {
        // Null blocks passed for deletion are left out; the order of the real ones is what counts.
        if (block)
            deleted.push_back(block);
    }
    EXPECT_EQ(deleted, expected) << "a's blocks, then b's";
    ASSERT_TRUE(cache.DeviceRestored());
    EXPECT_NE(blocks(a)[0], 0u);
    // At loading b came first and had the lower numbers; now a has them, so the restore follows
    // the paths and not the load order.
    EXPECT_LT(blocks(a)[0], blocks(b)[0]) << "a is recorded first";
    cache.Release(a);
    cache.Release(b);
}

TEST(ShaderPool, HandsOutItsShadersUntilReset)
{
    CShaderPoolImp pool;
    ASSERT_TRUE(pool.Init(2));
    EXPECT_EQ(pool.GetFreeCount(), 2);
    CShader* first = pool.Get();
    ASSERT_NE(first, nullptr);
    // The name marks the shader, so that the check after the reset can tell whether it was
    // cleared.
    first->SetName("used");
    CShader* second = pool.Get();
    EXPECT_NE(second, first);
    // An empty pool gives null and does not grow.
    EXPECT_EQ(pool.Get(), nullptr);
    EXPECT_EQ(pool.GetFreeCount(), 0);
    // Takes back all shaders at once, with no return of single ones. Pointers handed out earlier
    // then name shaders that the next calls give out again, in the same order.
    pool.Reset();
    EXPECT_EQ(pool.Get(), first);
    EXPECT_EQ(first->GetName(), nullptr) << "handed out cleared";
    EXPECT_EQ(pool.Get(), second);
    EXPECT_EQ(pool.Get(), nullptr);
    // The class is matched by the name CShaderPool, although the object is a CShaderPoolImp.
    EXPECT_TRUE(IsKindOfClass(pool.GetRTTI(), "CShaderPool"));
}

} // namespace
} // namespace render_test
