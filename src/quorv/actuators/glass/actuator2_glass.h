// CActuator2_Glass ("Actuator2_Glass", entity definition "actuator_glass"): a breakable
// rectangular glass pane in the node's local x-y plane, centred on attach matrix 0, its front
// normal local -z. Intact it is two textured triangles of its embedded actuator mesh and a box
// proxy body in the scene's simulation context that blocks the world. Its first blow (a shot, an
// explosion, a body driven through the proxy after a shot, or "Activate") replaces the triangles
// by a crack pattern of m_prop_glass_particlecount pieces; the pieces inside the blow, and every
// piece no longer held by the border, leave the pane as shards: triangles of three particles held
// by rigid links in the pane's particle system, which fly, rest, shrink and go. A shard that comes
// to rest also becomes a piece of the pane's fracture node, where it stays as the pane's debris
// (drawn with the pane, in its bounds) while the shard itself shrinks and goes; the console reaches
// that node by the path step "fracture".
//
// Index layout once broken: positions [0, live end) hold the pane, the positions from there to
// the index count the shards, the latest detached nearest the live end; the freed bit of every
// position that left the pane is set.
//
// Lifecycle: made by the factory; Rebuild builds the intact pane and its proxy (nothing for a
// pane stored as broken or without shader); the first break makes it broken for good (a post-step
// callback then moves the shards once per frame); a later Rebuild of a broken pane releases
// everything and leaves it empty; the destructor releases everything. Main thread only.
#pragma once

#include "quorv/actuators/actuator2.h"
#include "quorv/actuators/actuator_mesh.h"
#include "quorv/actuators/fracture/quorv_fracture.h"

#include <cstdint>
#include <vector>

class CQuorvParticleSystem;
class CQuorvRBody;

// One flying or fading shard of a pane (16-bit fields: a pane holds at most 21845 pieces).
struct GlassShard {
    uint16_t particles[3];  // one per vertex; 0xFFFF once removed from the particle system
    uint16_t links[3];      // vertex pairs 0-1, 0-2, 1-2
    uint16_t firstVertex;   // its vertices are this one and the two following
    int16_t remaining;      // steps left; counts down once per post-step
};

// Whether a triangle of a broken pane, with the free-edge mask (bit k: neighbour entry k is
// removed) and its three texture coordinates (u, v pairs), gets a new layout: it does while it
// still lies in the intact quarter or its quarter no longer fits its mask.
int GlassNeedsCrackLayout(int mask, const float* uv0, const float* uv1, const float* uv2);

class CActuator2_Glass : public CActuator2 {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "Actuator2_Glass";
    static constexpr const char* kDefaultShader = "DATA\\SHADERS\\actuator_glass.shader";
    // Indices, neighbour entries and shard fields are 16-bit and every piece owns three vertices.
    static constexpr int32_t kMaxPieces = 21845;
    // A shot breaks at most this many triangles itself.
    static constexpr int32_t kMaxHitTriangles = 64;
    // Proxy body: the context flags intact and once broken, and the category flags (walkable
    // cleared once broken).
    static constexpr uint32_t kProxyFlags = 0x2221;
    static constexpr uint32_t kProxyBrokenFlags = 0x2241;
    static constexpr uint32_t kProxyCategory = 0x601;
    static constexpr uint32_t kProxyBrokenCleared = 0x200;

    // Binds "actuator_glass", the members at their defaults (the shader name a private copy),
    // the member table attached once. device null: the core's render device for the mesh.
    explicit CActuator2_Glass(CScene* scene, CRendDevice* device = nullptr);
    // ReleasePhysics, the shader name, then the mesh and the base.
    ~CActuator2_Glass() override;

    const char* GetFactoryName() const override { return kFactoryName; }
    // A node of the kind in the scene with the base's copy and the seven members, built by its
    // own Rebuild while its clone flag is set (its transform stored without the subdivision); null
    // when none can be made.
    CSceneObject* Clone(CScene* scene, int = 0) override;
    // Rebuild(0) with the clone flag set (the transform stored without the subdivision).
    void RebuildAsClone();
    int CopyFrom(CSceneObject* other) override;
    // The block (CActuator2::WriteBlock) without the name line the scene prints.
    int WriteRecord(COStream* stream) override { return WriteBlock(stream, nullptr); }
    // The mesh's bounds (the debris within them) and their changed flag.
    int GetLocalBounds(Vec3* min, Vec3* max) override { return m_mesh.GetLocalBounds(min, max); }
    // The path step "fracture": the pane's fracture node; any other step is the base's.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    // The matrix becomes attach matrix 0 and the mesh's (stored without hooks), then the scene
    // object's hook.
    int PreTMChange(const Matrix44& new_local, const Matrix44* old_local) override;
    // A query with flag 0x20000 through a see-through pane counts in pass_count[1], one with
    // 0x40000 through a shoot-through pane in pass_count[0] (both 0); else the segment against
    // the triangles in the pane's frame → 1 with hits[0] at the world point (this node).
    int RayPick(t_trace_query& query) override;
    // The mesh's atom.
    // The mesh's atom, then one atom per piece of debris → 0 when the request cannot take them all.
    int GetRenderAtoms(CRenderAtomRequest* request) override;

    // A shot: BreakInSphere (point, direction, strength as radius, no sphere, notify).
    void ApplyHit(const Vec3& point, const Vec3& direction, float strength) override;
    // An explosion: HitAtRadius (centre, radius).
    void HitAt(const Vec3& centre, float radius, float magnitude, float attenuation) override;
    // ReleasePhysics; nothing more for a broken pane or without shader name (→ 1); else the two
    // intact triangles, their texture, the placement and the proxy body → 1; 0 when the mesh or
    // the proxy cannot be made (everything released).
    int Rebuild(int flag) override;
    // Shatters and drops one piece chosen by rand() → 1; 0 when nothing can break.
    int Activate() override;
    void DrawKindDebug(CRendDevice*) override {}
    // 0 the centre, 1-4 the corners (+x +y, -x +y, +x -y, -x -y).
    int GetPointCount() override { return 5; }
    void GetPointTM(int index, Matrix44* out) override;
    // The centre moves the pane; a corner resizes it, the opposite corner kept (never to a
    // negative size) → Rebuild's answer; 0 for another index.
    int SetPointTM(int index, const Matrix44& world) override;
    int GetPointEnd(int) override { return -1; }
    // Bodies pushed through the proxy break the pane, then the shards move.
    void OnPostStep(float dt) override;

    // ---- breaking (actuator2_glass_break.cpp) ----
    // The crack pattern once → 1 (1 at once when broken); 0 and the pane intact when it cannot be
    // built.
    int Shatter();
    // A sphere of a break (world space in the calls, the pane's space inside).
    struct t_sphere {
        Vec3 centre;
        float radius;
    };
    // Breaks the live triangles within the sphere: with one, around its centre (radius r) thrown
    // with the direction; without, around the point (radius 2 radius) thrown with 200 direction;
    // every piece no longer anchored falls too. notify reports a break to the context. The proxy
    // switches to its broken flags → 1 when a piece left the pane; 0 with no piece or when the
    // pane cannot break.
    int BreakInSphere(const Vec3& point, const Vec3& direction, float radius, const t_sphere* sphere, int notify);
    // Breaks every live triangle within radius of the centre, thrown radially at 100 × falloff →
    // the report's answer when pieces left (the proxy switched), else the unlock's; 0 when the
    // pane cannot break.
    int HitAtRadius(const Vec3& centre, float radius);
    // The texture coordinates of the whole locked mesh (the C library generator reseeded with 0):
    // the intact quarter for an intact pane, the quarters by free edges once broken → 1; 0
    // without vertices (or neighbour table once broken).
    int UpdateTexCoords();
    // The shards a step on: flying ones follow their particles, resting ones leave the particle
    // system, fading ones shrink, expired ones go and cut the draw range; the bounds follow.
    void UpdateShards();

    CActuatorMesh& GetMesh() { return m_mesh; }
    CQuorvFracture& GetFracture() { return m_fracture; }
    int32_t GetLiveEnd() const { return m_liveEnd; }
    const std::vector<GlassShard>& GetShards() const { return m_shards; }
    CQuorvParticleSystem* GetShardSystem() const { return m_shardSystem; }
    CQuorvRBody* GetProxy() const { return m_proxy; }
    int IsProxySwitched() const { return m_proxySwitched; }
    t_step_callback* GetPostStepCallback() const { return m_postStep; }
    // The piece count as the buffers and the crack build use it: 1 to kMaxPieces.
    int32_t GetPieceCount() const;
    // Steps of a time at the context's rate, truncated and held within what a shard's 16-bit
    // count can reach (flight at least 0, fade at most 32767 so an expired count stays above
    // -32768).
    int16_t FlightSteps();
    int16_t FadeSteps();

    float m_prop_glass_sizex = 10.0f;
    float m_prop_glass_sizey = 10.0f;
    char* m_prop_glass_shader = nullptr;
    float m_prop_glass_particletimeout = 5.0f;
    float m_prop_glass_fadetimeout = 0.5f;
    int32_t m_prop_glass_particlecount = 60;
    int32_t m_prop_glass_broken = 0;

private:
    // The proxy, the particle system, the callback, the shards, the debris and the mesh buffers
    // released.
    void ReleasePhysics();
    // The proxy body of the pane placed by m → 1; 0 without context or body.
    int CreateProxy(const Matrix44& m);
    // The proxy's broken-state flags, once.
    void SwitchProxyToBroken();
    // The break report to the context (this node, no contact) → its answer; 0 without context.
    int ReportBreak();
    // The n listed live positions leave the pane and fly; then the pieces no longer anchored → 1
    // when every shard could be made.
    int RemoveTriangles(const int32_t* positions, int32_t n, const t_sphere* sphere, const Vec3* velocity,
                        int radial);
    // Removes the listed positions and detaches the ones that moved into the shard region → 1 when
    // every shard could be made.
    int RemoveAndDetach(const int32_t* positions, int32_t n, const t_sphere* sphere, const Vec3* velocity,
                        int radial);
    // Marks every live triangle reached from the border over real neighbours.
    void MarkAnchored();
    // The piece at the position flies as a shard → 1 (1 at once when it left before); 0 when its
    // particles or links cannot be had.
    int DetachShard(int32_t position, const t_sphere* sphere, const Vec3* velocity, int radial);
    // A new particle system for the shards (the old one removed) → 1.
    int CreateShardSystem();
    // Removes a shard's particles and links (once).
    void DropShardParticles(GlassShard& shard);
    // Attach matrix 0 in world space.
    Matrix44 PaneTM();
    // The broken layout of one triangle at a position.
    void LayOutCrackedTriangle(int32_t position);

    CActuatorMesh m_mesh;
    // The shards that came to rest, in the pane's frame, placed by the pane's matrix.
    CQuorvFracture m_fracture;
    int32_t m_liveEnd = -1;
    CQuorvParticleSystem* m_shardSystem = nullptr;
    std::vector<GlassShard> m_shards;
    t_step_callback* m_postStep = nullptr;
    CQuorvRBody* m_proxy = nullptr;
    int32_t m_proxySwitched = 0;
    int32_t m_cloning = 0;
    // The anchoring pass's arrays, sized by the live triangles: a flag and a stack entry each.
    std::vector<uint8_t> m_anchored;
    std::vector<int32_t> m_anchorStack;
};
