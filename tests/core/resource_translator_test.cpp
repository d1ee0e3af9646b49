// The resource translator on a started core whose translator script hands
// ".tga" and ".dde" files to a handler that upper-cases them through a test
// export of the core: cache names and folders, when the handler runs, the
// refusals of RegExt and the failures of Translate, and definition files
// translated at start-up.
#include "startup_fixture.h"

#include "core/dde/dde_server.h"
#include "core/translator/resource_translator.h"
#include "foundation/os/dir.h"
#include "foundation/os/host_path.h"
#include "foundation/strings/crc32.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace core_test {
namespace {

// Runs the resource translator with a real script handler and checks which file is read, the
// source or its cached copy. A test writes the files the start-up needs, calls Start, and opens
// sources through Open; Translate then picks the handler by extension, and Convert passes both
// paths on to TestConvert, which records the call in Journal and writes the cached file. The
// length of Journal therefore tells how often a translation really ran. Upper-casing makes it
// visible whether a text came through the handler.
constexpr const char* kTranslatorScript = "OnCreate {\n"
                                          "    RegExt(\".tga\", \"Convert\");\n"
                                          "    RegExt(\".dde\", \"Convert\");\n"
                                          "}\n"
                                          "Convert(string src, string dst) {\n"
                                          "    return core.cfunc.TestConvert(param.src, param.dst);\n"
                                          "}\n"
                                          "Other(string src, string dst) { return true; }\n";

// The truth value that Convert returns to the translator. It is a global that outlives a test, so
// SetUp puts it back to 1.
int g_convert_result = 1;

// TestConvert(source, cached): writes the source upper-cased to the cached file → g_convert_result.
int TestConvert(CScriptObject*, t_script_params* params, CScriptValue* result)
{
    // Both values can be read as strings without a check because Start registers the function with
    // exactly two fixed string parameters.
    const char* source = params->values[0].value.s;
    const char* cached = params->values[1].value.s;
    Record(std::string("convert ") + source + " => " + cached);
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> bytes = g_EngineCore->LoadFile(source, &size);
    // The text is built from the size, since the loaded bytes are not assumed to end in a zero.
    std::string text(reinterpret_cast<const char*>(bytes.get()), size_t(size));
    // The characters pass through unsigned char because std::toupper is undefined for negative
    // values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // An ofstream does not create folders, so the one for the cached file has to exist before it
    // is opened.
    MakeDirForFile(cached);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the handler returns. Binary mode keeps line ends as they are.
    std::ofstream(HostPath(cached), std::ios::binary) << text;
    // The result is what the script sees, while the 1 returned below is the function's own status.
    // With 0 here the file has been written all the same, and only the handler reports failure.
    result->value.i = g_convert_result;
    return 1;
}

class TranslatorTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        g_convert_result = 1;
        Write("core.ini", CoreIni("test_renderer", "soundsys_null"));
        Write("DATA/SCRIPTS/resource_translator.script", kTranslatorScript);
    }
    // Starts the core with the core script variables editor_mode and cache_folder.
    void Start(int editor_mode = 0, const std::string& cache_folder = "")
    {
        Write("core.exec", CoreExec("", " int editor_mode = " + std::to_string(editor_mode) +
                                            ";\n string cache_folder = \"" + cache_folder + "\";\n"));
        // The engine is built here by hand because the export has to be registered between
        // construction and Init: definition files are already translated during Init.
        m_engine = std::make_unique<CEngineCore>();
        m_engine->RegisterExportFunc("TestConvert", TestConvert, SV_BOOL, SV_STRING, SV_STRING, SV_PARAMS_FIXED);
        ASSERT_EQ(m_engine->Init(0, 0, nullptr, nullptr), 1);
        m_translator = m_engine->GetResourceTranslator();
        ASSERT_NE(m_translator, nullptr);
        // Drops the calls recorded during the start-up, so the tests count only their own
        // translations.
        Journal().clear();
    }
    // The whole stream the translator opens for the source, or "<null>".
    std::string Open(const char* source, int flags = 0)
    {
        std::unique_ptr<CIStream> stream = m_translator->Translate(source, flags);
        if (!stream)
            return "<null>";
        std::string text;
        // The character stays an int, so that the negative end mark can be told from a byte of the
        // file.
        for (int ch = stream->GetSource()->GetCh(); ch >= 0; ch = stream->GetSource()->GetCh())
            text += char(ch);
        return text;
    }
    // Moves the file's last-write time by the seconds.
    void Touch(const std::string& relative, int seconds)
    {
        const std::filesystem::path path = m_dir / relative;
        // Shifts the existing time instead of waiting: two writes in quick succession could
        // otherwise carry the same time stamp, and the source would not count as newer.
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
    }
    // Builds the expected file name: the upper-case name given, an underscore and the CRC of the
    // whole upper-case source path as eight hex digits. Those nine characters and the terminator
    // take 10 of the 16 bytes. The path enters the CRC, so equal base names in different folders
    // get different names.
    static std::string CachedName(const char* source, const char* name)
    {
        char crc[16];
        std::snprintf(crc, sizeof(crc), "_%08X", Crc32(UpperCaseText(source).c_str()));
        return name + std::string(crc);
    }
    static std::string UpperCaseText(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        return text;
    }

    // Belongs to m_engine and is null until Start has run.
    CResourceTranslator* m_translator = nullptr;
};

TEST_F(TranslatorTest, CachesUnderTheExtensionsFolderAndUsesTheCacheOutsideEditorMode)
{
    Start();
    Write("DATA/TEXTURES/wall.tga", "pixels");
    const char* source = "DATA\\TEXTURES\\wall.tga";
    const std::string cached = "CACHE.tga\\" + CachedName(source, "WALL.TGA");
    // The path can be asked for before the cached file exists; it is worked out from the source
    // name alone.
    EXPECT_EQ(m_translator->GetCachedPath(source), cached);
    EXPECT_EQ(Open(source), "PIXELS");
    EXPECT_EQ(Journal(), std::vector<std::string>{std::string("convert ") + source + " => " + cached});
    EXPECT_TRUE(InOrder(LogTexts(), {"Performing resource translation \"" + std::string(source) + "\" => \"" + cached}));
    EXPECT_EQ(Read("CACHE.tga/" + CachedName(source, "WALL.TGA")), "PIXELS");

    // A newer source does not matter outside editor mode: the cached file is used as it is.
    Write("DATA/TEXTURES/wall.tga", "repainted");
    Touch("DATA/TEXTURES/wall.tga", 10);
    EXPECT_EQ(Open(source), "PIXELS");
    // Still the one call from the first Open, so the second was served from the cache.
    EXPECT_EQ(Journal().size(), 1u);

    // The same base name in another folder has a cache file of its own.
    Write("DATA/OTHER/wall.tga", "bricks");
    const char* other = "DATA\\OTHER\\wall.tga";
    EXPECT_NE(m_translator->GetCachedPath(other), cached);
    EXPECT_EQ(Open(other), "BRICKS");
    EXPECT_EQ(Open(source), "PIXELS");

    // Without a handler for the extension the source itself is read; nothing found is null.
    Write("DATA/notes.txt", "as is");
    EXPECT_EQ(Open("DATA\\notes.txt"), "as is");
    // The extension has a handler here, but the source is missing: the answer is null, and the
    // check below shows that no error is logged for it.
    EXPECT_EQ(Open("DATA\\TEXTURES\\none.tga"), "<null>");
    EXPECT_EQ(LogTexts(kColourError), std::vector<std::string>{});
}

TEST_F(TranslatorTest, EditorModeTranslatesANewerSourceAgain)
{
    Start(1, "cache_root");
    Write("DATA/TEXTURES/sky.tga", "blue");
    const char* source = "DATA\\TEXTURES\\sky.tga";
    const std::string cached = m_translator->GetCachedPath(source);
    EXPECT_EQ(cached, "cache_root\\CACHE.tga\\" + CachedName(source, "SKY.TGA"));
    EXPECT_EQ(Open(source), "BLUE");
    EXPECT_TRUE(DirExists((m_dir / "cache_root/CACHE.tga").c_str())) << "editor mode makes the cache folder";
    // Opened again with the source unchanged, so even editor mode has no reason to translate.
    EXPECT_EQ(Open(source), "BLUE");
    EXPECT_EQ(Journal().size(), 1u) << "an up-to-date cache is used";

    Write("DATA/TEXTURES/sky.tga", "grey");
    Touch("DATA/TEXTURES/sky.tga", 10);
    EXPECT_EQ(Open(source), "GREY");
    EXPECT_EQ(Journal().size(), 2u);
    // The old copy is reported as invalid before the new translation is announced.
    EXPECT_TRUE(InOrder(LogTexts(), {"Invalidating cached resource \"" + std::string(source) + "\" (\"" + cached +
                                         "\")",
                                     "Performing resource translation"}));
}

TEST_F(TranslatorTest, AnyNonZeroEditorModeIsEditorMode)
{
    // Uses -1 so that a test for exactly 1, or for values above 0, would be caught.
    Start(-1, "cache_root");
    EXPECT_TRUE(DirExists((m_dir / "cache_root").c_str())) << "the start-up makes the cache folder";
    bool header = false;
    // Must hold before the loop, since the directory iterator throws when the folder does not
    // exist.
    ASSERT_TRUE(std::filesystem::is_directory(m_dir / "PROFILES"));
    // Searches all levels, so the test does not depend on the folder in which the header is
    // placed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir / "PROFILES"))
        header = header || entry.path().filename() == "dde.h";
    EXPECT_TRUE(header) << "the start-up writes the definitions' header";
    Write("DATA/TEXTURES/sky.tga", "blue");
    const char* source = "DATA\\TEXTURES\\sky.tga";
    EXPECT_EQ(Open(source), "BLUE");
    EXPECT_TRUE(DirExists((m_dir / "cache_root/CACHE.tga").c_str()));
    Write("DATA/TEXTURES/sky.tga", "grey");
    Touch("DATA/TEXTURES/sky.tga", 10);
    EXPECT_EQ(Open(source), "GREY") << "a newer source is translated again";
}

TEST_F(TranslatorTest, RefusalsAndFailuresAreReported)
{
    // A plain file with the name of the cache folder makes it impossible to create
    // cache\CACHE.tga. It has to be there before the core starts.
    Write("cache", "a file where the cache folder should be");
    Start(1, "cache");
    Write("DATA/TEXTURES/a.tga", "a");
    // Other exists in the script with a fitting signature, so the refusal is due to .tga being
    // registered already, in whatever letter case. It logs nothing, as the list of errors at the
    // end shows.
    EXPECT_EQ(m_translator->RegExt(".TGA", "Other"), 0) << "the first handler stays";
    EXPECT_EQ(m_translator->RegExt(".pcx", "Nowhere"), 0);
    EXPECT_EQ(m_translator->GetRecordCount(), 2);
    EXPECT_EQ(Open("DATA\\TEXTURES\\a.tga"), "<null>");
    std::filesystem::remove(m_dir / "cache");
    std::filesystem::create_directory(m_dir / "cache");
    // The folder can now be made, so this time the handler does run, and its false result alone
    // turns the translation into null.
    g_convert_result = 0;
    EXPECT_EQ(Open("DATA\\TEXTURES\\a.tga"), "<null>");
    // One call for two attempts: the first one stopped at the folder, before the handler was
    // reached.
    EXPECT_EQ(Journal().size(), 1u);
    EXPECT_EQ(LogTexts(kColourError),
              (std::vector<std::string>{"CResourceTranslator: undefined handler Nowhere",
                                        "CResourceTranslator: cannot create folder \"cache\\CACHE.tga\"",
                                        "Error executing Convert"}));
}

TEST_F(TranslatorTest, DefinitionFilesComeThroughTheirHandlerAtStartUp)
{
    // Written before Start because the definitions are read during Init.
    Write("DATA/DDE/raw.dde", "struct Raw { INT8 a; };\n");
    Start();
    // Only the upper-case name is found, so the server parsed the cached text and not the source.
    // It also shows that template names are case-sensitive.
    EXPECT_NE(m_engine->GetDDEServer()->FindTemplate("RAW"), nullptr);
    EXPECT_EQ(m_engine->GetDDEServer()->FindTemplate("Raw"), nullptr);
    EXPECT_EQ(Read("CACHE.dde/" + CachedName("DATA\\DDE\\raw.dde", "RAW.DDE")), "STRUCT RAW { INT8 A; };\n");
    EXPECT_EQ(LogTexts(kColourError), std::vector<std::string>{});
}

} // namespace
} // namespace core_test
