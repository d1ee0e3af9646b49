// What the physics plug-in offers the engine. The core makes its engine component by the factory
// name "quorv_physics_engine" (when "physics_engine_factory" names it; otherwise the physics
// library's "default_physics_engine" stays) and hands it out through GetPhysics; everything else
// is reached through that engine and the physics interfaces of physics/iface.
//
// Lifecycle: the two registration callbacks run from the core link list at core start-up
// ("quorv_physics_engine", "quorv_cd_shape_rigid"). The engine lives until core shutdown. Shapes
// are made by the engine (CreateCDShape(0); the shape factory takes the core's quorv engine as
// owner and makes nothing when the core runs another engine), owned by their users, filled by the
// add operations, compiled on demand (GetTree), and keep their records in the engine's pool: an
// engine destroyed first releases them (an Error gives their count).
//
//   engine/quorv_phys_mgr.h  CQuorvPhysicsEngine: a CPhysicsSim (class name "CPhysicsSim") with the
//                            shape-record pool m_shapeRecords; CreateCDShape (kind 0 only, else
//                            null and no record taken); CreateSimCtx (null, no context yet); the
//                            path step "core" (any case) → the current scene's simulation context
//                            (1 consumed; 0 and null without a scene); ReadCVar / WriteCVar fail;
//                            OfCore: the core's quorv engine or null
//   shape/quorv_shape_records.h  the records the plug-in's readers share:
//                            ShapeRecord (codes 10 mesh, 17 wall, 32 cylinder, 33 capsule, 34 box,
//                            37 sphere, 38 cone; word 0 the code, 1-7 params, 8-23 transform, 24
//                            flags, 25 material (low 16 bits), 26 reserved, 27-28 the pool entry's
//                            links; a mesh's triangle array a pointer member, its count in word 2);
//                            CompiledShape (32-bit words: word 0 = 7, the root's offset; 1-6 the
//                            bounds; from 7 the root TreeNode: S = 0 one primitive, root only;
//                            S > 0 inner; S < 0 bucket; test S = 0 first); PrimRecord field access
//                            (tag: index bits 0-15, mesh slot 16-23, material byte 24-31; flags)
//   shape/quorv_cd_shape.h   CQuorvCDShapeRigid: the base's slots (GetPrimitiveDataSize 116 per
//                            primitive, TraceSegment, the adds, typed getters, transforms,
//                            materials, GetTreeBounds, Clear: empty and usable) and its own
//                            operations (AddCopy, AddCapsule, AddWall, SetLast*, GetTree (null when
//                            the build fails), GetBounds and the transformed bounds (0 without a
//                            tree), Invalidate, Build, the scratch block, FillTraceHit (face index:
//                            a triangle's tag index, else -1; material index: the tag's material
//                            byte; mesh null, the word after it 0 → 1), GetPrim / GetLastPrim
//                            (null when absent; valid until the next add))
//   shape/quorv_prim_trace.h TracePrimitive: the segment test of one compiled record (fraction,
//                            -1 / -2e21 miss, 2e21 for kinds without a test)
#pragma once
