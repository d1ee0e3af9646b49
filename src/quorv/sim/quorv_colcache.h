// CQuorvColCache: a simulation context's memory of which bodies touch which, through which
// primitive records and at which contact points. The narrow phase writes pairs into it; the pairs
// of bodies that did not move survive from step to step untested; the physics port, movers,
// actuators, cameras and particles read it; and EndStep turns the difference between what each
// interested body touched before and touches now into contact events (began, ended).
//
// Storage: three pools of index-linked lists (growing by doubling from 64, freed entries on a free
// list, a whole list returned in one splice). A pair of bodies A, B is two half-entries: the first
// in A's list naming B, the second in B's list naming A; the first half's twin is the second's
// index, the second's twin the first's index negated (entry 0 is reserved, so no half is entry 0).
// A pair's primitive pairs, contact points and m_contactPairs entry are kept in its first half and
// reached from either half. A query entry (NewQuery / AddQueryPair) is its own twin.
//
// Bodies keep three words for the cache: pairHead (the current pairs), endedHead (pairs removed
// since the last EndStep) and touchedEntry (the body's entry in the touched list). A body wants
// events when any bit of QBF_EVENTS is set in its flags word.
//
// Read operations answer -1 at the end or without a list. Main thread only; the contact scratch
// makes the cache (and the narrow phase) non-reentrant.
#pragma once

#include "collide/prim_types.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "foundation/util/hyper_list.h"

#include <cstdint>

class CPhysObjBase;
class CQuorvRBody;

class CQuorvColCache : public CBaseObject {
public:
    // Half of a body pair, or a list head (whose cursor is its first word).
    struct t_pair_half {
        int32_t cursor = -1;                 // list heads only: the iteration cursor
        int32_t flags = 0;                   // kOtherWantsEvents, kAnnounced
        CObjRef other;                       // the other body (a physics-object handle)
        const int32_t* shape = nullptr;      // the other body's shape root (a query's data)
        int32_t twin = 0;                    // see the header comment
        int32_t primPairs = -1;              // first half: head in m_primPairs, -1 none
        int32_t contacts = -1;               // first half: head in m_contactPoints, -1 none
        int32_t contactPairsEntry = -1;      // first half: entry in the contact-pairs list, -1 none
    };
    // Two records that touched: the first member's (null for a free primitive) and the second's.
    struct t_prim_pair {
        const int32_t* first = nullptr;
        const int32_t* second = nullptr;
    };
    // A stored contact (world space, normal as seen from the pair's first body) and its key.
    struct t_contact_point {
        CollisionContact contact;
        uint32_t key = 0;  // the generator's key of the features that made it; 0 none
    };
    using t_body_list = CHyperListHandle<uintptr_t>;

    static constexpr int32_t kOtherWantsEvents = 0x1;
    static constexpr int32_t kAnnounced = 0x2;
    static constexpr int kScratchContacts = 16;

    // The two lists live in the context's pool: the bodies to be told about contact changes and
    // the pairs holding contact points.
    CQuorvColCache(t_body_list& touchedBodies, t_body_list& contactPairs);
    ~CQuorvColCache();
    CQuorvColCache(const CQuorvColCache&) = delete;
    CQuorvColCache& operator=(const CQuorvColCache&) = delete;

    static int WantsEvents(const CQuorvRBody* body);

    // ---- pair building (the narrow phase) ----
    // A new pair: a half in A's list naming B with shapeB, one in B's naming A with shapeA (lists
    // made on demand), bit kOtherWantsEvents set where the other body wants events → A's half.
    // Both bodies must be given (asserted). wantContacts is not used by the cache.
    int OpenPair(CQuorvRBody* a, const int32_t* shapeA, CQuorvRBody* b, const int32_t* shapeB, int wantContacts);
    // With primitive pairs: both bodies to RegisterTouch. Without: the pair must hold no contacts
    // (asserted) and both halves are freed without events.
    void ClosePair(CQuorvRBody* a, CQuorvRBody* b, int32_t pair);
    // Each body that wants events and is not in the touched list joins it.
    void RegisterTouch(CQuorvRBody* a, CQuorvRBody* b);
    // (first, second) appended to the pair's primitive pairs → 1; 0 for pair -1.
    int AddPrimPair(int32_t pair, const int32_t* first, const int32_t* second);
    // count consecutive contacts appended in order (the list made and the pair entered in the
    // contact-pairs list on the first call), each with its key from keys (0 without keys).
    void AddContacts(int32_t pair, const CollisionContact* contacts, int count, const uint32_t* keys = nullptr);
    // marginA + marginB subtracted from every depth of the pair when the sum exceeds 0.0001.
    void SubtractMargins(int32_t pair, float marginA, float marginB);
    // sphere: centre, enlarged radius, own radius. Every depth lowered by the enlargement; a
    // positive result becomes 0.
    void ApplySweptSphere(int32_t pair, const float* sphere);
    // The contact into the pair of A and B (its normal negated when A's half is the second half);
    // a new pair (A, no shape, B, no shape) when there is none → 1; 0 for a missing body. The key
    // names the contact from step to step (0: none).
    int AddBodyContact(CQuorvRBody* a, CQuorvRBody* b, const CollisionContact& contact, uint32_t key = 0);
    CollisionContact* GetContactScratch() { return m_contactScratch; }
    // The feature keys of the scratch's contacts, where the generator gives them.
    uint32_t* GetKeyScratch() { return m_keyScratch; }

    // ---- queries (the primitive query) ----
    // A new empty list → its head.
    int32_t NewQuery();
    // An entry naming body (an empty reference for null) with data, its own twin → its index.
    int32_t AddQueryPair(int32_t head, CQuorvRBody* body, const int32_t* data);
    // The entry is freed when it recorded no primitive pair.
    void DropIfEmpty(int32_t entry);
    // Every entry with its primitive pairs, contacts and contact-pairs entry, then the head.
    void ReleaseList(int32_t head);

    // ---- body bookkeeping (the context) ----
    // Every pair of the body removed (interested partners get ended entries) and its head freed.
    void ForgetBodyPairs(CQuorvRBody* body);
    // ForgetBodyPairs, then the ended list freed and the body out of the touched list (a body
    // that is destroyed).
    void ForgetBody(CQuorvRBody* body);
    int BeginStep() { return 1; }
    // The notification pass: ended events for ended pairs not found again, began events for new
    // pairs, the touched list emptied → 1.
    int EndStep();

    // ---- read access ----
    int32_t FirstPair(const CQuorvRBody* body) const;
    int32_t NextPair(const CQuorvRBody* body, int32_t entry) const;
    int32_t FirstPairOfList(int32_t head) const;
    int32_t NextPairOfList(int32_t head, int32_t entry) const;
    int32_t FirstPrimPair(int32_t entry) const;
    int32_t NextPrimPair(int32_t entry, int32_t item) const;
    int32_t FirstContactPoint(int32_t entry) const;
    int32_t NextContactPoint(int32_t entry, int32_t point) const;
    // The pair entries holding contacts, in the order they got their first contact.
    int32_t FirstContactPair() const;
    int32_t NextContactPair(int32_t entry) const;
    // The body a half names, or null when it is gone (or a query named none).
    CQuorvRBody* GetPairOther(int32_t entry) const;
    const t_pair_half& Pair(int32_t entry) const { return m_pairEntries.Entry(entry).value; }
    const t_prim_pair& PrimPair(int32_t item) const { return m_primPairs.Entry(item).value; }
    const t_contact_point& ContactPoint(int32_t point) const { return m_contactPoints.Entry(point).value; }
    // The same for the physics step, which clamps depths and renormalises normals in place.
    t_contact_point& ContactPoint(int32_t point) { return m_contactPoints.Entry(point).value; }
    // The index of the pair's first half (the entry itself for a first half or a query entry).
    int32_t FirstHalf(int32_t entry) const;

    // Pool sizes for checks that nothing is left: entries handed out and not freed.
    int32_t LivePairEntries() const;
    int32_t LivePrimPairs() const;
    int32_t LiveContactPoints() const;

private:
    using t_pair_pool = CHyperListT<t_pair_half>;
    template <typename TValue>
    static int32_t LiveCount(const CHyperListT<TValue>& pool);
    template <typename TValue>
    static int32_t ListFollowing(const CHyperListT<TValue>& pool, int32_t head, int32_t entry);

    // The pair's lists and contact-pairs entry released.
    void ReleasePairData(int32_t first);
    // Removes a pair from both bodies' lists with the ended-pair bookkeeping.
    void RemovePair(int32_t half);
    // The body that a half names is told (if it still exists and wants events) that the pair
    // with the twin's body ended.
    void RecordEnded(int32_t half, int32_t twin);
    void SendEvent(CQuorvRBody* receiver, int32_t code, const CObjRef& other);
    void NotifyBody(CQuorvRBody* body);

    t_pair_pool m_pairEntries;
    CHyperListT<t_prim_pair> m_primPairs;
    CHyperListT<t_contact_point> m_contactPoints;
    int32_t m_reservedHead;
    t_body_list& m_touchedBodies;
    t_body_list& m_contactPairs;
    CollisionContact m_contactScratch[kScratchContacts];
    uint32_t m_keyScratch[kScratchContacts] = {};
};
