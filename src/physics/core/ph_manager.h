// CPhManager: the physics world of the core. It registers bodies and joints, keeps each body's
// ring of attached joints, owns the contact pool refilled every step, the list of joints solved
// in the current step, the island groups of a step, the step parameters, eight solver scratch
// buffers and a leveled message sink.
//
// Lifecycle: constructed → Reset (usable) → per step: ReleaseContacts, ClearStepJoints, the
// caller adds the joints of the bodies it steps (AddStepJoint) and sets their m_group to -1,
// creates contacts (CreateContact/CreateContactEx), ActivateContacts, fills m_params, Step →
// Reset again or destruction. Clear (from Reset and the destructor) detaches every body and joint
// still registered, so none keeps a pointer to this manager. Main thread only.
#pragma once

#include "collide/prim_types.h"
#include "foundation/util/hyper_list.h"
#include "physics/core/ph_joint.h"
#include "physics/core/ph_object.h"
#include "physics/iface/phys_types.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace PHYSICS {

template <typename T>
class CPhJointContact;
using CPhContact = CPhJointContact<float>;

// The process-wide profiling table: 22 signed 64-bit slots of time-stamp counter values and counts.
struct CPhTimerTable {
    enum : int {
        STEP_START = 0,
        GROUPS_START = 3,
        GROUPS_END = 4,
        INTEGRATE = 5,
        JOINT_PREPARE = 6,
        RAW_OBJECTS = 7,
        ALLOC = 8,
        IM = 9,
        JOINT_FILL = 10,
        JR_MULL = 11,
        LCP = 12,
        STEP_END = 13,
        LAP = 14,
        N_JOINT_ROWS = 20,
        N_OBJECTS = 21,
        COUNT = 22,
    };
    int64_t slots[COUNT] = {};

    void Start(int slot);                       // slot = counter now
    void Zero(int slot) { slots[slot] = 0; }
    void Stop(int slot);                        // slot += counter now - lap mark
    void Add(int slot, int32_t n) { slots[slot] += n; }
    // The last step's figures (millions of ticks, counts), cut to size bytes.
    void Report(char* buffer, size_t size) const;
};
extern CPhTimerTable g_ph_timers;

class CPhManager : public CBaseObject {
public:
    // Step parameters: 12 named floats, then reserved words; zero until the caller fills them.
    struct t_step_params {
        float gravity_on;           // gravity when truncated to a non-zero integer
        Vec3 gravity;
        float message_level;        // messages of a higher type are dropped
        float softmix;              // default joint-row softness
        float err_red;              // default joint-row error reduction
        float contact_softmix;
        float contact_err_red;
        float contact_mode;         // friction mode of CreateContactEx
        float computing_method;     // 0 dense, 1 iterative LCP, 2 projected Gauss-Seidel
        float computing_precision;  // Gauss-Seidel sweeps
        float reserved[7];
    };
    static_assert(sizeof(t_step_params) == 19 * sizeof(float), "12 named floats and 7 reserved");

    // An island group (five words in the group pool): body list, joint list, kind (0 free, 1 joints).
    struct t_group_value {
        int32_t members;
        int32_t joints;
        int32_t kind;
    };
    using t_group = CHyperListT<t_group_value>::t_entry;

    // A counted list in a pool: its head (-1 before Reset) and element count.
    struct t_counted_list {
        int32_t head = -1;
        int32_t count = 0;
    };

    CPhManager();
    ~CPhManager() override;
    CPhManager(const CPhManager&) = delete;
    CPhManager& operator=(const CPhManager&) = delete;

    void Reset();
    void Clear();

    // Bodies.
    int AddObject(CPhBody* body);                // 1, or 0 with an Error message
    void RemoveObject(CPhBody* body);           // also clears the body's side of its joints
    virtual CPhBody* CreateObject();             // not registered yet
    virtual void DestroyObject(CPhBody* body);   // null ignored
    virtual void Output(const char* text);       // one line to the debugger output

    // Joints (from the joint base).
    void AddJoint(CPhJointF* joint);
    void RemoveJoint(CPhJointF* joint);
    int32_t LinkJointToBody(CPhJointF* joint, CPhBody* body);
    CPhJointF* FirstJointOfBody(const CPhBody* body, int32_t& cursor) const;
    CPhJointF* NextJointOfBody(const CPhBody* body, int32_t& cursor) const;
    // 1 when a joint other than a rope or a pulley connects a to b.
    int BodiesJoined(const CPhBody* a, const CPhBody* b) const;

    // Joints of the step.
    void ClearStepJoints();
    int32_t AddStepJoint(CPhJointF* joint);

    // Contacts: taken from the pool between ReleaseContacts and ActivateContacts.
    CPhContact* AllocContact();
    // The pool made to hold at least count contacts in one further block, so that the first steps
    // with that many contacts find their memory made and touched (a new block costs the step that
    // grows it far more than its contacts do).
    void ReserveContacts(int32_t count);
    // A block of count contacts added to the pool.
    void AddContactBlock(int32_t count);
    // A contact from a collision contact; null when both bodies are immovable or absent.
    CPhContact* CreateContact(const CollisionContact& rec, CPhBody* a, const t_contact_material* ma, CPhBody* b,
                              const t_contact_material* mb);
    // The same with a given normal and depth; then friction by m_params.contact_mode, or none.
    // → the contact, null when both bodies are immovable or absent.
    CPhContact* CreateContactEx(const CollisionContact& rec, const Vec3& normal, float depth, CPhBody* a,
                         const t_contact_material* ma, CPhBody* b, const t_contact_material* mb, int normal_only);
    // Lists the contacts not yet active; a keyed one starts from the normal force remembered for
    // its bodies and key.
    void ActivateContacts();
    // Remembers the normal forces of the keyed contacts in use, then unlists every contact.
    void ReleaseContacts();
    void FreeContacts();                         // the pool and the remembered forces

    // Messages: 0 Always, 1 Error, 2 Warning, 3 Runtime; a type above the message level is dropped.
    void Message(int type, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // A 64-byte aligned buffer of slot 0-7 holding at least size bytes; contents unspecified.
    struct t_scratch;
    void* GetScratch(int slot, int32_t size);
    // The same for a buffer of the caller's.
    void* GetScratch(t_scratch& scratch, int32_t size);
    void FreeScratch();

    // Island groups and the step.
    void Step(float dt);
    void BuildGroups();
    void ClearGroups();
    int32_t NewGroup(int32_t kind);
    void AddBodyToGroup(int32_t group, CPhBody* body);
    void MergeGroups(int32_t into, int32_t from);
    // The sleep test of a group after its integration. A body may sleep once its quiet count
    // reaches its limit or when it is already marked sleeping; bodies joined by joints other than
    // contacts sleep and wake as one set: the set falls asleep when every body of it may, and
    // otherwise every body of it stays awake (partners woken for one step included).
    void SleepTestGroup(const t_group_value& group);

    // A matrix in a scratch slot: a block of rows, then the table of row pointers; the row stride
    // is the column count rounded up to a multiple of 4.
    struct t_matrix {
        float** rows = nullptr;
        int32_t count = 0;
        int32_t columns = 0;

        static int32_t Stride(int32_t columns) { return (columns + 3) & ~3; }
        // Bytes of the block and the pointer table.
        static int32_t Bytes(int32_t count, int32_t columns);
        // Sets the row pointers for the block at data (Bytes(count, columns) bytes).
        void Init(void* data, int32_t count, int32_t columns);
    };

    // The matrix-form solvers (methods 0 and 1) of a group whose joints all have the matrix form.
    void SolveDense(float dt, int32_t bodies, int32_t n, int32_t joints, int32_t m);
    void SolveIterative(float dt, int32_t bodies, int32_t n, int32_t joints, int32_t m);
    // 1 when every joint of the group has the matrix form; else 0 after one Warning per joint type
    // not seen before by this manager.
    int GroupHasMatrixForm(int32_t joints);
    // 1 for the joint types that have the matrix form (contacts, wheels, and slider and fixed,
    // which report no matrix rows).
    static int HasMatrixForm(int type);

    // The projected Gauss-Seidel solver runs on lanes (PGSBegin, PGSIterate, PGSEnd below).
    // An order record of the solver: the bodies' vector indices (B -1 without body 1), the last
    // change of the row's force and the row number.
    struct t_pgs_order {
        int32_t a;
        int32_t b;
        float change;
        int32_t row;
    };
    // Sorts the records first..last (inclusive) by decreasing last change.
    static void SortRowsByChange(t_pgs_order* order, int32_t first, int32_t last);

    // Diagnostics.
    static void TimingReport(char* buffer, size_t size) { g_ph_timers.Report(buffer, size); }
    void DumpMatrix(const char* name, float* const* rows, int32_t count, int32_t columns);
    void DumpVector(const char* name, const float* values, int32_t count);

    CHyperList m_pool;
    CHyperListT<t_group_value> m_groups;
    int32_t m_group_list = -1;
    t_counted_list l_objects;
    t_counted_list l_joints;
    CHyperList m_links;
    t_counted_list m_step_joints;
    // Contacts live in blocks that never move (each the size of the pool before it, the first 32,
    // or what ReserveContacts adds): growth copies nothing and pointers handed out stay valid. m_contacts indexes every pooled contact.
    std::vector<std::unique_ptr<CPhContact[]>> m_contact_blocks;
    std::vector<CPhContact*> m_contacts;
    int32_t m_num_contacts = 0;
    int32_t m_max_contacts = 0;
    t_step_params m_params{};
    struct t_scratch {
        void* data = nullptr;
        int32_t capacity = 0;
    } m_scratch[8];
    // The Gauss-Seidel solver runs up to kPGSLanes groups side by side, each in a lane of its own:
    // the group, its row count, the rows per joint, the rows, their order records and the bodies'
    // velocity changes (6 floats a body), in the lane's own buffers.
    static constexpr int kPGSLanes = 8;
    struct t_pgs_lane {
        int32_t bodies = 0, n = 0, joints = 0, m = 0;
        int32_t total = 0;
        int32_t* counts = nullptr;
        CPhJointRow* rows = nullptr;
        t_pgs_order* order = nullptr;
        float* delta = nullptr;
        t_scratch scratch[4];
    };
    t_pgs_lane m_pgs_lanes[kPGSLanes];
    // The step's groups for the Gauss-Seidel solver, gathered so that groups of like joint counts
    // share a batch of lanes (a lane whose rows run out idles while the longest one sweeps on).
    struct t_pgs_group {
        t_group_value group;
        int32_t n, m, came;
    };
    std::vector<t_pgs_group> m_pgs_groups;
    // Builds the lane's group rows (warm-started, scaled) → 1; 0 when there is nothing to sweep:
    // a group without rows has had its external forces applied (also 0 without scratch).
    int PGSBegin(float dt, t_pgs_lane& lane);
    // The lanes' sweeps in step: each sweep takes a row of every lane in turn. The groups share no
    // body, so a lane's forces are those its group gets alone, while the processor overlaps the
    // lanes' chains of dependent sums.
    void PGSIterate(t_pgs_lane* lanes, int32_t count, int32_t sweeps);
    // The lane's forces stored in its joints (breaking those over their limit) and its bodies'
    // velocities advanced.
    void PGSEnd(float dt, t_pgs_lane& lane);
    // The normal forces the keyed contacts of the next step start from (those the last step's
    // ended with, their spread over each body pair faded), sorted by bodies and key.
    struct t_contact_memory {
        const CPhBody* body0;
        const CPhBody* body1;
        uint32_t key;
        float start_force;
    };
    std::vector<t_contact_memory> m_contact_memory;
    // Scratch of SleepTestGroup: the group's bodies in address order, their jointed sets (a parent
    // index each) and whether each set stays awake.
    std::vector<CPhBody*> m_sleep_bodies;
    std::vector<int32_t> m_sleep_parents;
    std::vector<uint8_t> m_sleep_keep_awake;
    // The joint types without matrix form already reported by GroupHasMatrixForm.
    std::vector<int32_t> m_no_matrix_types;
    // Set once SolveDense has reported a system the LCP solver could not settle (one Error a
    // manager: a degenerate stack would otherwise report every step).
    bool m_lcp_unsettled_reported = false;
    // Resting slops, 0 unless the owner sets them (they are in its world's units): the depth a
    // contact may keep and the angle a joint may stand past an angular limit without being pushed
    // back. A body resting on a contact or a limit then keeps that row from step to step instead of
    // being pushed clear of it and falling back for a step.
    float m_contact_slop = 0.0f;
    float m_limit_slop = 0.0f;

private:
    // The assembled matrix form of one group (steps shared by both matrix-form solvers).
    struct t_matrix_system;
    // Counts, places and builds the rows, copies the forces and velocities and forms M^-1 J^T;
    // 0 when the group has no rows (its bodies then received their external forces).
    int AssembleMatrix(float dt, int32_t bodies, int32_t n, int32_t joints, int32_t m, const char* source,
                       t_matrix_system& system);
    // A[i][j] from the J and M^-1 J^T rows: the products over the bodies the rows share.
    static float Coupling(const float* ji, const float* mi, const float* jj);
    // The right-hand side b from the assembled system.
    static void RightHandSide(float dt, t_matrix_system& system);
    // Constraint forces from the solution x, new velocities written to the bodies.
    void ApplyMatrixForces(float dt, t_matrix_system& system);
    // A group without rows: v += dt F / m and w += dt I^-1 torque for every body.
    void ApplyExternalForces(float dt, int32_t bodies);

    int32_t Append(CHyperList& pool, t_counted_list& list, uintptr_t value);
    // A contact from the pool for the movable ones of a and b (body 0 the first of them, the
    // normal turned for b alone); null when neither is movable.
    CPhContact* InitContact(const CollisionContact& rec, const Vec3& normal, float depth, CPhBody* a,
                            const t_contact_material* ma, CPhBody* b, const t_contact_material* mb);
    void RegisterJoint(CPhJointF* joint);
    void DetachRegistered();
    // 1 when both bodies the joint names are movable members of the group (body 1 may be absent).
    static int JointInGroup(const CPhJointF* joint, int32_t group);
};

using CPhManagerParams = CPhManager::t_step_params;

} // namespace PHYSICS
