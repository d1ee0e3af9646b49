// CAISoundscape: decides which sounds the AI listeners of a scene hear and how loud. Listeners
// register with it; the sound system reports the sounds it starts that carry AI hearing values
// (transient emitters, kept until the end of the next update); the scene's playing sound
// objects are permanent emitters. Each update pairs listeners with emitters in range (box
// pruning), computes a loudness 0..3 per pair, lowers it for obstructions through the scene's
// sound-obstruction object and hands each listener its hearable sounds. Configured by
// "CONFIG\AISOUNDSCAPE\ai_soundscape.script"; its arrays are sized once, at construction.
#pragma once

#include "foundation/common/node_pool.h"
#include "foundation/math/vec3.h"
#include "foundation/object/obj_ref.h"
#include "game/game_imports.h"
#include "platform/box_pruning/box_pruning.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

#include <array>
#include <utility>
#include <vector>

class CRendDevice;

class CAISoundscape : public CScriptObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kConfigScript = "CONFIG\\AISOUNDSCAPE\\ai_soundscape.script";
    static constexpr uint32_t kObstructionFlag = 0x10;
    static constexpr uint32_t kExcludedFlag = 0x100;

    enum EVar { CV_MAX_LISTENERS, CV_MAX_EMITTERS, CV_MAX_PERMANENT, CV_MAX_HEARABLE, CV_ATTENUATION, CV_COUNT };

    // Runs the configuration script (the script named, the default one without) and sizes the
    // arrays from its "max_..." values (a negative value is taken as 0 with an Error line).
    explicit CAISoundscape(CGameSceneIface* scene, const char* config = kConfigScript);
    // Every listener must have been removed.
    ~CAISoundscape() override;

    virtual void AddListener(CAIListenerIface* listener);
    virtual void RemoveListener(CAIListenerIface* listener);
    // A transient emitter → 1; 0 while max_emitters - 1 wait already.
    virtual int AddEmitter(const Vec3& position, const CSoundSystem::t_sound_shader* record, CBaseObject* source);
    // Pairs, loudness, obstruction and notification for the game time; drops the transient
    // emitters.
    virtual void Update(float time);
    // The bytes the soundscape holds.
    virtual int32_t GetMemoryUse();
    // Listeners (cyan, fading from red or cyan for a second after their update) and waiting
    // transient emitters (red, radius their maximum distance) as spheres.
    virtual void DebugDraw(CRendDevice* device, float time);

    // Pairs every listener box with every emitter box instead of the sort-and-sweep (the same
    // pairs; the benchmark compares the two).
    void SetBruteForcePairing(int on) { m_brute_force = on; }

    int32_t GetLimit(EVar var) const { return m_limits[var]; }
    int32_t GetWaitingCount() const { return int32_t(m_waiting.size()); }
    int32_t GetRegisteredCount() const { return int32_t(m_registered.size()); }
    int32_t GetHandedOut() const { return m_handed; }
    const std::vector<std::pair<int32_t, int32_t>>& GetPairs() const { return m_pairs; }

private:
    struct t_transient {
        Vec3 position;
        CObjRef source;
        const CSoundSystem::t_sound_shader* record = nullptr;
    };
    // An emitter of this update: a transient one's record or a permanent one's sound.
    struct t_emitter {
        const CSoundSystem::t_sound_shader* record = nullptr;
        CSceneSoundIface* sound = nullptr;
        Vec3 position;
        CObjRef source;
    };
    // Reads a "max_..." value: below 0 logged and taken as 0.
    int32_t ReadLimit(EVar var);
    CSoundObstructionIface* FindObstruction();
    void CollectEmitters();
    void CollectListeners();
    // The hearing values of the emitter: minimum and maximum distance, loudness at each, whether it
    // asks for the obstruction test.
    static void EmitterValues(const t_emitter& emitter, float* min, float* max, float* at_min, float* at_max,
                              int* obstruct);
    void HandListener(CAIListenerIface* listener, const std::pair<int32_t, int32_t>* pairs, int32_t count, float time,
                      CSoundObstructionIface* obstruction);

    CGameSceneIface* m_scene;
    std::array<CScriptGlobalVar, CV_COUNT> m_vars;
    std::array<int32_t, CV_COUNT> m_limits{};
    float m_attenuation = 0.9f;
    CSharedNodePool<t_transient> m_pool;
    std::vector<t_transient*> m_waiting;
    std::vector<CAIListenerIface*> m_registered;
    std::vector<t_prune_box> m_emitter_boxes;
    std::vector<t_emitter> m_emitters;
    std::vector<t_prune_box> m_listener_boxes;
    std::vector<CAIListenerIface*> m_listeners;
    std::vector<t_hearable_sound> m_hearable;
    std::vector<float> m_levels;  // the hearable sounds' loudness 0..3 while an update runs
    std::vector<CSceneSoundIface*> m_scene_sounds;
    std::vector<std::pair<int32_t, int32_t>> m_pairs;
    int32_t m_emitter_count = 0;
    int32_t m_listener_count = 0;
    int32_t m_handed = 0;
    CObjRef m_obstruction;
    int m_brute_force = 0;
};
