// The scene's script functions: particle systems spawned through the
// particle-system manager, flash lights and the explosion marker through the
// render back end's effects.
#include "scene/graph/particle_sys_mgr.h"
#include "scene/graph/scene.h"
#include "scene/particle_system.h"
#include "scene/render_view.h"

#include "core/server/engine_core.h"
#include "render/rend_device.h"
#include "script/script_imports.h"

namespace {

constexpr uint32_t kExplosionMarkColour = 0xFFFF0000u;
constexpr float kExplosionMarkHalfLength = 50.0f;

// The scene's particle system of the prefab at the matrix, started now → its handle (null when
// none was spawned).
void Spawn(CScene* scene, const char* prefab, const Matrix44& matrix, const char* parent_name, const char* node_name,
           int link, CScriptValue* result)
{
    CParticleSysMgr* manager = scene->GetParticleSysMgr();
    CEngineCore* core = scene->GetCore();
    CSceneObject* parent = parent_name && *parent_name ? scene->FindObject(parent_name) : nullptr;
    CParticleSystem* system =
        manager ? manager->SpawnPSys(prefab, matrix, core ? core->GetGameFloat() : 0.0f, parent, node_name, link)
                : nullptr;
    *result = CScriptValue::Handle(system);
}

// SpawnPSys (prefab, x, y, z, parent name, node name): at the point, linked only when the
// system asks to be and a parent is named.
int SpawnPSys(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const CScriptValue* p = params->values;
    Matrix44 matrix;
    matrix.SetTranslationMatrix(Vec3(p[1].value.f, p[2].value.f, p[3].value.f));
    Spawn(static_cast<CScene*>(object), p[0].value.s, matrix, p[4].value.s, p[5].value.s, 0, result);
    return 1;
}

// SpawnLinkedPSys (prefab, parent name, node name): linked to the parent's node.
int SpawnLinkedPSys(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const CScriptValue* p = params->values;
    Matrix44 identity;
    identity.SetIdentity();
    Spawn(static_cast<CScene*>(object), p[0].value.s, identity, p[1].value.s, p[2].value.s, 1, result);
    return 1;
}

IRenderFX* RenderFX(CScene* scene)
{
    IRenderBackend* backend = GetCoreRenderBackend(scene->GetCore());
    return backend ? backend->GetRenderFX() : nullptr;
}

// SpawnFlashLight (x, y, z, radius, intensity, colour, duration) → true.
int SpawnFlashLight(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const CScriptValue* p = params->values;
    if (IRenderFX* fx = RenderFX(static_cast<CScene*>(object))) {
        const auto colour = uint32_t(p[5].value.i);
        fx->SpawnFlashLight(Vec3(p[0].value.f, p[1].value.f, p[2].value.f), p[3].value.f, p[4].value.f, colour, colour,
                            p[6].value.f);
    }
    *result = CScriptValue::Bool(1);
    return 1;
}

// SpawnExplosionFX (x, y, z): with render effects, a red cross of screen lines through the
// point's projection → false when it does not project.
int SpawnExplosionFX(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    auto* scene = static_cast<CScene*>(object);
    const CScriptValue* p = params->values;
    int drawn = 1;
    CRendDevice* device = GetCoreRendDevice(scene->GetCore());
    if (RenderFX(scene) && device) {
        const Vec3 point(p[0].value.f, p[1].value.f, p[2].value.f);
        Vec3 screen;
        int flag = 0;
        drawn = device->ProjectPoints(&point, sizeof point, &screen, sizeof screen, 1, &flag);
        if (drawn) {
            const float d = kExplosionMarkHalfLength;
            device->AddLine2D(screen.x - d, screen.y, screen.x + d, screen.y, kExplosionMarkColour);
            device->AddLine2D(screen.x, screen.y - d, screen.x, screen.y + d, kExplosionMarkColour);
        }
    }
    *result = CScriptValue::Bool(drawn ? 1 : 0);
    return 1;
}

}  // namespace

void CScene::RegisterScriptFunctions()
{
    if (GetExportedFuncHandle("SpawnPSys"))
        return;  // a fresh load keeps them
    RegisterBaseExports();
    RegisterExportFunc("SpawnPSys", SpawnPSys, SV_HANDLE, SV_STRING, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_STRING, SV_STRING,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("SpawnLinkedPSys", SpawnLinkedPSys, SV_HANDLE, SV_STRING, SV_STRING, SV_STRING,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("SpawnFlashLight", SpawnFlashLight, SV_BOOL, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT,
                       SV_INT, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc("SpawnExplosionFX", SpawnExplosionFX, SV_BOOL, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_PARAMS_FIXED);
}
