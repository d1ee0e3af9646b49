// The core's services on a started core: paths, files and streams, the
// record pool, child processes, logging, scenes and the rendering operations.
#include "startup_fixture.h"

#include "core/streams/stream_helpers.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/kernel/kernel.h"
#include "foundation/os/dir.h"
#include "script/server/script_server.h"

#include <gmock/gmock.h>

namespace core_test {
namespace {

using testing::HasSubstr;

// The services are exercised against real files in a temporary folder, with test components
// standing behind the core. ServicesTest starts a core before each of its tests; the components
// note their calls in a journal and take their behaviour from Settings(), so a test changes the
// settings first, calls the core, then compares the journal or the log. Log checks take the number
// of lines as a mark beforehand and look only at what came after it. JoinRootPath is a free
// function and is checked without a core.
TEST(JoinRootPath, JoinsWithOneSeparator)
{
    // The joiner adds a backslash unless the root already ends in a separator of either kind:
    // "C:\" and "/" stay as they are, "/tmp/run" gets one. An empty root gets one too, which gives
    // "\core.ini".
    const struct {
        const char* root;
        const char* rest;
        const char* joined;
    } cases[] = {
        {"/tmp/run", "PROFILES", "/tmp/run\\PROFILES"},
        {"C:\\", "PROFILES", "C:\\PROFILES"},
        {"/", "core.ini", "/core.ini"},
        {"", "core.ini", "\\core.ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinRootPath(c.root, c.rest), c.joined) << c.root;
}

class ServicesTest : public StartupTest {
protected:
    void SetUp() override
    {
        // The data has to be on disk before StartCore runs. A failed ASSERT in SetUp makes the
        // test framework skip the test body, so the tests can use m_engine without checking it.
        StartupTest::SetUp();
        WriteStartableData();
        ASSERT_EQ(StartCore(), 1);
    }
    // The log's lines from the mark on.
    std::vector<std::string> LogSince(size_t mark) const
    {
        std::vector<std::string> texts = LogTexts();
        // The mark is limited to the number of lines: with a mark of 5 and 3 lines the result is
        // empty, where begin() + 5 would be undefined.
        return std::vector<std::string>(texts.begin() + std::min(mark, texts.size()), texts.end());
    }
};

TEST_F(ServicesTest, FindFileSearchesTheRootThenTheAlternateDataPath)
{
    Write("DATA/here.txt", "x");
    Write("alt/DATA/there.txt", "y");
    // SetFileTimes takes nanoseconds, while FindFile below gives whole seconds. The cast makes the
    // product 64 bits wide; it would overflow a 32-bit int.
    ASSERT_EQ(SetFileTimes((m_dir / "alt/DATA/there.txt").c_str(), int64_t(1234567890) * 1000000000), 1);
    int64_t time = 0;
    EXPECT_EQ(m_engine->FindFile("DATA\\here.txt", &time), 1);
    // The file exists only under alt, so this miss shows that the hit two lines down comes from
    // the attribute just set. It takes effect on the running core without a restart.
    EXPECT_EQ(m_engine->FindFile("DATA\\there.txt", &time), 0);
    m_engine->GetAttributes()->AddString("Data\\alternate datapath", (m_dir / "alt").c_str());
    EXPECT_EQ(m_engine->FindFile("data\\THERE.txt", &time), 1);
    EXPECT_EQ(time, 1234567890);
    EXPECT_EQ(m_engine->FindFile("DATA\\*.txt", &time), 1) << "wildcards match";
    EXPECT_EQ(m_engine->FindFile((m_dir / "DATA/here.txt").c_str(), &time), 1) << "a host path as it is";
    EXPECT_EQ(m_engine->FindFile("DATA\\nothing.txt", &time), 0);

    uint64_t file_time = 0;
    EXPECT_EQ(m_engine->GetFileTime((m_dir / "alt/DATA/there.txt").c_str(), &file_time), 1);
    // The first number is the distance from 1601 to 1970 in 100-ns steps. The second is 1234567890
    // seconds times 10,000,000 steps.
    EXPECT_EQ(file_time, 116444736000000000ull + 12345678900000000ull) << "100-ns steps since 1601";
    EXPECT_EQ(m_engine->GetFileTime("no such file", &file_time), 0);
    // A failed query sets the time to 0, so the earlier result does not linger in the caller's
    // variable.
    EXPECT_EQ(file_time, 0u);
    EXPECT_EQ(m_engine->DeleteFile((m_dir / "DATA/here.txt").c_str()), 1);
    EXPECT_EQ(m_engine->DeleteFile((m_dir / "DATA/here.txt").c_str()), 0);
}

TEST_F(ServicesTest, LoadFileGivesTheDiskTimeOfTheFileItRead)
{
    Write("DATA/timed.bin", "abc");
    // The extra 500 ns are 5 steps of 100 ns, which the expected time below adds. They show that
    // the part below one second survives.
    ASSERT_EQ(SetFileTimes((m_dir / "DATA/timed.bin").c_str(), int64_t(1234567890) * 1000000000 + 500), 1);
    int32_t size = 0;
    uint64_t file_time = 1;
    std::unique_ptr<uint8_t[]> data = m_engine->LoadFile("data\\TIMED.bin", &size, &file_time);
    ASSERT_TRUE(data);
    EXPECT_EQ(size, 3);
    uint64_t stated = 0;
    ASSERT_EQ(m_engine->GetFileTime((m_dir / "DATA/timed.bin").c_str(), &stated), 1);
    EXPECT_EQ(file_time, stated);
    EXPECT_EQ(file_time, 116444736000000000ull + 12345678900000000ull + 5) << "100-ns steps since 1601";
    EXPECT_FALSE(m_engine->LoadFile("DATA\\missing.bin", &size, &file_time));
    EXPECT_EQ(file_time, 0u);
}

// A mounted file system whose one file is shorter than its size says.
class CShortFileSystem : public CFileSystem {
public:
    CShortFileSystem() : CFileSystem(nullptr) {}
    int Init(const char*) override { return 1; }
    void Shutdown() override {}
    const char* GetName() override { return "short"; }
    int IsArchive() override { return 1; }
    FSHandle Open(const char* path, const char*) override
    {
        // Each successful Open allocates a handle, which Close deletes. The comparison is exact,
        // so only the upper-case name opens.
        return std::string(path) == "SHORT.BIN" ? new t_fs_file : nullptr;
    }
    int FileExists(const char* path) override { return std::string(path) == "SHORT.BIN"; }
    int Close(FSHandle file) override
    {
        delete file;
        return 1;
    }
    long Tell(FSHandle) override { return 0; }
    long Size(FSHandle) override { return 100; }
    int Seek(FSHandle, long, int) override { return 0; }
    int Rewind(FSHandle) override { return 1; }
    // Any request for more than ten bytes is answered with 10, and the buffer is left untouched.
    // Against the 100 from Size, this is the short read that LoadFile has to notice.
    size_t Read(void*, size_t size, size_t count, FSHandle) override { return size * count > 10 ? 10 : count; }
    size_t Write(const void*, size_t, size_t, FSHandle) override { return 0; }
    int IsBinary(FSHandle) override { return 1; }
    int FindFiles(const char*, CNameList&, int) override { return 1; }
};

TEST_F(ServicesTest, LoadFileGivesTheWholeFileOrNothing)
{
    // The explicit length of 7 is needed because the text contains a zero byte; without it the
    // string would end after "abc".
    Write("DATA/whole.bin", std::string("abc\0def", 7));
    int32_t size = -1;
    std::unique_ptr<uint8_t[]> whole = m_engine->LoadFile("data\\WHOLE.bin", &size);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.get()), size_t(size)), std::string("abc\0def", 7));

    m_engine->GetFileSystem()->Mount(new CShortFileSystem);
    EXPECT_EQ(m_engine->LoadFile("SHORT.BIN", &size), nullptr);
    // The size still held 7 from the good load, so 0 shows that a failed load resets it and offers
    // no partial data.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(m_engine->LoadFile("missing.bin", &size), nullptr);
    const std::vector<std::string> errors = LogTexts(kColourError);
    // Exactly two errors also means that start-up and the good load logged none. The ASSERT guards
    // the indexing below.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "CEngineCore::LoadFile():: SHORT.BIN read 10 of 100 bytes");
    EXPECT_EQ(errors[1], "CEngineCore::LoadFile():: missing.bin file not found");
}

TEST_F(ServicesTest, StreamsReadWhatTheCoreWrote)
{
    for (int compressed : {0, 1}) {
        SCOPED_TRACE(compressed);
        std::unique_ptr<COStream> out = m_engine->CreateOStream("out.bin", compressed);
        ASSERT_NE(out, nullptr);
        out->WriteInt(42);
        out->WriteString("text");
        // The writer is destroyed before the file is opened again, so that the reader finds it
        // complete and closed.
        out.reset();
        std::unique_ptr<CIStream> in = compressed ? m_engine->CreateIStream("out.bin", 1, 1)
                                                  : m_engine->CreateIStreamBin("OUT.BIN");
        ASSERT_NE(in, nullptr);
        in->PushLexer(&g_BinLexer);
        CToken number = in->NextToken();
        CToken text = in->NextToken();
        EXPECT_EQ(number.kind, TK_INTEGER);
        EXPECT_EQ(number.value.i, 42);
        ASSERT_EQ(text.kind, TK_STRING);
        EXPECT_STREQ(text.text, "text");
        text.Clear();
    }
    // This puts a file into DATA so that the folder exists for out.txt; the last check of this
    // test shows that a stream is not created in a missing folder.
    Write("DATA/keep", "");
    std::unique_ptr<COStream> text = m_engine->CreateTextOStream("data\\out.txt");
    ASSERT_NE(text, nullptr);
    text->WriteInt(7);
    text.reset();
    EXPECT_EQ(Read("DATA/out.txt"), "7\n");
    EXPECT_NE(m_engine->CreateIStreamText("DATA\\OUT.TXT"), nullptr);
    EXPECT_EQ(m_engine->CreateIStreamText("DATA\\none.txt"), nullptr);
    EXPECT_EQ(m_engine->CreateOStream("no\\such\\folder\\x.bin", 0), nullptr);
}

TEST_F(ServicesTest, ReSaveSceneGoesThroughASceneOfTheCore)
{
    std::unique_ptr<COStream> source = m_engine->CreateOStream("level.scn", 1);
    ASSERT_NE(source, nullptr);
    // 41 goes in and 42 is read back below, so the number must have passed through the test scene;
    // a plain copy of the file would give 41.
    source->WriteInt(41);
    source.reset();
    // The listener is added before SetScene, so the test's own change is counted. The journal is
    // cleared after it, to hold only the entries of the re-save.
    m_engine->AddEventListener(&m_events);
    CBaseObject current;
    m_engine->SetScene(&current);
    Journal().clear();

    EXPECT_EQ(m_engine->ReSaveScene((m_dir / "level.scn").c_str(), "plain.scn", 0), 1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"scene Read 1 0 current for scripts", "scene PrepareForSave",
                                                   "scene Write 0 1 0", "delete scene"}));
    EXPECT_EQ(m_events.m_counts[CE_SCENE_CHANGED], 3) << "once by the test, twice by ReSaveScene";
    EXPECT_EQ(m_engine->GetScene(), &current);
    std::unique_ptr<CIStream> written = m_engine->CreateIStreamBin("plain.scn");
    ASSERT_NE(written, nullptr);
    written->PushLexer(&g_BinLexer);
    EXPECT_EQ(written->NextToken().value.i, 42);

    // The same through the core's command path, to a compressed target.
    CNTuple::t_item path_items[1];
    CNTuple path(path_items, 1);
    path.SetString(0, "ReSaveScene");
    CNTuple::t_item arg_items[3];
    CNTuple args(arg_items, 3);
    const std::string level = m_dir / "level.scn";
    args.SetString(0, level.c_str());
    args.SetString(1, "packed.scn");
    args.SetInt(2, 1);
    CNTuple::t_item result_items[1];
    CNTuple result(result_items, 1);
    EXPECT_EQ(m_engine->CoreCVarCall(path, args, result), 1);
    // The result is read from the array itself: the tuple works on the storage that the caller
    // gave it.
    EXPECT_EQ(result_items[0].value.i, 1);
    EXPECT_NE(m_engine->CreateIStream("packed.scn", 1, 1), nullptr);
    CNTuple two(arg_items, 2);
    EXPECT_EQ(m_engine->CoreCVarCall(path, two, result), 0) << "three arguments or none";

    // The test scene now refuses to read, and this stays so for the calls below. All three return
    // 0, so only the log tells the causes apart. "Cannot create" still appears, so the attempt to
    // create the target does not depend on a successful read.
    Settings().scene_read = 0;
    EXPECT_EQ(m_engine->ReSaveScene(level.c_str(), "never.scn", 0), 0);
    EXPECT_EQ(m_engine->ReSaveScene("missing.scn", "never.scn", 0), 0);
    EXPECT_EQ(m_engine->ReSaveScene(level.c_str(), "no\\folder\\x.scn", 0), 0);
    EXPECT_TRUE(InOrder(LogTexts(kColourError), {"Error loading \"missing.scn\"",
                                                 "Cannot create \"" + m_dir.Path() + "\\no\\folder\\x.scn\""}));
    // The scene is a local object, so the core has to let go of it before the test returns.
    m_engine->SetScene(nullptr);
}

TEST_F(ServicesTest, RunProcessLogsTheChildsOutputAsItCame)
{
    const size_t mark = LogTexts().size();
    // The child prints 600 zeros and no line end. With at most 255 characters in a log entry, that
    // takes at least three entries, for example 255, 255 and 90, which joined must give the whole
    // output.
    EXPECT_EQ(m_engine->RunProcess("printf %0600d 0"), 1);
    std::string all;
    std::vector<std::string> chunks = LogSince(mark);
    for (const std::string& chunk : chunks) {
        EXPECT_LE(chunk.size(), 255u);
        all += chunk;
    }
    EXPECT_GE(chunks.size(), 3u);
    EXPECT_EQ(all, std::string(600, '0'));
    EXPECT_EQ(m_engine->RunProcess("/no/such/program"), 0);
}

TEST_F(ServicesTest, LongLogLinesAreCutAndLongCommandsRefused)
{
    const std::string long_text(5000, 'x');
    const size_t mark = LogTexts().size();
    m_engine->LogF("%s", long_text.c_str());
    // A cut command would run another command than the caller built.
    EXPECT_EQ(m_engine->ExecuteCommand("run %s", long_text.c_str()), 0);
    std::vector<std::string> lines = LogSince(mark);
    ASSERT_EQ(lines.size(), 2u);
    // A log line is cut to one less than kFormatSize, which leaves room for the closing zero.
    EXPECT_EQ(lines[0], std::string(CEngineCore::kFormatSize - 1, 'x'));
    EXPECT_EQ(lines[1], "CShell::ExecuteCommand: unable to execute command (length limit exceed)");
}

TEST_F(ServicesTest, RenderingOperationsReachTheComponents)
{
    m_engine->AddEventListener(&m_events);
    EXPECT_EQ(m_engine->QueryDevice(1, 2, nullptr), 0) << "no device yet";
    // The settings are made before CreateRenderDevice, as the capabilities are queried from the
    // device that it creates.
    Settings().hw_instancing = 1;
    Settings().nv_query = 1;
    Settings().nv32 = 1;
    Journal().clear();
    CBaseObject* device = m_engine->CreateRenderDevice();
    ASSERT_EQ(m_engine->LogHWCaps(device), 1);
    EXPECT_EQ(m_events.m_counts[CE_DEVICE_READY], 1);
    EXPECT_EQ(Journal().front(), "renderer Init device");
    EXPECT_EQ(JournalLines("render_device Load").size(), 23u + 1u) << "the debug shaders and the white texture";
    // Only the renderer's Init entry is kept. The 24 load entries have been counted and would
    // otherwise fill the exact comparison below.
    Journal().resize(1);
    EXPECT_NE(GetKernelCore()->GetDisplayDevice(), nullptr);

    int32_t answer = 0;
    EXPECT_EQ(m_engine->QueryDevice(3, 4, &answer), 1);
    EXPECT_EQ(answer, 304);
    m_engine->LoadDeferredTextures(5);
    EXPECT_EQ(m_engine->ResetComponentState(), 1);
    EXPECT_EQ(m_engine->RenderScene(7, 8, 1), 1);
    // The static_cast is unchecked and holds only because the game behind the core is the test's
    // own class.
    auto* game = static_cast<CTestGameIface*>(QueryCoreIface<CGameIface>(m_engine->GetGame()));
    game->m_running = 1;
    game->m_time = 2.5f;
    // Between the two RenderScene calls the last argument goes from 1 to 0 and the game starts
    // running. The journal expects the occluder steps and flags 3 for the earlier call, and a lone
    // Render with flags 2 for this one.
    EXPECT_EQ(m_engine->RenderScene(7, 8, 0), 1);
    EXPECT_EQ(m_engine->GetGameInt(), 1);
    EXPECT_EQ(m_engine->GetGameFloat(), 2.5f);
    EXPECT_EQ(Journal(), (std::vector<std::string>{
                             "renderer Init device",
                             "render_device LoadDeferredTextures 5",
                             "renderer FlushCaches",
                             "soundsys_null ResetOcclusionCache",
                             "scene_renderer DrawOccluders",
                             "scene_renderer BuildOcclusionMap",
                             "scene_renderer Render 7 8 flags 3 with core render",
                             "scene_renderer Render 7 8 flags 2 with core render",
                         }));
    struct CTarget : IRenderParamsTarget {
        void SetFovX(float fov) override { x = fov; }
        void SetFovY(float fov) override { y = fov; }
        float x = 0, y = 0;
    } target;
    // The target starts at zero, so 90 and 73 must come from the core; they are the defaults of
    // fovx and fovy.
    m_engine->FillRenderParams(&target);
    EXPECT_EQ(target.x, 90.0f);
    EXPECT_EQ(target.y, 73.0f);
    EXPECT_EQ(m_engine->CheckCoreRender(), 1);
}

TEST_F(ServicesTest, LogHWCapsLogsTheDeviceCapabilities)
{
    Write("core.exec", CoreExec("OnDeviceInit { DbgPrint(0, \"device init\"); }\n"));
    ForgetProfile();
    // SetUp has already started a core with the standard script, so that core is destroyed and
    // another started to pick up the new core.exec with its OnDeviceInit handler.
    m_engine.reset();
    ASSERT_EQ(StartCore(), 1);
    // The rows fix which capability wins. HW instancing hides the ATI variant when both are set.
    // NV shadow mapping needs its query and at least one of the two depths; row three leaves both
    // unset, so ATI is reported instead. In the last row the depths are set but both queries fail,
    // so neither is logged. The script's "device init" comes last each time.
    const struct {
        t_component_settings caps;
        std::vector<std::string> lines;
    } cases[] = {
        {{.hw_instancing = 1, .ati_instancing = 1}, {"HW instancing supported", "\"device init\""}},
        {{.ati_instancing = 1, .nv_query = 1, .nv16 = 1, .nv32 = 0},
         {"ATI HW instancing hack supported", "NV HW-shadow mapping supported: smap16(1), smap32(0)",
          "\"device init\""}},
        {{.nv_query = 1, .ati_query = 1, .ati16 = 0, .ati32 = 1},
         {"ATI DST shadow mapping supported: smap16(0), smap32(1)", "\"device init\""}},
        {{.nv_query = 0, .nv32 = 1, .ati_query = 0, .ati32 = 1}, {"\"device init\""}},
    };
    for (const auto& c : cases) {
        // The whole structure is replaced, so no capability carries over from the row before, and
        // a new device is created for each row.
        Settings() = c.caps;
        const size_t mark = LogTexts().size();
        ASSERT_EQ(m_engine->LogHWCaps(m_engine->CreateRenderDevice()), 1);
        EXPECT_EQ(LogSince(mark), c.lines);
    }
}

} // namespace
} // namespace core_test
