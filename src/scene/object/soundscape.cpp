/*
 * Turns the geometry nodes of one group into box volumes and tells what lies on a straight path
 * between two points. OnLoaded calls BuildObstructions, which fills m_obstructions and builds the
 * hierarchy over it. QueryObstruction collects the crossed volumes from the hierarchy, which calls
 * back into this object for the exact box test, then traces the physics world and weighs both
 * results. The hierarchy knows a volume only by its index in m_obstructions, so the two must be
 * replaced together.
 */
#include "scene/object/soundscape.h"

#include "foundation/geometry/box_queries.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/os/timer.h"
#include "foundation/rtti/link_lists.h"
#include "physics/iface/phys_ctx.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/object/geometry_node.h"
#include "scene/object/group_obj.h"

#include <cmath>

CRTTI CSoundscape::ms_rtti("CSoundscape", sizeof(CSoundscape), &CHelperObject::ms_rtti);

namespace {

// Every scene makes helpers and soundscapes by these names.
int RegisterHelperFactories(CScene* scene)
{
    AddSceneFactory(scene, new CSceneClassFactory<CHelperObject>("helper"));
    AddSceneFactory(scene, new CSceneClassFactory<CSoundscape>(CSoundscape::kName));
    return 1;
}

// Initialising this constant is what registers the factories; its value is not read.
[[maybe_unused]] const int g_soundscape_registered = AddSceneLink(RegisterHelperFactories);

// A hierarchy item while the hierarchy is built: the record's world box and index.
class CObstructionItem : public IBVObject {
public:
    // Keeps a reference to the record, so the vector that holds it must not grow while the item is
    // alive.
    CObstructionItem(const CSoundscape::t_obstruction& record, uint32_t index) : m_record(record), m_index(index) {}
    void GetBox(Vec3& min, Vec3& max) override
    {
        min = m_record.min;
        max = m_record.max;
    }
    uint32_t GetValue() override { return m_index; }

private:
    const CSoundscape::t_obstruction& m_record;
    uint32_t m_index;
};

// The next token when it is of the kind.
bool Next(CIStream* stream, ETokenKind kind)
{
    // The token is consumed even when its kind is wrong, and its value is not looked at.
    CToken token = stream->NextToken();
    const bool ok = token.kind == kind;
    token.Clear();
    return ok;
}

}  // namespace

CSoundscape::CSoundscape(CScene* scene) : CHelperObject(scene)
{
    // Lets typical queries run without allocating; the arrays can still grow past this size.
    m_hit_indices.reserve(kScratch);
    m_crossed.reserve(kScratch);
    m_hit_points.reserve(kScratch);
}

CSoundscape::~CSoundscape() = default;

void* CSoundscape::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<CSoundObstructionIface>(this, crc, code))
        return iface;
    return CHelperObject::QueryInterface(crc, code);
}

int CSoundscape::BuildObstructions()
{
    // The old volumes go first, so each early return below leaves an empty soundscape rather than
    // an outdated one.
    m_hierarchy.reset();
    m_obstructions.clear();
    CScene* scene = GetScene();
    CSceneObject* object = scene ? scene->FindObject(kGroupName) : nullptr;
    if (!object) {
        Error("WARNING: no sound obstructions exists !");
        // A missing group is reported but counts as a successful build, so OnLoaded adds no error
        // of its own.
        return 1;
    }
    auto* group = dynamic_cast<CGroupObj*>(object);
    if (!group) {
        Error("invalid sound obstructions group");
        return 1;
    }
    const double started = GetTimeSec();
    std::vector<CSceneObject*> members;
    group->CollectMembers(&members);
    if (members.empty())
        return 1;
    m_obstructions.reserve(members.size());
    for (CSceneObject* member : members) {
        if (!dynamic_cast<CGeometryNode*>(member))
            continue;
        t_obstruction record;
        member->GetWorldOBB(&record.box);
        const Vec3 *min = nullptr, *max = nullptr;
        member->GetCurrentBoxPtr(&min, &max);
        record.min = *min;
        record.max = *max;
        m_obstructions.push_back(record);
    }
    // A group of other objects only (lights, helpers) leaves no volume and no hierarchy.
    if (m_obstructions.empty())
        return 1;
    std::vector<std::unique_ptr<CObstructionItem>> items;
    std::vector<IBVObject*> objects;
    // Starts only when m_obstructions is complete, because the items refer to its elements.
    // Position i becomes the value the hierarchy hands back in queries. The items themselves are
    // gone when this function returns.
    for (size_t i = 0; i < m_obstructions.size(); ++i) {
        items.push_back(std::make_unique<CObstructionItem>(m_obstructions[i], uint32_t(i)));
        objects.push_back(items.back().get());
    }
    m_hierarchy = std::make_unique<CBoundingVolumeAABB>(0, 6, 30.0f);
    if (!m_hierarchy->Build(objects)) {
        m_hierarchy.reset();
        // Records without a hierarchy would never be found by a query, so both are dropped.
        m_obstructions.clear();
        return 0;
    }
    Log("Soundscape obstructions build took %.3f second(s)", GetTimeSec() - started);
    return 1;
}

bool CSoundscape::Contains(const t_obstruction& volume, const Vec3& point)
{
    // Projects the offset from the centre onto each box axis. With an extent of 2, a projection of
    // 2 is still inside and 2.1 is outside.
    const Vec3 offset = Vec3Sub(point, volume.box.Centre());
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(Vec3Dot(offset, volume.box.Axis(i))) > volume.box.Extent(i))
            return false;
    }
    return true;
}

int CSoundscape::QueryObstruction(const Vec3& from, const Vec3& to, int32_t* state, int32_t* count, int32_t* volumes)
{
    // Emptying the arrays keeps their memory for the next query.
    m_hit_indices.clear();
    m_crossed.clear();
    m_hit_points.clear();
    if (m_hierarchy) {
        m_hierarchy->CollectCrossed(from, to, m_hit_indices, this);
        // These pointers hold until the next BuildObstructions.
        for (uint32_t index : m_hit_indices)
            m_crossed.push_back(&m_obstructions[index]);
    }
    // Without a physics context there is no hit, and the crossed volumes alone decide the state.
    if (CPhysSimCtx* physics = GetScene() ? GetScene()->GetPhysSimCtx() : nullptr) {
        t_phys_ray_hit hits[kScratch];
        float fraction = 1.0f;
        t_phys_ray_query ray;
        ray.start = from;
        ray.end = to;
        ray.flags = kTraceFlags;
        ray.out_fraction = &fraction;
        ray.hits = hits;
        ray.hit_limit = kScratch;
        // Only the first hit is used. On a path from (0,0,0) to (10,0,0), a fraction of 0.25 gives
        // the point (2.5,0,0).
        if (physics->TraceRay(ray))
            m_hit_points.push_back(Vec3Add(from, Vec3Scale(Vec3Sub(to, from), hits[0].fraction)));
    }
    const int32_t crossed = int32_t(m_crossed.size());
    *volumes = crossed;
    if (m_hit_points.empty()) {
        *state = crossed ? STATE_VOLUMES : STATE_CLEAR;
        *count = 0;
        return 1;
    }
    // A physics hit inside a crossed volume is put down to that volume. With the hit at x = 2.5, a
    // volume from 2 to 3 gives STATE_VOLUMES and count 0; a volume from 5 to 6 gives STATE_BLOCKED
    // and count 1. *volumes is 1 in both cases.
    bool inside = false;
    for (const t_obstruction* volume : m_crossed)
        inside = inside || Contains(*volume, m_hit_points[0]);
    *state = inside ? STATE_VOLUMES : STATE_BLOCKED;
    *count = inside ? 0 : 1;
    return 1;
}

int32_t CSoundscape::TestObstruction(const Vec3& from, const Vec3& to, int32_t* first, int32_t* second)
{
    int32_t state = STATE_CLEAR;
    // The result can be ignored, as QueryObstruction returns 1 on every path.
    QueryObstruction(from, to, &state, first, second);
    return state;
}

bool CSoundscape::TestSegment(const Vec3& start, const Vec3& end, uint32_t value)
{
    // This box test takes the segment as start and direction, unlike IntersectSegmentBox below,
    // which takes both end points.
    return value < m_obstructions.size() && SegmentIntersectsObb(start, Vec3Sub(end, start), m_obstructions[value].box);
}

bool CSoundscape::IntersectSegment(const Vec3& start, const Vec3& end, uint32_t value, Vec3* hit)
{
    return value < m_obstructions.size() && IntersectSegmentBox(start, end, m_obstructions[value].box, hit);
}

int CSoundscape::Init(CIStream* stream)
{
    {
        // The inner block ends this guard before the base class reads its own record. Both
        // integers may have any value.
        CLexerGuard lexer(stream);
        if (!Next(stream, TK_LBRACE) || !Next(stream, TK_INTEGER) || !Next(stream, TK_INTEGER))
            return 0;
    }
    if (!CHelperObject::Init(stream))
        return 0;
    CLexerGuard lexer(stream);
    return Next(stream, TK_RBRACE) ? 1 : 0;
}

int CSoundscape::WriteRecord(COStream* stream)
{
    {
        // Mirrors Init: brace and two integers under one guard, the base record outside it, the
        // closing brace under another.
        COutLexerGuard lexer(stream);
        if (!stream->Printf("{\n") || !stream->WriteInt(kRecordVersion) || !stream->WriteInt(0))
            return 0;
    }
    if (!CHelperObject::WriteRecord(stream))
        return 0;
    COutLexerGuard lexer(stream);
    return stream->Printf("}\n");
}

int CSoundscape::OnLoaded()
{
    // A failed build does not fail the load; the base class step still runs and supplies the
    // result.
    if (!BuildObstructions())
        Error("error building soundscape");
    return CHelperObject::OnLoaded();
}
