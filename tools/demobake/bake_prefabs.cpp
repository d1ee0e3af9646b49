#include "demobake/bake_steps.h"

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/particles/emitter_def.h"
#include "scene/graph/scene.h"
#include "scene/prefab/prefab_mgr.h"
#include "scene/particle_system.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

namespace {


// A constructed core (no Init) over the staged folder with its data-extension definitions and
// their record service installed while it lives.
class CPrefabBakeCore : public CEngineCore {
public:
    explicit CPrefabBakeCore(const std::string& folder)
    {
        m_root_dir = folder + "/";
        m_file_system = new CMultiFileSystem(this);
        m_ready = m_file_system->Init(m_root_dir.c_str()) != 0;
        m_dde = std::make_unique<CDDE_Server>(m_file_system);
        m_ready = m_ready && m_dde->LoadDefinitions(kDDEDefinitionPattern) && m_dde->Link();
        m_records = std::make_unique<CDDE_RecordService>(*m_dde, m_messages);
        SetDDERecordService(m_records.get());
    }
    ~CPrefabBakeCore() override
    {
        SetDDERecordService(nullptr);
        m_records.reset();
    }
    bool IsReady() const { return m_ready; }

private:
    std::unique_ptr<CDDE_Server> m_dde;
    CBaseObject m_messages;
    std::unique_ptr<CDDE_RecordService> m_records;
    bool m_ready = false;
};

// A scene that only makes objects: its factories, nothing else.
class CBakeScene : public CScene {
public:
    explicit CBakeScene(CEngineCore* core) : CScene(core, t_bare{}) { GetSceneLinkList().Walk(this); }
};

// The muzzle flash: one burst of short-lived, rotating, additive sparks in a narrow cone along the
// barrel (the prefab's X axis), bright yellow fading to orange.
EmitterDef MuzzleEmitter()
{
    EmitterDef def;
    def.domain_type = EMITTER_DOMAIN_POINT;
    def.cone_axis = 0;
    def.range_max = Vec3(1.0f, 1.0f, 1.0f);
    def.dir_mode = 2;
    def.cone_angle = 12.0f;
    def.speed_min = 2.0f;
    def.speed_max = 6.0f;
    def.max_speed = 10.0f;
    def.rot_min = 0.0f;
    def.rot_max = 360.0f;
    def.spin_min = -90.0f;
    def.spin_max = 90.0f;
    def.size_start_min = 0.15f;
    def.size_start_max = 0.25f;
    def.size_end_min = 0.4f;
    def.size_end_max = 0.6f;
    def.streak_length = 1.0f;
    def.color_start = 0xFFFFE080u;
    def.color_end = 0xFFFF8020u;
    def.alpha_start = 1.0f;
    def.alpha_end = 0.0f;
    def.src_blend = 5;  // source alpha
    def.dst_blend = 2;  // one: additive
    def.emission_mode = 1;
    def.flags = EMITTER_ROTATING;
    def.duration = 0.1f;
    def.life_min = 0.05f;
    def.life_max = 0.1f;
    def.emit_period = 0.1f;
    def.emit_count = 8;
    def.max_particles = 16;
    def.fade_in = 0.0f;
    def.fade_out = 0.5f;
    def.update_rate = 60.0f;
    return def;
}

// The blood streak of a bullet hitting a character: one burst of small dark-red drops thrown out
// in a wide cone along the hit's normal (the prefab's X axis), blended over the scene.
EmitterDef BloodStreakEmitter()
{
    EmitterDef def;
    def.domain_type = EMITTER_DOMAIN_POINT;
    def.cone_axis = 0;
    def.range_max = Vec3(1.0f, 1.0f, 1.0f);
    def.dir_mode = 2;
    def.cone_angle = 40.0f;
    def.speed_min = 1.0f;
    def.speed_max = 3.0f;
    def.max_speed = 5.0f;
    def.size_start_min = 0.03f;
    def.size_start_max = 0.06f;
    def.size_end_min = 0.08f;
    def.size_end_max = 0.12f;
    def.streak_length = 1.0f;
    def.color_start = 0xFF900000u;
    def.color_end = 0xFF500000u;
    def.alpha_start = 1.0f;
    def.alpha_end = 0.0f;
    def.src_blend = 5;  // source alpha
    def.dst_blend = 6;  // one minus source alpha
    def.emission_mode = 1;
    def.duration = 0.1f;
    def.life_min = 0.2f;
    def.life_max = 0.4f;
    def.emit_period = 0.1f;
    def.emit_count = 12;
    def.max_particles = 24;
    def.fade_in = 0.0f;
    def.fade_out = 0.5f;
    def.update_rate = 60.0f;
    return def;
}

// The puff of a bullet hitting anything but a character: one burst of grey dust thrown out in a
// cone along the hit's normal (the prefab's X axis), slower and wider than the blood, blended over
// the scene.
EmitterDef ImpactDustEmitter()
{
    EmitterDef def = BloodStreakEmitter();
    def.cone_angle = 60.0f;
    def.speed_min = 0.5f;
    def.speed_max = 1.5f;
    def.max_speed = 3.0f;
    def.size_start_min = 0.05f;
    def.size_start_max = 0.08f;
    def.size_end_min = 0.15f;
    def.size_end_max = 0.25f;
    def.color_start = 0xFFB0A890u;
    def.color_end = 0xFF807868u;
    def.life_min = 0.3f;
    def.life_max = 0.6f;
    return def;
}

// The particle prefabs: engine path (below DATA\PREFABS), folder in the staged demo, system name
// and emitter.
struct t_particle_prefab {
    const char* path;
    const char* folder;
    const char* name;
    EmitterDef (*emitter)();
};
const t_particle_prefab kParticlePrefabs[] = {
    {"PARTICLES\\MUZZLES\\muzzle", "DATA/PREFABS/PARTICLES/MUZZLES", "muzzle", MuzzleEmitter},
    {"PARTICLES\\BULLETIMPACTS\\blood_streak", "DATA/PREFABS/PARTICLES/BULLETIMPACTS", "blood_streak",
     BloodStreakEmitter},
    {"PARTICLES\\BULLETIMPACTS\\bullet_impact_default", "DATA/PREFABS/PARTICLES/BULLETIMPACTS",
     "bullet_impact_default", ImpactDustEmitter},
};

}  // namespace

int BakePrefabs(const std::string& folder)
{
    CPrefabBakeCore core(folder);
    if (!core.IsReady()) {
        std::fprintf(stderr, "demobake prefabs: no file system or data-extension definitions for \"%s\"\n",
                     folder.c_str());
        return -1;
    }
    CBakeScene scene(&core);
    CPrefabMgr prefabs(&core);
    int failures = 0;
    for (const t_particle_prefab& prefab : kParticlePrefabs) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(folder) / prefab.folder, ec);
        std::unique_ptr<CBaseObject> made(scene.CreateByFactory("PSYS2"));
        auto* system = dynamic_cast<CParticleSystem*>(made.get());
        int32_t size = 0;
        uint8_t* record = system ? system->GetNodeData("CParticleSys2", "emitter0", &size) : nullptr;
        if (!record || size < kEmitterDefSize) {
            std::fprintf(stderr, "demobake prefabs: no \"PSYS2\" with an \"emitter0\" record\n");
            ++failures;
            continue;
        }
        WriteEmitterDef(prefab.emitter(), record);
        system->SetName(prefab.name);
        if (!prefabs.SavePrefab(system, prefab.path)) {
            std::fprintf(stderr, "demobake prefabs: \"%s\" could not be written\n", prefab.path);
            ++failures;
        }
    }
    std::printf("demobake prefabs: %d prefab(s), %d failure(s)\n", int(std::size(kParticlePrefabs)), failures);
    return failures;
}
