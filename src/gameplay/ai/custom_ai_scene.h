// CCustomAIScene: the per-scene registry of what the game-play AI looks up.
// Every scene makes one through its plug-in factory "ai_scene" (registered on
// the scene link list); the rules game reaches it as the current scene's AI
// scene, starts it with the level (BeginSimulation), updates it every frame
// and ends it with the level (EndSimulation, which clears it).
//
// It keeps: the game objects that carry a sensation-and-damage part, by the
// name of their scene object (ordered by the name's bytes, so target lists
// repeat from run to run), each with its handle and registration time; the
// last registered player; the relationship table keyed by
// (side a << 16) | side b (a direction matters); the blackboard of named
// script values (texts are owned copies) that the rules game's "board" paths
// read and write; and the cover posts with a point tree over their positions,
// built once per level. The registry and the blackboard survive a save.
//
// Queries skip entries whose handle no longer resolves and stop at the
// caller's capacity without allocating. Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "foundation/serialize/serialization.h"
#include "gameplay/ai/ai_scene_bullets.h"
#include "gameplay/object/flyby_objects.h"
#include "npc/npc_imports.h"
#include "scene/graph/scene.h"
#include "scene/lighting/point_kdtree.h"
#include "script/object/script_value.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CGameObject;

class CCustomAIScene : public CBaseObject, public CCustomAISceneIface {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "ai_scene";
    // The cover-post index's construction parameters and the size of its result buffer.
    static constexpr int32_t kPalpostLeafSize = 8;
    static constexpr int32_t kPalpostHeapSize = 16;
    static constexpr int32_t kPalpostResultCapacity = 256;
    // The flag of a cover post that allows grenades (asked for by required flags).
    static constexpr uint32_t kPalpostGrenadeFlag = CCustomPalpostIface::kUseGrenades;
    // The candidates GetAgentsFollowing draws from.
    static constexpr int32_t kFollowCandidates = 1024;
    // The most entries a saved blackboard may name (a larger count is a broken file).
    static constexpr int32_t kMaxSavedBoardEntries = 1 << 20;

    // A registered object: its game object's handle and the time from which it is a target.
    struct t_registered_object {
        CObjRef handle;
        float time = 0.0f;
    };
    // One blackboard entry: the value, whose text (kind 0) points into the entry's own copy.
    struct t_board_entry {
        CScriptValue value;
        std::string text;
        // Stores a copy of the text as the value.
        void SetText(const char* text);
    };
    // The blackboard and its saved form: the integer 1, the count, then per entry (in name order)
    // the name as a string and the value (its kind, then its word). A failed read leaves it
    // empty; no count read from a stream allocates anything.
    class t_board : public CSerialCustom {
    public:
        bool Write(COStream* stream, void* context) override;
        bool Read(CIStream* stream, void* context) override;
        std::map<std::string, t_board_entry> entries;
    };

    // The scene that made it (never null).
    explicit CCustomAIScene(CScene* owner);
    ~CCustomAIScene() override;
    CCustomAIScene(const CCustomAIScene&) = delete;
    CCustomAIScene& operator=(const CCustomAIScene&) = delete;

    CScene* GetOwnerScene() const { return m_owner; }

    // ---- the registry ----
    // Registers the object (with a sensation part) under its scene object's name, a target from
    // time + delay → true; false with "AI Scene: Registration of registered Custom Object '%s'!!!"
    // when that name belongs to a living registered object. A player becomes the player.
    bool RegisterCustomObject(CGameObject* object, float time, float delay);
    // Removes the entry of that name, if any.
    void UnregisterCustomObject(const char* name);
    // The entry of that name, or null.
    const t_registered_object* FindRegistered(const char* name) const;
    int32_t GetRegisteredCount() const { return int32_t(m_registry.size()); }
    // The registered player while it lives, else null.
    CGameObject* GetPlayer() override;

    // ---- relationships ----
    static uint32_t RelationshipKey(int32_t side_a, int32_t side_b)
    {
        return (uint32_t(side_a) << 16) | uint32_t(side_b);
    }
    // The record of (a's side, b's side) → true; false when either is null or lacks a sensation
    // part, or no record exists.
    bool GetRelationship(CGameObject* a, CGameObject* b, t_ai_relationship* out) override;
    // The record of (side a, side b), or null.
    const t_ai_relationship* FindRelationship(int32_t side_a, int32_t side_b) const;
    // Creates or overwrites the record of (side a, side b).
    void SetRelationship(int32_t side_a, int32_t side_b, int32_t kind, float min_mult, float max_mult, int32_t flag,
                         float value);

    // ---- target and radius queries (registry order, at most the capacity, no allocation) ----
    // Objects registered at or before the time, activated, and a living player, agent or
    // helicopter, or a released explosive.
    void GetPotentialTargets(float time, CGameObject** out, int32_t capacity, int32_t* count) override;
    // Players and activated agents nearer the centre than the radius (every one without a
    // centre), living ones only when asked; nothing for a capacity ≤ 0.
    void GetAgentsInRadius(const Vec3* centre, float radius, bool living_only, CGameObject** out, int32_t capacity,
                           int32_t* count) override;
    // The living agents whose leader is the object.
    void GetAgentsFollowing(CGameObject* leader, int32_t capacity, CGameObject** out, int32_t* count) override;

    // ---- cover posts ----
    // Puts the post first in the list.
    void AddPalpost(CGameObject* post);
    int32_t GetPalpostCount() const { return int32_t(m_palposts.size()); }
    // The posts inside the sphere (through the index, built when missing), unlocked ones only when
    // asked (a post the holder locked counts as unlocked) and those allowing grenades when required
    // flags are given, at most the capacity.
    void GetUsablePalposts(const Vec3& centre, float radius, bool unlocked_only, uint32_t required_flags,
                           CGameObject** out, int32_t capacity, int32_t* count, const CGameObject* holder = nullptr);
    bool HasPalpostIndex() const { return m_palpost_index != nullptr; }

    // ---- the blackboard ----
    // The entry of that name, or null.
    t_board_entry* GetBoardValue(const char* name);
    // The entry of that name, made empty (kind none) when missing; null for a null name.
    t_board_entry* SetBoardValue(const char* name);
    const t_board& GetBoard() const { return m_board; }

    // ---- flying bullets (ai_scene_bullets.cpp) ----
    using t_registered_bullet = CAISceneBullet;
    // Appends a bullet shot at the start time (its last update then) by the author (may be null).
    void RegisterBullet(float start_time, CGameObject* author, const Vec3& start, const Vec3& dir, float velocity,
                        bool reflect, bool check_author_position, const char* weapon_id, float magnitude,
                        float damage_multiplicator, float magnitude_fall, float damage_fall, float min_damage,
                        float max_damage, const Vec3& trail_origin, const Vec3& trail_dir, float const_values_dist,
                        bool generate_blood) override;
    // The bullet trace of a ray of 2000 units in the AI scene's own scene (TraceBulletRay).
    bool TraceBulletRay(CSceneObject* ignore, const Vec3& start, const Vec3& dir, bool precise, t_ray_hit* hit,
                        t_ray_hit* further, int32_t capacity, int32_t* count) override;
    // Advances every bullet to the time in registration order (ricochets made on the way wait for
    // the next call) and removes those that hit, left the world box, flew 2000 units or lost
    // their author.
    void UpdateBullets(float time);
    // The damage (shooters that are NPCs or the player only) and the impact effects of one hit.
    void ProcessBulletHit(float time, CGameObject* author, const CScene::t_ray_hit* hit,
                          const CAISceneBullet& bullet);

    // ---- the level ----
    // Builds the cover-post index when missing → whether it exists (also m_simulation_flag).
    bool BeginSimulation();
    // Clear, then m_simulation_flag false → true.
    bool EndSimulation(float time);
    // Drops the index, the registry, the cover posts, the bullets, the blackboard and the
    // relationships (the player stays).
    void Clear();
    // One frame: the flying bullets' update.
    void Update(float time, float step);
    bool IsSimulating() const { return m_simulation_flag != 0; }

    // ---- reflected members ----
    int32_t m_simulation_flag = 0;  // a 32-bit boolean
    t_board m_board;
    CAISceneBulletList m_registered_bullets;
    float m_player_health_change = 0.0f;

private:
    // The cover post of the index and its position when the index was built.
    struct t_palpost_item {
        CObjRef post;
        Vec3 position;
    };
    // One bullet's step to the time → true when it is to be removed.
    bool UpdateBullet(CAISceneBullet& bullet, float time);
    // Builds the index over the posts' current positions → true; false (no index) when that fails.
    bool BuildPalpostIndex();

    CScene* m_owner;
    CFlyByObjects m_flyby;  // the game objects the fly-by notices of one UpdateBullets search
    // A bullet's further hits, kept between bullets: a record is whole once a trace reports it,
    // and making the 32 records afresh for every bullet cost as much as a trace.
    std::vector<CScene::t_ray_hit> m_further_hits;
    std::map<std::string, t_registered_object> m_registry;
    CObjRef m_player;
    std::map<uint32_t, t_ai_relationship> m_relationships;
    std::list<CObjRef> m_palposts;
    std::unique_ptr<CPointKDTree> m_palpost_index;
    std::vector<t_palpost_item> m_palpost_items;
    std::vector<CPointKDTree::t_found> m_palpost_results;
};
