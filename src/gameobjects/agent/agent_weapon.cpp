// The agent's weapons: the weapon cache (class and ejection point of the
// weapon last examined) and spent shells ejected through the physics
// plug-in's shell extractor.
#include "gameobjects/agent/agent.h"

#include "anim/anim_object.h"
#include "core/dde/dde_layout.h"
#include "core/dde/dde_obj_ext.h"
#include "core/dde/dde_typedef.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/object/dde_interface.h"
#include "geometry/model/anim_model.h"
#include "quorv/shells/quorv_shell_extractor.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene.h"

#include <cstring>
#include <iterator>

namespace {

// Ejects spent shells for the agent. EjectShell has PrepareWeapon work out the weapon's class and
// ejection matrix, which stay cached until a different weapon comes in, and hands them with the
// agent's velocity to SpawnShell. The extractor is reached through the reference m_shell_extractor
// at each use, so CreateShellExtractor must have succeeded before a shell can leave.
// DestroyShellExtractor takes the extractor out of the scene and frees it.
constexpr const char* kFirearmExtension = "CWeaponFirearm";
constexpr const char* kFirearmRecord = "weapon_info";
constexpr const char* kExtractPoint = "weapons_extract";
// Shells leave the weapon turned this far about its z axis.
constexpr float kEjectionTurn = 0.5f;
// The extractor's default speed of the shell's kind.
constexpr float kDefaultShellSpeed = -1.0f;

// The first word of the weapon's firearm record into *kind → true; false without one.
bool ReadWeaponKind(CSceneObject* weapon, int32_t* kind)
{
    CDDE_Interface* carrier = weapon->GetDDEInterface();
    // Each lookup yields null once an earlier one has, so the single test on type below covers the
    // whole chain.
    const uint8_t* record = carrier ? carrier->FindValue(kFirearmExtension, kFirearmRecord) : nullptr;
    CDDE_ObjExt* extension = record ? carrier->FindExtension(kFirearmExtension) : nullptr;
    CDDE_TypeDef* type = extension ? extension->FindValueType(kFirearmRecord) : nullptr;
    // The record must hold at least the four bytes copied. On false *kind is untouched, which
    // keeps the default PrepareWeapon put there.
    if (!type || !type->m_layout || type->m_layout->GetSize() < int(sizeof(int32_t)))
        return false;
    std::memcpy(kind, record, sizeof(int32_t));
    return true;
}

}  // namespace

int CAgent::WeaponClassOfKind(int32_t kind)
{
    // Kinds 0 and 4 share class 0, kinds 1 and 3 share class 1, and kind 2 has class 2; a kind
    // outside the table gives -1.
    static constexpr int kClasses[] = {0, 1, 2, 1, 0};
    return kind >= 0 && kind < int32_t(std::size(kClasses)) ? kClasses[kind] : -1;
}

Matrix44 CAgent::EjectionTM(const Vec3& point)
{
    Matrix44 tm;
    MatrixFromEuler(tm, 0.0f, 0.0f, kEjectionTurn);
    // The point goes in after the turn is built, so it is not itself rotated.
    tm.SetTranslation(point);
    return tm;
}

bool CAgent::PrepareWeapon(CSceneObject* weapon)
{
    // Null has to be turned away first, as it would match an empty cached reference below.
    if (!weapon)
        return false;
    // A failed weapon is remembered too: its class of -1 answers false without reading the record
    // again.
    if (static_cast<CBaseObject*>(m_weapon_cached.Get()) == static_cast<CBaseObject*>(weapon))
        return m_weapon_class != -1;
    m_weapon_cached = CObjRef(*weapon->GetSceneObjectRef());
    // A weapon without a firearm record ejects like a pistol.
    int32_t kind = 0;
    ReadWeaponKind(weapon, &kind);
    m_weapon_class = WeaponClassOfKind(kind);
    if (m_weapon_class == -1)
        return false;
    Vec3 point = DefaultEjectionPoint();
    auto* model = dynamic_cast<CAnimModel*>(weapon);
    CAnimObject* anim = model ? model->GetAnimObject() : nullptr;
    if (CAnimObject::t_part* part = anim ? anim->FindPartByName(kExtractPoint) : nullptr) {
        // The bone matrices must be brought up to date before the part's matrix is read, or the
        // point would come from an older pose.
        anim->MakeBoneMatricesCurrent();
        point = anim->PartMatrix(part).GetTranslation();
    }
    m_weapon_extract_tm = EjectionTM(point);
    return true;
}

CQuorvShellExtractor* CAgent::GetShellExtractor() const
{
    return dynamic_cast<CQuorvShellExtractor*>(static_cast<CBaseObject*>(m_shell_extractor.Get()));
}

bool CAgent::EjectShell(CSceneObject* weapon, const Matrix44& weapon_tm)
{
    // The extractor is checked first, so without one the weapon is not examined and the cache
    // stays as it is.
    if (!GetShellExtractor() || !PrepareWeapon(weapon))
        return false;
    Vec3 velocity;
    GetMoveVelocity(&velocity);
    return SpawnShell(weapon_tm.Multiply(m_weapon_extract_tm), m_weapon_class, velocity, kDefaultShellSpeed) != 0;
}

int CAgent::SpawnShell(const Matrix44& tm, int weapon_class, const Vec3& velocity, float speed)
{
    CQuorvShellExtractor* extractor = GetShellExtractor();
    return extractor ? extractor->Spawn(tm, weapon_class, velocity, speed) : 0;
}

CQuorvShellExtractor* CAgent::MakeShellExtractor(CQuorvSimCtx* context, CScene* scene)
{
    return new CQuorvShellExtractor(context, scene);
}

bool CAgent::CreateShellExtractor()
{
    if (GetShellExtractor())
        return true;
    CSceneObject* object = GetSceneObj();
    CScene* scene = object ? object->GetScene() : nullptr;
    auto* context = dynamic_cast<CQuorvSimCtx*>(scene ? scene->GetPhysSimCtx() : nullptr);
    // A context can come only from a scene, so past this test scene is known to be non-null.
    if (!context)
        return false;
    CQuorvShellExtractor* extractor = MakeShellExtractor(context, scene);
    if (!scene->AddObject(extractor)) {
        // An extractor the scene did not take has no other owner here, so it is freed at once.
        delete extractor;
        return false;
    }
    // The reference is stored before Init so that DestroyShellExtractor can find the extractor if
    // the start fails.
    m_shell_extractor = CObjRef(*extractor->GetSceneObjectRef());
    if (!extractor->Init()) {
        Error("CAgent: the shell extractor cannot start");
        DestroyShellExtractor();
        return false;
    }
    return true;
}

int CAgent::DestroyShellExtractor()
{
    if (CQuorvShellExtractor* extractor = GetShellExtractor()) {
        // Cleared first, so GetShellExtractor finds nothing while the extractor is being taken
        // down. It is then released, removed from its scene and deleted, in that order.
        m_shell_extractor = CObjRef();
        extractor->Release();
        if (CScene* scene = extractor->GetScene())
            scene->RemoveObject(extractor);
        delete extractor;
    }
    return 1;
}
