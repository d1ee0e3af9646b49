// The core object as its constructor leaves it: the core.ini table, the core
// script variables, the statistics, the live values, and reading core.ini.
#include "core_fixture.h"

#include <gmock/gmock.h>

namespace core_test {
namespace {

using testing::HasSubstr;

// Fixed expected tables are compared with the core that the fixture keeps in m_engine, then that
// core is fed small core.ini texts. Each row names an attribute by its backslash path, and its
// type decides which columns are compared. Numbers are kept as double, which holds every 32-bit
// integer exactly, so one row layout serves integers, floats and colours. ReadIni wraps a text in
// a memory source and hands it to ReadCoreIni, after which the tests look at the attributes, the
// live addresses and the collected errors. Since the core registers itself in a global, the tests
// that build a second core mind when the earlier one goes.
struct t_expected_var {
    const char* key;
    int32_t type;
    double value;
    double minimum;
    double maximum;
    const char* text;
};

TEST_F(CoreTest, ConstructorRegistersTheCoreIniTableAndTheScriptVariables)
{
    // The minimum and maximum columns count only for aINT and aFLOAT rows; in the others their
    // zeros are fillers that nothing compares. In the same way text is read for aSTRING alone, and
    // value for everything else.
    const t_expected_var table[] = {
        {"Game\\difficulty normal", aBOOL, 1, 0, 0, ""},
        {"Debug\\disable logging", aBOOL, 0, 0, 0, ""},
        {"Debug\\disable game console logging", aBOOL, 0, 0, 0, ""},
        {"Memory\\Max containers", aINT, 1000, 100, 100000, ""},
        {"Memory\\Max containers entries", aINT, 50000, 5000, 1000000, ""},
        {"Memory\\Max scene objects", aINT, 50000, 1, 99999999, ""},
        {"Memory\\Max game objects", aINT, 50000, 1, 99999999, ""},
        {"Data\\alternate datapath", aSTRING, 0, 0, 0, ""},
        {"Rendering subsystem\\renderer backend", aSTRING, 0, 0, 0, "renderer_generic"},
        {"Render core\\xres", aINT, 1024, 32, 4096, ""},
        {"Render core\\yres", aINT, 768, 32, 4096, ""},
        {"Render core\\refresh rate", aINT, 75, 50, 1000, ""},
        {"Render core\\widescreen", aBOOL, 0, 0, 0, ""},
        {"Render core\\editor mode", aBOOL, 1, 0, 0, ""},
        {"Render core\\show AI materials", aBOOL, 0, 0, 0, ""},
        {"Render core\\show LODs", aBOOL, 0, 0, 0, ""},
        {"Render core\\DX8_mode", aBOOL, 0, 0, 0, ""},
        {"Render core\\bpp", aINT, 4, 2, 4, ""},
        {"Render core\\gamma", aFLOAT, 1, 0, 10, ""},
        {"Render core\\fullscreen", aBOOL, 0, 0, 0, ""},
        {"Render core\\anim_fps", aFLOAT, 25, 1, 100, ""},
        {"Render core\\managed textures", aBOOL, 1, 0, 0, ""},
        {"Render core\\managed geometry", aBOOL, 1, 0, 0, ""},
        {"Render core\\fovx", aFLOAT, 90, 10, 170, ""},
        {"Render core\\fovy", aFLOAT, 73, 10, 170, ""},
        {"Render core\\clip near", aFLOAT, 5, 0, 1e9, ""},
        {"Render core\\clip far", aFLOAT, 10000, 0, 1e9, ""},
        {"Render core\\vis clip far", aFLOAT, 15000, 0, 1e9, ""},
        {"Render core\\max hw lights", aINT, 8, 1, 1024, ""},
        {"Render core\\wireframe", aBOOL, 0, 0, 0, ""},
        {"Render core\\antialiasing", aBOOL, 0, 0, 0, ""},
        {"Render core\\aa_quality", aINT, 0, 0, 3, ""},
        {"Render core\\screen aspect ratio", aFLOAT, 0, 0, 1e9, ""},
        {"Render core\\dynamic lighting", aBOOL, 1, 0, 0, ""},
        {"Render core\\antialias shadows", aBOOL, 0, 0, 0, ""},
        {"Render core\\force 16bit zbuffer", aBOOL, 0, 0, 0, ""},
        {"Render core\\vsync", aBOOL, 0, 0, 0, ""},
        {"Render core\\color depth", aINT, 16, 0, 64, ""},
        {"Render core\\zbuffer depth", aINT, 32, 0, 64, ""},
        {"Render core\\max particles", aINT, 10000, 0, 2147483647, ""},
        {"Render core\\max texsize", aINT, 0, 0, 2147483647, ""},
        {"Render core\\terrain texpaint", aBOOL, 0, 0, 0, ""},
        {"Render core\\VSD\\disable distance culling", aBOOL, 0, 0, 0, ""},
        {"Render core\\VSD\\disable LODs", aBOOL, 0, 0, 0, ""},
        {"Render core\\Vegetation\\enable", aBOOL, 1, 0, 0, ""},
        {"Render core\\Debug\\Display subdivision", aBOOL, 0, 0, 0, ""},
        {"Render core\\Debug\\Display boxes", aBOOL, 0, 0, 0, ""},
        {"Render core\\Debug\\Display shadow boxes", aBOOL, 0, 0, 0, ""},
        {"Render core\\Debug\\Display CD-shapes", aBOOL, 0, 0, 0, ""},
        {"Render core\\Debug\\Display irradiance links", aBOOL, 0, 0, 0, ""},
        {"Render core\\Debug\\Display pivots", aBOOL, 0, 0, 0, ""},
        {"Render core\\Debug\\Use v-shaders", aBOOL, 1, 0, 0, ""},
        {"Render core\\Debug\\Use p-shaders", aBOOL, 1, 0, 0, ""},
        {"Render core\\Debug\\max TMUs", aINT, 64, 1, 65535, ""},
        {"Render core\\Debug\\Disable textures", aBOOL, 0, 0, 0, ""},
        {"Render core\\Debug\\dont z-sort ratoms", aBOOL, 0, 0, 0, ""},
        {"Render core\\Debug\\Use ref device", aBOOL, 0, 0, 0, ""},
        {"Render core\\Debug\\Disable r_sorting", aBOOL, 0, 0, 0, ""},
        {"Render core\\Debug\\use FX r_backend", aBOOL, 0, 0, 0, ""},
        {"Render core\\Debug\\force VS ver maj", aINT, -1, -1, 2147483647, ""},
        {"Render core\\Debug\\force VS ver min", aINT, -1, -1, 2147483647, ""},
        {"Render core\\Debug\\force PS ver maj", aINT, -1, -1, 2147483647, ""},
        {"Render core\\Debug\\force PS ver min", aINT, -1, -1, 2147483647, ""},
        {"Render core\\Debug\\Enable cd-primitives rendering", aBOOL, 1, 0, 0, ""},
        {"Render core\\Debug\\limit r_atom tris", aINT, 0, 0, 2147483647, ""},
        {"Render core\\Debug\\disable dmeshes", aBOOL, 0, 0, 0, ""},
        {"Render core\\Debug\\compress textures", aBOOL, 1, 0, 0, ""},
        {"Render core\\Debug\\force 16bit textures", aBOOL, 0, 0, 0, ""},
        {"Render core\\Debug\\force 32bit textures", aBOOL, 0, 0, 0, ""},
        {"Input\\keyboard sample rate", aINT, 40, 10, 100, ""},
        {"Input\\mouse sample rate", aINT, 50, 10, 100, ""},
        {"Soundsystem\\soundsystem backend", aSTRING, 0, 0, 0, "soundsys_null"},
        {"Soundsystem\\max emitters", aINT, 2048, 64, 2147483647, ""},
        {"Soundsystem\\volume", aFLOAT, 1, 0, 1, ""},
        {"Soundsystem\\music volume", aFLOAT, 1, 0, 1, ""},
        {"Soundsystem\\hw mixing", aBOOL, 0, 0, 0, ""},
        {"Editor\\Enable UNDO", aBOOL, 1, 0, 0, ""},
        {"Editor\\Ignore dummies", aBOOL, 0, 0, 0, ""},
        {"Editor\\Show hints", aBOOL, 1, 0, 0, ""},
        {"Editor\\Colors\\identifiers", aCOLOR, 0x00FFFF00, 0, 0, ""},
        {"Editor\\Colors\\bounding boxes", aCOLOR, 0x0000FF00, 0, 0, ""},
        {"Editor\\Colors\\shadow boxes", aCOLOR, 0x0000FF80, 0, 0, ""},
        {"Editor\\Colors\\oriented boxes", aCOLOR, 0x00FFFF00, 0, 0, ""},
        {"Editor\\Colors\\pivots", aCOLOR, 0x0000FFFF, 0, 0, ""},
        {"Editor\\Colors\\links", aCOLOR, 0x000000FF, 0, 0, ""},
        {"Editor\\Colors\\references", aCOLOR, 0x00FF8000, 0, 0, ""},
        {"Editor\\Colors\\volumes", aCOLOR, 0x00FFFF00, 0, 0, ""},
        {"Editor\\Rendering\\game nodes max dist", aFLOAT, 250, 0, 1e9, ""},
        {"Editor\\Rendering\\navig nodes max dist", aFLOAT, 500, 0, 1e9, ""},
        {"Editor\\Rendering\\ref-links max dist", aFLOAT, 500, 0, 1e9, ""},
        {"Editor\\Rendering\\links max dist", aFLOAT, 500, 0, 1e9, ""},
        {"Editor\\Rendering\\identifiers max dist", aFLOAT, 250, 0, 1e9, ""},
        {"Editor\\Tools\\editor2d", aSTRING, 0, 0, 0, ""},
        {"Debug\\disable navigation build", aBOOL, 0, 0, 0, ""},
        {"Debug\\enable runtime mesh opt", aBOOL, 0, 0, 0, ""},
        {"Debug\\dbg flt val", aFLOAT, 0, -1e9, 1e9, ""},
        {"Debug\\dbg int val", aINT, 0, -2147483647, 2147483647, ""},
    };
    CAttributeSet* set = m_engine->GetAttributes();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(m_engine->GetAttributeSet(), set);
    EXPECT_STREQ(set->GetName(), "Core");
    std::vector<CAttribute*> all;
    set->ListAllAttributes(all);
    // The count catches an attribute that the core registers and the table lacks, while the loop
    // below catches one that the table names and the core lacks. Since no key repeats in the
    // table, the two checks together ask for an exact match.
    EXPECT_EQ(all.size(), std::size(table));
    for (const t_expected_var& var : table) {
        SCOPED_TRACE(var.key);
        const CAttribute* attribute = set->FindAttributeByPath(var.key);
        // These two have to be ASSERTs: the code below dereferences the attribute, and reads its
        // words through the union member that fits the type, so going on after a null or a wrong
        // type would read the wrong thing.
        ASSERT_NE(attribute, nullptr);
        ASSERT_EQ(attribute->m_type, var.type);
        // Numeric attributes keep three words: the value, then the minimum, then the maximum.
        const t_attr_word* v = attribute->m_value;
        switch (var.type) {
        case aINT:
            EXPECT_EQ(v[0].i, int32_t(var.value));
            EXPECT_EQ(v[1].i, int32_t(var.minimum));
            EXPECT_EQ(v[2].i, int32_t(var.maximum));
            break;
        case aFLOAT:
            // Both sides are floats and the table's numbers convert exactly, even 1e9, so plain
            // equality is enough. A new row with a value such as 0.1 still works, because the cast
            // rounds it to the nearest float.
            EXPECT_EQ(v[0].f, float(var.value));
            EXPECT_EQ(v[1].f, float(var.minimum));
            EXPECT_EQ(v[2].f, float(var.maximum));
            break;
        case aSTRING:
            EXPECT_STREQ(v[0].s, var.text);
            break;
        case aCOLOR:
            EXPECT_EQ(v[0].u, uint32_t(var.value));
            break;
        // Only aBOOL rows get here. The value is compared as a whole integer word, so true has to
        // be stored as exactly 1.
        default:
            EXPECT_EQ(v[0].i, int32_t(var.value));
            break;
        }
    }

    struct t_script_var {
        const char* name;
        int kind;  // 0 string, 1 float, 3 int
        double value;
        const char* text;
    };
    // Row i describes the variable with the enum value i, so the order matters as much as the
    // contents: a new ECoreScriptVar value needs its row at the same position.
    const t_script_var script_vars[] = {
        {"game_client_factory", 0, 0, "default_game_client"},
        {"game_server_factory", 0, 0, "default_game_server"},
        {"physics_engine_factory", 0, 0, "default_physics_engine"},
        {"hlsl_shaders_cache", 0, 0, ""},
        {"hlsl_cshaders_cache", 0, 0, ""},
        {"mdl_cache", 0, 0, ""},
        {"tex_cache", 0, 0, ""},
        {"cache_folder", 0, 0, ""},
        {"font_bitmap", 0, 0, "DATA\\TEXTURES\\font_english.tga"},
        {"font_charset", 0, 0, "DATA\\FONTS\\font_english.tab"},
        {"universe_ext_x", 1, 10000, nullptr},
        {"universe_ext_y", 1, 1000, nullptr},
        {"universe_ext_z", 1, 10000, nullptr},
        {"num_subdiv_x", 3, 6, nullptr},
        {"num_subdiv_y", 3, 0, nullptr},
        {"num_subdiv_z", 3, 6, nullptr},
        {"max_visibility_dist", 1, 500, nullptr},
        {"editor_mode", 3, 0, nullptr},
        {"display_r_stats", 3, 0, nullptr},
        {"colorize_phys_objs", 3, 0, nullptr},
        {"colorize_ai_objs", 3, 0, nullptr},
        {"dbg_vis_obj_flags", 3, 0, nullptr},
        {"print_perf_info", 3, 0, nullptr},
        {"disable_animations", 3, 0, nullptr},
        {"disable_dmeshes", 3, 0, nullptr},
        {"HOM_sizex", 3, 64, nullptr},
        {"HOM_sizey", 3, 64, nullptr},
        {"HOM_enabled", 3, 1, nullptr},
        {"HOM_enable_stats_opt", 3, 1, nullptr},
        {"use_managed_res_limit", 3, 999999999, nullptr},
        {"alternate_script_path", 0, 0, ""},
        {"verbose", 3, 0, nullptr},
    };
    // Adding an enum value without a row stops the build here, and the loop below can index
    // script_vars up to CSV_COUNT without running past its end.
    static_assert(std::size(script_vars) == CSV_COUNT);
    for (int i = 0; i < CSV_COUNT; ++i) {
        const t_script_var& var = script_vars[i];
        SCOPED_TRACE(var.name);
        CScriptGlobalVar& bound = m_engine->GetScriptVar(ECoreScriptVar(i));
        EXPECT_STREQ(bound.m_name.GetText(), var.name) << "registration order";
        // Comparing addresses shows that lookup by name and lookup by index reach the same object,
        // not two with equal contents.
        EXPECT_EQ(m_engine->FindScriptVar(var.name), &bound);
        // The kind picks the accessor. Numeric rows have a null text, so they must not reach the
        // string comparison.
        if (var.kind == 0)
            EXPECT_STREQ(bound.AsString(), var.text);
        else if (var.kind == 1)
            EXPECT_EQ(bound.AsFloat(), float(var.value));
        else
            EXPECT_EQ(bound.AsInt(), int32_t(var.value));
    }
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(CoreTest, ConstructionSetsTheGlobalCoreAndResetsTheStatistics)
{
    EXPECT_EQ(g_EngineCore, m_engine.get());
    EXPECT_STREQ(m_engine->GetClassTag(), "core");
    for (uint32_t counter : {g_SkeletonEvalCount, g_TraceTestCount, g_TraceCount, g_PhysTMChangeCount,
                             g_GameFrameCounter, g_RenderFrameCounter})
        EXPECT_EQ(counter, 0u);
    // Two counters are given nonzero values, 1 and 7, so that the zeros found after the second
    // construction can only come from the constructor.
    ++g_GameFrameCounter;
    g_RenderFrameCounter = 7;
    // The old core is destroyed in a step of its own. Assigning make_unique directly would
    // construct the new core before destroying the old one, and there would be no moment at which
    // to see g_EngineCore go back to null.
    m_engine.reset();
    EXPECT_EQ(g_EngineCore, nullptr);
    m_engine = std::make_unique<CEngineCore>();
    EXPECT_EQ(g_GameFrameCounter, 0u);
    EXPECT_EQ(g_RenderFrameCounter, 0u);

    // Components wait for start-up.
    EXPECT_EQ(m_engine->GetSoundSystem(), nullptr);
    EXPECT_EQ(m_engine->GetRenderer(), nullptr);
    EXPECT_EQ(m_engine->GetRenderDevice(), nullptr);
    EXPECT_EQ(m_engine->GetScriptServer(), nullptr);
    EXPECT_EQ(m_engine->GetFileSystem(), nullptr);
    EXPECT_EQ(m_engine->GetLipSyncMgr(), nullptr);
}

// Reads the text as core.ini into the core → ReadCoreIni's result.
int ReadIni(CEngineCore& engine, const std::string& text)
{
    // The source is declared before the stream that reads from it, so it is destroyed after it.
    // The path given to OpenSource opens nothing on disk here; it is the name that the error
    // messages quote.
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource("PROFILES\\host\\core.ini", &source, nullptr, 0);
    return engine.ReadCoreIni(&stream);
}

// Three readings follow: a text with one record of the wrong type, a text that breaks off in the
// middle, and the core's own output read into a fresh core.
TEST_F(CoreTest, CoreIniUpdatesLiveValuesAndSkipsWhatDoesNotFit)
{
    const t_core_var_addrs& vars = m_engine->GetVarAddrs();
    // The address is remembered before anything is read, so the checks after the reading can show
    // that the value changed in place and the pointer still holds.
    int32_t* logging = vars.disable_logging;
    ASSERT_NE(logging, nullptr);
    EXPECT_EQ(m_engine->GetAttributes()->GetValueAddress("Debug\\disable logging"), logging);
    EXPECT_EQ(*vars.volume, 1.0f);
    EXPECT_STREQ(*vars.alternate_datapath, "");

    // Each group gives its number of records, the records, then its number of subgroups. "Core"
    // has 0 records and 4 groups; "Debug" has 1 record, of type 6 with the value 1, and 0 groups.
    // Numeric records carry value, minimum and maximum after the name. "Render core" gives xres
    // twice, first as a float and then as an integer, so the result also shows that reading goes
    // on after a skipped record.
    ASSERT_EQ(ReadIni(*m_engine, " \"Core\"\n {\n 0\n 4\n"
                                 "     \"Debug\" { 1 6 \"disable logging\" 1 0 }\n"
                                 "     \"Render core\" { 2 1 \"xres\" 5000.5 0 1 0 \"xres\" 5000 0 0 0 }\n"
                                 "     \"Soundsystem\" { 1 1 \"volume\" 0 0 1 0 }\n"
                                 "     \"Data\" { 1 2 \"alternate datapath\" \"D:\\alt\" 0 }\n"
                                 " }\n"),
              1);
    EXPECT_THAT(TakeErrors(), HasSubstr("\"Render core\\xres\" is aINT, the stream gives aFLOAT: record skipped"));
    EXPECT_EQ(*logging, 1) << "the live address sees the value read";
    EXPECT_EQ(m_engine->GetVarAddrs().disable_logging, logging);
    const CAttribute* xres = m_engine->GetAttributes()->FindAttributeByPath("Render core\\xres");
    // The value 5000 is stored although the registered maximum is 4096: reading does not clamp.
    // The limits 0 and 0 in the record are read past, and the registered 32 and 4096 stay.
    EXPECT_EQ(xres->m_value[0].i, 5000);
    EXPECT_EQ(xres->m_value[1].i, 32);
    EXPECT_EQ(xres->m_value[2].i, 4096);
    EXPECT_EQ(*vars.volume, 0.0f);
    EXPECT_STREQ(*vars.alternate_datapath, "D:\\alt");

    // "1" for a float reads as 1.0; a file that stops early keeps what came before and says where.
    EXPECT_EQ(ReadIni(*m_engine, "\"Core\"\n{ 0 2\n\"Soundsystem\" { 1 1 \"volume\" 1 0 1 0 }\n"
                                 "\"Render core\" { 1 0 \"yres\" 600.0 0 0 0 }\n}\n"),
              0);
    EXPECT_EQ(*vars.volume, 1.0f);
    EXPECT_EQ(m_engine->GetAttributes()->GetInt("Render core\\yres"), 768);
    EXPECT_THAT(TakeErrors(), HasSubstr("\"PROFILES\\host\\core.ini\" does not read to its end (line 4)"));

    // What the core writes, it reads back without a complaint.
    COStreamMem out;
    out.SetMode(0, nullptr);
    ASSERT_EQ(m_engine->WriteCoreIni(&out), 1);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    // The bytes are copied with their length, so the text no longer depends on the buffer behind
    // the stream.
    std::string written(reinterpret_cast<const char*>(bytes), length);
    EXPECT_THAT(written, HasSubstr("\n     1 \"volume\" 1.000000 0.000000 1.000000\n"));
    // release() hands the old core over without destroying it, so both cores exist while the new
    // one reads. From here the raw pointer owns the first core, and only EXPECT checks follow,
    // which do not leave the test early, so the delete at the end is reached.
    CEngineCore* first = m_engine.release();
    m_engine = std::make_unique<CEngineCore>();
    TakeLines();  // the constructor's report of a missing user list
    EXPECT_EQ(ReadIni(*m_engine, written), 1);
    EXPECT_EQ(TakeErrors(), "");
    // A fresh core starts with an empty path, so this value can only have come through the written
    // text. Volume would prove nothing, as the value written equals its default of 1.
    EXPECT_STREQ(*m_engine->GetVarAddrs().alternate_datapath, "D:\\alt");
    m_engine.reset();
    delete first;
}

} // namespace
} // namespace core_test
