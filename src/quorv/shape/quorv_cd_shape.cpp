// The shape's records: construction and release, the add operations, the typed getters, the
// transforms and materials, the bounds of the tree and the scratch block.
#include "quorv/shape/quorv_cd_shape.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"
#include "quorv/engine/quorv_phys_mgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// Takes a list head from the owner's pool and joins the engine's list of live shapes. With a null
// owner m_head stays -1, so Pool() answers null and each operation that needs the records refuses
// or finds nothing.
CQuorvCDShapeRigid::CQuorvCDShapeRigid(CQuorvPhysicsEngine* owner) : m_owner(owner)
{
    CV_ASSERT(owner);
    if (!m_owner)
        return;
    m_head = m_owner->m_shapeRecords.NewHead();
    m_owner->AddLiveShape(this);
}

CQuorvCDShapeRigid::~CQuorvCDShapeRigid() { ReleaseRecords(); }

// The one test of whether the shape still holds its records: both an owner and a head are needed.
// ReleaseRecords clears the two together, so the other methods need only check this result for
// null.
CShapeRecordPool* CQuorvCDShapeRigid::Pool() const { return m_owner && m_head >= 0 ? &m_owner->m_shapeRecords : nullptr; }

bool CQuorvCDShapeRigid::HasHead(const char* what)
{
    if (Pool())
        return true;
    if (what)
        Error("CD-shape \"%s\": %s: the shape's physics engine is gone", NameText(), what);
    return false;
}

// Can run twice without harm: the first call leaves no owner and no head, so the destructor of a
// shape that the engine has already released finds nothing more to give back.
void CQuorvCDShapeRigid::ReleaseRecords()
{
    Invalidate();
    if (CShapeRecordPool* pool = Pool()) {
        // A mesh record holds its triangle array by raw pointer, so the arrays must be deleted
        // here, while the list can still be walked; once the head is unlinked and freed they could
        // no longer be reached.
        for (bool more = pool->IterBegin(m_head); more; more = pool->IterNext(m_head)) {
            ShapeRecord& record = pool->Entry(pool->GetCursor(m_head)).value;
            if (record.code == SHAPE_MESH) {
                delete[] record.triangles;
                record.triangles = nullptr;
            }
        }
        pool->Unlink(m_head);
        pool->Entry(m_head).value.code = -1;
        pool->Free(m_head);
    }
    // Leaving the live list needs m_owner, so it must come before the pointer is cleared.
    if (m_owner)
        m_owner->RemoveLiveShape(this);
    m_owner = nullptr;
    m_head = -1;
    m_primCount = 0;
    // Setting the count to 0 is enough to retire the mesh slots, since GetMesh and GetMeshOrdinal
    // check the slot against it; the old entries stay in the arrays unread.
    m_meshCount = 0;
}

void CQuorvCDShapeRigid::Clear()
{
    // The owner is saved first because ReleaseRecords sets m_owner to null. It is saved as null
    // for a shape without records, which then stays released instead of taking a new head.
    CQuorvPhysicsEngine* owner = Pool() ? m_owner : nullptr;
    ReleaseRecords();
    m_bound_meshes.clear();
    m_prim_meshes.clear();
    if (!owner)
        return;
    m_owner = owner;
    m_head = owner->m_shapeRecords.NewHead();
    owner->AddLiveShape(this);
}

// ---- records ----

ShapeRecord CQuorvCDShapeRigid::NewRecord(int32_t code, const float* params, int count)
{
    ShapeRecord record{};
    record.code = code;
    std::copy_n(params, count, record.params);
    // Elements 0, 5, 10 and 15 are the diagonal of the 4x4 matrix; the rest are already zero from
    // the initialiser.
    for (int i = 0; i < 4; ++i)
        record.transform[5 * i] = 1.0f;
    return record;
}

int CQuorvCDShapeRigid::Append(const ShapeRecord& record)
{
    // The compiled block goes before the head is checked, so even a refused add leaves the shape
    // without a tree.
    Invalidate();
    if (!HasHead("no primitive can be added"))
        return -1;
    Pool()->InsertAfter(m_head, record);
    // The count before the increment is the new ordinal: the first add returns 0, the second 1.
    return m_primCount++;
}

// Walks from the oldest record, so the cost grows with the ordinal: index 2 takes IterBegin and
// two IterNext calls. The walk moves the cursor stored with the head, so calling this inside
// another walk of the same shape would make that walk lose its place.
ShapeRecord* CQuorvCDShapeRigid::GetPrim(int index)
{
    CShapeRecordPool* pool = Pool();
    if (!pool || index < 0)
        return nullptr;
    bool found = pool->IterBegin(m_head);
    for (int i = 0; found && i < index; ++i)
        found = pool->IterNext(m_head);
    return found ? &pool->Entry(pool->GetCursor(m_head)).value : nullptr;
}

ShapeRecord* CQuorvCDShapeRigid::GetLastPrim()
{
    CShapeRecordPool* pool = Pool();
    // The pool links a list's newest element right after its head.
    const int32_t last = pool ? pool->Entry(m_head).next : m_head;
    // An empty list's head links to itself, and a released shape has last equal to m_head at -1,
    // so this one comparison covers both cases.
    return last == m_head ? nullptr : &pool->Entry(last).value;
}

ShapeRecord* CQuorvCDShapeRigid::PrimOfCode(int index, int32_t code)
{
    ShapeRecord* record = GetPrim(index);
    return record && record->code == code ? record : nullptr;
}

// ---- adds ----

int CQuorvCDShapeRigid::AddBox(const Vec3* size)
{
    // Half extents are stored, as the compiled box record needs them: a size of (2, 4, 6) is kept
    // as (1, 2, 3), and GetBoxSize doubles it back.
    const float half[3] = {size->x * 0.5f, size->y * 0.5f, size->z * 0.5f};
    return Append(NewRecord(SHAPE_BOX, half, 3));
}

int CQuorvCDShapeRigid::AddSphere(float radius) { return Append(NewRecord(SHAPE_SPHERE, &radius, 1)); }

int CQuorvCDShapeRigid::AddCylinder(float radius, float height)
{
    // Height comes before radius in the record, the reverse of the argument order. The compile
    // reads params[0] as the length along the local y axis, starting at the placement's origin and
    // not centred on it, and params[1] as the radius. Cones and capsules share this layout, and
    // the getters swap the two back.
    const float params[2] = {height, radius};
    return Append(NewRecord(SHAPE_CYLINDER, params, 2));
}

int CQuorvCDShapeRigid::AddCone(float radius, float /*ignored*/, float height)
{
    const float params[2] = {height, radius};
    return Append(NewRecord(SHAPE_CONE, params, 2));
}

int CQuorvCDShapeRigid::AddCapsule(float radius, float height)
{
    const float params[2] = {height, radius};
    return Append(NewRecord(SHAPE_CAPSULE, params, 2));
}

int CQuorvCDShapeRigid::AddWall(const Vec3* p0, const Vec3* p1, float height)
{
    // The compile places both points with the record's transform but copies the height, params[6],
    // unchanged.
    const float params[7] = {p0->x, p0->y, p0->z, p1->x, p1->y, p1->z, height};
    return Append(NewRecord(SHAPE_WALL, params, 7));
}

int CQuorvCDShapeRigid::AddMeshAlt(const Vec3*, int, int, const int32_t*, int, CMesh*, int)
{
    Error("CD-shape \"%s\": the second mesh form is not supported", NameText());
    return -1;
}

// ---- typed getters ----

int CQuorvCDShapeRigid::GetPrimitiveKind(int index)
{
    const ShapeRecord* record = GetPrim(index);
    // A missing primitive becomes code -1 and falls to the default, together with capsules and
    // walls, which have no kind of their own here.
    switch (record ? record->code : -1) {
    case SHAPE_BOX:
        return CDK_BOX;
    case SHAPE_SPHERE:
        return CDK_SPHERE;
    case SHAPE_CYLINDER:
        return CDK_CYLINDER;
    case SHAPE_CONE:
        return CDK_CONE;
    case SHAPE_MESH:
        return CDK_MESH;
    default:
        return CDK_OTHER;
    }
}

int CQuorvCDShapeRigid::GetBoxSize(int index, Vec3* size)
{
    const ShapeRecord* record = PrimOfCode(index, SHAPE_BOX);
    if (!record)
        return 0;
    *size = Vec3(record->params[0] * 2.0f, record->params[1] * 2.0f, record->params[2] * 2.0f);
    return 1;
}

int CQuorvCDShapeRigid::GetSphereRadius(int index, float* radius)
{
    const ShapeRecord* record = PrimOfCode(index, SHAPE_SPHERE);
    if (!record)
        return 0;
    *radius = record->params[0];
    return 1;
}

int CQuorvCDShapeRigid::GetCylinder(int index, float* radius, float* height)
{
    const ShapeRecord* record = PrimOfCode(index, SHAPE_CYLINDER);
    if (!record)
        return 0;
    *radius = record->params[1];
    *height = record->params[0];
    return 1;
}

int CQuorvCDShapeRigid::GetCone(int index, float* radius, float* ignored, float* height)
{
    const ShapeRecord* record = PrimOfCode(index, SHAPE_CONE);
    if (!record)
        return 0;
    *radius = record->params[1];
    *ignored = 0.0f;
    *height = record->params[0];
    return 1;
}

// ---- transforms, flags, materials ----

int CQuorvCDShapeRigid::SetPrimitiveTM(int index, const Matrix44* tm)
{
    ShapeRecord* record = GetPrim(index);
    if (!record)
        return 0;
    // Rows are stored one after another, with the translation in elements 3, 7 and 11. The compile
    // applies these rows unchanged to mesh vertices, but rebuilds an orthonormal rotation for
    // other primitives, so a scale affects only meshes.
    std::memcpy(record->transform, tm->m, sizeof(record->transform));
    return 1;
}

int CQuorvCDShapeRigid::GetPrimitiveTM(int index, Matrix44* out)
{
    const ShapeRecord* record = GetPrim(index);
    if (!record)
        return 0;
    std::memcpy(out->m, record->transform, sizeof(record->transform));
    return 1;
}

int CQuorvCDShapeRigid::SetPrimitiveMaterial(int index, int material)
{
    ShapeRecord* record = GetPrim(index);
    if (!record)
        return 0;
    // The high half of the word is kept: 0x00050003 given material 0x1234 becomes 0x00051234. The
    // compile passes on only the lowest byte, and only for primitives other than meshes.
    record->material = (record->material & 0xffff0000u) | (uint32_t(material) & 0xffffu);
    return 1;
}

int16_t CQuorvCDShapeRigid::GetPrimitiveMaterial(int index)
{
    const ShapeRecord* record = GetPrim(index);
    // A stored 0xffff also reads back as -1, so this result alone does not tell a missing
    // primitive from that material.
    return record ? int16_t(record->material & 0xffffu) : int16_t(-1);
}

// Like the other two setters for the last primitive, this does not drop the tree. Called right
// after an add, which has just dropped it, the change is included in the next compile; once a tree
// is built, it needs Invalidate or Build to show.
int CQuorvCDShapeRigid::SetLastFlags(uint32_t flags)
{
    ShapeRecord* record = GetLastPrim();
    if (!record)
        return 0;
    record->flags = flags;
    return 1;
}

int CQuorvCDShapeRigid::SetLastTM(const Matrix44* tm)
{
    ShapeRecord* record = GetLastPrim();
    if (!record)
        return 0;
    std::memcpy(record->transform, tm->m, sizeof(record->transform));
    return 1;
}

int CQuorvCDShapeRigid::SetLastMaterial(int material)
{
    ShapeRecord* record = GetLastPrim();
    if (!record)
        return 0;
    record->material = (record->material & 0xffff0000u) | (uint32_t(material) & 0xffffu);
    return 1;
}

// ---- the tree's bounds and the scratch block ----

const CompiledShape* CQuorvCDShapeRigid::GetTree()
{
    // A failed build leaves m_tree null, so each later call tries the compile again.
    if (!m_tree)
        Build();
    return reinterpret_cast<const CompiledShape*>(m_tree.get());
}

void CQuorvCDShapeRigid::Invalidate()
{
    FreeTree();
    FreeScratch();
}

void CQuorvCDShapeRigid::FreeTree() { m_tree.reset(); }
void CQuorvCDShapeRigid::FreeScratch() { m_scratch.reset(); }

int CQuorvCDShapeRigid::CreateScratch()
{
    FreeScratch();
    if (!m_tree)
        return 0;
    m_scratch.reset(new (std::nothrow) int32_t[kScratchWords]);
    return m_scratch ? 1 : 0;
}

int32_t* CQuorvCDShapeRigid::GetScratch()
{
    // CreateScratch does not compile, so GetTree or Build must have succeeded first.
    if (!m_scratch)
        CreateScratch();
    return m_scratch.get();
}

int CQuorvCDShapeRigid::GetBounds(Vec3* minimum, Vec3* maximum)
{
    if (!m_tree)
        return 0;
    const auto* tree = reinterpret_cast<const CompiledShape*>(m_tree.get());
    *minimum = Vec3(tree->Bound(0), tree->Bound(1), tree->Bound(2));
    *maximum = Vec3(tree->Bound(3), tree->Bound(4), tree->Bound(5));
    return 1;
}

// Gives the box around all eight transformed corners without visiting them. Each output axis
// starts at the translation and adds the smaller and larger product of every matrix element with
// the two bounds. For a row (-1, 0, 0, 5) and x from 1 to 3 the products are -1 and -3, giving 2
// to 4; taking the minimum and maximum is what handles negative elements.
int CQuorvCDShapeRigid::GetTransformedBounds(const float* matrix, Vec3* minimum, Vec3* maximum)
{
    Vec3 lo, hi;
    if (!GetBounds(&lo, &hi))
        return 0;
    float out_min[3], out_max[3];
    for (int i = 0; i < 3; ++i) {
        out_min[i] = out_max[i] = matrix[4 * i + 3];
        for (int j = 0; j < 3; ++j) {
            const float a = matrix[4 * i + j] * Vec3Get(lo, j);
            const float b = matrix[4 * i + j] * Vec3Get(hi, j);
            out_min[i] += std::min(a, b);
            out_max[i] += std::max(a, b);
        }
    }
    *minimum = Vec3(out_min[0], out_min[1], out_min[2]);
    *maximum = Vec3(out_max[0], out_max[1], out_max[2]);
    return 1;
}

int CQuorvCDShapeRigid::GetBoundsBox(float* box)
{
    Vec3 lo, hi;
    if (!GetBounds(&lo, &hi))
        return 0;
    for (int i = 0; i < 3; ++i) {
        // Bounds of 1 and 5 on an axis give centre 3 and half extent 2.
        box[i] = (Vec3Get(lo, i) + Vec3Get(hi, i)) * 0.5f;
        box[3 + i] = std::fabs(Vec3Get(hi, i) - Vec3Get(lo, i)) * 0.5f;
    }
    return 1;
}

int CQuorvCDShapeRigid::GetTransformedBoundsBox(const float* matrix, float* box)
{
    Vec3 lo, hi;
    if (!GetTransformedBounds(matrix, &lo, &hi))
        return 0;
    for (int i = 0; i < 3; ++i) {
        box[i] = (Vec3Get(lo, i) + Vec3Get(hi, i)) * 0.5f;
        // No absolute value is needed here: GetTransformedBounds adds the smaller product to the
        // minimum and the larger to the maximum, so the difference is not negative.
        box[3 + i] = (Vec3Get(hi, i) - Vec3Get(lo, i)) * 0.5f;
    }
    return 1;
}

// ---- the factory ----

int CQuorvCDShapeRigid::RegisterFactory(CEngineCore* core)
{
    CV_ASSERT(core);
    // The lambda keeps the core pointer and looks the engine up at each creation, so registration
    // itself does not need the engine to exist yet.
    return RegisterCoreFactory(core, "quorv_cd_shape_rigid", [core]() -> CFactoryObject* {
        CQuorvPhysicsEngine* engine = CQuorvPhysicsEngine::OfCore(core);
        if (!engine) {
            core->Error("quorv_cd_shape_rigid: the core's physics engine is not \"quorv_physics_engine\"; no "
                        "shape made");
            return nullptr;
        }
        return new CQuorvCDShapeRigid(engine);
    });
}

namespace {

// Nothing reads this constant; its initialiser is there for the effect of handing RegisterFactory
// to AddCoreLink during static initialisation.
[[maybe_unused]] const int g_quorv_shape_registered = AddCoreLink(CQuorvCDShapeRigid::RegisterFactory);

} // namespace
