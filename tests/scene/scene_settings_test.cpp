// The scene's own state: its settings (every entry's type, default, range and
// the lights' order), the water defaults, the factories (byte-wise names, the
// first registration kept), the parameters, the busy flag and the visit stamp.
#include "scene_fixture.h"

#include "core/attribute/attr_set.h"
#include "core/stats/engine_stats.h"
#include "scene/graph/scene_factory.h"
#include "scene/subdivision/scene_subdivision.h"

#include <gmock/gmock.h>

namespace scene_test {
namespace {

using testing::ElementsAre;

// One row shape serves every type of setting. The test compares only the fields that matter for
// the row's type and ignores the rest.
struct t_expected {
    const char* path;
    int32_t type;
    double value;  // numbers and bools
    double minimum;
    double maximum;
    const char* text;  // strings
    uint32_t color;
};

t_expected S(const char* path, const char* text = "") { return {path, aSTRING, 0, 0, 0, text, 0}; }
// Integer settings all share the range 0 to 999999999, so a row gives only its default.
t_expected I(const char* path, double value) { return {path, aINT, value, 0, 999999999, nullptr, 0}; }
// Floats are held as doubles in the row and cast back for the comparison. That round trip is
// exact, so a default such as 0.025f can be compared for equality.
t_expected F(const char* path, float value, float minimum, float maximum)
{
    return {path, aFLOAT, value, minimum, maximum, nullptr, 0};
}
t_expected C(const char* path, uint32_t color) { return {path, aCOLOR, 0, 0, 0, nullptr, color}; }
t_expected B(const char* path, bool value) { return {path, aBOOL, value ? 1.0 : 0.0, 0, 0, nullptr, 0}; }

TEST_F(SceneObjectTest, ANewSceneHasEverySettingAtItsDefaultAndRange)
{
    const float huge = 1e9f;
    // Some groups are only sampled here. Lighting, for instance, has four of its twelve entries in
    // the table; the names and order of all twelve are checked further down.
    const t_expected table[] = {
        S("Scripts\\default script folder"), S("Scripts\\script", "MISSIONS\\mission_base.fsm"),
        I("Heaps\\Max pointers", 250000), I("Heaps\\Max containers", 70000),
        C("Environment\\Default sun color", 0xFFFFFFFF), C("Environment\\Sky color", 0x40404040),
        F("Environment\\Sky intensity", 1, 0, 9999), C("Environment\\Specular color", 0xFFFFFFFF),
        F("Environment\\Specular scale", 1, 0, 9999), C("Environment\\Projected shadows color", 0x40404040),
        C("Environment\\Clear screen color", 0), B("Environment\\always clear screen", false),
        F("Environment\\Default sun dir-x", 0.5f, -1, 1), F("Environment\\Default sun dir-y", -1, -1, 1),
        F("Environment\\Default sun dir-z", 0.5f, -1, 1), F("Environment\\Sun intensity", 1, 0, 9999),
        F("Atmosphere\\sun intensity", 15, 0, 9999), F("Atmosphere\\Mie scattering", 0, -huge, huge),
        F("Atmosphere\\Mie scattering directionality", 0, -huge, huge),
        F("Atmosphere\\Rayleigh scattering", 0, -huge, huge), F("Atmosphere\\Inscattering", 0, -huge, huge),
        F("Physics\\gravity-x", 0, -huge, huge), F("Physics\\gravity-y", -98.1f, -huge, huge),
        F("Physics\\gravity-z", 0, -huge, huge), F("Physics\\environment density", 0, -huge, huge),
        F("Physics\\environment viscosity", 0, -huge, huge), F("Vegetation\\amplitude", 0.025f, 0, 999),
        F("Vegetation\\spatial freq", 0.3f, 0, huge), S("Vegetation\\color map"),
        F("Rendering\\max visibility dist", 15000, 0, huge), S("Maps\\map0"), S("Maps\\map7"),
        F("Sky\\sky rotation", 0, 0, 360), F("Sky\\sky dome radius", 2000, 0, 9999), B("Sky\\enable sky", true),
        B("Lighting\\enable light2", false), F("Lighting\\light2 dir-y", -1, -1, 1),
        C("Lighting\\light1 color", 0xFFFFFFFF), F("Lighting\\light2 intensity", 1, 0, 999),
        S("IBL\\Global SH R-channel"), S("IBL\\Global SH B-channel"),
    };
    CAttributeSet* settings = m_scene->GetSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_STREQ(settings->GetName(), "scene_properties");
    for (const t_expected& row : table) {
        // Adds the setting's path to any failure message in this round, since all rows share the
        // same checks.
        SCOPED_TRACE(row.path);
        CAttribute* attribute = settings->FindAttributeByPath(row.path);
        ASSERT_NE(attribute, nullptr);
        // Asserted rather than expected, because the type decides which member of the values is
        // read below.
        ASSERT_EQ(attribute->m_type, row.type);
        // For numbers, slot 0 holds the value, slot 1 the minimum and slot 2 the maximum. Colours
        // and bools are checked on slot 0 alone, and strings on the text.
        const t_attr_values values = attribute->GetValues();
        if (row.type == aSTRING)
            EXPECT_STREQ(values.text, row.text);
        else if (row.type == aCOLOR)
            EXPECT_EQ(values.v[0].u, row.color);
        else if (row.type == aINT)
            EXPECT_THAT((std::vector<int32_t>{values.v[0].i, values.v[1].i, values.v[2].i}),
                        ElementsAre(static_cast<int32_t>(row.value), static_cast<int32_t>(row.minimum),
                                    static_cast<int32_t>(row.maximum)));
        else if (row.type == aFLOAT)
            EXPECT_THAT((std::vector<float>{values.v[0].f, values.v[1].f, values.v[2].f}),
                        ElementsAre(static_cast<float>(row.value), static_cast<float>(row.minimum),
                                    static_cast<float>(row.maximum)));
        else
            EXPECT_EQ(values.v[0].i, static_cast<int32_t>(row.value));
    }
    std::vector<CAttribute*> lighting;
    settings->FindSet("Lighting")->ListAttributes(lighting);
    std::vector<std::string> names;
    for (CAttribute* attribute : lighting)
        names.emplace_back(attribute->m_name.GetTextOrEmpty());
    // ElementsAre checks order and count together, so an entry that is added, dropped or moved in
    // this set fails here.
    EXPECT_THAT(names, ElementsAre("enable light1", "light1 dir-x", "light1 dir-y", "light1 dir-z", "light1 color",
                                   "light1 intensity", "enable light2", "light2 dir-x", "light2 dir-y",
                                   "light2 dir-z", "light2 color", "light2 intensity"));
    EXPECT_EQ(m_scene->GetWater().m_water_shallow_color, 0xFF1A0E4Eu);
    EXPECT_EQ(m_scene->GetWater().m_water_deep_color, 0xFF026980u);
}

// Makes plain objects and counts them.
class CCountingFactory : public CSceneFactory {
public:
    explicit CCountingFactory(const char* name, int* made) : m_made(made) { SetName(name); }
    CBaseObject* CreateForScene(CScene*) override
    {
        // The caller owns the new object; the test puts it in a unique_ptr.
        ++*m_made;
        return new CBaseObject;
    }

private:
    // Borrowed from the test, so the counter must outlive the factory.
    int* m_made;
};

TEST_F(SceneObjectTest, SceneFactoriesAreNamedByteForByteAndTheFirstStays)
{
    int first = 0, second = 0;
    ASSERT_EQ(m_scene->RegisterSceneFactory(new CCountingFactory("light", &first)), 1);
    // This one can live on the stack because a refused factory stays with the caller: the scene
    // neither keeps nor deletes it.
    CCountingFactory duplicate("light", &second);
    EXPECT_EQ(m_scene->RegisterSceneFactory(&duplicate), 0);
    // Names are compared with case, so "Light" finds nothing although "light" is registered.
    EXPECT_EQ(m_scene->CreateByFactory("Light"), nullptr);
    EXPECT_EQ(m_scene->CreateByFactory(nullptr), nullptr);
    std::unique_ptr<CBaseObject> made(m_scene->CreateByFactory("light"));
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(first, 1);
    // The refused factory was never asked for an object, so the second registration did not
    // replace the first.
    EXPECT_EQ(second, 0);
    EXPECT_EQ(m_scene->UnregisterSceneFactory(&duplicate), 1);  // by name: the registered one goes
    // The name is already gone, so removing it again reports 0.
    EXPECT_EQ(m_scene->UnregisterSceneFactory(&duplicate), 0);
    EXPECT_EQ(m_scene->CreateByFactory("light"), nullptr);
}

TEST_F(SceneObjectTest, ParametersBusyFlagAndVisitStamp)
{
    EXPECT_EQ(m_scene->GetSceneParam("fog"), nullptr);
    EXPECT_EQ(m_scene->SetSceneParam("fog", "thick"), 1);
    // Setting an existing parameter again replaces its value and still reports 1.
    EXPECT_EQ(m_scene->SetSceneParam("fog", "thin"), 1);
    EXPECT_STREQ(m_scene->GetSceneParam("fog"), "thin");
    EXPECT_EQ(m_scene->GetSceneParam("Fog"), nullptr);

    EXPECT_EQ(m_scene->SetBusy(1), 1);
    // Taking the flag while it is already set is refused with 0, so a caller can tell whether it
    // was the one who set it. Clearing reports 1 even when the flag is already clear.
    EXPECT_EQ(m_scene->SetBusy(1), 0);
    EXPECT_EQ(m_scene->SetBusy(0), 1);
    EXPECT_EQ(m_scene->SetBusy(0), 1);

    // Stamps advance in steps of two, and the first one handed out by a new scene is 2.
    EXPECT_EQ(m_scene->NextVisitStamp(), 2);
    EXPECT_EQ(m_scene->NextVisitStamp(), 4);
}

// A subdivision whose every trace hits.
class CHittingSubdivision : public CRecordingSubdivision {
public:
    bool TraceLine(t_trace_query& query, int32_t) override
    {
        // Sets only the hit count; no hit details are filled in, so this suits tests that look at
        // the return value and the counters.
        query.count = 1;
        return true;
    }
};

TEST_F(SceneObjectTest, TracesAreCountedByKindAndRunOnTheSubdivision)
{
    // These counters are global and keep growing across tests, so their starting values are saved
    // and only the differences are checked.
    const uint32_t test_count = g_TraceTestCount, count = g_TraceCount;
    Vec3 start(0, 0, 0), end(1, 0, 0);
    t_trace_query any;
    any.start = &start;
    any.end = &end;
    any.flags = t_trace_query::kAnyHit;
    // A copy of the same segment without the any-hit flag, so the two queries differ only in kind.
    t_trace_query nearest = any;
    nearest.flags = 0;
    // The trace fails without a subdivision but is still counted: it is the only any-hit trace in
    // the test, and the any-hit counters below expect one.
    EXPECT_EQ(m_scene->TraceLine(any), 0);  // no subdivision yet
    CHittingSubdivision subdivision;
    m_scene->m_subdivision = &subdivision;
    EXPECT_EQ(m_scene->TraceLine(nearest), 1);
    EXPECT_EQ(m_scene->TraceLine(nearest), 1);
    // The subdivision is a local object and the scene outlives it, so it is detached before the
    // test ends.
    m_scene->m_subdivision = nullptr;
    EXPECT_EQ(g_TraceTestCount - test_count, 1u);
    EXPECT_EQ(g_TraceCount - count, 2u);
    // Argument 1 selects the any-hit traces and 0 the nearest-hit ones. These counts belong to the
    // scene, which is new for this test, so they can be checked without a starting value.
    EXPECT_EQ(m_scene->GetTraceCount(1), 1);
    EXPECT_EQ(m_scene->GetTraceCount(0), 2);

    CObjList* list = m_scene->AllocObjList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 0);
    // Takes the pointer by reference and sets it to null, so the caller is not left holding a
    // released list.
    m_scene->FreeObjList(list);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
}  // namespace scene_test
