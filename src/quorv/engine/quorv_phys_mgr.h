// CQuorvPhysicsEngine: the physics plug-in's engine component, made by the core under the factory
// name "quorv_physics_engine" when "physics_engine_factory" names it; the core then hands it out
// through GetPhysics, and the cvar path element "phys" reaches it. Over CPhysicsSim (shape
// registry, physical materials, dump) it owns the record pool of every collision shape it makes
// (m_shapeRecords) and the tree builder of their compiles (m_shapeTrees), makes the plug-in's
// shapes (CreateCDShape) and contexts (CreateSimCtx), and lets the cvar path "phys", "core",
// member reach the current scene's simulation context. It registers no class of its own: its
// class reads "CPhysicsSim". The 32-bit design's second base-object part is folded into the one
// object (its three cvar-path operations are these).
//
// Lifecycle: one engine while the core runs, destroyed at core shutdown. Shapes are owned by their
// users, but their records live in the engine's pool: the engine keeps its live shapes, and one
// destroyed while shapes remain releases their records first (an Error gives their count).
#pragma once

#include "collide/tree/tree_builder.h"
#include "physics/iface/phys_sim.h"
#include "quorv/shape/quorv_shape_records.h"

#include <vector>

class CEngineCore;
class CQuorvCDShapeRigid;

class CQuorvPhysicsEngine : public CPhysicsSim {
public:
    // The name the engine answers QueryInterface with (kCoreIfaceCode): how the shape factory
    // tells the plug-in's engine from another CPhysicsSim.
    static constexpr const char* kIfaceName = "CQuorvPhysicsEngine";

    // Loads the physical materials through the core (none without a core); keeps the core.
    explicit CQuorvPhysicsEngine(CEngineCore* core = nullptr);
    // Releases the records of every shape still alive (an Error with their count), then the pool.
    ~CQuorvPhysicsEngine() override;

    // The path step: an item "core" (any letter case) with a current scene → that scene's
    // simulation context (possibly null), 1 consumed; anything else: null, 0 consumed.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    // The engine exposes no members: both fail.
    bool ReadCVar(const CNTuple&, CNTuple&) override { return false; }
    bool WriteCVar(const CNTuple&, CNTuple&) override { return false; }
    // Answers kIfaceName and CPhysicsSim's interfaces.
    void* QueryInterface(uint32_t crc, uint32_t code) override;

    // A new CQuorvSimCtx of the core with this engine, owned by the caller (the scene).
    CPhysSimCtx* CreateSimCtx() override;
    // Kind 0: a new empty CQuorvCDShapeRigid owned by the caller; any other kind: null, no record
    // taken.
    CPhysCDShape* CreateCDShape(int kind) override;

    // The shapes call these from their construction and destruction.
    void AddLiveShape(CQuorvCDShapeRigid* shape) { m_live_shapes.push_back(shape); }
    void RemoveLiveShape(CQuorvCDShapeRigid* shape);
    int GetLiveShapeCount() const { return int(m_live_shapes.size()); }

    // The core's quorv engine, or null when its physics engine is another.
    static CQuorvPhysicsEngine* OfCore(CEngineCore* core);
    // The link-time registration of the factory "quorv_physics_engine".
    static int RegisterFactory(CEngineCore* core);

    // The record pool of every shape this engine made (count, capacity doubling from 64, free list).
    CShapeRecordPool m_shapeRecords;
    // The tree builder of every shape's compile: its arrays stay between compiles of shapes of up to
    // kKeptTreeRecords records, so that a load of many meshes does not take and hand back its
    // memory for each one.
    CTreeBuilder m_shapeTrees;
    static constexpr int kKeptTreeRecords = 32768;

private:
    CEngineCore* m_core;
    std::vector<CQuorvCDShapeRigid*> m_live_shapes;
};
