// Effect files through the core's file systems: the main file in a folder
// includes one that lies in a mounted archive; a compile error is reported
// once with the compiler's own text; a missing file is no effect.
#include "render_fixture.h"

#include "foundation/fs_fixture.h"
#include "render/effect/effect_file.h"

namespace render_test {
namespace {

// Passed as the last argument of each load. The compile error test expects it at the very start of
// the report, followed by the quoted path, so changing the text here changes the expected head
// with it.
constexpr const char* kWho = "CDX9_HLSL_Shader::LoadFXFile():";

// Goes into the archive and not into the folder, so finding Tint on the compiled effect proves
// that the include was read from the archive.
constexpr const char* kShared = R"(float4 Tint = {1.0, 0.5, 0.25, 1.0};
float4 TintOf(float4 c) { return c * Tint; }
)";

// The include path is spelled from the root of the file systems, not relative to the folder of
// main.fx. PS calls TintOf, so the technique cannot compile unless the include has been resolved.
constexpr const char* kMain = R"(#include "DATA\HLSL10\INCLUDE\shared.fxh"
float4x4 WorldViewProj;
float4 VS(float4 p : POSITION) : POSITION { return mul(p, WorldViewProj); }
float4 PS() : COLOR0 { return TintOf(float4(1, 1, 1, 1)); }
technique Plain { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)";

class EffectFileTest : public RenderDeviceTest {
protected:
    // The files and the archive have to exist before MountFileSystems opens them. The closing
    // TakeLines drops what the setup printed, so that a test can compare the log of its own load
    // exactly.
    void SetUp() override
    {
        RenderDeviceTest::SetUp();
        fixture::WriteFile(m_dir / "DATA/HLSL10/main.fx", kMain);
        // The include resolves here, which leaves the undeclared name Missing as the error to be
        // reported.
        fixture::WriteFile(m_dir / "DATA/HLSL10/broken.fx",
                           "#include \"DATA\\HLSL10\\INCLUDE\\shared.fxh\"\nfloat4 PS() : COLOR0 { return Tint * Missing; }\n"
                           "technique T { pass P { PixelShader = compile ps_3_0 PS(); } }\n");
        ASSERT_TRUE(fixture::MakeZip(m_dir / "DATA/shaders.dat", {{"DATA/HLSL10/INCLUDE/shared.fxh", kShared}}));
        ASSERT_TRUE(m_core->MountFileSystems(m_dir.Root(), {m_dir / "DATA/shaders.dat"}));
        ASSERT_EQ(D3DXCreateEffectPool(&m_pool), D3D_OK);
        TakeLines();
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT has ended SetUp early, and then the pool may still be
        // null.
        if (m_pool)
            m_pool->Release();
        RenderDeviceTest::TearDown();
    }

    fixture::TempDir m_dir;
    ID3DXEffectPool* m_pool = nullptr;
};

TEST_P(EffectFileTest, AnEffectIncludingAFileOfAnArchiveCompilesInThePool)
{
    ID3DXEffect* effect = nullptr;
    ASSERT_TRUE(LoadEffectFile(m_device.get(), m_pool, "DATA\\HLSL10\\main.fx", &effect, kWho)) << TakeErrors();
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(effect->GetParameterByName(nullptr, "Tint"), nullptr) << "the included file's parameter";
    EXPECT_NE(effect->GetTechniqueByName("Plain"), nullptr);
    effect->Release();
    EXPECT_EQ(TakeLines(), "Loading DATA\\HLSL10\\main.fx\n");
}

TEST_P(EffectFileTest, ACompileErrorIsReportedOnceWithTheCompilersText)
{
    // A non-null start value, not meant to be dereferenced, shows that a failed load writes null
    // to the output instead of leaving it alone.
    ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(1);
    EXPECT_FALSE(LoadEffectFile(m_device.get(), m_pool, "DATA\\HLSL10\\broken.fx", &effect, kWho));
    EXPECT_EQ(effect, nullptr);
    const std::string errors = TakeErrors();
    const std::string head = std::string(kWho) + ": \"DATA\\HLSL10\\broken.fx\" : ";
    // rfind with position 0 can match at the start alone, so this is a prefix test. The later find
    // from position 1 would catch a second report.
    ASSERT_EQ(errors.rfind(head, 0), 0u) << errors;
    EXPECT_NE(errors.find("memory("), std::string::npos) << "the compiler's message names the file and line";
    EXPECT_EQ(errors.find(head, 1), std::string::npos) << "once";
}

TEST_P(EffectFileTest, AMissingFileOrIncludeIsNoEffect)
{
    ID3DXEffect* effect = nullptr;
    EXPECT_FALSE(LoadEffectFile(m_device.get(), m_pool, "DATA\\HLSL10\\absent.fx", &effect, kWho));
    EXPECT_EQ(effect, nullptr);
    EXPECT_NE(TakeErrors().find("absent.fx file not found"), std::string::npos);

    // This file exists but its include does not, so the error has to name the include, and it
    // still has to carry the caller's prefix.
    fixture::WriteFile(m_dir / "DATA/HLSL10/lonely.fx", "#include \"DATA\\HLSL10\\nowhere.fxh\"\n");
    EXPECT_FALSE(LoadEffectFile(m_device.get(), m_pool, "DATA\\HLSL10\\lonely.fx", &effect, kWho));
    const std::string errors = TakeErrors();
    EXPECT_NE(errors.find("nowhere.fxh file not found"), std::string::npos) << errors;
    EXPECT_NE(errors.find(kWho), std::string::npos) << errors;
}

RENDER_BACKENDS(EffectFileTest);

} // namespace
} // namespace render_test
