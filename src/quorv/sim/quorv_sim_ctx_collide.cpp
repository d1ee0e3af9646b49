// The narrow phase of the simulation context: one body pair from the broad phase, the drivers for
// the combinations of single primitives, swept spheres and trees, the two tree descents and the
// leaf-against-leaf loop. Results go into the collision cache: touching record pairs and, in
// contact mode, world-space contacts whose normals point from the job's second member towards
// its first. Nothing is allocated; the contact scratch belongs to the cache.
#include "quorv/sim/quorv_sim_ctx.h"

#include "collide/contact/contacts.h"
#include "foundation/kernel/assert.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/shape/quorv_convert_record.h"
#include "quorv/shape/quorv_shape_walk.h"

#include <algorithm>
#include <bit>

namespace {

// The record after a root or node size word.
const int32_t* NarrowRecordAfterRoot(const int32_t* root) { return root + 1; }

const float* NarrowRecordParams(const int32_t* record) { return reinterpret_cast<const float*>(record + 1); }

// The record converted under the transform into kind and out.
void NarrowConvert(const int32_t* record, const float* m, int32_t* kind, float* out)
{
    ConvertShapeRecord(record[0], NarrowRecordParams(record), m, kind, out);
}

// The end of a node's extent.
const int32_t* NarrowNodeEnd(const int32_t* node) { return node + (node[0] < 0 ? -node[0] : node[0]); }

// Contacts of the tree frame moved into the world by w.
void NarrowContactsToWorld(const float* w, CollisionContact* contacts, int count)
{
    for (int i = 0; i < count; ++i) {
        const float p[3] = {contacts[i].position.x, contacts[i].position.y, contacts[i].position.z};
        const float n[3] = {contacts[i].normal.x, contacts[i].normal.y, contacts[i].normal.z};
        float wp[3], wn[3];
        quorv_convert::Point(w, p, wp);
        quorv_convert::Vector(w, n, wn);
        contacts[i].position = Vec3(wp[0], wp[1], wp[2]);
        contacts[i].normal = Vec3(wn[0], wn[1], wn[2]);
    }
}

// The contacts of two primitives into the cache's scratch with their keys: two boxes name the
// features that made each contact, so that the physics step can start a contact from the force
// its predecessor of the last step ended with (a resting pile otherwise rebuilds its load from
// nothing every step, and what the solver leaves of it creeps); other pairs have no keys.
int NarrowContacts(CQuorvColCache* cache, int32_t kindA, const float* a, int32_t kindB, const float* b, int max)
{
    CollisionContact* scratch = cache->GetContactScratch();
    uint32_t* keys = cache->GetKeyScratch();
    if ((kindA & 0xff) == PRIM_OBB && (kindB & 0xff) == PRIM_OBB) {
        const int n = ContactsObbObbKeyed(a, b, 0.0f, scratch, keys);
        return ValidateContacts(scratch, n) ? n : 0;
    }
    const int n = PrimContacts(kindA, a, kindB, b, scratch, max);
    std::fill(keys, keys + std::max(n, 0), 0u);
    return n;
}

// The kinds a pair member can be tested with, a bit each: a single primitive's record or a tree's
// records, and for a body that may sweep its swept sphere; every kind for a tree whose kinds are
// not known. (When both members sweep, each stands as its first record, but then both hold the
// sphere, which meets a sphere: such a pair is always tested.)
uint32_t NarrowMemberKinds(const SubdivEntry* entry)
{
    const uint32_t flags = entry->body->bodyFlags;
    const uint32_t swept = (flags & (QBF_PHYSICS | QBF_SWEPT)) == (QBF_PHYSICS | QBF_SWEPT) ? 1u << PRIM_SPHERE : 0u;
    if (entry->node[0] == 0)
        return swept | 1u << ConvertedRecordKind(NarrowRecordAfterRoot(entry->node)[0]);
    return entry->kinds ? swept | entry->kinds : ~0u;
}

// Whether some kind of a and some kind of b can make contacts.
bool NarrowKindsMeet(uint32_t a, uint32_t b)
{
    for (; a; a &= a - 1) {
        if (ContactKindPartners(std::countr_zero(a)) & b)
            return true;
    }
    return false;
}

} // namespace

int PairFilter(const CQuorvRBody* a, const CQuorvRBody* b, int32_t* mode)
{
    return PairFilterFlags(a->bodyFlags, b->bodyFlags, mode);
}

int CQuorvSimCtx::CollideBodyPair(const SubdivEntry* a, const SubdivEntry* b)
{
    int32_t mode = 0;
    if (!PairFilter(a->body, b->body, &mode))
        return 1;
    CQuorvColCache* cache = m_colCache.get();
    if (mode == QPM_BOXES) {
        cache->OpenPair(a->body, a->node, b->body, b->node, 0);
        cache->RegisterTouch(a->body, b->body);
        return 1;
    }
    const int contacts = mode == QPM_CONTACTS;
    // A pair without a contact test between any of its kinds (a box against walls) touches
    // nowhere: it is not opened.
    if (contacts && !NarrowKindsMeet(NarrowMemberKinds(a), NarrowMemberKinds(b)))
        return 1;
    bool singleA = a->node[0] == 0;
    bool singleB = b->node[0] == 0;
    float sphereA[5], sphereB[5];
    bool sweptA = false, sweptB = false;
    if (!((a->body->bodyFlags & QBF_NO_SWEPT_SPHERE) && (b->body->bodyFlags & QBF_NO_SWEPT_SPHERE))) {
        sweptA = a->body->GetSweptSphere(m_lastStepDt, sphereA) != 0;
        sweptB = b->body->GetSweptSphere(m_lastStepDt, sphereB) != 0;
    }
    if (sweptA && sweptB)
        sweptA = sweptB = false, singleA = singleB = true;
    singleA = singleA || sweptA;
    singleB = singleB || sweptB;

    CollisionJob job;
    job.wantContacts = contacts;
    // Every driver but those with B first keeps (A, B).
    const bool bFirst = (singleA && !sweptA && sweptB) || (!singleA && singleB);
    job.first = bFirst ? b : a;
    job.second = bFirst ? a : b;
    job.cachePair = cache->OpenPair(job.first->body, job.first->node, job.second->body, job.second->node, contacts);
    int result;
    if (singleA && singleB && (sweptA || sweptB)) {
        job.firstRecord = NarrowRecordAfterRoot(job.first->node);
        result = CollidePrims(PRIM_SPHERE, sweptA ? sphereA : sphereB, &job);
    } else if (singleA && singleB) {
        result = CollideSingleSingle(&job);
    } else if (singleA != singleB) {
        const bool swept = sweptA || sweptB;
        result = swept ? CollideWorldPrimTree(PRIM_SPHERE, sweptA ? sphereA : sphereB, &job) : CollideSingleTree(&job);
    } else {
        result = CollideTreeTree(&job);
    }
    if (contacts) {
        cache->SubtractMargins(job.cachePair, a->body->GetCollisionMargin(), b->body->GetCollisionMargin());
        if (sweptA)
            cache->ApplySweptSphere(job.cachePair, sphereA);
        else if (sweptB)
            cache->ApplySweptSphere(job.cachePair, sphereB);
    }
    cache->ClosePair(a->body, b->body, job.cachePair);
    return result;
}

int CQuorvSimCtx::CollideSingleSingle(CollisionJob* job)
{
    job->firstRecord = NarrowRecordAfterRoot(job->first->node);
    NarrowConvert(job->firstRecord, job->first->body->GetWorldTM().m, &job->primKind, job->prim);
    return CollidePrims(job->primKind, job->prim, job);
}

int CQuorvSimCtx::CollidePrims(int32_t kind, const float* prim, CollisionJob* job)
{
    const int32_t* record = NarrowRecordAfterRoot(job->second->node);
    float converted[16] = {};
    int32_t convertedKind = 0;
    NarrowConvert(record, job->second->body->GetWorldTM().m, &convertedKind, converted);
    CQuorvColCache* cache = m_colCache.get();
    if (job->wantContacts) {
        const int n = NarrowContacts(cache, kind, prim, convertedKind, converted, m_maxContacts);
        if (n > 0) {
            CV_ASSERT(cache->AddPrimPair(job->cachePair, job->firstRecord, record));
            cache->AddContacts(job->cachePair, cache->GetContactScratch(), n, cache->GetKeyScratch());
        }
    } else if (CollideOverlap(kind, prim, convertedKind, converted)) {
        CV_ASSERT(cache->AddPrimPair(job->cachePair, job->firstRecord, record));
    }
    return 1;
}

int CQuorvSimCtx::CollideSingleTree(CollisionJob* job)
{
    const Matrix44 m = job->second->body->GetInvWorldTM().Multiply(job->first->body->GetWorldTM());
    job->firstRecord = NarrowRecordAfterRoot(job->first->node);
    NarrowConvert(job->firstRecord, m.m, &job->primKind, job->prim);
    return CollidePrimTree(job, job->second->node);
}

int CQuorvSimCtx::CollideWorldPrimTree(int32_t kind, const float* prim, CollisionJob* job)
{
    job->firstRecord = nullptr;
    ConvertShapeRecord(kind, prim, job->second->body->GetInvWorldTM().m, &job->primKind, job->prim);
    return CollidePrimTree(job, job->second->node);
}

int CQuorvSimCtx::CollidePrimTree(CollisionJob* job, const int32_t* node)
{
    int32_t boundCode = 0;
    const float* bound = nullptr;
    const int32_t* after = ShapeNodeBound(node, &boundCode, &bound);
    if (!CollideOverlap(job->primKind, job->prim, boundCode, bound))
        return 1;
    if (node[0] > 0) {
        if (!CollidePrimTree(job, after))
            return 0;
        return CollidePrimTree(job, ShapeNodeSecondChild(node)) ? 1 : 0;
    }
    CQuorvColCache* cache = m_colCache.get();
    const float* world = job->second->body->GetWorldTM().m;
    const int32_t* end = NarrowNodeEnd(node);
    for (const int32_t* record = after; record < end;) {
        int32_t code = 0, last = 0;
        const float* params = nullptr;
        const int32_t* next = ShapeNextRecord(record, &code, &params, &last);
        if (job->wantContacts) {
            CollisionContact* scratch = cache->GetContactScratch();
            const int n = NarrowContacts(cache, job->primKind, job->prim, code, params, m_maxContacts);
            // A set that leaves the valid range on its way into the world (a broken transform)
            // counts as no contact, like one the generator's check refused.
            if (n > 0) {
                NarrowContactsToWorld(world, scratch, n);
                if (ValidateContacts(scratch, n)) {
                    CV_ASSERT(cache->AddPrimPair(job->cachePair, job->firstRecord, record));
                    cache->AddContacts(job->cachePair, scratch, n, cache->GetKeyScratch());
                }
            }
        } else if (CollideOverlap(job->primKind, job->prim, code, params)) {
            CV_ASSERT(cache->AddPrimPair(job->cachePair, job->firstRecord, record));
        }
        record = next;
    }
    return 1;
}

int CQuorvSimCtx::CollideTreeTree(CollisionJob* job)
{
    const Matrix44 m = job->second->body->GetInvWorldTM().Multiply(job->first->body->GetWorldTM());
    for (int i = 0; i < 16; ++i)
        job->prim[i] = m.m[i];
    return CollideTreeNodes(job->first->node, job->second->node, job);
}

int CQuorvSimCtx::CollideTreeNodes(const int32_t* a, const int32_t* b, CollisionJob* job)
{
    const int32_t sa = a[0], sb = b[0];
    if (sa < 0 && sb < 0)
        return CollideLeafLeaf(a, b, job);
    int32_t codeA = 0, codeB = 0;
    const float* boundA = nullptr;
    const float* boundB = nullptr;
    const int32_t* firstA = ShapeNodeBound(a, &codeA, &boundA);
    const int32_t* firstB = ShapeNodeBound(b, &codeB, &boundB);
    int32_t kindA = 0;
    float convertedA[16];
    ConvertShapeRecord(codeA, boundA, job->prim, &kindA, convertedA);
    if (!CollideOverlap(kindA, convertedA, codeB, boundB))
        return 1;
    const bool splitB = sa < 0 || (sb >= 0 && sa < sb);
    if (splitB) {
        if (!CollideTreeNodes(a, firstB, job))
            return 0;
        return CollideTreeNodes(a, ShapeNodeSecondChild(b), job) ? 1 : 0;
    }
    if (!CollideTreeNodes(firstA, b, job))
        return 0;
    return CollideTreeNodes(ShapeNodeSecondChild(a), b, job) ? 1 : 0;
}

int CQuorvSimCtx::CollideLeafLeaf(const int32_t* a, const int32_t* b, CollisionJob* job)
{
    CQuorvColCache* cache = m_colCache.get();
    const float* worldA = job->first->body->GetWorldTM().m;
    const float* worldB = job->second->body->GetWorldTM().m;
    const int32_t* endA = NarrowNodeEnd(a);
    const int32_t* endB = NarrowNodeEnd(b);
    for (const int32_t* ra = ShapeNodeFirstChild(a); ra < endA; ra = NextPrimitiveRecord(ra)) {
        int32_t kindA = 0;
        float primA[16];
        NarrowConvert(ra, job->wantContacts ? worldA : job->prim, &kindA, primA);
        for (const int32_t* rb = ShapeNodeFirstChild(b); rb < endB; rb = NextPrimitiveRecord(rb)) {
            if (job->wantContacts) {
                int32_t kindB = 0;
                float primB[16];
                NarrowConvert(rb, worldB, &kindB, primB);
                const int n = NarrowContacts(cache, kindA, primA, kindB, primB, m_maxContacts);
                if (n > 0) {
                    CV_ASSERT(cache->AddPrimPair(job->cachePair, ra, rb));
                    cache->AddContacts(job->cachePair, cache->GetContactScratch(), n, cache->GetKeyScratch());
                }
            } else if (CollideOverlap(kindA, primA, rb[0], NarrowRecordParams(rb))) {
                CV_ASSERT(cache->AddPrimPair(job->cachePair, ra, rb));
            }
        }
    }
    return 1;
}
