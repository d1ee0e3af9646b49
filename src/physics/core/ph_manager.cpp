/*
 * Keeps the registry of a physics world: bodies and joints sit in rings inside index-based pools,
 * and each object stores the index of its own entry so that it can be removed directly. A second
 * pool holds each body's ring of joints and the list of joints for the current step. Contacts are
 * joints taken from a reusable pool; they are filled, activated for a step and later released,
 * leaving their normal forces behind as starting values for the next step. Reset must come before
 * anything is registered. Bodies and ordinary joints are only detached by Clear, not deleted,
 * while contacts and scratch buffers belong to the manager.
 */
#include "physics/core/ph_manager.h"

#include "foundation/kernel/assert.h"
#include "foundation/kernel/debug_output.h"
#include "foundation/memory/malloc_wrap.h"
#include "physics/core/ph_joint_contact.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace PHYSICS {

namespace {

constexpr const char* kJointsSource = "physics/manager/ph_manager_joints";

// The entry holds a bare address, so TValue must be the pointer type that was stored. Contacts are
// stored as CPhJointF pointers and must be read back as such.
template <typename TValue>
TValue* ValueAt(const CHyperList& pool, int32_t entry)
{
    return reinterpret_cast<TValue*>(pool.Entry(entry).value);
}

} // namespace

CPhManager::CPhManager() = default;

CPhManager::~CPhManager()
{
    // During destruction virtual calls stop at this class, so messages sent from Clear go to
    // CPhManager::Output even when a derived manager overrides it.
    Clear();
}

int32_t CPhManager::Append(CHyperList& pool, t_counted_list& list, uintptr_t value)
{
    ++list.count;
    return pool.InsertAfter(list.head, value);
}

void CPhManager::Reset()
{
    // Runs before the parameters are zeroed, so its warnings still obey the old message level. The
    // resting slops are left alone by both Clear and Reset.
    Clear();
    m_params = t_step_params{};
    m_pool = CHyperList();
    l_objects = {m_pool.NewHead(), 0};
    l_joints = {m_pool.NewHead(), 0};
    m_links = CHyperList();
    m_step_joints = {m_links.NewHead(), 0};
    m_groups = CHyperListT<t_group_value>();
    m_group_list = -1;
}

// Every body and joint still registered forgets this manager, its entries and its links: the
// lists that held them go now.
void CPhManager::DetachRegistered()
{
    // The head is -1 until Reset has made the ring, and then there is nothing to walk.
    if (l_objects.head >= 0) {
        for (int32_t e = m_pool.Entry(l_objects.head).prev; e != l_objects.head; e = m_pool.Entry(e).prev) {
            CPhBody* body = ValueAt<CPhBody>(m_pool, e);
            body->m_manager = nullptr;
            body->m_list_entry = -1;
            body->m_joint_links = -1;
        }
    }
    if (l_joints.head >= 0) {
        for (int32_t e = m_pool.Entry(l_joints.head).prev; e != l_joints.head; e = m_pool.Entry(e).prev) {
            CPhJointF* joint = ValueAt<CPhJointF>(m_pool, e);
            joint->m_manager = nullptr;
            joint->m_manager_entry = -1;
            joint->m_body0_link = joint->m_body1_link = -1;
        }
    }
}

void CPhManager::Clear()
{
    if (m_groups.GetCapacity())
        ClearGroups();
    // Contacts are registered joints, so they leave the lists before the counts are tested; what
    // the warnings report was left by the caller.
    FreeContacts();
    if (l_objects.count)
        Message(2, " Some objects in l_objects remaining ");
    if (l_joints.count)
        Message(2, " Some objects in l_joints remaining ");
    // Needs the rings intact, so it comes before the pools are replaced below.
    DetachRegistered();
    m_step_joints = {};
    m_links = CHyperList();
    m_groups = CHyperListT<t_group_value>();
    m_group_list = -1;
    // Heads go back to -1, which makes AddObject and RegisterJoint refuse until the next Reset.
    l_objects = {};
    l_joints = {};
    m_pool = CHyperList();
    FreeScratch();
}

int CPhManager::AddObject(CPhBody* body)
{
    if (l_objects.head < 0) {
        Message(1, "AddObject - cannot insert obj to list");
        return 0;
    }
    // The body must not be registered already: its entry index is overwritten, and the earlier
    // entry could no longer be removed through it.
    body->m_list_entry = Append(m_pool, l_objects, reinterpret_cast<uintptr_t>(body));
    body->m_manager = this;
    return 1;
}

void CPhManager::RemoveObject(CPhBody* body)
{
    if (body->m_list_entry == -1) {
        Message(1, "Delete object - invalid hyperlink ");
        return;
    }
    m_pool.Free(body->m_list_entry);
    --l_objects.count;
    int32_t head = body->m_joint_links;
    if (head != -1) {
        // The joints stay registered but lose this body and their link to it, so a later
        // RemoveJoint does not free a link that went with the ring.
        for (int32_t e = m_links.Entry(head).prev; e != head; e = m_links.Entry(e).prev) {
            CPhJointF* joint = ValueAt<CPhJointF>(m_links, e);
            if (joint->m_body0 == body) {
                joint->m_body0 = nullptr;
                joint->m_body0_link = -1;
            } else if (joint->m_body1 == body) {
                joint->m_body1 = nullptr;
                joint->m_body1_link = -1;
            }
        }
        m_links.Unlink(head);
        m_links.Free(head);
        body->m_joint_links = -1;
    }
    body->m_list_entry = -1;
    // The records hold bare addresses; a new body allocated at the same address would otherwise
    // inherit these forces.
    std::erase_if(m_contact_memory, [body](const t_contact_memory& record) {
        return record.body0 == body || record.body1 == body;
    });
}

CPhBody* CPhManager::CreateObject()
{
    CPhBody* body = new CPhBody;
    body->m_manager = this;
    return body;
}

void CPhManager::DestroyObject(CPhBody* body)
{
    delete body;
}

void CPhManager::Output(const char* text)
{
    std::string line(text);
    line += '\n';
    DebugOutput(line.c_str());
}

void CPhManager::RegisterJoint(CPhJointF* joint)
{
    if (l_joints.head < 0) {
        AssertFailed(kJointsSource, 259);
        return;
    }
    joint->m_manager_entry = Append(m_pool, l_joints, reinterpret_cast<uintptr_t>(joint));
    joint->m_manager = this;
}

void CPhManager::AddJoint(CPhJointF* joint)
{
    RegisterJoint(joint);
}

// Each index is tested and then set to -1, so a second call, or a call for a contact that was
// never activated, frees nothing and leaves the count right.
void CPhManager::RemoveJoint(CPhJointF* joint)
{
    if (joint->m_body0 && joint->m_body0_link != -1) {
        m_links.Free(joint->m_body0_link);
        joint->m_body0_link = -1;
    }
    if (joint->m_body1 && joint->m_body1_link != -1) {
        m_links.Free(joint->m_body1_link);
        joint->m_body1_link = -1;
    }
    if (joint->m_manager_entry != -1) {
        m_pool.Free(joint->m_manager_entry);
        --l_joints.count;
        joint->m_manager_entry = -1;
    }
    joint->m_manager = nullptr;
}

// The ring is made with the body's first joint. The returned index lies in m_links, the pool from
// which RemoveJoint frees the joint's body links.
int32_t CPhManager::LinkJointToBody(CPhJointF* joint, CPhBody* body)
{
    if (body->m_joint_links == -1)
        body->m_joint_links = m_links.NewHead();
    return m_links.InsertAfter(body->m_joint_links, reinterpret_cast<uintptr_t>(joint));
}

// Starts a walk over the body's ring. A body without a ring returns null and leaves the cursor
// untouched.
CPhJointF* CPhManager::FirstJointOfBody(const CPhBody* body, int32_t& cursor) const
{
    int32_t head = body->m_joint_links;
    if (head == -1)
        return nullptr;
    cursor = head;
    return NextJointOfBody(body, cursor);
}

// The cursor is the entry of the joint returned last, so that joint must not be removed between
// calls. At the end it becomes -1, and further calls keep returning null.
CPhJointF* CPhManager::NextJointOfBody(const CPhBody* body, int32_t& cursor) const
{
    int32_t head = body->m_joint_links;
    if (head == -1 || cursor < 0)
        return nullptr;
    int32_t next = m_links.Entry(cursor).prev;
    if (next == head) {
        cursor = -1;
        return nullptr;
    }
    cursor = next;
    return ValueAt<CPhJointF>(m_links, next);
}

int CPhManager::BodiesJoined(const CPhBody* a, const CPhBody* b) const
{
    int32_t cursor = -1;
    for (CPhJointF* joint = FirstJointOfBody(a, cursor); joint; joint = NextJointOfBody(a, cursor)) {
        int type = joint->GetType();
        // With b null, a joint of a that has no second body matches too, so the call then tells
        // whether a is joined to the world.
        if (type != PH_JOINT_ROPE && type != PH_JOINT_PULLEY && (joint->m_body0 == b || joint->m_body1 == b))
            return 1;
    }
    return 0;
}

void CPhManager::ClearStepJoints()
{
    // Empties the ring but keeps its head for AddStepJoint. RemoveJoint does not touch this list,
    // so entries of removed joints stay until this call.
    m_links.Unlink(m_step_joints.head);
    m_step_joints.count = 0;
}

int32_t CPhManager::AddStepJoint(CPhJointF* joint)
{
    return Append(m_links, m_step_joints, reinterpret_cast<uintptr_t>(joint));
}

void CPhManager::AddContactBlock(int32_t count)
{
    m_contact_blocks.emplace_back(new CPhContact[size_t(count)]);
    CPhContact* block = m_contact_blocks.back().get();
    // m_contacts grows in step with m_max_contacts, so every index below that maximum names a
    // contact.
    m_contacts.reserve(m_contacts.size() + size_t(count));
    for (int32_t i = 0; i < count; ++i)
        m_contacts.push_back(block + i);
    m_max_contacts += count;
}

void CPhManager::ReserveContacts(int32_t count)
{
    if (count > m_max_contacts)
        AddContactBlock(count - m_max_contacts);
}

CPhContact* CPhManager::AllocContact()
{
    // Doubles a full pool: 32, 64, 128 and so on; after a reserve of 100 the next growth gives
    // 200. A reused contact still carries its last step's data until Init fills it.
    if (m_num_contacts == m_max_contacts)
        AddContactBlock(m_max_contacts ? m_max_contacts : 32);
    return m_contacts[size_t(m_num_contacts++)];
}

CPhContact* CPhManager::CreateContact(const CollisionContact& rec, CPhBody* a, const t_contact_material* ma,
                                      CPhBody* b, const t_contact_material* mb)
{
    return InitContact(rec, rec.normal, rec.depth, a, ma, b, mb);
}

CPhContact* CPhManager::InitContact(const CollisionContact& rec, const Vec3& normal, float depth, CPhBody* a,
                                    const t_contact_material* ma, CPhBody* b, const t_contact_material* mb)
{
    a = MovableOrNull(a);
    b = MovableOrNull(b);
    if (!a && !b)
        return nullptr;
    CPhContact* contact = AllocContact();
    // Body 0 is thereby never null. If only b can move, it becomes body 0 and the normal is
    // reversed to match; the material of the immovable side is still passed on.
    if (a)
        contact->Init(rec, normal, depth, a, ma, b, mb);
    else
        contact->Init(rec, Vec3Negate(normal), depth, b, mb, nullptr, ma);
    return contact;
}

CPhContact* CPhManager::CreateContactEx(const CollisionContact& rec, const Vec3& normal, float depth, CPhBody* a,
                                 const t_contact_material* ma, CPhBody* b, const t_contact_material* mb,
                                 int normal_only)
{
    CPhContact* contact = InitContact(rec, normal, depth, a, ma, b, mb);
    if (!contact)
        return nullptr;
    if (normal_only)
        contact->SetNormalOnly();
    else
        contact->SetupFriction(int(m_params.contact_mode));
    return contact;
}

namespace {

// The share of its difference from its body pair's mean a remembered contact force keeps.
constexpr float kKeptSpreadShare = 0.8f;

// Orders by body pair and then key, which puts the contacts of a pair side by side. std::less is
// used because a plain < between unrelated pointers gives no guaranteed order.
bool ContactMemoryBefore(const CPhManager::t_contact_memory& x, const CPhManager::t_contact_memory& y)
{
    if (x.body0 != y.body0)
        return std::less<const CPhBody*>()(x.body0, y.body0);
    if (x.body1 != y.body1)
        return std::less<const CPhBody*>()(x.body1, y.body1);
    return x.key < y.key;
}

} // namespace

void CPhManager::ActivateContacts()
{
    for (int32_t i = 0; i < m_num_contacts; ++i) {
        CPhContact* contact = m_contacts[size_t(i)];
        if (contact->m_manager_entry != -1)
            continue;  // already active: a second call lists nothing twice
        if (contact->m_key) {
            const t_contact_memory wanted{contact->m_body0, contact->m_body1, contact->m_key, 0};
            // The search relies on the sort at the end of ReleaseContacts using the same
            // comparison. lower_bound may stop at a later record, so the second test confirms a
            // real match; without one the contact keeps the start force it had.
            const auto found =
                std::lower_bound(m_contact_memory.begin(), m_contact_memory.end(), wanted, ContactMemoryBefore);
            if (found != m_contact_memory.end() && !ContactMemoryBefore(wanted, *found))
                contact->m_start_force = found->start_force;
        }
        RegisterJoint(contact);
        AddStepJoint(contact);
    }
}

void CPhManager::ReleaseContacts()
{
    // Only the contacts now in use are remembered. A second call with no new contacts in between
    // therefore leaves the memory empty.
    m_contact_memory.clear();
    for (int32_t i = 0; i < m_num_contacts; ++i) {
        CPhContact* contact = m_contacts[size_t(i)];
        // Key 0 means no memory. The bodies are read before RemoveJoint, and a contact whose body
        // 0 has been removed is skipped.
        if (contact->m_key && contact->m_body0)
            m_contact_memory.push_back({contact->m_body0, contact->m_body1, contact->m_key, contact->m_normal_force});
        RemoveJoint(contact);
    }
    std::sort(m_contact_memory.begin(), m_contact_memory.end(), ContactMemoryBefore);
    // The force each contact starts from: the mean of its body pair's contacts plus a share of its
    // own difference from it. The pair's load carries over whole; how it is spread over the
    // contacts fades, for four or more contacts of one face pair can carry a load in many ways
    // (loading two opposite corners and unloading the other two moves nothing), and what the
    // sweeps leave of such a pattern would otherwise pile up from step to step.
    for (auto first = m_contact_memory.begin(); first != m_contact_memory.end();) {
        auto last = first;
        float sum = 0;
        for (; last != m_contact_memory.end() && last->body0 == first->body0 && last->body1 == first->body1; ++last)
            sum += last->start_force;
        // The run holds at least one record, so the division is defined. Forces of 10 and 20 have
        // mean 15 and become 11 and 19: the sum stays 30 while the spread shrinks from 10 to 8.
        const float mean = sum / float(last - first);
        for (; first != last; ++first)
            first->start_force = mean + kKeptSpreadShare * (first->start_force - mean);
    }
    // Only the use count drops; the blocks stay for the next step.
    m_num_contacts = 0;
}

void CPhManager::FreeContacts()
{
    // The joint ring points into the contact blocks, so the contacts must be unlisted before the
    // blocks are freed.
    ReleaseContacts();
    m_contact_memory.clear();
    m_contacts.clear();
    m_contact_blocks.clear();
    m_max_contacts = 0;
}

void CPhManager::Message(int type, const char* format, ...)
{
    // The level is cut to an integer, and while it is 0, as after construction or Reset, only type
    // 0 gets through; errors stay silent until the caller raises it.
    if (type > int(m_params.message_level))
        return;
    static const char* const kPrefix[4] = {"Always", "Error", "Warning", "Runtime"};
    // Cut at the buffer's end, never overrun.
    char line[2048];
    // The mask keeps the index within the four prefixes. The prefix is far shorter than the
    // buffer, so the remaining size passed to vsnprintf stays positive.
    int used = snprintf(line, sizeof(line), "CPhManager: %s: ", kPrefix[type & 3]);
    va_list args;
    va_start(args, format);
    vsnprintf(line + used, sizeof(line) - size_t(used), format, args);
    va_end(args);
    Output(line);
}

void* CPhManager::GetScratch(int slot, int32_t size) { return GetScratch(m_scratch[slot], size); }

// Reuses the buffer if it is large enough, otherwise replaces it without copying. Growth ends the
// life of pointers handed out earlier for the same buffer.
void* CPhManager::GetScratch(t_scratch& scratch, int32_t size)
{
    if (scratch.capacity > size)
        return scratch.data;
    AlignedFree(scratch.data);
    scratch = t_scratch{};
    // Keeps the capacity computed below within 32 bits: the largest accepted size, 1 << 28, gives
    // 1 << 30. The old buffer is already gone when a request is refused.
    if (size < 0 || size > (1 << 28)) {
        Message(1, "GetScratch - %d bytes refused", size);
        return nullptr;
    }
    int bits = 0;
    // Finds the first power of two above size, and the capacity is twice that: 1000 bytes gives
    // 1024, then 2048. The spare room lets slowly growing requests reuse the buffer.
    while ( (int64_t(1) << bits) <= int64_t(size))
        ++bits;
    int64_t capacity = int64_t(1) << (bits + 1);
    if (capacity < 256)
        capacity = 256;
    scratch.data = AlignedAlloc(size_t(capacity) * 4, 64);
    // A failed allocation records capacity 0, so the next request tries again.
    scratch.capacity = scratch.data ? int32_t(capacity) : 0;
    return scratch.data;
}

void CPhManager::FreeScratch()
{
    for (t_scratch& scratch : m_scratch) {
        AlignedFree(scratch.data);
        // Clearing the record along with the memory makes the next GetScratch allocate anew
        // instead of returning a freed pointer.
        scratch = t_scratch{};
    }
    for (t_pgs_lane& lane : m_pgs_lanes) {
        for (t_scratch& scratch : lane.scratch) {
            AlignedFree(scratch.data);
            scratch = t_scratch{};
        }
    }
}

} // namespace PHYSICS
