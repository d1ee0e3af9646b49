// The light-versus-node sweep and prune over a real subdivision: frame-light
// selection (fades, the nearest lights kept with the dropped lights' fields
// still written, the shadow-map limit), pairs and the lit-set signature,
// culled pairs, light sets (shared whatever the order, the table's limit,
// the sixteen-light cut), the per-light and per-node queries, the debug
// boxes of the light sets, and the renderer's configuration path to the
// culler.
#include "rbackend/dlight_fixture.h"

#include "rbackend/dlight/dlight_culler.h"
#include "rbackend/dlight/light_cull_utils.h"
#include "rbackend/renderer/hlsl_renderer.h"
#include "render/render_fixture.h"
#include "support/render/recording_rend_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace dlight_test {
namespace {

using scene_support::CBoxNode;

// The culler is declared after the world and so destroyed before it, while the lights and nodes it
// has paired still exist.
class LightSweepPruneTest : public ::testing::Test {
protected:
    CDLightWorld m_world;
    CLightNodeSweepPrune m_cd;
};

// Expects a return of 1 even where the list stays empty: a dropped light, a fully occluded one and
// a light of an earlier frame are answered with success and no nodes.
std::vector<CGeometryNode*> LightNodes(CLightNodeSweepPrune& cd, CLight* light, uint32_t required = 0,
                                       uint32_t excluded = 0)
{
    std::vector<CGeometryNode*> nodes;
    EXPECT_EQ(cd.GetLightNodes(light, &nodes, required, excluded), 1);
    return nodes;
}

TEST_F(LightSweepPruneTest, FadesBetweenTheTwoDistancesAndDropsLightsBeyondTheEnd)
{
    // The fade falls linearly from 1 at the start distance to 0 at the end: at 150 it is (200 -
    // 150) / (200 - 100) = 0.5. Before the start it is held at 1.
    struct {
        float distance;
        bool kept;
        float fade;
    } const cases[] = {
        {100.0f, true, 1.0f},   // exactly at the start
        {150.0f, true, 0.5f},   // halfway
        {60.0f, true, 1.0f},    // before the start
        {201.0f, false, 0.0f},  // beyond the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.distance));
        // Each case has its own world and culler, so a light or node of one distance cannot take
        // part in the next.
        CDLightWorld world;
        CTestLight* light = world.Light(Vec3(0, 0, c.distance));
        light->fadeout_start_dist = 100.0f;
        light->fadeout_end_dist = 200.0f;
        // The cube stands 2 units behind the light, so a kept light has exactly one node and a
        // dropped light shows up as an empty list.
        world.Cube(Vec3(0, 0, c.distance + 2.0f));
        CLightNodeSweepPrune cd;
        ASSERT_EQ(world.Build(cd), 1);
        EXPECT_EQ(world.m_out.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(LightNodes(cd, light).size(), c.kept ? 1u : 0u);
        if (c.kept) {
            // The distance is the fast approximation (within 0.2 %).
            EXPECT_NEAR(light->GetFade(), c.fade, 0.005f);
        }
    }
    // Without fading every light is kept at fade 1.
    CDLightWorld world;
    CTestLight* light = world.Light(Vec3(0, 0, 500.0f));
    light->fadeout_start_dist = 100.0f;
    light->fadeout_end_dist = 200.0f;
    // A value other than 1 is planted first, so the check below proves that the build writes the
    // fade even with fading switched off.
    light->SetFade(0.25f);
    CLightNodeSweepPrune cd;
    cd.enable_lights_fadeout = 0;
    world.Build(cd);
    EXPECT_EQ(world.m_out.size(), 1u);
    EXPECT_EQ(light->GetFade(), 1.0f);
}

TEST_F(LightSweepPruneTest, ThirtyCandidatesKeepTheNearest24AndStillWriteTheDroppedLights)
{
    // Distances 10, 20 ... 300, given in a scrambled order.
    std::vector<CTestLight*> lights;
    for (int i = 0; i < 30; ++i) {
        // 7 and 30 share no factor, so k takes each value from 0 to 29 once. The distances begin
        // 10, 80, 150, which makes the culler do the sorting.
        const int k = (i * 7) % 30;
        CTestLight* light = m_world.Light(Vec3(0, 0, 10.0f * float(k + 1)), IMeshLight::LIGHT_OMNI, 1.0f);
        // Nonzero marks, so that the zeros expected after the build must have been written by it.
        light->SetSpotMaskSlot(5);
        light->SetSpotMaskChannel(6);
        lights.push_back(light);
    }
    ASSERT_EQ(m_world.Build(m_cd), 1);
    ASSERT_EQ(m_world.m_out.size(), 24u);
    // The frame lights come out nearest first: index 0 is the light at 10 and index 23 the one at
    // 240. The six from 250 to 300 are dropped.
    for (size_t i = 0; i < 24; ++i)
        EXPECT_NEAR(static_cast<CLight*>(m_world.m_out[i])->GetWorldPosition().z, 10.0f * float(i + 1), 0.001f);
    EXPECT_EQ(m_cd.GetNumLightsProcessed(), 24);
    // Walks the thirty lights made above and not the output list, so the six dropped ones are held
    // to the same values.
    for (CTestLight* light : lights) {
        const float z = light->GetWorldPosition().z;
        SCOPED_TRACE(std::to_string(z));
        EXPECT_NEAR(light->GetFadeAux(), z, z * 0.002f);  // the camera distance, approximated
        EXPECT_EQ(light->GetFade(), 1.0f);
        EXPECT_EQ(light->GetSpotMaskSlot(), 0);
        EXPECT_EQ(light->GetSpotMaskChannel(), 0);
        EXPECT_GT(light->GetFadeByte(0), 0);  // the screen extent, a small box ahead
        EXPECT_LT(light->GetFadeByte(0), 255);
    }
}

TEST_F(LightSweepPruneTest, TheShadowMapLimitTheSkipFlagAndDuplicatesCutTheFrameLights)
{
    for (int i = 0; i < 12; ++i)
        m_world.Light(Vec3(0, 0, 10.0f + float(i)), IMeshLight::LIGHT_OMNI, 1.0f);
    // The nearest light is flagged to be skipped, which leaves eleven usable lights at distances
    // 11 to 21.
    static_cast<CLight*>(m_world.m_candidates[0])->flags = 1;
    m_world.m_candidates.push_back(m_world.Cube(Vec3(0, 0, 5)));  // not a light: ignored
    m_world.m_candidates.push_back(m_world.m_candidates[1]);      // listed twice: once a frame light
    // Two limits apply and the smaller one wins: min(8, 30) gives 8 lights here, and min(8, 3)
    // gives 3 after the change below.
    m_cd.SetFrameLightLimit(8);
    m_cd.max_frame_lights = 30;
    m_world.Build(m_cd);
    ASSERT_EQ(m_world.m_out.size(), 8u);
    EXPECT_EQ(m_world.m_out[0], m_world.m_candidates[1]);
    // The second place goes to the next light and not to the repeated entry of the first, although
    // both entries are equally near.
    EXPECT_EQ(m_world.m_out[1], m_world.m_candidates[2]);
    m_cd.SetMaxFrameLights(3);
    m_world.Build(m_cd);
    EXPECT_EQ(m_world.m_out.size(), 3u);
}

TEST_F(LightSweepPruneTest, PairsLitNodesAndSumsTheirStampsIntoTheSignature)
{
    CTestLight* light = m_world.Light(Vec3(0, 0, 20));
    CBoxNode* near_node = m_world.Cube(Vec3(2, 0, 20));
    CBoxNode* far_node = m_world.Cube(Vec3(0, 0, 40));           // outside the radius
    CBoxNode* never = m_world.Cube(Vec3(-2, 0, 20), 0.5f, 0x10000);  // never paired
    CBoxNode* world_node = m_world.Cube(Vec3(0, 2, 20), 0.5f, 0x400);
    near_node->SetPosition(Vec3(0, 0, 0), 1);  // raises its transform stamp (its box is in world space)
    ASSERT_EQ(m_world.Build(m_cd), 1);
    const std::vector<CGeometryNode*> nodes = LightNodes(m_cd, light);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0], near_node);  // in identity order: created first
    EXPECT_EQ(nodes[1], world_node);
    // Both nodes are lit by the same single light and so share set 0. A node without a pair holds
    // -1.
    EXPECT_EQ(near_node->m_light_set, 0);
    EXPECT_EQ(world_node->m_light_set, 0);
    EXPECT_EQ(far_node->m_light_set, -1);
    EXPECT_EQ(never->m_light_set, -1);
    // The signature is a 32-bit sum of the transform stamps of the lit nodes, so moving either of
    // them changes it. The unlit and the never-paired node add nothing.
    EXPECT_EQ(light->lit_set_signature,
              uint32_t(near_node->GetTransformStamp()) + uint32_t(world_node->GetTransformStamp()));
    EXPECT_EQ(m_cd.GetStats().accepted, 2);
    EXPECT_EQ(m_cd.GetStats().listed, 2);
    EXPECT_EQ(m_cd.GetStats().sets, 1);
    // The animation states join the sum when asked (a plain node answers -1).
    m_world.Build(m_cd, 1);
    // Each of the two nodes adds -1 for its missing animation state. The sum is unsigned and
    // wraps, so that equals subtracting 2.
    EXPECT_EQ(light->lit_set_signature,
              uint32_t(near_node->GetTransformStamp()) + uint32_t(world_node->GetTransformStamp()) - 2u);
    // Required and excluded flags filter the pairs; a light without pairs gives nothing.
    EXPECT_EQ(LightNodes(m_cd, light, 0x400), std::vector<CGeometryNode*>{world_node});
    EXPECT_EQ(LightNodes(m_cd, light, 0, 0x400), std::vector<CGeometryNode*>{near_node});
    CTestLight* lonely = m_world.Light(Vec3(0, 0, 300), IMeshLight::LIGHT_OMNI, 1.0f);
    m_world.Build(m_cd);
    EXPECT_TRUE(LightNodes(m_cd, lonely).empty());
    uint32_t word = 7;
    // The return value tells whether the light has pairs at all. The word is examined only after
    // the second call succeeds, where 0 has to replace the 7 planted above.
    EXPECT_EQ(m_cd.FindLightPairWord(lonely, &word), 0);
    EXPECT_EQ(m_cd.FindLightPairWord(light, &word), 1);
    EXPECT_EQ(word, 0u);
}

TEST_F(LightSweepPruneTest, AFullyOccludedLightMakesNoPairsAndCountsThemCulled)
{
    CTestLight* light = m_world.Light(Vec3(0, 0, 20));
    // A zero distance in each direction hides whatever is farther away than the map's slack. The
    // cubes stand at least 6 units behind the light, so they are hidden.
    light->GetDistMap()->Fill(0.0f);
    for (int i = 0; i < 3; ++i)
        m_world.Cube(Vec3(float(i) * 2.0f - 2.0f, 0, 26));
    // A stale signature is planted to show that a light left without pairs has it reset to 0 and
    // not kept from before.
    light->lit_set_signature = 99;
    m_world.Build(m_cd);
    EXPECT_TRUE(LightNodes(m_cd, light).empty());
    EXPECT_EQ(m_cd.GetStats().culled, 3);
    EXPECT_EQ(m_cd.GetStats().accepted, 0);
    EXPECT_EQ(m_cd.GetStats().occl_updates, 3);
    EXPECT_EQ(light->lit_set_signature, 0u);
    char line[256];
    m_cd.FormatStats(line, int(sizeof(line)));
    // With three pairs culled and none accepted the line reads 300 %, so this figure is not a
    // share of the pairs tested and can pass 100.
    EXPECT_STREQ(line, "G 0,L 1,P 0, C 0, Ir 0, Cull 300.000%, OcclU 3, OcclHits 0.000%");
    // A flash light skips the cache and is never occluded.
    light->SetTemporary(1);
    m_world.Build(m_cd);
    EXPECT_EQ(LightNodes(m_cd, light).size(), 3u);
    // The distance map still holds zeros, so the three nodes are found because occlusion is
    // bypassed. The counter reads 0 and not 3, as the statistics start again with each build.
    EXPECT_EQ(m_cd.GetStats().occl_updates, 0);
}

TEST_F(LightSweepPruneTest, NodesLitByTheSameLightsShareASetWhateverTheOrder)
{
    CTestLight* a = m_world.Light(Vec3(0, 0, 20));
    CTestLight* b = m_world.Light(Vec3(6, 0, 20), IMeshLight::LIGHT_SPOT, 10.0f);
    b->SetLocalTM([] {
        Matrix44 m;
        m.SetIdentity();
        m.SetTranslation(Vec3(6, 0, 14));  // shining along +z at the nodes
        return m;
    }(), 1);
    // Both cubes lie within 10 units of each light and inside the spot's cone. The third cube is 5
    // units from the first light but about 12.5 from the spot, so it gets a set of its own.
    CBoxNode* ab = m_world.Cube(Vec3(3, 0, 20));
    CBoxNode* ba = m_world.Cube(Vec3(4, 0, 21));
    CBoxNode* only_a = m_world.Cube(Vec3(-5, 0, 20));
    // The candidates now arrive with the spot light first, yet the shared set must still list the
    // lights by identity. Without that order the same two lights could end up as two sets.
    std::reverse(m_world.m_candidates.begin(), m_world.m_candidates.end());
    m_world.Build(m_cd);
    ASSERT_GE(ab->m_light_set, 0);
    EXPECT_EQ(ab->m_light_set, ba->m_light_set);
    EXPECT_NE(only_a->m_light_set, ab->m_light_set);
    int count = 0;
    const t_light_set* sets = m_cd.GetLightSets(&count);
    ASSERT_EQ(count, 2);
    const t_light_set& shared = sets[ab->m_light_set];
    EXPECT_EQ(shared.count, 2);
    EXPECT_EQ(shared.lights[0], a);  // ascending identity
    EXPECT_EQ(shared.lights[1], b);
    EXPECT_EQ(shared.spots, 1);
    EXPECT_EQ(shared.points, 1);
    std::vector<CLight*> lights;
    m_cd.GetNodeLights(ba, &lights);
    EXPECT_EQ(lights, (std::vector<CLight*>{a, b}));
    // Each pair carries a copy of its node's set index, and the two have to agree after a build.
    for (const CLightNodeSweepPrune::t_pair& pair : m_cd.GetPairsByNode())
        EXPECT_EQ(pair.set, pair.node->m_light_set);
}

TEST_F(LightSweepPruneTest, ANodeOfSeventeenLightsKeepsItsFirstSixteenInItsSet)
{
    std::vector<CTestLight*> lights;
    // The lights stand at x 0 to 1.6, all within reach of the node, and seventeen is below the
    // default of 24 frame lights, so none is lost before pairing.
    for (int i = 0; i < 17; ++i)
        lights.push_back(m_world.Light(Vec3(float(i) * 0.1f, 0, 20)));
    CBoxNode* node = m_world.Cube(Vec3(0, 0, 22));
    m_world.Build(m_cd);
    std::vector<CLight*> paired;
    m_cd.GetNodeLights(node, &paired);
    // The cut applies to the light set alone: the pair list still holds the seventeen lights.
    EXPECT_EQ(paired.size(), 17u);
    int count = 0;
    const t_light_set* sets = m_cd.GetLightSets(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(sets[0].count, 16);
    // The set is filled in identity order, so its last entry is the sixteenth light made and the
    // seventeenth is the one left out.
    EXPECT_EQ(sets[0].lights[15], lights[15]);
    EXPECT_EQ(sets[0].points, 16);
}

TEST_F(LightSweepPruneTest, TheLightSetAfterTheThousandTwentyFourthIsNotMade)
{
    // Two clusters far apart, each lit by 32 lights at its centre whose distance maps see only
    // their own nodes: every node, placed in a direction of its own, gets its own single light
    // or pair of lights. 513 + 512 nodes make 1025 distinct sets in 1986 pairs.
    m_cd.SetMaxFrameLights(64);
    const int kLights = 32;
    // The centres are 500 units apart and the lights reach 20, so no light touches a node of the
    // other cluster and equal index subsets still mean different sets.
    const Vec3 centres[2] = {Vec3(0, 0, 100), Vec3(500, 0, 100)};
    // The first cluster has 32 single lights and 481 couples, 32 + 962 = 994 pairs. The second has
    // 32 and 480, 32 + 960 = 992. Together that is 1986.
    const int node_counts[2] = {513, 512};
    std::vector<CBoxNode*> nodes;
    for (int cluster = 0; cluster < 2; ++cluster) {
        std::vector<CTestLight*> lights;
        for (int i = 0; i < kLights; ++i) {
            lights.push_back(m_world.Light(centres[cluster], IMeshLight::LIGHT_OMNI, 20.0f));
            // Starts each map fully dark; the loop below then opens single texels for the nodes
            // the light is meant to reach.
            lights.back()->GetDistMap()->Fill(0.0f);
        }
        // 32 single lights and 32 x 31 / 2 = 496 couples give 528 different subsets, enough for
        // the 513 nodes of the larger cluster.
        std::vector<std::vector<int>> subsets;
        for (int i = 0; i < kLights; ++i)
            subsets.push_back({i});
        for (int i = 0; i < kLights; ++i)
            for (int j = i + 1; j < kLights; ++j)
                subsets.push_back({i, j});
        for (int n = 0; n < node_counts[cluster]; ++n) {
            // A face has 16 x 16 = 256 texels, so each node gets a direction no other node of its
            // cluster uses. Node 512 is the first on face 2, at texel 0.
            const int face = n / 256, texel = n % 256;
            const Vec3 direction = CLightDistMapCube::TexelDirection(face, texel % 16, texel / 16);
            // At 10 units the node is inside the radius but beyond the slack of a dark map, and
            // its tiny size keeps it within the texel opened for it.
            nodes.push_back(m_world.Cube(Vec3Add(centres[cluster], Vec3Scale(direction, 10.0f)), 0.01f));
            for (int light : subsets[size_t(n)])
                static_cast<CLightDistMapCube*>(lights[size_t(light)]->GetDistMap())
                    ->Texel(face, texel % 16, texel / 16) = 1e6f;
        }
    }
    m_world.Build(m_cd);
    EXPECT_EQ(m_cd.GetStats().accepted, 1986);
    int count = 0;
    m_cd.GetLightSets(&count);
    EXPECT_EQ(count, 1024);
    EXPECT_EQ(m_cd.GetStats().sets, 1024);
    // Stops one short of the end, as the last node made is the one that finds the table full.
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
        ASSERT_GE(nodes[i]->m_light_set, 0) << i;
    EXPECT_EQ(nodes.back()->m_light_set, -1);
    // The node without a set keeps its pairs, so the per-node queries still work for it; only the
    // set index in them is -1.
    for (const CLightNodeSweepPrune::t_pair& pair : m_cd.GetPairsByNode())
        if (pair.node == nodes.back()) {
            EXPECT_EQ(pair.set, -1);
        }
}

TEST_F(LightSweepPruneTest, DrawsEachPairOfANodeWithALightSetAsABoxInItsSetColour)
{
    m_world.Light(Vec3(0, 0, 20));
    m_world.Light(Vec3(30, 0, 20));
    m_world.Cube(Vec3(2, 0, 20));   // set 0: the first light
    m_world.Cube(Vec3(28, 0, 20));  // set 1: the second light
    m_world.Cube(Vec3(60, 0, 20));  // no light
    m_world.Build(m_cd);
    CRecordingRendDevice device;
    EXPECT_EQ(m_cd.DrawLightSets(&device), 1);
    // The cube at x 60 has no pair and adds no lines. Each of the others has one pair, so 2 x 12
    // edges are recorded.
    ASSERT_EQ(device.m_lines.size(), 24u);  // two boxes of twelve edges
    // The boxes follow the pairs in node order: the first line belongs to set 0 in red and the
    // last to set 1 in green.
    EXPECT_EQ(device.m_lines.front().colour, 0xFFFF0000u);
    EXPECT_EQ(device.m_lines.back().colour, 0xFF00FF00u);
}

TEST_F(LightSweepPruneTest, UseLightsAOEChangesNothing)
{
    CTestLight* light = m_world.Light(Vec3(0, 0, 20));
    m_world.Cube(Vec3(2, 0, 20));
    m_world.Cube(Vec3(0, 3, 20));
    m_world.Build(m_cd);
    const std::vector<CGeometryNode*> with_aoe = LightNodes(m_cd, light);
    // Taken as a copy, because the next build overwrites the culler's own statistics.
    const CLightNodeSweepPrune::t_stats before = m_cd.GetStats();
    m_cd.use_lights_AOE = 0;
    m_world.Build(m_cd);
    EXPECT_EQ(LightNodes(m_cd, light), with_aoe);
    EXPECT_EQ(m_cd.GetStats().accepted, before.accepted);
    EXPECT_EQ(m_cd.GetStats().sets, before.sets);
}

TEST_F(LightSweepPruneTest, ALightOfAnotherTypeLightsNothing)
{
    CTestLight* box = m_world.Light(Vec3(0, 0, 20), IMeshLight::LIGHT_BOX, 10.0f);
    CBoxNode* node = m_world.Cube(Vec3(0, 0, 21));
    m_world.Build(m_cd);
    // Selection does not look at the type of a light. The box light takes a place among the frame
    // lights and is passed over when pairs are made.
    EXPECT_EQ(m_world.m_out.size(), 1u);  // still a frame light
    EXPECT_TRUE(LightNodes(m_cd, box).empty());
    EXPECT_EQ(node->m_light_set, -1);
    EXPECT_EQ(box->lit_set_signature, 0u);
}

TEST_F(LightSweepPruneTest, AnEmptyCandidateListResetsTheLastFrame)
{
    CTestLight* light = m_world.Light(Vec3(0, 0, 20));
    m_world.Cube(Vec3(0, 0, 21));
    m_world.Build(m_cd);
    // The first frame must really leave a pair behind, otherwise the empty results below would
    // prove nothing.
    ASSERT_EQ(LightNodes(m_cd, light).size(), 1u);
    // Only the candidate list is emptied. The light and the node still exist, so the earlier pair
    // can vanish only because the build clears its results.
    m_world.m_candidates.clear();
    m_world.Build(m_cd);
    EXPECT_TRUE(m_world.m_out.empty());
    EXPECT_TRUE(LightNodes(m_cd, light).empty());
    int count = -1;
    m_cd.GetLightSets(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m_cd.GetNumLightsProcessed(), 0);
}

TEST(DLightCuller, ReachesTheCullerAsCdAndCountsItsLights)
{
    CDLightCuller culler;
    CNTuple::t_item items[1] = {};
    CNTuple path{items, 1};
    path.SetString(0, "cd");
    int32_t consumed = 0;
    EXPECT_EQ(culler.GetSubObject(path, &consumed), culler.GetCuller());
    EXPECT_EQ(consumed, 1);
    // The same one-item path is reused with an unknown name, which has to give null and not the
    // culler.
    path.SetString(0, "other");
    consumed = 0;
    EXPECT_EQ(culler.GetSubObject(path, &consumed), nullptr);
    // No build has run, so both counts must be written as 0 over the planted -1.
    int lights = -1, second = -1;
    culler.GetLightCounts(&lights, &second);
    EXPECT_EQ(lights, 0);
    EXPECT_EQ(second, 0);
}

class DLightConfigTest : public render_test::RenderCoreTest {};

TEST_F(DLightConfigTest, MaxFrameLightsIsReachableBelowTheRenderer)
{
    CHLSL_Renderer renderer(m_core.get());
    // The three names lead from the renderer to its light culler, on to the sweep and prune object
    // and then to the field. The variable call starts at the renderer passed as its last argument.
    CNTuple::t_item path_items[3] = {}, value_items[1] = {};
    CNTuple path{path_items, 3}, value{value_items, 1};
    path.SetString(0, "dlight");
    path.SetString(1, "cd");
    path.SetString(2, "max_frame_lights");
    value.SetInt(0, 5);
    EXPECT_EQ(m_core->WriteCVarValue(path, value, &renderer), 1);
    // Reads the field directly on the object, which shows that the write reached the culler in use
    // and not a copy.
    EXPECT_EQ(renderer.GetDLightCuller()->GetCuller()->max_frame_lights, 5);
    // Clears the value first, so the 5 found below can only have come from the read.
    value.SetInt(0, 0);
    EXPECT_EQ(m_core->ReadCVarValue(path, value, &renderer), 1);
    int32_t read = 0;
    ASSERT_TRUE(value.GetInt(0, &read));
    EXPECT_EQ(read, 5);
}

} // namespace
} // namespace dlight_test
