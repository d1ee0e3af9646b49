// What the physics core offers the engine.
//
// The interfaces (physics/iface, CMake target physics_iface): the subsystems built before the
// physics library include them and make virtual calls only (the engine's and the rigid shape's own
// operations are built in the physics library); class tests go through the class registry
// (IsKindOfClass), never dynamic_cast or typeid.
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
// The library fills in:
//   sim/physics_sim.cpp         the engine component "default_physics_engine" (the core's
//                               CPhysicsEngineIface, CEngineCore::GetPhysics)
//   sim/phys_materials.cpp      DATA\PHYSICS\materials.def into the engine's material table
//   shapes/phys_cd_shape_read.cpp  the collision-shape definition (Read, Write, mesh binding)
//   shapes/phys_cd_shape_rigid.cpp Transform and DebugDraw of a rigid shape

#pragma once
