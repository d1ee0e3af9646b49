// CCustomFightManager: each scene's answer to where an NPC in a fight may
// stand, fire and hide. The scene makes it by its plug-in factory
// "ai_fight_manager" (registered on the scene link list) right after its AI
// scene; the rules game binds it to the scene's waypoint data when the
// simulation begins (OnSimulationBegin) and drops the data when it ends.
// Without waypoint data every test answers false, every fitness 0 and every
// search nothing.
//
// It answers through the visibility codes of the waypoint data (bit 0 level0
// to level0, bit 1 level0 to level1, bit 2 level1 to level0); the visibility
// modes 1-4 are the waypoint filters of npc's fight_scoring.h, which keep the
// last code they saw in g_fm_last_waypoint_flags. The searches of
// custom_fight_manager_search.cpp keep their candidates in two static lists
// of 32 locations each (kept until the next search of the same kind); every
// search that is given the asker's reserved waypoints releases them while it
// looks and reserves them again before it returns, on every way out.
//
// Nothing is allocated while it answers. Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "npc/agent/agent_records.h"
#include "npc/npc_imports.h"

#include <cstdint>

class CCustomAIScene;
class CScene;

class CCustomFightManager : public CBaseObject, public CCustomFightManagerIface {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "ai_fight_manager";
    using t_fm_location_dscr = ::t_fm_location_dscr;
    using t_position_query = ::t_position_query;

    // The size of each candidate list, of the AI scene's cover posts and of the waypoint results.
    static constexpr int32_t kMaxCandidates = 32;
    // The most opponents GetNearestOpponents looks at, and how far.
    static constexpr int32_t kMaxNearAgents = 16;
    static constexpr float kOpponentRadius = 500.0f;
    // The radius of the waypoints around a point, and of the lookups of the searches' two ends.
    static constexpr float kSurroundRadius = 20.0f;
    // Across the line to the target, the left-side point of a post lies 8 units off it, the right 6.
    static constexpr float kPostLeftStep = 8.0f;
    static constexpr float kPostRightStep = 6.0f;

    // The scene that made it; the AI scene, when given, in place of the scene's plug-in.
    explicit CCustomFightManager(CScene* scene, CCustomAIScene* ai_scene = nullptr);
    ~CCustomFightManager() override;
    CCustomFightManager(const CCustomFightManager&) = delete;
    CCustomFightManager& operator=(const CCustomFightManager&) = delete;

    CScene* GetOwnerScene() const { return m_scene; }

    // ---- the level ----
    // Binds the scene's waypoint data (CScene::GetLevelObject; none when stale or missing).
    void OnSimulationBegin();
    void OnSimulationEnd() { m_waypoints = nullptr; }
    CWaypointData* GetWaypointData() override { return m_waypoints; }
    CCustomAIScene* GetAIScene() override;

    // ---- reservations ----
    int32_t ReserveWaypoint(int32_t index, int32_t flag) override;

    // ---- opponents (custom_fight_manager.cpp) ----
    void GetNearestOpponents(CCustomAgent* agent, int32_t n, CGameObject** out, int32_t* count) override;
    bool TestIfPositionIsInOpponentFOV(const CCustomOpponent* opponent, const Vec3& point, float narrowing) override;
    bool TestIfOpponentSeesAgent(CCustomAgent* agent, const CCustomOpponent* opponent) override;

    // ---- places (custom_fight_manager_places.cpp) ----
    bool FindNearestFirePosition(const Vec3& from, float max_distance, const Vec3& target, CGroupObj* area,
                                 CAISector* sector, Vec3* out) override;
    float GetWaypointFitness(int32_t waypoint, const Vec3* target, int32_t mode) override;
    float GetLocationFitness(const Vec3* point, CCustomAgent* agent, const Vec3* target, int32_t mode) override;
    bool TestIfExistWaypoint(t_position_query* query, const Vec3& from, const Vec3& target, float max_distance,
                             int32_t mode, bool pick_random, Vec3* point, int32_t* waypoint) override;
    bool TestIfObjectInAgentArea(CSceneObject* object, CCustomAgent* agent) override;
    bool GetPlaceForStepOutFromCover(t_position_query* query, const Vec3& target, int32_t cover_waypoint,
                                     const Vec3& cover_point, float step, float max_distance,
                                     const int32_t* reserved, int32_t count, int32_t* waypoint,
                                     Vec3* point) override;

    // ---- cover posts (custom_fight_manager_posts.cpp) ----
    bool TestIfPalpostIsUsable(CCustomAgent* agent, CGameObject* post, const Vec3* target,
                               CSceneObject* target_object, uint32_t* flags) override;
    bool TestPalpostSides(const t_fm_location_dscr* location, CCustomAgent* agent, CSceneObject* target_object,
                          const Vec3& target, int32_t* left, int32_t* right, bool try_both,
                          int32_t* target_on_left) override;
    // The post's left-side and right-side points (8 and 6 units across its forward axis).
    static Vec3 PostSidePoint(const Matrix44& post, bool left);

    // ---- the location search (custom_fight_manager_search.cpp) ----
    t_fm_location_dscr* GetBestNavigWaypoint(t_position_query* query, const int32_t* reserved,
                                             int32_t count) override;
    t_fm_location_dscr* GetBestPalpostLocation(t_position_query* query) override;
    t_fm_location_dscr* GetBestLocation(t_position_query* query, const int32_t* reserved, int32_t count) override;
    // Appends a waypoint candidate of the running search (WaypointFitnessCallback), valid; ignored
    // when the list is full.
    void AddCandidate(int32_t waypoint, float fitness, const Vec3& position, uint32_t flags) override;

    // The candidate lists the searches answer into.
    struct t_candidate_list {
        t_fm_location_dscr entries[kMaxCandidates];
        bool valid[kMaxCandidates] = {};
        int32_t count = 0;
        void Clear();
    };
    static t_candidate_list& WaypointCandidates();
    static t_candidate_list& PalpostCandidates();

private:
    // The target point of a query: its target, the target object's position (stored), the anchor,
    // the anchor object's position (stored as the anchor) → null for none.
    static const Vec3* QueryTarget(t_position_query* query);

    CScene* m_scene;
    CCustomAIScene* m_ai_scene;
    CWaypointData* m_waypoints = nullptr;
};
