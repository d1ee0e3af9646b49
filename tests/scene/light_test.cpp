// The light: its parameter record (defaults, the offsets engine.dde gives),
// accessors and commands, cone and spot geometry, the area-of-effect box and
// its message, the stored record in both forms, editor picks and the values
// the renderer reads.
#include "light_fixture.h"

#include "core/dde/dde_layout.h"
#include "core/dde/dde_typedef.h"
#include "foundation/platform_services.h"
#include "game/game_imports.h"
#include "scene/lighting/light_dist_map.h"
#include "scene/subdivision/scene_queries.h"

#include <cmath>

namespace scene_test {
namespace {

// Goes through the object's named variables instead of its setters, so the tests also cover the
// path lookup and the rules tied to a name. The result tells whether the object accepted the path,
// not whether the value was kept.
bool WriteFloat(CSceneObject* object, const char* path, float x)
{
    t_value value;
    value.tuple.SetFloat(0, x);
    return object->WriteCVar(*CPath(path), value.tuple);
}

bool WriteBool(CSceneObject* object, const char* path, int on)
{
    t_value value;
    value.tuple.SetBool(0, on);
    return object->WriteCVar(*CPath(path), value.tuple);
}

float ReadFloat(CSceneObject* object, const char* path)
{
    t_value value;
    // The same odd number comes back when the path is refused and when the value is not a float,
    // so a failed read cannot pass for an expected value.
    float x = -12345.0f;
    return object->ReadCVar(*CPath(path), value.tuple) && value.tuple.GetFloat(0, &x) ? x : -12345.0f;
}

int ReadBool(CSceneObject* object, const char* path)
{
    t_value value;
    // -1 is neither truth value, so a failed read differs from both on and off.
    int32_t on = -1;
    return object->ReadCVar(*CPath(path), value.tuple) && value.tuple.GetBool(0, &on) ? on : -1;
}

// Runs the command as a configuration-variable call → its answer, the result's truth into *ok.
bool Command(CLight* light, const char* command, int32_t* ok)
{
    // The path tuple uses this local array as its storage, so it must not outlive the call. The
    // path is the word "call"; the command name travels as the first argument.
    CNTuple::t_item path_items[1];
    CNTuple path(path_items, 1);
    path.SetString(0, "call");
    t_value args, result;
    args.tuple.SetString(0, command);
    const bool answered = light->CVarCall(path, args.tuple, result.tuple);
    *ok = 0;
    // The caller's value was cleared just before, so a command that leaves no truth value reads as
    // 0. Whether the command was known is the separate return value.
    result.tuple.GetBool(0, ok);
    return answered;
}

void ExpectVec(const Vec3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

TEST_F(LightTest, TheDemosDefinitionGivesTheOffsetsTheLightReads)
{
    CDDE_TypeDef* params = m_dde->FindTemplate("LightParams");
    ASSERT_NE(params, nullptr);
    ASSERT_NE(params->m_layout, nullptr);
    // The light reads its record at fixed offsets, while the definition computes its own from the
    // field list. If a field moved on one side only, the accessors would read the wrong bytes. The
    // box size has one constant, so y and z must follow x at 4 and 8 bytes.
    const struct {
        const char* field;
        int32_t offset;
    } fields[] = {
        {"type", CLight::PARAM_TYPE},       {"light_color", CLight::PARAM_COLOR},   {"color2", CLight::PARAM_COLOR2},
        {"intensity", CLight::PARAM_INTENSITY}, {"radius", CLight::PARAM_RADIUS}, {"range_param", CLight::PARAM_RANGE},
        {"box_size_x", CLight::PARAM_BOX_SIZE}, {"box_size_y", CLight::PARAM_BOX_SIZE + 4},
        {"box_size_z", CLight::PARAM_BOX_SIZE + 8},
    };
    for (const auto& row : fields) {
        const CDDE_Layout::t_field* field = params->m_layout->FindField(row.field);
        ASSERT_NE(field, nullptr) << row.field;
        EXPECT_EQ(field->offset, row.offset) << row.field;
    }
    EXPECT_EQ(params->GetSize(), CLight::kParamSize);
    CLight* light = MakeLight("omni");
    int32_t size = 0;
    ASSERT_NE(light->GetNodeData("CLight", "params", &size), nullptr);
    EXPECT_EQ(size, CLight::kParamSize);
    EXPECT_EQ(light->GetColor(), 0xFFFFFFFFu);
    EXPECT_EQ(light->GetIntensity(), 1.0f);
    EXPECT_EQ(light->GetRadius(), 75.0f) << "the constructor's radius";
}

TEST_F(LightTest, ALightWithoutItsRecordAnswersTheDefaults)
{
    // The service is absent only while the light is made. Putting it back does not give the light
    // a record later, so the reads below still fall back.
    SetDDERecordService(nullptr);
    CLight* light = MakeLight("bare", IMeshLight::LIGHT_SPOT);
    SetDDERecordService(m_records.get());
    // The fallback of 100 differs from the constructor's 75, which shows which of the two paths
    // answered.
    EXPECT_EQ(light->GetRadius(), 100.0f);
    EXPECT_EQ(light->GetIntensity(), 1.0f);
    EXPECT_EQ(light->GetColor(), 0xFFFFFFFFu);
    EXPECT_EQ(light->GetLightType(), IMeshLight::LIGHT_OMNI) << "setters of record fields do nothing";
    light->SetRadius(5.0f);
    EXPECT_EQ(light->GetRadius(), 100.0f);
}

TEST_F(LightTest, AccessorsClampIgnoreAndShareAsTheyShould)
{
    CLight* light = MakeLight("omni");
    // Only cast_shadows is written, yet flags becomes 3 and then 0, so switching it off also
    // clears lightmaps_only.
    ASSERT_TRUE(WriteBool(light, "cast_shadows", 1));
    EXPECT_EQ(ReadBool(light, "lightmaps_only"), 1) << "casting shadows also means light maps only";
    EXPECT_EQ(light->flags, 3);
    ASSERT_TRUE(WriteBool(light, "cast_shadows", 0));
    EXPECT_EQ(light->flags, 0);

    // Both names reach one stored value: 12 written as the horizontal size reads back as the
    // vertical one, and 7 the other way round.
    ASSERT_TRUE(WriteFloat(light, "min_h_corona_size", 12.0f));
    EXPECT_EQ(ReadFloat(light, "min_v_corona_size"), 12.0f);
    ASSERT_TRUE(WriteFloat(light, "min_v_corona_size", 7.0f));
    EXPECT_EQ(ReadFloat(light, "min_h_corona_size"), 7.0f);

    const struct {
        float set, stored;
    } intensities[] = {{12000.0f, 9999.0f}, {-3.0f, 0.0f}, {2.5f, 2.5f}};
    // Intensity is held between 0 and 9999, so 12000 is stored as 9999, -3 as 0, and 2.5
    // unchanged.
    for (const auto& row : intensities) {
        light->SetIntensity(row.set);
        EXPECT_EQ(light->GetIntensity(), row.stored) << row.set;
    }
    int32_t ok = 0;
    // The loop left the intensity at 2.5, so the 0 read afterwards comes from the command.
    EXPECT_TRUE(Command(light, "SwitchOff", &ok));
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(light->GetIntensity(), 0.0f);
    EXPECT_TRUE(Command(light, "CoronaOn", &ok));
    EXPECT_EQ(light->GetCoronaParams().enable, 1);
    EXPECT_FALSE(Command(light, "Explode", &ok)) << "other commands go to the scene object";

    light->SetType(7);
    EXPECT_EQ(light->GetLightType(), IMeshLight::LIGHT_OMNI);
    // The write reports success although the value is dropped, so a caller has to read the radius
    // back to notice.
    ASSERT_TRUE(WriteFloat(light, "radius", -4.0f));
    EXPECT_EQ(ReadFloat(light, "radius"), 75.0f) << "a negative radius is ignored";
}

TEST_F(LightTest, ConeCosinesFollowFallofAndHotspot)
{
    CLight* light = MakeLight("spot", IMeshLight::LIGHT_SPOT);
    // The angle is the full cone in degrees and the cosine is taken of half of it: the default
    // fallof of 100 gives cos 50° = 0.6428.
    EXPECT_NEAR(light->GetFallofCos(), 0.6428f, 1e-4f);
    EXPECT_NEAR(light->GetHotspotCos(), std::cos(35.0f * 3.1415927f / 180.0f), 1e-6f);
    // The field is written directly, without a setter, so OnDDEChanged has to run before the
    // cosine is read. A fallof of 60 then gives cos 30°, about 0.866.
    light->fallof = 60.0f;
    light->OnDDEChanged();
    EXPECT_NEAR(light->GetFallofCos(), std::cos(30.0f * 3.1415927f / 180.0f), 1e-6f);
}

TEST_F(LightTest, LocalBoundsReportAChangeOnceAfterTheRadiusChanged)
{
    CLight* light = MakeLight("omni");
    Vec3 min, max;
    // The first call's answer is ignored, since it may still report the light's creation. Reading
    // the bounds uses up the change, so after SetRadius the answer is 1 once and then 0; a caller
    // that needs it must keep it.
    light->GetLocalBounds(&min, &max);
    EXPECT_EQ(light->GetLocalBounds(&min, &max), 0);
    light->SetRadius(10.0f);
    EXPECT_EQ(light->GetLocalBounds(&min, &max), 1);
    ExpectVec(max, 10.0f, 10.0f, 10.0f);
    EXPECT_EQ(light->GetLocalBounds(&min, &max), 0);
}

TEST_F(LightTest, SpotBoxesOfASpotAlongPlusZ)
{
    CLight* light = MakeLight("spot", IMeshLight::LIGHT_SPOT);
    light->SetRadius(10.0f);
    Matrix44 placement;
    placement.SetIdentity();
    placement.SetTranslation(Vec3(1.0f, 2.0f, 3.0f));
    light->SetLocalTM(placement, 1);
    // The radius is the cone's length along its axis, so the rim is 10 · tan 50°, about 11.92.
    // From the light at (1, 2, 3) the box runs from about -10.92 to 12.92 in x, and from 3 to 13
    // in z.
    const float rim = 10.0f * std::tan(50.0f * 3.1415927f / 180.0f);
    Vec3 min, max;
    light->GetSpotAABB(&min, &max);
    ExpectVec(min, 1.0f - rim, 2.0f - rim, 3.0f);
    ExpectVec(max, 1.0f + rim, 2.0f + rim, 13.0f);
    ObbRecord box;
    light->GetSpotOBB(&box);
    // Axis 2 follows the light's direction. The centre lies halfway down the cone, at z = 3 + 5 =
    // 8, and the extents are half sizes: the rim twice, then 5.
    ExpectVec(box.Axis(2), 0.0f, 0.0f, 1.0f);
    ExpectVec(box.Centre(), 1.0f, 2.0f, 8.0f);
    EXPECT_NEAR(box.Extent(0), rim, 1e-4f);
    EXPECT_NEAR(box.Extent(1), rim, 1e-4f);
    EXPECT_NEAR(box.Extent(2), 5.0f, 1e-6f);
    EXPECT_EQ(box.m[15], 1.0f);
    float planes[6][4];
    light->GetSpotFrustumPlanes(planes, 0.1f, 10.0f);
    // The planes face inwards, so a point is outside as soon as one plane gives a negative
    // distance. The small slack absorbs rounding for points on a plane.
    auto inside = [&](const Vec3& p) {
        for (const auto& plane : planes) {
            if (plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3] < -1e-4f)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(inside(Vec3(1.0f, 2.0f, 8.0f)));
    EXPECT_FALSE(inside(Vec3(1.0f, 2.0f, -1.0f))) << "behind the light";
    // At z = 8 the depth is 5 and the cone reaches 5 · tan 50°, about 5.96, to the side. The
    // offset of 6.5 is just beyond that, so a cone only slightly too wide would fail here.
    EXPECT_FALSE(inside(Vec3(1.0f, 2.0f + 1.3f * 5.0f, 8.0f))) << "outside the 100 degree cone";
}

TEST_F(LightTest, TheAreaOfEffectBoxIsCheckedAndReportedOnceWithoutBlocking)
{
    CLight* light = MakeLight("omni");
    ExpectVec(light->m_AOE_max, 75.0f, 75.0f, 75.0f);
    EXPECT_EQ(light->IsAOEValid(), 1);
    // The first box has no thickness in y, where both ends are 2. The second is still about 1000
    // wide in x after float rounding, so it is refused for its distance, not for being empty. The
    // third has its y maximum far below its minimum.
    const struct {
        Vec3 min, max;
    } invalid[] = {
        {Vec3(-1, 2, -1), Vec3(1, 2, 1)},
        {Vec3(1e9f, -1, -1), Vec3(1e9f + 1e3f, 1, 1)},
        {Vec3(-1, -1, -1), Vec3(1, -1e9f, 1)},
    };
    for (const auto& row : invalid) {
        light->m_AOE_min = row.min;
        light->m_AOE_max = row.max;
        EXPECT_EQ(light->IsAOEValid(), 0);
    }
    // The last invalid box is still set. Two checks must show one message, or a light checked
    // repeatedly would repeat it each time.
    light->Validate(m_dde_messages.get());
    light->Validate(m_dde_messages.get());
    ASSERT_EQ(GetHeadlessPlatformServices().m_shown.size(), 1u);
    EXPECT_NE(GetHeadlessPlatformServices().m_shown[0].find("Light \"omni\" has invalid AOE AABB"), std::string::npos);
}

TEST_F(LightTest, TheStoredRecordKeepsWhatItCarriesInBothForms)
{
    CLight* light = MakeLight("spot", IMeshLight::LIGHT_SPOT);
    light->m_AOE_min = Vec3(-1.0f, -2.0f, -3.0f);
    light->m_AOE_max = Vec3(4.0f, 5.0f, 6.0f);
    light->flags = 2;
    light->fadeout_start_dist = 11.0f;
    light->fadeout_end_dist = 22.0f;
    light->direct_lighting_scale = 0.5f;
    light->SetColor(0xFF102030u);
    light->SetIntensity(3.0f);
    light->fallof = 40.0f;
    light->m_corona.enable = 1;
    light->GetDistMap()->Fill(6.5f);
    // Each pass reads into a fresh light that was given no type, so the spot type and the other
    // values can only come from the record.
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        const std::string bytes = WriteRecord(light, binary);
        CLight* copy = Make<CLight>("copy");
        ASSERT_EQ(ReadRecord(copy, bytes, binary), 1) << TakeErrors();
        ExpectVec(copy->m_AOE_min, -1.0f, -2.0f, -3.0f);
        ExpectVec(copy->m_AOE_max, 4.0f, 5.0f, 6.0f);
        EXPECT_EQ(copy->flags, 2);
        EXPECT_EQ(copy->fadeout_start_dist, 11.0f);
        EXPECT_EQ(copy->fadeout_end_dist, 22.0f);
        EXPECT_EQ(copy->direct_lighting_scale, 0.5f);
        EXPECT_EQ(copy->GetLightType(), IMeshLight::LIGHT_SPOT);
        EXPECT_EQ(copy->GetColor(), 0xFF102030u);
        EXPECT_EQ(copy->GetIntensity(), 3.0f);
        EXPECT_EQ(copy->GetDistMap()->GetDistance(Vec3(0, 0, 1)), 6.5f);
        // The source had 40, so the default of 100 shows that the cone was left out and not merely
        // reset.
        EXPECT_EQ(copy->fallof, 100.0f) << "the cone is not stored";
        EXPECT_EQ(copy->GetCoronaParams().enable, 0) << "nor the corona";
        Destroy(copy);
    }
    // A record that ends too early has to be refused with 0.
    CLight* broken = Make<CLight>("broken");
    EXPECT_EQ(ReadRecord(broken, "{ 1 }"), 0);
}

TEST_F(LightTest, CloneCopiesConeCoronaAndDistanceMapButNotTheBox)
{
    CLight* light = MakeLight("spot", IMeshLight::LIGHT_SPOT);
    light->fallof = 30.0f;
    light->m_corona.max_dist = 5.0f;
    light->m_AOE_max = Vec3(1.0f, 1.0f, 1.0f);
    light->GetDistMap()->Fill(2.0f);
    // The caller owns the clone; the pointer frees it at the end of the test, before the fixture
    // takes the scene down.
    std::unique_ptr<CSceneObject> copy(light->Clone(m_scene.get()));
    auto* clone = dynamic_cast<CLight*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->fallof, 30.0f);
    // The source's fallof was changed without OnDDEChanged, yet the clone answers cos 15° for 30
    // degrees, so cloning works out the cosines from the copied angle.
    EXPECT_NEAR(clone->GetFallofCos(), std::cos(15.0f * 3.1415927f / 180.0f), 1e-6f);
    EXPECT_EQ(clone->GetCoronaParams().max_dist, 5.0f);
    EXPECT_EQ(clone->GetLightType(), IMeshLight::LIGHT_SPOT);
    EXPECT_EQ(clone->GetDistMap()->GetDistance(Vec3(1, 0, 0)), 2.0f);
    EXPECT_NE(clone->m_AOE_max.x, 1.0f);
}

TEST_F(LightTest, EditorPicksNeedTheQueryFlagAndBothSwitches)
{
    CLight* light = MakeLight("omni");
    const Vec3 start(-5.0f, 0.2f, 0.0f), end(5.0f, 0.2f, 0.0f);
    // Bit 0x1000000 is required, and the extra bit in 0x1800000 turns the pick off even with both
    // switches on.
    const struct {
        uint32_t flags;
        bool enabled, lights;
        int picked;
    } cases[] = {
        {0x1000000, true, true, 1},  {0x1000000, false, true, 0}, {0x1000000, true, false, 0},
        {0x1800000, true, true, 0},  {0x0, true, true, 0},
    };
    for (const auto& row : cases) {
        g_EditorLink.pick_enabled = row.enabled;
        g_EditorLink.pick_lights = row.lights;
        t_trace_hit hit;
        t_trace_query query;
        query.start = &start;
        query.end = &end;
        query.flags = row.flags;
        query.hits = &hit;
        EXPECT_EQ(light->RayPick(query), row.picked) << std::hex << row.flags;
        if (row.picked) {
            // The segment runs along x at height 0.2 and is stopped at x = -0.5, so the pick shape
            // reaches half a unit from the light, whatever its radius of 75.
            ExpectVec(hit.mesh_hit.point, -0.5f, 0.2f, 0.0f);
            ExpectVec(hit.mesh_hit.normal, 0.0f, 1.0f, 0.0f);
            EXPECT_EQ(hit.object, light);
        }
    }
    // The link is a global, so without this the last row's switches would carry over into later
    // tests.
    g_EditorLink = t_editor_link();
}

TEST_F(LightTest, ShaderConstantsScaleBothColoursByIntensityAndFade)
{
    CLight* light = MakeLight("omni");
    light->SetColor(0xFF00FF00u);
    light->SetColor2(0x80FF0000u);
    light->SetIntensity(2.0f);
    light->SetFade(0.5f);
    light->SetFadeBytes(0.5f, 2.0f);
    Vec3 position;
    float color[4], color2[4], range[4];
    light->GetShaderConstants(&position, color, color2, range);
    // The factor is 2 · 0.25 · 0.5 = 0.25 and applies to alpha as well. Colours are packed as
    // alpha, red, green, blue from the top byte: 0xFF00FF00 fills only green and alpha, and the
    // second colour's alpha of 0x80 gives 128 / 255 · 0.25, about 0.125.
    const float s = 2.0f * 0.25f * 0.5f;
    EXPECT_FLOAT_EQ(color[1], s);
    EXPECT_FLOAT_EQ(color[0], 0.0f);
    EXPECT_FLOAT_EQ(color[3], s);
    EXPECT_FLOAT_EQ(color2[0], s);
    EXPECT_FLOAT_EQ(color2[3], 128.0f / 255.0f * s);
    EXPECT_EQ(range[3], 75.0f);
    // Fade bytes are rounded and clamped: 0.5 · 255 = 127.5 becomes 128, and 2.0 stops at 255.
    EXPECT_EQ(light->GetFadeByte(0), 128);
    EXPECT_EQ(light->GetFadeByte(1), 255);
    EXPECT_EQ(light->GetEffectiveRadius(), 75.0f) << "a new map's maximum is -1";
    // A maximum of -1 leaves the light's own radius of 75 in force, but 0 is taken as a real
    // distance, so the effective radius drops to 0.
    light->GetDistMap()->FillCone(20.0f, 0.0f, Vec3(0, 0, 1), 1.0f);
    EXPECT_EQ(light->GetEffectiveRadius(), 0.0f) << "the map's maximum is 0 after FillCone";
}

}  // namespace
}  // namespace scene_test
