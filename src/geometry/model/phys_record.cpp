#include "geometry/model/phys_record.h"

#include "foundation/geometry/bounding_types.h"
#include "foundation/object/dde_interface.h"
#include "physics/iface/phys_ctx.h"
#include "physics/iface/phys_obj.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <cmath>
#include <cstring>

namespace {

constexpr const char* kExtension = "CGeometryNode";
constexpr const char* kValue = "physics";
// Byte offsets of the record's fields.
constexpr int32_t kValuesAt = 4;
constexpr int32_t kOptionsAt = 44;
// How far a column's length may stray from 1 before the matrix counts as scaled.
constexpr float kScaleTolerance = 0.05f;

} // namespace

const int g_phys_option_body_flags[5] = {PHB_SWITCH_1, PHB_WALKABLE, PHB_COLLIDE, PHB_AVOID, PHB_PUSH};

int ReadPhysRecord(CDDE_Interface* node, t_phys_record* out)
{
    // Looked up on every use, never created: reading or copying records replaces the buffers.
    CDDE_RecordStore* store = node ? node->GetRecordStore() : nullptr;
    int32_t size = 0;
    const uint8_t* bytes = store && store->FindValue(kExtension, kValue) ? store->GetNodeData(kExtension, kValue, &size)
                                                                          : nullptr;
    if (!bytes || size < t_phys_record::kSize)
        return 0;
    std::memcpy(&out->kind, bytes, sizeof(out->kind));
    std::memcpy(out->values, bytes + kValuesAt, sizeof(out->values));
    out->options = bytes[kOptionsAt];
    return 1;
}

void SetPhysParams(CPhysObjBase* object, const t_phys_record& record)
{
    // The parameters by the physics interface's slots: the single values P1, P2, P4 and P7 and the
    // pairs P3, P5 and P6 go, each kind in slot order, to mass, density, inertia scale and shoot
    // efficiency, and to friction with elasticity, velocity damping and the speed limits.
    const float* p = record.values;
    object->SetVelocityDamping(p[5], p[6]);     // P5
    object->SetDensity(p[1]);                   // P2
    object->SetMass(p[0]);                      // P1
    object->SetInertiaScale(p[4]);              // P4
    object->SetFrictionElasticity(p[2], p[3]);  // P3
    object->SetMaxVelocity(p[7], p[8]);         // P6
    object->SetShootEfficiency(p[9]);           // P7
}

int HasScale(const Matrix44& matrix)
{
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(Vec3Length(matrix.GetColumn(i)) - 1.0f) > kScaleTolerance)
            return 1;
    }
    return 0;
}

int FitPhysBox(CSceneObject* node, t_phys_box* out)
{
    ObbRecord box;
    node->GetWorldOBB(&box);
    const Vec3 position = node->GetWorldTM().GetTranslation();
    const Vec3 centre = box.Centre();
    const Vec3 offset(centre.x - position.x, centre.y - position.y, centre.z - position.z);
    float half[3], local[3];
    for (int i = 0; i < 3; ++i) {
        const Vec3 axis = box.Axis(i);
        const float length = Vec3Length(axis);
        if (!(length > 0.0f))
            return 0;
        half[i] = box.Extent(i) * length;
        // The offset in the node's own axes: the box turns with the body.
        local[i] = (axis.x * offset.x + axis.y * offset.y + axis.z * offset.z) / length;
    }
    out->half = Vec3(half[0], half[1], half[2]);
    out->offset.SetIdentity();
    out->offset.SetTranslation(Vec3(local[0], local[1], local[2]));
    return 1;
}

void ReleasePhysObj(CSceneObject* node, CPhysObjBase** object)
{
    if (!*object)
        return;
    CScene* scene = node->GetScene();
    if (CPhysSimCtx* context = scene ? scene->GetPhysSimCtx() : nullptr)
        context->DestroyPhysObj(*object);
    *object = nullptr;
}
