// The generated demo level (DATA\SCENES\demo.scn_txt of the staged demo):
// its header, prefab instance, sector graph and helper records read with the scene's
// readers in the text and the binarized form (the instance through a prefab
// library over the staged demo), links, reference targets and the group's
// members bind, the start camera faces its target, the water section puts a
// water plane just below the ground, the placed sound's params record names its wave, the
// ambient cue's slots come from its entity's property values (the demo's
// entity definitions), the object section is what the store writes back token for token, the game
// loads it into the core's scene (whose consistency check finds its
// visibility helper, and which keeps its waypoint set "ai_waypoints" for the
// AI, ready for searches, and whose AI sectors hold the floor's sector), and its mission script logs its marker on
// "OnLoaded". Its model nodes are read here by a node that keeps their
// record (the models themselves are the geometry library's); the crates and the lamp carry a
// physics record. The push-warp, the dragger, the glass pane, the lamp's rope, the doorway
// cloth and the bridge rail come from the physics plug-in's factories on the scene link list, each with its kind's
// entity, and the first two bind their crates by name once loaded.
// The terrain level's painted blend map reads into the core render object's map and back.
#include "scene_fixture.h"

#include "core/attribute/attr_set.h"
#include "foundation/io/source_mem.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/lexer_guards.h"
#include "geometry/model/anim_model.h"
#include "geometry/model/phys_record.h"
#include "navigation/graph/navig_graph.h"
#include "navigation/sectors/ai_sector_subdiv.h"
#include "navigation/waypoint_data.h"
#include "render/blend_map/blend_map.h"
#include "render/core/core_render.h"
#include "scene/graph/scene_objects.h"
#include "scene/helper/helper_records.h"
#include "scene/helper/vis_helper.h"
#include "scene/lighting/light.h"
#include "scene/lighting/light_dist_map.h"
#include "scene/object/group_obj.h"
#include "scene/prefab/prefab_mgr.h"
#include "scene/scene_imports.h"
#include "scene/sound/sound.h"
#include "scene/sound/sound_cue.h"
#include "script/object/script_object.h"
#include "script/server/script_server.h"
#include "support/render/memory_surface.h"
#include "support/render/recording_rend_device.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using testing::HasSubstr;
using testing::Not;

const char* const kLevel = "DATA/SCENES/demo.scn_txt";

std::string DemoFile(const std::string& path)
{
    std::ifstream in(std::string(CORVANE_DEMO_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The next token when it has the kind: a STRING's text into *text, an INTEGER's value into *value.
bool Next(CIStream& stream, int kind, std::string* text = nullptr, int32_t* value = nullptr)
{
    CToken token = stream.NextToken();
    const bool ok = token.kind == kind;
    if (ok && text)
        *text = token.text ? token.text : "";
    if (ok && value)
        *value = token.value.i;
    token.Clear();
    return ok;
}

// A model node that keeps its record without loading the model (this fixture has no model cache):
// the geometry node, the model path, the kept integer and no light-map node.
class CDemoModelNode : public CAnimModel {
public:
    explicit CDemoModelNode(CScene* scene) : CAnimModel(scene) {}
    int Init(CIStream* stream) override
    {
        CLexerGuard lexer(stream);
        int32_t version = 0, lmap_node = 1;
        std::string model;
        const int read = NextTokenOf(stream, TK_LBRACE) && NextTokenOf(stream, TK_INTEGER, &version) &&
                         version == kRecordVersion && CGeometryNode::Init(stream) && Next(*stream, TK_STRING, &model) &&
                         NextTokenOf(stream, TK_INTEGER) && NextTokenOf(stream, TK_INTEGER, &lmap_node) &&
                         lmap_node == 0 && NextTokenOf(stream, TK_RBRACE);
        SetModelName(model.c_str());
        return read;
    }
};

class DemoLevelTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(DefineExtensions(DemoFile("DATA/DDE/engine.dde")), 1) << TakeErrors();
        ASSERT_EQ(DefineEntities(DemoFile("DATA/ENTITIES/system.edef")), 1) << TakeErrors();
        m_scene->MakeLightMgr();
        m_scene->RegisterSceneFactory(new CSceneClassFactory<CLight>(CLight::kFactoryName));
        m_scene->RegisterSceneFactory(new CSceneClassFactory<CHelperObject>("helper"));
        m_scene->RegisterSceneFactory(new CSceneClassFactory<CSound>(CSound::kFactoryName));
        m_scene->RegisterSceneFactory(new CSceneClassFactory<CGroupObj>(CGroupObj::kFactoryName));
        m_scene->RegisterSceneFactory(new CSceneClassFactory<CVisHelper>("vis_helper"));
        m_scene->RegisterSceneFactory(new CSceneClassFactory<CSoundCue>(CSoundCue::kFactoryName));
        m_scene->RegisterSceneFactory(new CSceneClassFactory<CDemoModelNode>(CAnimModel::kFactoryName));
        m_scene->RegisterSceneFactory(new CSceneClassFactory<CWaypointDataImpl>(CWaypointData::kFactoryName));
        m_scene->RegisterSceneFactory(new CSceneClassFactory<CNavigGraph>(CNavigGraph::kFactoryName));
        // The level's actuators come from the physics plug-in's factories on the scene link list
        // (the names registered above keep their factories).
        GetSceneLinkList().Walk(m_scene.get());
        // The door sequence's controllers' tracks are the core's components of the cinematics'
        // kinds.
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        m_store = std::make_unique<CSceneObjects>(m_scene.get());
        m_engine->m_prefabs = &m_prefabs;
    }
    void TearDown() override
    {
        m_scene->m_objects.clear();
        m_store.reset();
        m_prefabs.ReleaseAll();
        m_engine->m_prefabs = nullptr;
        SceneObjectTest::TearDown();
    }
    // Reads the level as the scene's reader does: the header into the test scene (name and version
    // into the outputs), the object section into the store, the decals and light maps skipped, up to
    // "scene_end" → 1 when every part reads.
    int ReadLevel(const std::string& bytes, int binary, std::string* name, int32_t* version)
    {
        CSourceMem source;
        source.SetData(bytes.data(), bytes.size());
        CIStream stream;
        stream.OpenSource("demo.scn_txt", &source, nullptr, binary);
        CLexerGuard lexer(&stream);
        if (!Next(stream, TK_LBRACE) || !Next(stream, TK_STRING, name) || !Next(stream, TK_STRING) ||
            !Next(stream, TK_INTEGER) || !Next(stream, TK_INTEGER, nullptr, version))
            return 0;
        stream.PushVersion(*version);
        int ok = m_scene->GetSettings()->Read(&stream) && Next(stream, TK_INTEGER) && m_scene->ReadLayers(&stream) &&
                 Next(stream, TK_RBRACE);
        for (std::string section; ok && Next(stream, TK_STRING, &section) && section != "scene_end";)
            ok = section == "scene_objects" ? m_store->Init(&stream, 0)
                 : section == "xref_objects" ? m_store->ReadXRefObjects(&stream, 0)
                 : section == "scene_decals" ? SkipDecalSection(&stream)
                 : section == "scene_lmaps"  ? SkipLightMapSection(&stream)
                 : section == "scene_water"  ? ReadSceneWater(&stream, &m_scene->GetWater(), m_scene.get())
                                             : 0;
        stream.PopVersion();
        return ok;
    }
    // Stores what the store read in the test scene.
    void StoreAll()
    {
        CObjList* list = m_store->ListObjects();
        for (CBaseObject* object = list->First(); object; object = list->Next())
            m_scene->Store(static_cast<CSceneObject*>(object));
        m_store->FreeList(list);
    }
    // Binds the parent links, reference targets and group members by the names the records left.
    void BindLinks()
    {
        // The graphs' nodes, by graph and node name; the door and attack nodes reference nodes of
        // the sector graphs.
        std::vector<CNavigNode*> nodes;
        for (CSceneObject* object : m_scene->m_objects) {
            if (auto* graph = dynamic_cast<CNavigGraph*>(object))
                graph->GetNodes(&nodes);
        }
        for (CNavigNode* node : nodes)
            m_scene->m_navig_nodes[{node->m_graph->GetName(), node->GetName()}] = node;
        for (CNavigNode* node : nodes)
            node->ResolveRefTargets();
        for (CSceneObject* object : m_scene->m_objects) {
            if (const CSceneObject::t_link* link = object->GetLink(); link && !link->parent) {
                ASSERT_EQ(m_store->ObjectForName(link->parent_name.c_str())->AddChild(object, nullptr), 1);
            }
            object->ResolveRefTargets();
            if (auto* group = dynamic_cast<CGroupObj*>(object))
                group->OnLoaded();
            // An actuator of either generation binds its ends by name.
            if (IsKindOfClass(object->GetRTTI(), "CActuator2") || IsKindOfClass(object->GetRTTI(), "CActuator"))
                object->OnLoaded();
            // A sequence's controllers find their targets by name.
            if (IsKindOfClass(object->GetRTTI(), "CAnimationSequence"))
                object->PostSceneLoad();
        }
    }

    CFilesCore m_demo{std::string(CORVANE_DEMO_DIR) + "/"};
    CPrefabMgr m_prefabs{&m_demo};
    std::unique_ptr<CSceneObjects> m_store;
};

TEST_F(DemoLevelTest, TheLevelReadsWithTheScenesReadersInBothForms)
{
    const std::string text = DemoFile(kLevel);
    ASSERT_FALSE(text.empty()) << "the demo generator writes " << kLevel;
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        m_scene->m_objects.clear();
        m_store->DeleteAllObjects();
        std::string name;
        int32_t version = 0;
        ASSERT_EQ(ReadLevel(binary ? scene_support::BinarizedSceneText(text) : text, binary, &name, &version), 1)
            << TakeErrors();
        EXPECT_EQ(name, "demo");
        EXPECT_EQ(version, 15);
        EXPECT_STREQ(m_scene->GetSettings()->GetString("Scripts\\script"), "MISSIONS\\demo.fsm");
        EXPECT_EQ(m_scene->GetSettings()->GetColor("Environment\\Clear screen color"), 0xFF203850u);
        EXPECT_FLOAT_EQ(m_scene->GetSettings()->GetFloat("Environment\\Sun intensity"), 0.7f);
        EXPECT_EQ(m_scene->GetSettings()->GetInt("Heaps\\Max pointers"), 250000) << "the rest keeps its default";
        ASSERT_NE(m_scene->FindLayer("cameras"), nullptr);
        ASSERT_NE(m_scene->FindLayer("gameplay"), nullptr);

        StoreAll();
        ASSERT_EQ(m_scene->m_objects.size(), 74u);
        auto* sector_graph = dynamic_cast<CNavigGraph*>(m_store->ObjectForName("floor_sector"));
        ASSERT_NE(sector_graph, nullptr);
        EXPECT_EQ(sector_graph->GetNodeCount(), 8);
        EXPECT_EQ(sector_graph->GetEdgeCount(), 16);
        BindLinks();
        CSceneObject* start = m_store->ObjectForName("player_start");
        CSceneObject* eye = m_store->ObjectForName("player_eye");
        CSceneObject* camera = m_store->ObjectForName("camera_start");
        CSceneObject* target = m_store->ObjectForName("camera_target");
        ASSERT_TRUE(start && eye && camera && target);
        EXPECT_EQ(start->GetSceneObjectType(), 7);
        EXPECT_STREQ(camera->GetLayer()->GetName(), "cameras");
        EXPECT_STREQ(eye->GetLayer()->GetName(), "gameplay");
        EXPECT_EQ(eye->GetParent(), start);
        EXPECT_EQ(RowText(eye->GetLocalTM(), 1), "0 1 0 15") << "the world placement kept under the parent";
        EXPECT_EQ(RowText(eye->GetWorldTM(), 2), "0 0 1 -30");
        EXPECT_EQ(camera->HasRefTarget(target, "look_at", ""), 1);
        // The start camera faces its target with its z axis, its x axis level.
        const Matrix44& view = camera->GetWorldTM();
        const Vec3 forward(view.m[2], view.m[6], view.m[10]);
        EXPECT_NEAR(forward.x, 0.0f, 1e-5f);
        EXPECT_NEAR(forward.y, -3.0f / std::sqrt(73.0f), 1e-5f);  // from (0, 30, 40) to (0, 0, -40)
        EXPECT_NEAR(forward.z, -8.0f / std::sqrt(73.0f), 1e-5f);
        EXPECT_NEAR(view.m[4], 0.0f, 1e-5f) << "level x axis";
        // The water plane just below the ground.
        EXPECT_TRUE(m_scene->GetWater().m_enable_water);
        EXPECT_FLOAT_EQ(m_scene->GetWater().m_water_y_level, -1.0f);
        EXPECT_EQ(camera->GetId(), 3u);
        CSceneObject* crate = m_store->ObjectForName("crate_1");
        ASSERT_NE(crate, nullptr);
        EXPECT_STREQ(crate->GetPrefabName(), "PROPS\\crate");
        EXPECT_EQ(RowText(crate->GetLocalTM(), 2), "0 0 1 -60");
        auto* group = dynamic_cast<CGroupObj*>(m_store->ObjectForName("soundscape_obstructions"));
        ASSERT_NE(group, nullptr);
        std::vector<CSceneObject*> members;
        group->CollectMembers(&members);
        EXPECT_EQ(members, std::vector<CSceneObject*>{crate});
        auto* vis_helper = dynamic_cast<CVisHelper*>(m_store->ObjectForName("$vis_helper"));
        ASSERT_NE(vis_helper, nullptr);
        EXPECT_NE(vis_helper->GetStaticOccluders(), nullptr);
        EXPECT_EQ(vis_helper->GetCompactOccluderMesh(), nullptr);
        auto* omni = dynamic_cast<CLight*>(m_store->ObjectForName("lamp_omni"));
        auto* spot = dynamic_cast<CLight*>(m_store->ObjectForName("lamp_spot"));
        ASSERT_TRUE(omni && spot);
        EXPECT_EQ(omni->GetLightType(), IMeshLight::LIGHT_OMNI);
        EXPECT_EQ(omni->GetRadius(), 120.0f);
        EXPECT_EQ(spot->GetLightType(), IMeshLight::LIGHT_SPOT);
        EXPECT_EQ(spot->IsAOEValid(), 1);
        EXPECT_EQ(spot->GetDistMap()->GetMaxDist(), -1.0f);
        auto* sound = dynamic_cast<CSound*>(m_store->ObjectForName("hum"));
        ASSERT_NE(sound, nullptr);
        CSound::t_params params;
        ASSERT_EQ(sound->GetParams(&params), 1);
        EXPECT_STREQ(params.wave.GetTextOrEmpty(), "hum.wav");
        EXPECT_EQ(params.max_r, 300.0f);
        auto* cue = dynamic_cast<CSoundCue*>(m_store->ObjectForName("ambience"));
        ASSERT_NE(cue, nullptr);
        EXPECT_EQ(cue->IsActive(), 1);
        EXPECT_EQ(cue->GetVolume(), 0.8f);
        EXPECT_EQ(cue->m_fade_out_time, 2.0f);
        const CSoundCue::t_snd_info& brook = cue->GetSlot(0);
        const CSoundCue::t_snd_info& chirp = cue->GetSlot(1);
        EXPECT_STREQ(brook.sound_id.GetTextOrEmpty(), "AMBIENT\\brook.wav");
        EXPECT_EQ(brook.chance, 1.0f) << "loops from the first update";
        EXPECT_EQ(brook.streaming, 1);
        EXPECT_EQ(brook.max_volume, 0.6f);
        EXPECT_STREQ(chirp.sound_id.GetTextOrEmpty(), "AMBIENT\\chirp.wav");
        EXPECT_EQ(chirp.streaming, 0);
        EXPECT_EQ(chirp.min_timeout, 2.0f);
        EXPECT_EQ(chirp.max_volume, 1.0f) << "the entity's default";
        for (int32_t slot = 2; slot < CSoundCue::kSlotCount; ++slot)
            EXPECT_EQ(cue->GetSlot(slot).sound_id.GetLength(), 0) << "slot " << slot;
        for (const char* model : {"floor", "crate_a", "crate_b", "pillar", "lamp", "weight", "lift_cage"}) {
            auto* node = dynamic_cast<CDemoModelNode*>(m_store->ObjectForName(model));
            ASSERT_NE(node, nullptr) << model;
            EXPECT_EQ(std::string(node->GetModelName()).rfind("DEMO\\", 0), 0u) << node->GetModelName();
            // The crates, the lamp, the weight and the lift cage carry a physics record of a body the
            // physics core drives (kind 1); the floor and the pillar none.
            t_phys_record physics;
            const std::string name = model;
            const bool body = name != "floor" && name != "pillar";
            ASSERT_EQ(ReadPhysRecord(node, &physics), body ? 1 : 0) << model;
            if (body) {
                EXPECT_EQ(physics.kind, 1u) << model;
                EXPECT_EQ(physics.values[0], 20.0f) << "P1, the mass";
                EXPECT_EQ(physics.values[9], 1.0f) << "P7";
                EXPECT_EQ(physics.options, 0);
            }
        }
        // The actuators of the physics plug-in, each with its kind's entity.
        for (const auto& [actuator, factory] : {std::pair<const char*, const char*>{"crate_a_push", "Actuator2_PushWarp"},
                                                {"crate_b_hold", "Actuator2_Dragger"},
                                                {"window_pane", "Actuator2_Glass"},
                                                {"lamp_rope", "Actuator2_Rope"},
                                                {"doorway_cloth", "Actuator2_Cloth"},
                                                {"bridge_rail", "Actuator2_RopeEx"},
                                                {"weight_rope", "Actuator"},
                                                {"lift", "Actuator"}}) {
            CSceneObject* node = m_store->ObjectForName(actuator);
            ASSERT_NE(node, nullptr) << actuator;
            EXPECT_STREQ(node->GetFactoryName(), factory);
            ASSERT_NE(node->GetEntity(), nullptr) << actuator;
        }
        // The scene's readers run without a render device and without a simulation context here:
        // the glass pane and the cloth have nothing to draw with, the rope nothing to make its
        // joint with, the rail no context to make its rope in, and each says so; the first-generation
        // rope has no tube to draw (its joint is left out quietly, as the slider's). The members the
        // old rope lacks (shootable, autolength, shot) have no value in its entity data: nothing
        // fails to be written. No game has registered the player's game class here: its game
        // object and script are not made, nor the push post's, the watch post's, the use switch's, the
        // door's, the guard's, the door watch's, the knob timer's, its blink group's, the sniper
        // post's, nor the step pad's and the utility objects'.
        EXPECT_EQ(TakeErrors(), "CSceneObject::Init: \"push_post\" - cannot create factory object \"custom_passive_object\"\n"
                                "CSceneObject::Init: \"push_post\" - error loading script \"demo_push_trigger.script\"\n"
                                "CSceneObject::Init: \"player\" - cannot create factory object \"corvane_player\"\n"
                                "CSceneObject::Init: \"player\" - error loading script \"CHARACTERS\\player.script\"\n"
                                "CSceneObject::Init: \"watch_post\" - cannot create factory object \"custom_passive_object\"\n"
                                "CSceneObject::Init: \"watch_post\" - error loading script \"demo_watch_post.script\"\n"
                                "CSceneObject::Init: \"use_switch\" - cannot create factory object \"custom_passive_object\"\n"
                                "CSceneObject::Init: \"use_switch\" - error loading script \"demo_use_switch.script\"\n"
                                "CSceneObject::Init: \"door\" - cannot create factory object \"co_door\"\n"
                                "CSceneObject::Init: \"door\" - error loading script \"OBJECTS\\door.script\"\n"
                                "CSceneObject::Init: \"guard\" - cannot create factory object \"corvane_agent\"\n"
                                "CSceneObject::Init: \"guard\" - error loading script \"CHARACTERS\\npc_guard.script\"\n"
                                "CSceneObject::Init: \"door_watch\" - cannot create factory object \"custom_passive_object\"\n"
                                "CSceneObject::Init: \"door_watch\" - error loading script \"demo_door_watch.script\"\n"
                                "CSceneObject::Init: \"trooper\" - cannot create factory object \"corvane_agent\"\n"
                                "CSceneObject::Init: \"trooper\" - error loading script \"CHARACTERS\\npc_trooper.script\"\n"
                                "CSceneObject::Init: \"step_pad\" - cannot create factory object \"game_contact_trigger\"\n"
                                "CSceneObject::Init: \"step_pad\" - error loading script \"demo_step_pad.script\"\n"
                                "CSceneObject::Init: \"ring_lamp\" - cannot create factory object \"game_modifier\"\n"
                                "CSceneObject::Init: \"ring_lamp\" - error loading script \"demo_ring_lamp.script\"\n"
                                "CSceneObject::Init: \"knob_timer\" - cannot create factory object \"ENTITY_HELPER_TIMER\"\n"
                                "CSceneObject::Init: \"knob_timer\" - error loading script \"demo_knob_timer.script\"\n"
                                "CSceneObject::Init: \"sniper_post\" - cannot create factory object \"sniper_dummy\"\n"
                                "CSceneObject::Init: \"cover_post\" - cannot create factory object \"custom_palpost\"\n"
                                "CSceneObject::Init: \"cover_post\" - error loading script \"OBJECTS\\cover_post.script\"\n"
                                "CSceneObject::Init: \"cover_post_south\" - cannot create factory object \"custom_palpost\"\n"
                                "CSceneObject::Init: \"cover_post_south\" - error loading script \"OBJECTS\\cover_post_south.script\"\n"
                                "CSceneObject::Init: \"utility_dummy\" - cannot create factory object \"game_dummy\"\n"
                                "CSceneObject::Init: \"utility_dummy\" - error loading script \"demo_utility_dummy.script\"\n"
                                "CSceneObject::Init: \"utility_debug\" - cannot create factory object \"game_debug\"\n"
                                "CSceneObject::Init: \"utility_debug\" - error loading script \"demo_utility_debug.script\"\n"
                                "CSceneObject::Init: \"ring_timer\" - cannot create factory object \"ENTITY_HELPER_DTIMER\"\n"
                                "CSceneObject::Init: \"knob_blink\" - cannot create factory object \"game_visgrp\"\n"
                                "CSceneObject::Init: \"knob_blink\" - error loading script \"demo_knob_blink.script\"\n"
                                "CSceneObject::Init: \"drop_crates\" - cannot create factory object \"game_physgrp\"\n"
                                "CSceneObject::Init: \"drop_crates\" - error loading script \"demo_drop_crates.script\"\n"
                                "CSceneObject::Init: \"utility_squad\" - cannot create factory object \"game_ai_group\"\n"
                                "CSceneObject::Init: \"utility_squad\" - error loading script \"demo_utility_squad.script\"\n"
                                "CActuatorMesh::Create: no render device with buffers\n"
                                "CActuator2_Rope: \"lamp_rope\" has no joint object\n"
                                "CActuatorMesh::Create: no render device with buffers\n"
                                "CActuator2_RopeEx: \"bridge_rail\" has no simulation context\n"
                                "CActuatorMesh::Create: no render device with buffers\n");
    }
}

TEST_F(DemoLevelTest, TheObjectSectionIsWhatTheStoreWritesBack)
{
    const std::string text = DemoFile(kLevel);
    std::string name;
    int32_t version = 0;
    ASSERT_EQ(ReadLevel(text, 0, &name, &version), 1) << TakeErrors();
    StoreAll();
    BindLinks();
    const size_t begin = text.find("\"scene_objects\"");
    const size_t end = text.find("\"scene_decals\"");
    ASSERT_TRUE(begin != std::string::npos && end != std::string::npos);
    EXPECT_EQ(WrittenBytes(0, [&](COStream& out) { return m_store->Write(&out, 0, 0, 0); }),
              text.substr(begin, end - begin));
}

TEST_F(DemoLevelTest, TheGameLoadsTheLevelIntoTheCoresScene)
{
    // The demo's core with its own prefab library and the demo's entity definitions.
    class CDemoCore : public CFilesCore {
    public:
        using CFilesCore::CFilesCore;
        CPrefabMgrIface* GetPrefabMgr() override { return &m_prefabs; }
        CEntityMgr* GetEntityMgr() override { return &m_entities; }
        CPrefabMgr m_prefabs{this};
        CEntityMgr m_entities{this};
    };
    CDemoCore engine(std::string(CORVANE_DEMO_DIR) + "/");
    ASSERT_EQ(engine.m_entities.Init(), 1);
    ASSERT_EQ(GetCoreLinkList().Walk(&engine), 0);
    CMinimalGame game(&engine);
    m_console.m_lines.clear();
    std::unique_ptr<CBaseObject> loaded(game.LoadScene("demo.scn_txt"));
    std::string logged;
    for (const auto& line : m_console.m_lines)
        logged += line.second + "\n";
    const std::string errors = TakeErrors();
    ASSERT_NE(loaded, nullptr) << errors;
    EXPECT_THAT(errors, Not(HasSubstr("syntax error")));
    EXPECT_THAT(errors, Not(HasSubstr("Cannot create factory")));
    EXPECT_THAT(errors, Not(HasSubstr("invalid scene subdivision"))) << "the lights fill the subdivision";
    EXPECT_THAT(errors, Not(HasSubstr("entity class")));
    EXPECT_THAT(errors, Not(HasSubstr("property")));
    EXPECT_THAT(logged, HasSubstr("1 prefab(s) loaded in"));
    auto* scene = dynamic_cast<CScene*>(loaded.get());
    ASSERT_NE(scene, nullptr);
    auto* cue = dynamic_cast<CSoundCue*>(scene->FindObject("ambience"));
    ASSERT_NE(cue, nullptr) << "the scene registers the cue's factory";
    EXPECT_EQ(cue->GetManager(), scene->GetSoundMgr());
    EXPECT_STREQ(cue->GetSlot(1).sound_id.GetTextOrEmpty(), "AMBIENT\\chirp.wav");
    // The level's waypoint set is the AI's, its neighbour lists, groups and visibility table ready.
    EXPECT_THAT(errors, Not(HasSubstr("No AI-waypoints present")));
    IAIWaypointSet* waypoints = scene->GetAIWaypoints();
    ASSERT_NE(waypoints, nullptr);
    EXPECT_EQ(waypoints->GetWaypointCount(), 20);
    EXPECT_EQ(waypoints->IsNavigationReady(), 1);
    // The AI sectors built after the load: the floor's, notched round the corridor beyond the door,
    // of six triangles, and the corridor's of two; the waypoints on the floor's.
    EXPECT_THAT(logged, HasSubstr("AI-sectors subdiv build took"));
    auto* sectors = dynamic_cast<CAISectorSubdiv*>(scene->GetAISectors());
    ASSERT_NE(sectors, nullptr);
    EXPECT_EQ(sectors->GetBuildErrors(), 0);
    ASSERT_EQ(sectors->GetSectorCount(), 2);
    EXPECT_EQ(sectors->GetTriangles().size(), 8u);
    EXPECT_STREQ(sectors->GetSector(0)->GetName(), "floor_sector");
    EXPECT_STREQ(sectors->GetSector(1)->GetName(), "corridor_sector");
    EXPECT_EQ(sectors->GetSector(0)->GetWaypointCount(), 20);
    scene->CheckConsistency();
    EXPECT_THAT(TakeErrors(), Not(HasSubstr("Visibility info not present")));
    engine.SetScene(nullptr);
    loaded.reset();
}

// The demo's core whose core render object is the real one (it owns the shared blend map), over a
// recording device whose texture surfaces are memory surfaces.
class CBlendMapDemoCore : public CFilesCore {
public:
    explicit CBlendMapDemoCore(const std::string& root) : CFilesCore(root), m_render(this)
    {
        m_render.Init(this);
        m_device = new CRecordingRendDevice(this);
        m_device->Init(64, 64, 0, 0, nullptr, nullptr);
        m_render.SetRenderDevice(m_device);
    }
    ~CBlendMapDemoCore() override
    {
        m_render.SetRenderDevice(nullptr);
        m_render.ReleaseBlendMapNow();
    }
    CCoreRenderIface* GetCoreRender() override { return &m_render; }
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    CBaseObject* CreateTextureSurface(CBaseObject* device) override
    {
        auto* surface = new CMemoryTextureSurface;
        surface->m_device = device;
        return surface;
    }
    CPrefabMgrIface* GetPrefabMgr() override { return &m_prefabs; }
    CEntityMgr* GetEntityMgr() override { return &m_entities; }

    CCoreRender m_render;
    CRecordingRendDevice* m_device = nullptr;  // owned by m_render
    CPrefabMgr m_prefabs{this};
    CEntityMgr m_entities{this};
};

// The generated terrain level's painted 8 x 8 blend map reads into the core render object's shared
// map, is written back in its section, and reads back from that.
TEST_F(DemoLevelTest, TheTerrainLevelKeepsItsPaintedBlendMap)
{
    CBlendMapDemoCore engine(std::string(CORVANE_DEMO_DIR) + "/");
    ASSERT_EQ(engine.m_entities.Init(), 1);
    ASSERT_EQ(GetCoreLinkList().Walk(&engine), 0);
    CMinimalGame game(&engine);
    std::unique_ptr<CBaseObject> loaded(game.LoadScene("terrain.scn_txt"));
    ASSERT_NE(loaded, nullptr) << TakeErrors();
    auto* scene = dynamic_cast<CScene*>(loaded.get());
    ASSERT_NE(scene, nullptr);
    CBlendMap* map = engine.m_render.GetBlendMap();
    ASSERT_NE(map, nullptr);
    const auto expect_painted = [&]() {
        ASSERT_EQ(map->GetSize(), 8);
        map->BeginEdit();
        EXPECT_EQ(map->GetValue(0, 0, 3), 0.0f) << "layer 0 rises from west";
        EXPECT_EQ(map->GetValue(0, 7, 3), 1.0f) << "to east";
        EXPECT_EQ(map->GetValue(1, 2, 7), 1.0f) << "layer 1 from north to south";
        EXPECT_EQ(map->GetValue(2, 3, 5), 0.5f);
        EXPECT_EQ(map->GetValue(3, 4, 4), 1.0f) << "the path on the diagonal";
        EXPECT_EQ(map->GetValue(3, 4, 5), 0.0f);
        map->EndEdit(nullptr);
    };
    expect_painted();
    const std::string written = WrittenBytes(0, [&](COStream& out) { return scene->Write(&out, 0, 1, 0); });
    EXPECT_THAT(written, HasSubstr("\"terrain_blendmap\""));
    map->BeginEdit();
    map->SetValue(3, 4, 5, 1.0f);
    map->EndEdit(nullptr);
    CSourceMem source;
    source.SetData(written.data(), written.size());
    CIStream stream;
    stream.OpenSource("terrain.scn_txt", &source, nullptr, 0);
    engine.SetScene(scene);
    ASSERT_EQ(scene->Init(&stream, 1, 0), 1) << TakeErrors();
    map = engine.m_render.GetBlendMap();
    ASSERT_NE(map, nullptr);
    expect_painted();
    engine.SetScene(nullptr);
    loaded.reset();
    EXPECT_EQ(engine.m_render.GetBlendMap(), nullptr) << "the scene's reference went with it";
}

// A script core over the staged demo's files.
class CDemoScriptCore : public IScriptCore {
public:
    CDemoScriptCore() : m_server(this) {}
    std::unique_ptr<CSource> OpenScriptSource(const char* path) override
    {
        std::string host = path;
        std::replace(host.begin(), host.end(), '\\', '/');
        const std::string text = DemoFile(host);
        if (text.empty())
            return nullptr;
        auto source = std::make_unique<CSourceMem>();
        source->SetData(text.data(), text.size());
        return source;
    }
    CScriptServer* GetScriptServer() override { return &m_server; }
    CBaseObject* GetErrorOutput() override { return &m_output; }
    // The game's script functions the missions call ("game.cfunc.ShowHUD(TRUE)"), kept as the
    // path's names and the arguments' ints, e.g. "game.cfunc.ShowHUD 1", each answered TRUE.
    int CVarCall(const CNTuple& path, CNTuple& args, CNTuple::t_item& out) override
    {
        std::string call;
        for (int32_t i = 0; i < path.GetSize(); ++i) {
            std::string name;
            if (path.GetString(i, &name) == 1)
                call += (call.empty() ? "" : ".") + name;
        }
        for (int32_t i = 0; i < args.GetSize(); ++i) {
            int32_t value = 0;
            if (args.GetInt(i, &value) == 1)
                call += " " + std::to_string(value);
        }
        m_calls.push_back(call);
        out.tag = CNTuple::TAG_BOOL;
        out.value.i = 1;
        return 1;
    }

    CScriptServer m_server;
    CBaseObject m_output;
    std::vector<std::string> m_calls;
};

TEST_F(DemoLevelTest, EachMissionScriptLogsItsMarkerOnLoaded)
{
    const struct {
        const char* script;
        const char* marker;
        std::vector<std::string> game_calls;  // what OnLoaded asks of the game
    } cases[] = {
        // The demo's mission shows the HUD as its level loads (a saved game's level too).
        {"MISSIONS\\demo.fsm", "\"demo mission: OnLoaded\"", {"game.cfunc.ShowHUD 1"}},
        {"MISSIONS\\mission_base.fsm", "\"mission base: OnLoaded\"", {}},
    };
    CDemoScriptCore core;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.script);
        m_console.m_lines.clear();
        core.m_calls.clear();
        CScriptObject mission(1);
        ASSERT_EQ(mission.SetScript(row.script), 1) << TakeErrors();
        for (const char* event : {"OnCreate", "OnBegin", "OnEnd"})
            EXPECT_NE(mission.GetScriptFuncHandle(event), nullptr) << event;
        mission.ExecuteScriptFunc2("OnLoaded", &mission, 0);
        std::vector<std::string> lines;
        for (const auto& line : m_console.m_lines)
            lines.push_back(line.second);
        EXPECT_THAT(lines, testing::Contains(HasSubstr(row.marker)));
        EXPECT_EQ(core.m_calls, row.game_calls);
        EXPECT_EQ(TakeErrors(), "");
        mission.ReleaseScript();
    }
}

}  // namespace
}  // namespace scene_test
