// What the physics core offers the engine.
//
// The interfaces (physics/iface, CMake target physics_iface): the subsystems built before the
// physics library include them and make virtual calls only (the engine's and the rigid shape's own
// operations and the physical objects' and context's shared bodies are built in the physics
// library); class tests go through the class registry
// (IsKindOfClass), never dynamic_cast or typeid.
//   phys_types.h   primitive kinds and contact record, t_contact_material, object kinds and flags
//   phys_sim.h     CPhysicsSim: creates contexts and shapes (base: null), the shape registry by
//                  name with reference counts, the physical materials by ID and index
//   phys_shape.h   CPhysCDShape, CPhysCDShapeRigid: named collision shapes of primitives;
//                  IMeshResolver turns a definition's mesh names into meshes; IAIMaterialSource
//                  gives SetMaterials the textures' "ai_material" values and their definitions
//   phys_obj.h     CPhysObjPrimary, CPhysObjBase, CPhysObjRigid: physical objects; t_cd_primitive
//   phys_agent.h   CPhysAgentProxy, CPhysAgentAI, CPhysAgentPlayer: the movers of characters
//   phys_ctx.h     CPhysSimCtx: one scene's world (step, create, trace and overlap queries with a
//                  result cursor, contact sets); CPhysQueryHelper::IsSphereFree
//
// The library fills in:
//   sim/physics_sim.cpp         the engine component "default_physics_engine" (the core's
//                               CPhysicsEngineIface, CEngineCore::GetPhysics); at core start-up
//                               the scene's context hooks (SetSceneSimCtxHook: CreateSimCtx;
//                               SetSceneSimStateHooks: SaveObjectStates, LoadObjectStates)
//                               and the animated objects' shape service (SetAnimShapeService)
//   sim/phys_anim_shapes.h      PhysicsAnimShapeService: the anim library's shape service over the
//                               core's engine (registry, definitions, drawing)
//   sim/phys_materials.cpp      DATA\PHYSICS\materials.def into the engine's material table
//   sim/phys_ai_materials.h     CCoreAIMaterialSource: the engine's source of shapes' AI materials
//                               (the texture server's configurations for "ai_material", the
//                               core's data containers for the definitions)
//   shapes/phys_cd_shape_read.cpp  the collision-shape definition (Read, Write, mesh binding)
//   shapes/phys_cd_shape_rigid.cpp Transform and DebugDraw of a rigid shape
//   shapes/phys_cd_shape_materials.cpp  a shape's AI material entries and per-mesh face maps
//   objects/phys_obj_base.cpp   the shared bodies of the interfaces' slots: the state snapshot
//                               (ReadSnapshot, WriteSnapshot), ChangeTM (WriteBackTM,
//                               WriteBackProxyTM, WritePlayerTM), OnEvent (QueueContactEvent),
//                               the AI mover's CheckedMoveDirection
//   objects/phys_sim_ctx.cpp    CPhysSimCtx: RestoreObjectStates, WriteObjectStates, ReportImpacts,
//                               ForwardEffect (slots 2, 3, 29, 31)
//   objects/phys_rigid_body.h   CPhysRigidBody: the plug-in's rigid bodies' checked SetVelocity,
//                               speed limits, shoot efficiency and ApplyImpulse
//   objects/phys_obj_support.h  snapshot buffer, token and byte reads, the owner's transform test,
//                               game events for an owner's game object
// The tests and benchmarks that make physical objects (the physics fakes among them) link the
// physics library for these bodies, those of subsystems built before it included.
//
// The physics core (physics/core, namespace PHYSICS; templates on the scalar type, float only):
//   core/ph_object.h        CPhObject: rigid body (SetTM/GetTM, AddForceAtPoint, PrepareStep, Integrate,
//                           sleep counting); QuatNormalize, RotateInertiaTensor, ReportPhysObjError
//   core/ph_manager.h       CPhManager: the world (bodies, joints, per-body joint rings, contact pool,
//                           the keyed contacts' remembered normal forces, step joints, island groups,
//                           Step, the Gauss-Seidel, dense and iterative solvers, leveled messages,
//                           scratch buffers); CPhTimerTable g_ph_timers and TimingReport
//   core/ph_joint.h         CPhJoint and its records (CPhJointParams, CPhJointLimit, CPhJointMotor,
//                           CPhJointRow, CPhMatrixRows), SetParams text, Break and its saved state
//   core/ph_joint_contact.h CPhJointContact: the pooled contact (normal row, up to two friction rows;
//                           SetKey: a keyed contact starts from its predecessor's normal force)
//   core/lcp.h              SolveLCP: the dense mixed LCP solver of computing method 0 (0 when it
//                           did not settle; tied rows then held within their bounds)
//   core/ph_iter_lcp.h      CIterLcp: the sparse iterative LCP solver of computing method 1
//   core/ph_matrix_system.h the matrix form of a group as methods 0 and 1 assemble it
//   core/ph_group_lists.h   walks over a group's body and joint lists
// The joint kinds, over the joint base's row helpers:
//   core/ph_joint_angles.h   Euler angles of a frame, hinge and cone-limit violations
//   core/ph_joint_framed.h   CPhJointFramed: a joint holding a frame on each body (attach, frames)
//   core/ph_joint_records.h  limit and motor records: setters, copies, range violation
//   core/ph_joint_anchor.h   CPhJointTwoAnchors: a joint holding an anchor point on each body
//   core/ph_joint_ragdoll.h  CPhJointRagdoll: ball joint with angular limits and friction
//   core/ph_joint_hinge2.h   CPhJointHinge2: hinge with limit and motor
//   core/ph_joint_slider.h   CPhJointSlider: slider with limit and motor
//   core/ph_joint_cylindrical.h CPhJointCylindrical: slides along and turns about one axis
//   core/ph_joint_ponline.h  CPhJointPointOnLine: a point of one body kept on a line of the other
//   core/ph_joint_fixed.h    CPhJointFixed: welds two bodies
//   core/ph_joint_rope.h     CPhJointRope, CPhJointPulley: length limits over one or two segments
//   core/ph_joint_6dof.h     CPhJoint6Dof: six axes each free, locked, limited or driven
//   core/ph_joint_wheel.h    CPhJointWheel: car wheel on suspension and steering (matrix form only)
// Lifecycle: a manager is Reset before use; per step the caller releases contacts, clears and fills
// the step joints, creates and activates contacts, fills m_params and calls Step. Step builds the
// island groups, prepares, solves (method 0 dense, 1 iterative, 2 Gauss-Seidel; a group with a joint
// without matrix form falls back to method 2), integrates and sleep-tests every group. A manager
// cleared or destroyed detaches what it held.
#pragma once
