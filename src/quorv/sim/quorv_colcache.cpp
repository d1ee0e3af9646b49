// The collision cache: pair building, queries, body bookkeeping, the notification pass and the
// read operations.
#include "quorv/sim/quorv_colcache.h"

#include "foundation/kernel/assert.h"
#include "quorv/body/quorv_rbody.h"

namespace {

// The rigid body behind a physics-object handle, or null when it is gone or empty.
CQuorvRBody* ResolveColCacheBody(const CObjRef& ref)
{
    void* object = ref.Get();
    // The handle yields an untyped pointer that is read as a CPhysObjPrimary, so the cast goes
    // through that class first. A direct cast from void* to CQuorvRBody would skip any base-class
    // pointer adjustment.
    return object ? static_cast<CQuorvRBody*>(static_cast<CPhysObjPrimary*>(object)) : nullptr;
}

CObjRef ColCacheRefOf(CQuorvRBody* body) { return body ? CObjRef(body->m_handle) : CObjRef(); }

bool SameColCacheRef(const CObjRef& a, const CObjRef& b)
{
    // Compares slot and serial without resolving either handle, so references to a body that is
    // already gone can still be matched.
    return a.GetSlot() == b.GetSlot() && a.GetSerial() == b.GetSerial();
}

} // namespace

CQuorvColCache::CQuorvColCache(t_body_list& touchedBodies, t_body_list& contactPairs)
    : m_touchedBodies(touchedBodies), m_contactPairs(contactPairs)
{
    // Takes index 0 out of use before any pair exists. A second half stores its twin as a negated
    // index, and since -0 equals 0, a first half at index 0 could not be told apart by sign.
    m_reservedHead = m_pairEntries.NewHead();
    CV_ASSERT(m_reservedHead == 0);
}

CQuorvColCache::~CQuorvColCache() { m_pairEntries.FreeList(m_reservedHead); }

int CQuorvColCache::WantsEvents(const CQuorvRBody* body) { return (body->bodyFlags & QBF_EVENTS) != 0; }

template <typename TValue>
int32_t CQuorvColCache::LiveCount(const CHyperListT<TValue>& pool)
{
    // Starts from the pool's entry count and takes off one for each link of the free list, which
    // is chained through prev. The cost grows with the number of freed entries.
    int32_t live = pool.GetCount();
    for (int32_t i = pool.GetFreeHead(); i >= 0; i = pool.Entry(i).prev)
        --live;
    return live;
}

// List heads count as entries too, and the reserved head stays allocated until destruction, so a
// cache without pairs, queries or body lists reports 1 here, not 0.
int32_t CQuorvColCache::LivePairEntries() const { return LiveCount(m_pairEntries); }
int32_t CQuorvColCache::LivePrimPairs() const { return LiveCount(m_primPairs); }
int32_t CQuorvColCache::LiveContactPoints() const { return LiveCount(m_contactPoints); }

// Lists are walked from the element inserted first (the head's previous link) towards the later
// ones; -1 past the last or without a list.
template <typename TValue>
int32_t CQuorvColCache::ListFollowing(const CHyperListT<TValue>& pool, int32_t head, int32_t entry)
{
    if (head < 0 || entry < 0)
        return -1;
    // Insertion happens right after the head, so the prev links lead from older to newer entries
    // and finally back to the head. Passing the head itself as entry gives the oldest element, or
    // -1 when the list is empty.
    const int32_t next = pool.Entry(entry).prev;
    return next == head ? -1 : next;
}

int32_t CQuorvColCache::FirstHalf(int32_t entry) const
{
    // The sign tells the halves apart. With a first half at 5 and its second at 6, entry 5 holds
    // twin 6 and answers 5, while entry 6 holds twin -5 and also answers 5. A query entry holds
    // its own positive index and answers itself.
    const int32_t twin = m_pairEntries.Entry(entry).value.twin;
    return twin < 0 ? -twin : entry;
}

// ---- pair building ----

int CQuorvColCache::OpenPair(CQuorvRBody* a, const int32_t* shapeA, CQuorvRBody* b, const int32_t* shapeB, int)
{
    // No search is made for an existing pair of the same bodies, so a caller that may meet one
    // must look first, as AddBodyContact does.
    CV_ASSERT(a && b);
    if (a->pairHead < 0)
        a->pairHead = m_pairEntries.NewHead();
    if (b->pairHead < 0)
        b->pairHead = m_pairEntries.NewHead();
    t_pair_half half;
    half.other = ColCacheRefOf(b);
    half.shape = shapeB;
    // This bit records the other body's wish at opening time. RegisterTouch, RecordEnded and
    // NotifyBody test the body's current flags instead.
    half.flags = WantsEvents(b) ? kOtherWantsEvents : 0;
    const int32_t first = m_pairEntries.InsertAfter(a->pairHead, half);
    half.other = ColCacheRefOf(a);
    half.shape = shapeA;
    half.flags = WantsEvents(a) ? kOtherWantsEvents : 0;
    half.twin = -first;
    const int32_t second = m_pairEntries.InsertAfter(b->pairHead, half);
    // The first half went in before its partner had an index, so its twin is filled in now. It is
    // reached by index again because the second insertion may have grown the pool and moved the
    // entries.
    m_pairEntries.Entry(first).value.twin = second;
    return first;
}

void CQuorvColCache::ClosePair(CQuorvRBody* a, CQuorvRBody* b, int32_t pair)
{
    const int32_t first = FirstHalf(pair);
    t_pair_half& half = m_pairEntries.Entry(first).value;
    // A recorded primitive pair is what makes the pair count as touching. It then stays in both
    // lists, and the bodies are listed so that EndStep can announce it.
    if (half.primPairs >= 0) {
        RegisterTouch(a, b);
        return;
    }
    CV_ASSERT(half.contacts < 0);
    const int32_t second = half.twin;
    m_pairEntries.Free(second);
    m_pairEntries.Free(first);
}

void CQuorvColCache::RegisterTouch(CQuorvRBody* a, CQuorvRBody* b)
{
    for (CQuorvRBody* body : {a, b}) {
        // The touched list holds raw body pointers, so a body must pass through ForgetBody before
        // it is destroyed. The touchedEntry test keeps a body from being listed twice.
        if (body && WantsEvents(body) && body->touchedEntry < 0)
            body->touchedEntry = m_touchedBodies.Insert(reinterpret_cast<uintptr_t>(body));
    }
}

int CQuorvColCache::AddPrimPair(int32_t pair, const int32_t* first, const int32_t* second)
{
    if (pair < 0)
        return 0;
    t_pair_half& half = m_pairEntries.Entry(FirstHalf(pair)).value;
    // The new head comes from m_primPairs, a different pool from the one holding half, so the
    // reference stays valid across the call.
    if (half.primPairs < 0)
        half.primPairs = m_primPairs.NewHead();
    t_prim_pair item;
    item.first = first;
    item.second = second;
    m_primPairs.InsertAfter(half.primPairs, item);
    return 1;
}

void CQuorvColCache::AddContacts(int32_t pair, const CollisionContact* contacts, int count, const uint32_t* keys)
{
    const int32_t first = FirstHalf(pair);
    // The list and the contact-pairs entry are made together on the first call, even when count is
    // 0. The stored value is the first half's index, which FirstContactPair and NextContactPair
    // hand back.
    if (m_pairEntries.Entry(first).value.contacts < 0) {
        const int32_t head = m_contactPoints.NewHead();
        const int32_t entry = m_contactPairs.Insert(uintptr_t(first));
        t_pair_half& half = m_pairEntries.Entry(first).value;
        half.contacts = head;
        half.contactPairsEntry = entry;
    }
    const int32_t head = m_pairEntries.Entry(first).value.contacts;
    for (int i = 0; i < count; ++i) {
        t_contact_point point;
        point.contact = contacts[i];
        point.key = keys ? keys[i] : 0;
        m_contactPoints.InsertAfter(head, point);
    }
}

void CQuorvColCache::SubtractMargins(int32_t pair, float marginA, float marginB)
{
    const float sum = marginA + marginB;
    // Written as a negated comparison so that a NaN sum also leaves the depths alone. The
    // subtraction covers every contact the pair holds at this moment, so a second call would lower
    // the earlier ones again.
    if (!(sum > 0.0001f))
        return;
    const int32_t head = m_pairEntries.Entry(FirstHalf(pair)).value.contacts;
    for (int32_t p = FirstContactPoint(pair); p >= 0; p = ListFollowing(m_contactPoints, head, p))
        m_contactPoints.Entry(p).value.contact.depth -= sum;
}

void CQuorvColCache::ApplySweptSphere(int32_t pair, const float* sphere)
{
    // With an enlarged radius of 1.5 and an own radius of 0.5, k is 1: a depth of 0.4 becomes -0.6
    // and stays, while a depth of 1.3 becomes 0.3 and is cut to 0.
    const float k = sphere[3] - sphere[4];
    const int32_t head = m_pairEntries.Entry(FirstHalf(pair)).value.contacts;
    for (int32_t p = FirstContactPoint(pair); p >= 0; p = ListFollowing(m_contactPoints, head, p)) {
        float& depth = m_contactPoints.Entry(p).value.contact.depth;
        depth -= k;
        if (depth > 0.0f)
            depth = 0.0f;
    }
}

int CQuorvColCache::AddBodyContact(CQuorvRBody* a, CQuorvRBody* b, const CollisionContact& contact, uint32_t key)
{
    if (!a || !b)
        return 0;
    const CObjRef target = ColCacheRefOf(b);
    int32_t pair = -1;
    for (int32_t e = FirstPair(a); e >= 0; e = NextPair(a, e)) {
        if (SameColCacheRef(m_pairEntries.Entry(e).value.other, target)) {
            pair = e;
            break;
        }
    }
    CollisionContact stored = contact;
    if (pair < 0) {
        // The new pair has A as its first body, so the contact's normal already has the stored
        // orientation and is kept as given.
        pair = OpenPair(a, nullptr, b, nullptr, 1);
    } else if (m_pairEntries.Entry(pair).value.twin < 0) {
        // A negative twin means the pair was opened with B as its first body. Stored normals are
        // as seen from the first body, so (0, 0, 1) given for A is stored as (0, 0, -1).
        stored.normal = Vec3(-stored.normal.x, -stored.normal.y, -stored.normal.z);
    }
    AddContacts(pair, &stored, 1, &key);
    return 1;
}

// ---- queries ----

int32_t CQuorvColCache::NewQuery() { return m_pairEntries.NewHead(); }

int32_t CQuorvColCache::AddQueryPair(int32_t head, CQuorvRBody* body, const int32_t* data)
{
    t_pair_half half;
    half.other = ColCacheRefOf(body);
    half.shape = data;
    const int32_t entry = m_pairEntries.InsertAfter(head, half);
    // Being its own twin makes FirstHalf return the entry itself, so the primitive-pair and
    // contact functions work on queries unchanged. The body's own pair list is not touched.
    m_pairEntries.Entry(entry).value.twin = entry;
    return entry;
}

void CQuorvColCache::DropIfEmpty(int32_t entry)
{
    const t_pair_half& half = m_pairEntries.Entry(entry).value;
    // Meant for query entries: a second half of a body pair holds no primitive pairs itself, so it
    // would look empty here and be freed without its twin.
    if (half.primPairs < 0) {
        CV_ASSERT(half.contacts < 0);
        m_pairEntries.Free(entry);
    }
}

void CQuorvColCache::ReleasePairData(int32_t first)
{
    t_pair_half& half = m_pairEntries.Entry(first).value;
    if (half.primPairs >= 0)
        m_primPairs.FreeList(half.primPairs);
    if (half.contacts >= 0)
        m_contactPoints.FreeList(half.contacts);
    if (half.contactPairsEntry >= 0)
        m_contactPairs.Remove(half.contactPairsEntry);
    // The indices now refer to freed lists. Resetting them makes a repeated release do nothing and
    // lets the readers answer -1.
    half.primPairs = half.contacts = half.contactPairsEntry = -1;
}

void CQuorvColCache::ReleaseList(int32_t head)
{
    // The entries stay linked while their data is released, so the walk can go on. They are
    // returned to the pool together with the head afterwards.
    for (int32_t e = FirstPairOfList(head); e >= 0; e = NextPairOfList(head, e))
        ReleasePairData(e);
    m_pairEntries.FreeList(head);
}

// ---- body bookkeeping ----

void CQuorvColCache::RecordEnded(int32_t half, int32_t twin)
{
    // The half names the body to be told, and the twin names the one it lost. For the half in A's
    // list, B is told, and the copied twin is B's half, which names A.
    CQuorvRBody* body = ResolveColCacheBody(m_pairEntries.Entry(half).value.other);
    if (!body || !WantsEvents(body))
        return;
    if (body->endedHead < 0)
        body->endedHead = m_pairEntries.NewHead();
    // A value copy, since the insertion below may grow the pool that holds the original.
    // NotifyBody reads just the other reference from ended entries.
    t_pair_half copy = m_pairEntries.Entry(twin).value;
    copy.primPairs = copy.contacts = copy.contactPairsEntry = -1;
    m_pairEntries.InsertAfter(body->endedHead, copy);
    RegisterTouch(body, nullptr);
}

void CQuorvColCache::RemovePair(int32_t half)
{
    const int32_t first = FirstHalf(half);
    const int32_t second = m_pairEntries.Entry(first).value.twin;
    ReleasePairData(first);
    // Both halves must still be allocated here, because each RecordEnded call reads one half for
    // the receiver and the other for the copy.
    RecordEnded(first, second);
    RecordEnded(second, first);
    m_pairEntries.Free(second);
    m_pairEntries.Free(first);
}

void CQuorvColCache::ForgetBodyPairs(CQuorvRBody* body)
{
    if (body->pairHead < 0)
        return;
    // RemovePair frees the entry just visited, so the walk starts again from the oldest remaining
    // pair instead of following a freed link.
    for (int32_t e = FirstPair(body); e >= 0; e = FirstPair(body))
        RemovePair(e);
    m_pairEntries.FreeList(body->pairHead);
    body->pairHead = -1;
}

void CQuorvColCache::ForgetBody(CQuorvRBody* body)
{
    // Must come first: removing the pairs can give this body itself an ended list and a touched
    // entry through RecordEnded, and the steps below then clear both.
    ForgetBodyPairs(body);
    if (body->endedHead >= 0) {
        m_pairEntries.FreeList(body->endedHead);
        body->endedHead = -1;
    }
    if (body->touchedEntry >= 0) {
        m_touchedBodies.Remove(body->touchedEntry);
        body->touchedEntry = -1;
    }
}

// ---- notification ----

void CQuorvColCache::SendEvent(CQuorvRBody* receiver, int32_t code, const CObjRef& other)
{
    CQuorvRBody* otherBody = ResolveColCacheBody(other);
    // A body that belongs to a composite is reported as that composite, and the receiver is
    // replaced in the same way below. The reported object is null when the other body no longer
    // exists.
    CPhysObjBase* named = otherBody && otherBody->composite ? otherBody->composite : otherBody;
    CPhysObjPrimary::t_phys_event_data data;
    data.m_other = named;
    CPhysObjPrimary::t_phys_event event;
    event.m_code = code;
    // The event data lives on this stack frame, so a receiver may use it just for the duration of
    // OnEvent.
    event.m_data = &data;
    CPhysObjBase* target = receiver->composite ? receiver->composite : receiver;
    target->OnEvent(&event);
}

void CQuorvColCache::NotifyBody(CQuorvRBody* body)
{
    if (!WantsEvents(body)) {
        // Its event bits were cleared after it was listed: it is told nothing.
        Error("a body listed for contact events no longer wants them");
        if (body->endedHead >= 0)
            m_pairEntries.FreeList(body->endedHead);
        body->endedHead = -1;
        body->touchedEntry = -1;
        return;
    }
    if (body->endedHead >= 0) {
        const int32_t ended = body->endedHead;
        for (int32_t e = FirstPairOfList(ended); e >= 0; e = NextPairOfList(ended, e)) {
            const CObjRef other = m_pairEntries.Entry(e).value.other;
            int32_t again = -1;
            for (int32_t p = FirstPair(body); p >= 0 && again < 0; p = NextPair(body, p)) {
                if (SameColCacheRef(m_pairEntries.Entry(p).value.other, other))
                    again = p;
            }
            // A pair that was removed and found again within the step is a continuing contact.
            // Marking the new half as announced suppresses the end event here and the begin event
            // in the loop below.
            if (again >= 0)
                m_pairEntries.Entry(again).value.flags |= kAnnounced;
            else
                SendEvent(body, PHE_CONTACT_END, other);
        }
        m_pairEntries.FreeList(ended);
        body->endedHead = -1;
    }
    for (int32_t p = FirstPair(body); p >= 0; p = NextPair(body, p)) {
        t_pair_half& half = m_pairEntries.Entry(p).value;
        if (half.flags & kAnnounced)
            continue;
        // Marked before sending, and the reference copied out, because a handler that adds pairs
        // may grow the pool and leave half dangling.
        half.flags |= kAnnounced;
        const CObjRef other = half.other;
        SendEvent(body, PHE_CONTACT_BEGIN, other);
    }
    body->touchedEntry = -1;
}

int CQuorvColCache::EndStep()
{
    for (int32_t e = m_touchedBodies.FirstEntry(); e >= 0;) {
        const int32_t next = m_touchedBodies.NextEntry(e);
        NotifyBody(reinterpret_cast<CQuorvRBody*>(m_touchedBodies.Value(e)));
        e = next;
    }
    // NotifyBody resets touchedEntry but leaves the list entry linked. Without this the bodies
    // would remain listed and be inserted a second time at their next touch.
    m_touchedBodies.Unlink();
    return 1;
}

// ---- read access ----

int32_t CQuorvColCache::FirstPair(const CQuorvRBody* body) const { return FirstPairOfList(body->pairHead); }

int32_t CQuorvColCache::NextPair(const CQuorvRBody* body, int32_t entry) const
{
    return NextPairOfList(body->pairHead, entry);
}

int32_t CQuorvColCache::FirstPairOfList(int32_t head) const { return ListFollowing(m_pairEntries, head, head); }

int32_t CQuorvColCache::NextPairOfList(int32_t head, int32_t entry) const
{
    return ListFollowing(m_pairEntries, head, entry);
}

int32_t CQuorvColCache::FirstPrimPair(int32_t entry) const
{
    if (entry < 0)
        return -1;
    const int32_t head = m_pairEntries.Entry(FirstHalf(entry)).value.primPairs;
    return ListFollowing(m_primPairs, head, head);
}

int32_t CQuorvColCache::NextPrimPair(int32_t entry, int32_t item) const
{
    if (entry < 0)
        return -1;
    return ListFollowing(m_primPairs, m_pairEntries.Entry(FirstHalf(entry)).value.primPairs, item);
}

int32_t CQuorvColCache::FirstContactPoint(int32_t entry) const
{
    if (entry < 0)
        return -1;
    const int32_t head = m_pairEntries.Entry(FirstHalf(entry)).value.contacts;
    return ListFollowing(m_contactPoints, head, head);
}

int32_t CQuorvColCache::NextContactPoint(int32_t entry, int32_t point) const
{
    if (entry < 0)
        return -1;
    return ListFollowing(m_contactPoints, m_pairEntries.Entry(FirstHalf(entry)).value.contacts, point);
}

int32_t CQuorvColCache::FirstContactPair() const
{
    const int32_t e = m_contactPairs.FirstEntry();
    return e < 0 ? -1 : int32_t(m_contactPairs.Value(e));
}

int32_t CQuorvColCache::NextContactPair(int32_t entry) const
{
    if (entry < 0)
        return -1;
    // The argument is a pair index, so its place in the contact-pairs list is looked up first.
    // Once a pair's data is released that place is -1 and the walk ends, so fetch the next pair
    // before releasing the current one.
    const int32_t listEntry = m_pairEntries.Entry(FirstHalf(entry)).value.contactPairsEntry;
    const int32_t e = listEntry < 0 ? -1 : m_contactPairs.NextEntry(listEntry);
    return e < 0 ? -1 : int32_t(m_contactPairs.Value(e));
}

CQuorvRBody* CQuorvColCache::GetPairOther(int32_t entry) const
{
    // Unlike the contact and primitive-pair readers, this does not go through FirstHalf: the two
    // halves of a pair name different bodies.
    return entry < 0 ? nullptr : ResolveColCacheBody(m_pairEntries.Entry(entry).value.other);
}
