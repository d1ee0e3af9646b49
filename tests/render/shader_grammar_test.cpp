// Reading shader scripts: the body, passes, stages and their items, the
// errors that end a read and the limits that guard it.
#include "shader_fixture.h"

#include "foundation/platform_services.h"

namespace render_test {
namespace {

// Reads scripts held in memory through CShader::Init and checks what a good one leaves in the
// shader and what a bad one logs. Load expects the read to succeed and hands back the shader,
// while Read returns Init's result, so refused scripts and custom shaders can be examined too. The
// log taken after a read must then hold the parser's reports. This string starts the line Init
// adds when a read fails; it stops before the line number and repeats kScriptPath, so the two must
// change together.
const std::string kInitError = "CShader::Init():: shader DATA\\SHADERS\\TEST\\test.shader syntax error , line";

TEST_F(ShaderTest, BodiesPassesAndStagesReadWithTheirDefaults)
{
    std::unique_ptr<CShader> empty = Load("{ }");
    EXPECT_EQ(empty->GetPassCount(), 0);
    EXPECT_EQ(empty->GetFlags(), 0u);

    std::unique_ptr<CShader> bare = Load("{ STAGE MTEX BLEND ONE ZERO 0 { } }");
    ASSERT_EQ(bare->GetPassCount(), 1);
    const t_shader_pass& pass = *bare->GetPass(0);
    EXPECT_EQ(pass.stage_count, 0);
    // A pass without items still has flags: the fuller pass below keeps 0x1 of these but not
    // 0x400.
    EXPECT_EQ(pass.flags, 0x401u);
    EXPECT_EQ(pass.depth_func, 3);
    EXPECT_EQ(pass.alpha_func, 7);
    EXPECT_EQ(pass.fog_end, 1000.0f);

    std::unique_ptr<CShader> shader =
        Load("{ dont_block_lof invisible SORTVALUE -3 DISABLE_HW_LIGHT 2 SET\n"
             "  STAGE MTEX BLEND SRCALPHA INVSRCALPHA 1 {\n"
             "    TOP_MUL 5 { MAP LIGHTMAP TEXADDRESS mirror MIPFILTER FILTERPOINT COLORARG2 TEXTUREARG_TEXFACTOR\n"
             "      ALPHASRC_TEXTURE TCGEN TC_PROJECTION 1 2.5 TEXMATRIX 0 1 2 3 4 5 6 7 8 9 10 11 12 SKY_LIGHTING }\n"
             "    ALPHATESTING ALPHAFUNC CMP_GREATER DEPTHFUNC CMP_EQUAL CULLFRONT CULLNONE COLOR_WRITE_MASK 0x107\n"
             "    ENABLE_SPECULARLIGHT 1 0.5 2 8 TEXTUREFACTOR 0x80FF0000 FOG_EXP 0.25 0x123 WIREFRAME } }");
    // The empty body above has no flags, so each of these bits comes from a word of this script.
    EXPECT_EQ(shader->GetFlags(), 0x1000u | 0x80 | 0x1 | 0x2 | 0x10 | 0x8000);
    EXPECT_EQ(shader->GetSortValue(), -3);
    EXPECT_EQ(shader->GetHWLight(), 2);
    // ALPHAFUNC stands inside the pass, yet the shader itself answers for it: CMP_GREATER reads
    // back as 4.
    EXPECT_EQ(shader->GetAlphaFunc(), 4);
    const t_shader_pass& lit = *shader->GetPass(0);
    EXPECT_EQ(lit.flags, 0x1u | 0x800 | 0x10000 | 0x2000000 | 0x2000 | 0x100000 | 0x1000000 | 0x20000);
    // Bits above the mask are dropped: 0x107 is kept as 0x07.
    EXPECT_EQ(lit.color_write_mask, 0x07);
    // Colours are given as fractions and stored as bytes: 1 becomes 255, and 0.5 gives 127.5,
    // rounded up to 128. The fourth number, 8, is the power and stays a float.
    EXPECT_EQ(lit.specular[0], 255);
    EXPECT_EQ(lit.specular[1], 128);
    EXPECT_EQ(lit.specular[2], 255);  // clamped
    EXPECT_EQ(lit.specular_power, 8.0f);
    EXPECT_EQ(lit.fog_density, 0.25f);
    EXPECT_EQ(lit.fog_color, 0x123u);
    const t_shader_stage& stage = lit.stages[0];
    EXPECT_EQ(stage.flags, uint32_t(SSTAGE_LIGHTMAP | SSTAGE_SKY_LIGHTING));
    // 5 is the highest index a stage accepts; the table of refused scripts tries 6.
    EXPECT_EQ(stage.coord_set, 5);
    EXPECT_EQ(stage.address, 2);
    EXPECT_EQ(stage.mip_filter, 1);
    // MIPFILTER sets its own field only, so the minifying filter that the script leaves out stays
    // 0.
    EXPECT_EQ(stage.min_filter, 0);
    // The arguments count from 0 here, so COLORARG2 fills args[1] and the unnamed first one keeps
    // its "not set" mark.
    EXPECT_EQ(stage.args[1], SARG_TFACTOR);
    EXPECT_EQ(stage.args[0], SARG_NOT_SET);
    EXPECT_EQ(stage.alpha_source, 1);
    EXPECT_EQ(stage.generator, TCGEN_PROJECTION);
    EXPECT_EQ(stage.matrix_set, 1);
    // The leading 0 after TEXMATRIX is not an element, otherwise m[11] would be 11. The twelve
    // numbers after it end at m[11], and the last row is not completed to an identity: m[15] stays
    // 0.
    EXPECT_EQ(stage.matrix.m[11], 12.0f);
    EXPECT_EQ(stage.matrix.m[15], 0.0f);
    // SET is reported but does not end the read: the stage after it was parsed in full.
    EXPECT_NE(TakeErrors().find("CShader::ParseShaderBody: SET cmd not supported"), std::string::npos);
}

TEST_F(ShaderTest, ScriptsThatBreakTheGrammarFailWithTheirMessages)
{
    struct t_case {
        const char* script;
        const char* message;  // the failing step's own message, before the Init one
    };
    // Each script breaks one rule, and the message shows which step refused it. "BLEND ONE 0 0"
    // has a number where a blend word belongs, and "ONE ZERO 1.0" has a real as the stage count.
    // DIFFUSE is refused in the body and in a texture stage, though the next test reads it as a
    // pass item. ANIMMAP fails with a count of 0 as well as 1025. The last script opens no body,
    // so Init's own line is the one looked for.
    const t_case cases[] = {
        {"{ STAGE BLEND ONE ZERO 0 { } }", "Shader DATA\\SHADERS\\TEST\\test.shader syntax error , line"},
        {"{ STAGE MTEX BLEND ONE ZERO 7 { } }", "Shader \"DATA\\SHADERS\\TEST\\test.shader\" has too many stages"},
        {"{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 6 { } } }", "CShader::ParsePassStage():: bad tex coords index 6 (0,5)"},
        {"{ STAGE MTEX BLEND ONE 0 0 { } }", "CShader::ParsePassStage():: shader"},
        {"{ STAGE MTEX BLEND ONE ZERO 1.0 { } }", "CShader::ParsePassStage():: shader"},
        {"{ STAGE MTEX BLEND ONE ZERO 1 { TOP_USER ALPHAOP_ADD 0 { } } }", "CShader::ParsePassStage():: shader"},
        {"{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { MAP 12 } } }", "CShader::MTexStageParseFields():: shader"},
        {"{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { WRAP } } }", "CShader::MTexStageParseFields():: shader"},
        {"{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { TCGEN TC_COPY } } }", "CShader::MTexStageParseFields():: shader"},
        {"{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { TCMOD TCSPIN 1 } } }", "CShader::ParseTCMod():: shader"},
        {"{ STAGE MTEX BLEND ONE ZERO 0 { ALPHAREF WAVE 1 2 3 4 } }", "CShader::ParseWave():: shader"},
        {"{ STAGE MTEX BLEND ONE ZERO 0 { ALPHAREF SINE 1 2 \"3\" 4 } }", "CShader::ParseWave():: shader"},
        {"{ STAGE MTEX BLEND ONE ZERO 0 { FOG 1 2 3.0 } }", "CShader::MTexStageParseFields():: shader"},
        {"{ STAGE MTEX BLEND ONE ZERO 0 { DISABLE_LIGHTING ", "CShader::MTexStageParseFields():: shader"},
        {"{ DIFFUSE }", "CShader::ParseShaderBody: shader"},
        {"{ SORTVALUE 1.5 }", "CShader::ParseShaderBody: shader"},
        {"{ LPRINT { }", "CShader::ParseShaderBody: shader"},
        {"{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { DIFFUSE } } }", "CShader::MTexStageParseFields():: shader"},
        {"{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { ANIMMAP 0 } } }", "CShader::MTexStageParseFields():: shader"},
        {"{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { ANIMMAP 1025 } } }", "CShader::MTexStageParseFields():: shader"},
        {"MAP", kInitError.c_str()},
    };
    for (const t_case& c : cases) {
        // A refused script can leave passes behind, so each case gets a new shader.
        CShader shader(&m_device);
        EXPECT_FALSE(Read(shader, c.script)) << c.script;
        const std::string errors = TakeErrors();
        const size_t own = errors.find(c.message);
        EXPECT_NE(own, std::string::npos) << c.script << "\n" << errors;
        // Searching from the first message onward also checks the order: Init's line has to come
        // after it. In the last case both are the same line, which is found at its own start. When
        // the first message is absent the search starts at npos and fails too.
        EXPECT_NE(errors.find(kInitError, own), std::string::npos) << c.script << "\n" << errors;
    }
}

TEST_F(ShaderTest, ItemsThatAreReportedOrSkippedKeepTheReadGoing)
{
    std::unique_ptr<CShader> shader =
        Load("{ CPRINT \"hello\" CPRINT detail CPRINT nothing CPRINT 5 LPRINT Render\\shadows AI_MATERIAL stone\n"
             "  STAGE MTEX BLEND ONE ZERO 1 {\n"
             "    TOP_MUL 0 { MAP \"a.tga\" MAP \"b.tga\" MAP DEFAULTMAP ANIMMAP TEXADDRESS Spiral CUBEMAP \"c.dds\" "
             "      TCMOD TCSCALE 1 1 TCMOD TCSHIFT 1 1 TCMOD TCTRANSLATE 1 1 TCMOD TCSCALE 2 2\n"
             "      TCMOD TCSTRETCH SINE 1 1 0 0 CONST 2 LPRINT 7 TCGEN TC_COPY 8 }\n"
             "    DIFFUSE ZBIAS 5 \"text\" FOG_EXP 0.5 1 } }");
    // TakeLines is used here because the printed values are looked for next to the reports.
    const std::string lines = TakeLines();
    // The three lines must follow each other directly: the quoted text, detail as the 3 that SetUp
    // gave it, and 0 for a name no source knows.
    EXPECT_NE(lines.find("hello\n3\n0\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("undefined symbol \"nothing\""), std::string::npos) << lines;
    // This is the LPRINT of Render\shadows, which SetUp makes 1.
    EXPECT_NE(lines.find("\n1\n"), std::string::npos) << lines;
    // Without a material of that name the shader has none.
    EXPECT_NE(lines.find("CShader::ParseShaderBody: undefined material \"stone\""), std::string::npos) << lines;
    EXPECT_EQ(shader->GetGameMaterial(), nullptr);
    const std::string redefined = "CShader::MTexStageParseFields():: shader DATA\\SHADERS\\TEST\\test.shader line";
    size_t count = 0;
    // Four sources follow the first MAP in the stage: "b.tga", DEFAULTMAP, ANIMMAP and CUBEMAP.
    // Each must be reported once. Stepping on by one character finds the next report without
    // counting the same one again.
    for (size_t at = lines.find(redefined); at != std::string::npos; at = lines.find(redefined, at + 1))
        ++count;
    EXPECT_EQ(count, 4u) << lines;
    EXPECT_NE(lines.find("MAP already defined, redefinition can be ignored"), std::string::npos);
    // The blank and comma before "line" set this report apart from the four counted above.
    EXPECT_NE(lines.find("CShader::MTexStageParseFields():: shader DATA\\SHADERS\\TEST\\test.shader , line"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("out of tc_mod space (4), ignored ..."), std::string::npos);
    // The index 8 is reported, yet the generator is still set to TCGEN_COPY, as checked below.
    EXPECT_NE(lines.find("CShader::MTexStageParseFields():: TC_COPY index out of range"), std::string::npos);

    const t_shader_stage& stage = shader->GetPass(0)->stages[0];
    // The first source's kind stays; names replace the name.
    EXPECT_EQ(stage.flags & SSTAGE_ANY_MAP, uint32_t(SSTAGE_MAP));
    EXPECT_EQ(stage.map_name, "c.dds");
    // Spiral is no address word and leaves the field at 0.
    EXPECT_EQ(stage.address, 0);
    // SCALE, SHIFT, TRANSLATE and the second SCALE fill the four slots. TCSTRETCH comes fifth and
    // is dropped, but its waves are still consumed, or the words after it could not be read.
    EXPECT_EQ(stage.mod_count, 4);
    EXPECT_EQ(stage.mods[3].kind, TCMOD_SCALE);
    EXPECT_EQ(stage.mods[3].numbers[0], 2.0f);
    EXPECT_EQ(stage.generator, TCGEN_COPY);
    // Skipped pass tokens leave the items after them readable.
    EXPECT_EQ(shader->GetPass(0)->flags & SPASS_FOG_EXP, uint32_t(SPASS_FOG_EXP));
}

TEST_F(ShaderTest, CustomShadersComeFromTheCoresFactories)
{
    std::unique_ptr<CShader> custom;
    CShader shader(&m_device);
    // The custom shader takes "its own" from the same stream, and the outer read goes on with
    // INVISIBLE, so a custom Init must consume exactly its own tokens.
    ASSERT_TRUE(Read(shader, "{ SORTVALUE 2 CUSTOMSHADER \"test_custom\" \"its own\" INVISIBLE }", 0, &custom));
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(static_cast<CTestCustomShader*>(custom.get())->m_text, "its own");
    // The factory creates the object without a device, so the read has to hand over the one of the
    // outer shader.
    EXPECT_EQ(custom->GetDevice(), &m_device);
    EXPECT_EQ(shader.GetFlags(), uint32_t(SURFACE_INVISIBLE));
    // SetUp empties this list, so a message found here would come from this test.
    EXPECT_TRUE(GetHeadlessPlatformServices().m_shown.empty());

    // A later "IF" body clears the result: the custom shader counts only when named last.
    ASSERT_TRUE(Read(shader, "{ CUSTOMSHADER \"test_custom\" \"x\" IF (1) { } }", 0, &custom));
    // Read resets the pointer with whatever the script made, so the first script's shader is freed
    // and null means that this script handed none over.
    EXPECT_EQ(custom, nullptr);

    EXPECT_FALSE(Read(shader, "{ CUSTOMSHADER \"no_such_factory\" \"x\" }", 0, &custom));
    EXPECT_EQ(custom, nullptr);
    // An assertion rather than an expectation, because the next line indexes the list.
    ASSERT_EQ(GetHeadlessPlatformServices().m_shown.size(), 1u);
    EXPECT_EQ(GetHeadlessPlatformServices().m_shown[0],
              "Cannot create custom shader \"no_such_factory\",this can lead to runtime errors !");
    const std::string errors = TakeErrors();
    EXPECT_NE(errors.find("Cannot create factory object \"no_such_factory\""), std::string::npos) << errors;
    EXPECT_NE(errors.find(kInitError), std::string::npos);

    // The custom shader's own read failing fails the script.
    EXPECT_FALSE(Read(shader, "{ CUSTOMSHADER \"test_custom\" 12 }", 0, &custom));
    // A custom shader whose Init returned false is not handed out: 12 is an INTEGER and the test
    // shader accepts only a STRING.
    EXPECT_EQ(custom, nullptr);
}

TEST_F(ShaderTest, MoreThanFourPassesAreRefused)
{
    // The closing brace is left off so that the same text can be ended after four passes or
    // extended by a fifth.
    std::string script = "{";
    for (int i = 0; i < 4; ++i)
        script += " STAGE MTEX BLEND ONE ZERO 0 { }";
    EXPECT_EQ(Load(script + " }")->GetPassCount(), 4);
    CShader shader(&m_device);
    EXPECT_FALSE(Read(shader, script + " STAGE MTEX BLEND ONE ZERO 0 { } }"));
    // The refusal does not undo the read: the four passes before it remain in the shader.
    EXPECT_EQ(shader.GetPassCount(), 4);
    EXPECT_NE(TakeErrors().find("Shader \"DATA\\SHADERS\\TEST\\test.shader\" has too many passes"), std::string::npos);
}

TEST_F(ShaderTest, NestingBeyondSixtyFourIsASyntaxError)
{
    // The depth counts the "IF" blocks alone; the braces of the body itself are not part of it.
    auto nested_ifs = [](int depth) {
        std::string script = "{";
        for (int i = 0; i < depth; ++i)
            script += " IF (1) {";
        script += " INVISIBLE";
        for (int i = 0; i < depth; ++i)
            script += " }";
        return script + " }";
    };
    EXPECT_EQ(Load(nested_ifs(64))->GetFlags(), uint32_t(SURFACE_INVISIBLE));
    CShader shader(&m_device);
    EXPECT_FALSE(Read(shader, nested_ifs(65)));
    EXPECT_NE(TakeErrors().find("\"IF\" blocks nested deeper than 64"), std::string::npos);

    // The parentheses that belong to "IF" are not counted either: a depth of 64 writes 65 opening
    // ones and is still accepted.
    auto nested_parens = [](int depth) {
        return "{ IF (" + std::string(size_t(depth), '(') + "1" + std::string(size_t(depth), ')') + ") { INVISIBLE } }";
    };
    EXPECT_EQ(Load(nested_parens(64))->GetFlags(), uint32_t(SURFACE_INVISIBLE));
    EXPECT_FALSE(Read(shader, nested_parens(65)));
    EXPECT_NE(TakeErrors().find("conditions nested deeper than 64"), std::string::npos);
    // Skipped blocks nest without limit: they are only counted.
    EXPECT_EQ(Load("{ IF (0) {" + nested_ifs(200) + "} }")->GetFlags(), 0u);
}

} // namespace
} // namespace render_test
