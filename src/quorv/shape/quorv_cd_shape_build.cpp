// The compile of a shape's records into its CompiledShape: every primitive becomes a PrimRecord of
// a collision kind in the shape frame with its placement applied, grouped under boxes by the tree
// builder (buckets of at most ten records); a shape of one primitive other than a mesh skips the
// tree.
#include "collide/tree/prim_bounds.h"
#include "collide/tree/tree_builder.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/shape/quorv_cd_shape.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Compiled words of one record of each code (1 + floats + tag and flags).
int32_t CompiledWords(const ShapeRecord& record)
{
    switch (record.code) {
    case SHAPE_MESH:
        return 12 * ShapeMeshTriangleCount(record);
    case SHAPE_WALL:
    case SHAPE_CYLINDER:
    case SHAPE_CAPSULE:
    case SHAPE_CONE:
        return 10;
    case SHAPE_BOX:
        return 19;
    case SHAPE_SPHERE:
        return 7;
    default:
        return -1;
    }
}

Vec3 ShapeColumn(const float* m, int j) { return Vec3(m[j], m[j + 4], m[j + 8]); }
Vec3 ShapeTranslation(const float* m) { return Vec3(m[3], m[7], m[11]); }
Vec3 ShapeUnit(const Vec3& v) { return Vec3Scale(v, 1.0f / Vec3Length(v)); }

// p' = R p + t with the record's raw rotation (its scale applies).
void ShapeTransformPoint(const float* m, float* p)
{
    const float x = p[0], y = p[1], z = p[2];
    for (int i = 0; i < 3; ++i)
        p[i] = m[4 * i] * x + m[4 * i + 1] * y + m[4 * i + 2] * z + m[4 * i + 3];
}

// Appends floats as words.
int32_t* PutFloats(int32_t* out, std::initializer_list<float> values)
{
    for (float value : values)
        *out++ = std::bit_cast<int32_t>(value);
    return out;
}
int32_t* PutVec(int32_t* out, const Vec3& v) { return PutFloats(out, {v.x, v.y, v.z}); }

// Writes the compiled record of a non-mesh record at position k → the word after it.
int32_t* CompileShapePrimitive(const ShapeRecord& record, int32_t k, int32_t* out)
{
    const float* m = record.transform;
    // The rotation made orthonormal from the y and z axes; scale is dropped.
    const Vec3 c1 = ShapeColumn(m, 1), c2 = ShapeColumn(m, 2), t = ShapeTranslation(m);
    const Vec3 x_dir = Vec3Cross(c1, c2);
    const Vec3 axis_z = ShapeUnit(c2), axis_x = ShapeUnit(x_dir), axis_y = ShapeUnit(Vec3Cross(c2, x_dir));
    const float* p = record.params;
    int32_t* const start = out;
    switch (record.code) {
    case SHAPE_CYLINDER:
    case SHAPE_CAPSULE:
    case SHAPE_CONE: {
        const int32_t kind =
            record.code == SHAPE_CYLINDER ? PRIM_CYLINDER : record.code == SHAPE_CAPSULE ? PRIM_CAPSULE : PRIM_CONE;
        *out++ = CompiledPrimCode(kind);
        out = PutVec(out, t);
        out = PutVec(out, Vec3Add(t, Vec3Scale(axis_y, p[0])));
        out = PutFloats(out, {p[1]});
        break;
    }
    case SHAPE_BOX:
        *out++ = CompiledPrimCode(PRIM_OBB);
        out = PutFloats(out, {axis_x.x, axis_y.x, axis_z.x, t.x, axis_x.y, axis_y.y, axis_z.y, t.y, axis_x.z, axis_y.z,
                              axis_z.z, t.z, p[0], p[1], p[2], 1.0f});
        break;
    case SHAPE_SPHERE:
        *out++ = CompiledPrimCode(PRIM_SPHERE);
        out = PutVec(out, t);
        out = PutFloats(out, {p[0]});
        break;
    default: {  // SHAPE_WALL
        *out++ = CompiledPrimCode(PRIM_WALL);
        for (int point = 0; point < 2; ++point) {
            const float* q = p + 3 * point;
            const Vec3 placed = Vec3Add(
                Vec3Add(Vec3Scale(axis_x, q[0]), Vec3Scale(axis_y, q[1])), Vec3Add(Vec3Scale(axis_z, q[2]), t));
            out = PutVec(out, placed);
        }
        out = PutFloats(out, {p[6]});
        break;
    }
    }
    *out++ = 0;  // the tag, filled below
    *out++ = int32_t(record.flags);
    PrimRecordSetIndex(start, k);
    PrimRecordSetMaterial(start, int32_t(record.material & 0xffu));
    return out;
}

// Whether a mesh record's triangles are already its compiled records: under the identity placement
// the compile's sums give every coordinate back bit for bit, but for a negative zero, which they
// make positive.
bool CompiledInPlace(const ShapeRecord& record)
{
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (record.code != SHAPE_MESH || !record.triangles ||
        std::memcmp(record.transform, kIdentity, sizeof(kIdentity)) != 0)
        return false;
    const int32_t count = ShapeMeshTriangleCount(record);
    for (int32_t i = 0; i < count; ++i) {
        for (float v : record.triangles[i].vertices) {
            if (std::bit_cast<uint32_t>(v) == 0x80000000u)
                return false;
        }
    }
    return true;
}

} // namespace

int CQuorvCDShapeRigid::BuildTree(const int32_t* records, int count, std::unique_ptr<int32_t[]>* block)
{
    CTreeBuilder& builder = m_owner->m_shapeTrees;
    int words = builder.Build(records, count, -1, -1.0f) ? builder.GetSerializedSize(records, kBucketLimit) : -1;
    if (words >= 0) {
        block->reset(new (std::nothrow) int32_t[size_t(CompiledShape::kRootOffset + words)]);
        if (!*block || builder.Serialize(records, block->get() + CompiledShape::kRootOffset, kBucketLimit) != words)
            words = -1;
    }
    // The tree reads the compiled records, which go with this compile: the builder forgets it, and
    // keeps its arrays only for shapes of a common size.
    if (count > CQuorvPhysicsEngine::kKeptTreeRecords)
        builder.Release();
    else
        builder.Clear();
    if (words < 0)
        block->reset();
    return words >= 0;
}

int32_t CQuorvCDShapeRigid::CompileRecords(int32_t* buffer, int* records, int* weight)
{
    CShapeRecordPool* pool = Pool();
    int32_t* out = buffer;
    int32_t k = 0;
    for (bool more = pool->IterBegin(m_head); more; more = pool->IterNext(m_head), ++k) {
        const ShapeRecord& record = pool->Entry(pool->GetCursor(m_head)).value;
        if (record.code == SHAPE_MESH) {
            const int32_t count = ShapeMeshTriangleCount(record);
            std::memcpy(out, record.triangles, sizeof(t_triangle_record) * size_t(count));
            for (int32_t i = 0; i < count; ++i, out += 12) {
                for (int corner = 0; corner < 3; ++corner) {
                    float point[3];
                    std::memcpy(point, out + 1 + 3 * corner, sizeof(point));
                    ShapeTransformPoint(record.transform, point);
                    std::memcpy(out + 1 + 3 * corner, point, sizeof(point));
                }
            }
            *weight += 10;
            *records += count;
        } else {
            out = CompileShapePrimitive(record, k, out);
            *weight += 1;
            *records += 1;
        }
    }
    return int32_t(out - buffer);
}

int CQuorvCDShapeRigid::Build()
{
    FreeTree();
    CShapeRecordPool* pool = Pool();
    if (!pool || m_primCount <= 0)
        return 0;
    int64_t size = 0;
    for (bool more = pool->IterBegin(m_head); more; more = pool->IterNext(m_head)) {
        const int32_t words = CompiledWords(pool->Entry(pool->GetCursor(m_head)).value);
        if (words < 0) {
            Error("CD-shape \"%s\": a record of unknown code; no tree", NameText());
            return 0;
        }
        size += words;
    }
    if (size < 1 || size > INT32_MAX / 2)
        return 0;
    // A shape of one mesh in place (a level's ground) is compiled without a copy of its triangles.
    pool->IterBegin(m_head);
    const ShapeRecord& first = pool->Entry(pool->GetCursor(m_head)).value;
    std::unique_ptr<int32_t[]> buffer;
    const int32_t* compiled = nullptr;
    int records = 0, weight = 0;
    if (m_primCount == 1 && CompiledInPlace(first)) {
        compiled = reinterpret_cast<const int32_t*>(first.triangles);
        records = ShapeMeshTriangleCount(first);
        weight = 10;
    } else {
        buffer.reset(new (std::nothrow) int32_t[size_t(size)]);
        if (!buffer)
            return 0;
        if (CompileRecords(buffer.get(), &records, &weight) != size) {
            Error("CD-shape \"%s\": the compiled records do not fill their size; no tree", NameText());
            return 0;
        }
        compiled = buffer.get();
    }

    std::unique_ptr<int32_t[]> block;
    t_prim_box bounds;
    if (weight == 1) {
        // One primitive other than a mesh: size word 0 and the record, no tree.
        block.reset(new (std::nothrow) int32_t[size_t(CompiledShape::kRootOffset + 1 + size)]);
        if (!block)
            return 0;
        block[CompiledShape::kRootOffset] = 0;
        std::memcpy(block.get() + CompiledShape::kRootOffset + 1, compiled, sizeof(int32_t) * size_t(size));
        float floats[16];
        std::memcpy(floats, compiled + 1, sizeof(float) * size_t(PrimRecordFloatCount(compiled[0])));
        bounds = PrimitiveBounds(PrimCodeKind(compiled[0]), floats);
    } else {
        if (!BuildTree(compiled, records, &block))
            return 0;
        const int32_t* box = block.get() + CompiledShape::kRootOffset + 2;
        for (int i = 0; i < 3; ++i) {
            Vec3At(bounds.centre, i) = std::bit_cast<float>(box[i]);
            Vec3At(bounds.half, i) = std::bit_cast<float>(box[3 + i]);
        }
    }
    auto* tree = reinterpret_cast<CompiledShape*>(block.get());
    tree->root_offset = CompiledShape::kRootOffset;
    for (int i = 0; i < 3; ++i) {
        tree->SetBound(i, Vec3Get(bounds.centre, i) - Vec3Get(bounds.half, i));
        tree->SetBound(3 + i, Vec3Get(bounds.centre, i) + Vec3Get(bounds.half, i));
    }
    m_tree = std::move(block);
    return 1;
}
