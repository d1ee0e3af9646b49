// What the physics core offers the engine.
//
// The interfaces (physics/iface, header-only, CMake target physics_iface): the subsystems built
// before the physics library include them and make virtual calls only; class tests go through the
// class registry (IsKindOfClass), never dynamic_cast or typeid.
//   phys_types.h   primitive kinds and contact record, t_contact_material, object kinds and flags
//   phys_sim.h     CPhysicsSim: creates contexts and shapes (base: null), the shape registry by
//                  name with reference counts, the physical materials by ID and index
//   phys_shape.h   CPhysCDShape, CPhysCDShapeRigid: named collision shapes of primitives;
//                  IMeshResolver turns a definition's mesh names into meshes
//   phys_obj.h     CPhysObjPrimary, CPhysObjBase, CPhysObjRigid: physical objects; t_cd_primitive
//   phys_agent.h   CPhysAgentProxy, CPhysAgentAI, CPhysAgentPlayer: the movers of characters
//   phys_ctx.h     CPhysSimCtx: one scene's world (step, create, trace and overlap queries with a
//                  result cursor, contact sets); CPhysQueryHelper::IsSphereFree
//
// Until the physics engine exists the library holds one stand-in, registered with the core under
// its final factory name:
//   physics_engine_stand_in.cpp  "default_physics_engine" (CPhysicsEngineIface): no bodies
#pragma once
