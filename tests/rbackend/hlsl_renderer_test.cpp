// The HLSL renderer component without a device: the device kind the caps give,
// the screen post-effect target's bounds, the reflected members and their
// defaults, the globals' defaults without a configuration script, the
// sub-object paths and commands while nothing exists, and the unsupported
// QueryBackendCode.
#include "rbackend/renderer/hlsl_renderer.h"

#include "foundation/ntuple/ntuple.h"
#include "render/render_fixture.h"
#include "support/render/recording_rend_device.h"

#include <gtest/gtest.h>

namespace {

// A one-item tuple over its own storage.
struct t_one {
    // The array comes before the tuple because members are initialized in declaration order, and
    // the tuple is built over this array.
    CNTuple::t_item item[1] = {};
    CNTuple tuple{item, 1};
};

// The version numbers, stages and nvidia are the input; kind and the two out_ values are the
// expected answer.
struct t_kind_case {
    int ps_major, ps_minor, vs_major, vs_minor, stages;
    bool nvidia;
    int kind, out_ps_major, out_ps_minor;
};

TEST(HLSLRendererDeviceKind, FollowsTheShaderVersionsStagesAndVendor)
{
    // Neighbouring rows differ in what decides the kind. With shader model 2.0, six stages still
    // give DX9 but five give DX8_PLUS; with 1.1, four stages give DX8 but three give GENERIC. The
    // NVIDIA row with 2.0 shows that the reported version is lowered together with the kind.
    const t_kind_case cases[] = {
        {3, 0, 3, 0, 8, false, DEVICE_DX9, 3, 0},
        {3, 0, 3, 0, 8, true, DEVICE_DX9, 3, 0},      // NVIDIA with shader model 3
        {2, 0, 2, 0, 8, true, DEVICE_DX8, 1, 1},      // NVIDIA below shader model 3 runs as DX8, 1.1
        {2, 0, 2, 0, 6, false, DEVICE_DX9, 2, 0},
        {2, 0, 2, 0, 5, false, DEVICE_DX8_PLUS, 2, 0}, // too few stages for DX9
        {1, 4, 1, 1, 4, false, DEVICE_DX8_PLUS, 1, 4},
        {1, 1, 1, 1, 4, false, DEVICE_DX8, 1, 1},
        {1, 1, 1, 1, 3, false, DEVICE_GENERIC, 1, 1},
        {0, 0, 0, 0, 8, false, DEVICE_GENERIC, 0, 0},
    };
    for (const t_kind_case& c : cases) {
        // Starts from the default caps, so only the five fields set below vary between rows.
        t_caps caps = CRecordingRendDevice::DefaultCaps();
        caps.ps_major = c.ps_major;
        caps.ps_minor = c.ps_minor;
        caps.vs_major = c.vs_major;
        caps.vs_minor = c.vs_minor;
        caps.max_simultaneous_textures = c.stages;
        const t_device_kind kind = DetectDeviceKind(caps, c.nvidia);
        SCOPED_TRACE(std::to_string(c.ps_major) + "." + std::to_string(c.ps_minor) + " stages " +
                     std::to_string(c.stages) + (c.nvidia ? " nvidia" : ""));
        EXPECT_EQ(kind.kind, c.kind);
        EXPECT_EQ(kind.ps_major, c.out_ps_major);
        EXPECT_EQ(kind.ps_minor, c.out_ps_minor);
        // The vertex major version is compared with the expected pixel one. That works because the
        // two are equal in every row, also where 2.0 is lowered to 1.1.
        EXPECT_EQ(kind.vs_major, c.out_ps_major);
    }
    EXPECT_STREQ(DeviceKindName(DEVICE_DX8_PLUS), "DX8_PLUS");
}

TEST(HLSLRendererScreenTarget, BoundsTheBackBufferAndPicksTheDepthFormat)
{
    // The arguments are the back buffer's extent, the lower bound and the upper bound; -1 switches
    // a bound off.
    EXPECT_EQ(ScreenTargetExtent(640, 800, -1), 800);   // below the lower bound
    EXPECT_EQ(ScreenTargetExtent(1024, -1, 512), 512);  // above the upper bound
    EXPECT_EQ(ScreenTargetExtent(640, -1, -1), 640);
    EXPECT_EQ(ScreenTargetExtent(640, 0, 0), 640);      // non-positive bounds are none
    // Only exact depths have a format: 20 is not rounded to 16 or 24 but gives none.
    EXPECT_EQ(ScreenTargetDepthFormat(16), PIXELFORMAT_DEPTH16);
    EXPECT_EQ(ScreenTargetDepthFormat(24), PIXELFORMAT_DEPTH24STENCIL8);
    EXPECT_EQ(ScreenTargetDepthFormat(32), PIXELFORMAT_DEPTH32);
    EXPECT_EQ(ScreenTargetDepthFormat(20), PIXELFORMAT_NONE);
    EXPECT_EQ(ScreenTargetDepthFormat(0), PIXELFORMAT_NONE);
}

TEST(HLSLRendererDynamicLights, EightUnlessTheShadowRendererHasMaps)
{
    EXPECT_EQ(DynamicLightBudget(0), 8);  // no renderer, or its pool failed
    EXPECT_EQ(DynamicLightBudget(-1), 8);
    // A positive map count is used as it is, so 8 is a fallback and not an upper limit.
    EXPECT_EQ(DynamicLightBudget(12), 12);
}

class HLSLRendererTest : public render_test::RenderCoreTest {
protected:
    void SetUp() override
    {
        // The base class makes the core that the renderer's constructor takes, so it has to run
        // first.
        RenderCoreTest::SetUp();
        m_renderer = std::make_unique<CHLSL_Renderer>(m_core.get());
        TakeLines();
    }
    void TearDown() override
    {
        // The renderer holds on to nothing of the core's once destroyed here, before the base
        // class tears the core down.
        m_renderer.reset();
        RenderCoreTest::TearDown();
    }
    // The member's value read through its path.
    bool Read(const char* member, t_one* value)
    {
        t_one path;
        path.tuple.SetString(0, member);
        return m_renderer->ReadCVar(path.tuple, value->tuple);
    }
    // Writes an integer through the member's path. The result tells whether the write was
    // accepted, and it is false for a read-only member.
    bool Write(const char* member, int32_t value)
    {
        t_one path, item;
        path.tuple.SetString(0, member);
        item.tuple.SetInt(0, value);
        return m_renderer->WriteCVar(path.tuple, item.tuple);
    }
    std::unique_ptr<CHLSL_Renderer> m_renderer;
};

TEST_F(HLSLRendererTest, ReflectsItsMembersWithTheirDefaults)
{
    // An exact count, so adding or removing a reflected member means changing this number too.
    EXPECT_EQ(m_renderer->GetRTTI()->GetMemberCount(), 91);
    t_one value;
    int32_t i = 0;
    float f = 0.0f;
    // ASSERT is used for the reads because i, f and value are reused; after a failed read the
    // comparison would look at an older value.
    ASSERT_TRUE(Read("tex_anisotropy", &value));
    ASSERT_TRUE(value.tuple.GetInt(0, &i));
    EXPECT_EQ(i, 4);
    ASSERT_TRUE(Read("dcull_threshold", &value));
    ASSERT_TRUE(value.tuple.GetFloat(0, &f));
    EXPECT_FLOAT_EQ(f, 0.02f);
    ASSERT_TRUE(Read("use_occl_query_filter", &value));
    ASSERT_TRUE(value.tuple.GetInt(0, &i));
    EXPECT_EQ(i, 1);

    // Out-of-range values are taken as they are; is_dx9 is read-only.
    EXPECT_TRUE(Write("bloom_blur_iters", 2147483647));
    EXPECT_EQ(m_renderer->Settings().bloom_blur_iters, 2147483647);
    // A refused write must also leave the member unchanged, which the next line checks.
    EXPECT_FALSE(Write("is_dx9", 1));
    EXPECT_EQ(m_renderer->Settings().is_dx9, 0);
}

TEST_F(HLSLRendererTest, StartsWithoutSubObjectsFiltersOrShadows)
{
    t_one path;
    path.tuple.SetString(0, "hw_occl");
    // Starts at -1, so the 0 expected below proves that the failed lookup wrote it.
    int32_t consumed = -1;
    EXPECT_EQ(m_renderer->GetSubObject(path.tuple, &consumed), nullptr);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(m_renderer->GetVisFilter(), nullptr);
    EXPECT_EQ(m_renderer->GetRenderFX(), nullptr);
    EXPECT_EQ(m_renderer->AreShadowsEnabled(), 0);
    EXPECT_EQ(m_renderer->GetNodeVisConsumer(), nullptr);
    EXPECT_EQ(m_renderer->GetDeviceKind().kind, DEVICE_NOT_DETECTED);
    // The first argument fills both issued and tested, the second ready and the third occluded;
    // hence 7 is expected twice.
    m_renderer->SetOcclusionStats(7, 5, 2);
    EXPECT_EQ(m_renderer->GetOcclStats().issued, 7);
    EXPECT_EQ(m_renderer->GetOcclStats().tested, 7);
    EXPECT_EQ(m_renderer->GetOcclStats().ready, 5);
    EXPECT_EQ(m_renderer->GetOcclStats().occluded, 2);
}

TEST_F(HLSLRendererTest, AnswersItsCommands)
{
    struct {
        const char* name;
        // CVarCall returns true when the command is known, and the command's own outcome goes into
        // the result tuple. SavePostFX_RT is therefore handled but answers 0 while there is no
        // target to save.
        int32_t answer;
    } const cases[] = {{"FlushCaches", 1}, {"LMgrInfo", 1}, {"SavePostFX_RT", 0}};  // no target yet
    for (const auto& c : cases) {
        t_one path, result;
        CNTuple args(nullptr, 0);
        path.tuple.SetString(0, c.name);
        // The -1 is none of the expected answers, so a command that leaves the result alone is
        // noticed.
        result.tuple.SetInt(0, -1);
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(m_renderer->CVarCall(path.tuple, args, result.tuple));
        int32_t answer = -1;
        ASSERT_TRUE(result.tuple.GetInt(0, &answer));
        EXPECT_EQ(answer, c.answer);
    }
}

TEST_F(HLSLRendererTest, QueryBackendCodeReportsAndAnswersZero)
{
    // The call answers 0 and also logs an error, so the caller is not left with a bare zero.
    EXPECT_EQ(m_renderer->QueryBackendCode(), 0);
    EXPECT_NE(TakeErrors().find("QueryBackendCode is not supported"), std::string::npos);
}

} // namespace
