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
// engine destroyed first releases them (an Error gives their count). Every scene gets a context
// from the engine (CreateSimCtx, through the physics library's scene hook) and deletes it; the
// context makes, flags and destroys the scene's bodies, builds its constraint bodies in Prepare
// and is stepped by the game. A context deleted with bodies or particle systems still listed
// destroys them.
//
//   engine/quorv_phys_mgr.h  CQuorvPhysicsEngine: a CPhysicsSim (class name "CPhysicsSim") with the
//                            shape-record pool m_shapeRecords; CreateCDShape (kind 0 only, else
//                            null and no record taken); CreateSimCtx (a CQuorvSimCtx of the core
//                            and this engine, the caller owns it); the path step "core" (any
//                            case) → the current scene's simulation context (1 consumed; 0 and
//                            null without a scene); ReadCVar / WriteCVar fail; OfCore: the core's
//                            quorv engine or null
//   sim/quorv_sim_ctx.h      CQuorvSimCtx (parent CPhysSimCtx, a CScriptObject part of flag 1 with
//                            "quorv_sim_ctx.script"): the settings fps, physics_computing_method,
//                            physics_computing_precision, physics_message_level, physics_err_red,
//                            physics_softmix, physics_contact_err_red, physics_contact_softmix,
//                            physics_autosleepthreshold (member table, path "phys", "core",
//                            name), m_timeScale, m_maxContacts, m_splitMinCount, m_portSplitCount;
//                            the lists of the one pool m_listPool (t_list: m_allBodies,
//                            m_activeBodies, m_movingBodies, m_preStepListeners,
//                            m_prePhysicsListeners, m_postStepListeners, m_particleSystems,
//                            m_touchedBodies, m_contactPairs for the collision cache); the clock
//                            (m_time, m_simTime, m_lastStepDt): Step / StepTo poll the broad
//                            phase's keys and Advance (a frame of at most 0.1 s; sub-steps of
//                            m_timeScale / fps while m_time >= m_simTime; 0 once a sub-step
//                            failed; no step length: nothing runs, one Error), Update (one
//                            sub-step's phases, each a protected virtual Step* hook: pre-step
//                            listeners, cache begin, swept boxes and the moving list, broad phase
//                            of g_broadPhaseMode, dynamic-against-static, cache end, pre-physics
//                            listeners and StepPhysics, particle systems, post-step listeners,
//                            moving flags cleared, the list emptied), GetTimeAhead; m_timing (27
//                            t_timing_entry, zeroed by every Advance; kTime* names them;
//                            sim/quorv_sim_profile.h QuorvProfileStart / QuorvProfileStop and
//                            FormatQuorvStepProfile);
//                            the subdivision (m_recordPool of SubdivEntry, m_staticRecords,
//                            m_dynamicRecords, m_visitStamp, m_staticGrid (20-unit cells) and
//                            m_dynamicGrid (70-unit cells) over the scene's y range, built by
//                            Build*Subdiv (0 and no grid without the scene's box, a static body
//                            or a static body's shape); AddToSubdiv, UpdateDynamicSubdiv,
//                            RemoveFromDynamicSubdiv, RemoveFromStaticSubdiv (0 without their
//                            grid); GetStaticSubdivSplitLimit 1200); the world trace TraceRay
//                            (t_phys_ray_query; thin walk or thick halving of both grids, an
//                            entry admitted when its body is of any requested kind) and
//                            TraceRayBody (one body's node, fraction in [0, 1) or -1); the
//                            engine's TraceQuery on it (engine flags mapped, group 0x10000 for
//                            static rays else 1; records filled by the body's shape); CreatePhysObj
//                            (type 0: creation word & 7 = 1 0x2321, 2 0x11, 4 0x18321, + 0x8
//                            0x2000000, category 1; else no flags, category 0x600; type 3 a
//                            ragdoll, type 6 the agent mover; other types null); CreateRagdoll (a
//                            model's ragdoll at its local matrix, null when it cannot be built);
//                            RadialQuery (the explosion push: each overlapping primitive of a
//                            group-2 body at its point, S (1 - d²/R²), soft 0.45 or skipped, static
//                            walls block; primitives without a point of their own get none); CreateAgentMover (type 6 and its Init);
//                            GetPathNodePool (the agents' path nodes); DestroyPhysObj (0 for null or another context's body; a
//                            group-1 body always leaves the static records); SetBodyFlags (active
//                            list, moving-body record, the physics-core body while 0x1 and 0x10000);
//                            GetFirstBody/GetNextBody, GetFirstActiveBody/GetNextActiveBody (the
//                            cursor holds the next entry: the visited body may be destroyed) with
//                            their counts; the listener lists (Add/Remove PreStep, PrePhysics,
//                            PostStep Updater: 0 when listed already / not listed); particle
//                            systems (the head's cursor is a walk's next system); ReportBreak
//                            (Status line, 1); FindBodyOfObject (type 0); the constraints
//                            (BuildConstraints, RebuildConstraints, RemoveConstraints,
//                            Build{Navigation,Player}Constraint: walls of height 20, flags 2 / 4,
//                            body category 2 / 4; along the edges of the waypoint sets named
//                            "NAVIGATION_CONSTR..." / "PLAYER_CONSTR..."; navigation-graph walls
//                            come with that graph); the port's CreatePhysManager (gravity (0, -98, 0)),
//                            AttachPhysBody (asleep, the context's sleep threshold), DetachPhysBody;
//                            the moving list (ClearMovingList, ListMovingBody: 0 when listed; the
//                            body's movingLink); StepPhysics (dt below 0.0001 nothing; the island
//                            over joints and cached contacts, contact joints with depths clamped
//                            to 3 / 1 soft, impact reports of up to 32 points at 1 or faster, the
//                            settings copied, the core at single precision, write-back; the
//                            key-framer around it on request; sections 20-25 timed);
//                            CreatePairContacts (t_contact_callback_record for the bodies'
//                            contact callbacks); GetImpactSpeed (the stopping impulse in GetMass
//                            units; immovable bodies skipped); AppendPhysTimingReport and
//                            GetInfoText (the step profile's text and the manager's report, cut
//                            to the buffer); CreateJoint type 1 a rope, else null;
//                            ActivateAllBodies, ActivateLinkedBodies, SyncLinkedBodies (linked:
//                            the owner scene object has SCENE_OBJECT_SELECTED); DebugDraw (by flag
//                            groups on a device) and DrawSubdivEntries (through a line callback);
//                            null creators for the objects still to come
//   grid/quorv_grid_boxes.h  ShapeNodeWorldBox (a node's world box, axes in the rows), OrientedBoxBounds,
//                            InsertBox, RemoveBox, BoxCellRangesDiffer, InsertOrientedBox, CellBox
//                            over a CSpatialGrid3D (y outermost, then z, x)
//   grid/quorv_grid_walk.h   CQuorvGridWalk: Begin / Next (a segment's cells in crossing order,
//                            from where it enters for a start beyond the box; -1 from a start on
//                            the box's faces, at the end's cell, off the grid),
//                            HitInCurrentCell, SegmentCells (a thick segment's clamped range)
//   trace/quorv_ray_cast.h   CastThinRecord (two-sided), CastThickRecord (boxes, triangles, walls),
//                            CastCone: the per-record tests of the world trace (a miss < 0; 2e21
//                            for kinds without a test)
//   trace/quorv_cast_node.h  CastShapePrimitive, CastShapeNode: a query cast into a node of a body's
//                            shape, hits recorded into the query's slot (AcceptTraceHit in the
//                            all-hits mode)
//   trace/quorv_hit_normal.h QuorvHitNormal: the final hit's unnormalised normal
//   sim/quorv_colcache.h     CQuorvColCache (the context's m_colCache, made with it over
//                            m_touchedBodies and m_contactPairs; GetColCache): pairs of bodies as
//                            two half-entries in pooled lists (OpenPair, ClosePair, RegisterTouch,
//                            AddPrimPair 0 for pair -1, AddContacts, SubtractMargins above
//                            0.0001, ApplySweptSphere never positive, AddBodyContact also on the
//                            context); queries (NewQuery, AddQueryPair, DropIfEmpty, ReleaseList);
//                            ForgetBodyPairs, ForgetBody (DestroyPhysObj), EndStep (began once,
//                            ended once, silent for a pair removed and found again; events through
//                            OnEvent of the receiver's composite, else the body, naming the other's
//                            composite, else the other; a destroyed other names none); reads
//                            First/Next Pair, PairOfList, PrimPair, ContactPoint, ContactPair,
//                            GetPairOther (-1 / null at the end or without a list)
//   sim/quorv_collision_job.h CollisionJob; PairFilterFlags / PairFilter (mode 0x1000 boxes, 0x2000
//                            primitive overlap, 0x8000 contacts; 0 no pair)
//   sim/quorv_sim_ctx.h (narrow phase) CollideBodyPair(entry, entry) and its drivers
//                            CollideSingleSingle, CollidePrims, CollideSingleTree,
//                            CollideWorldPrimTree, CollideTreeTree, CollidePrimTree,
//                            CollideTreeNodes, CollideLeafLeaf (each 1)
//   sim/quorv_sim_ctx.h (broad phase) PruneVarianceSplit, PruneCentreSplit, PruneSortedList,
//                            PruneDynamicGrid, PruneSortedArray, PruneSplitArrays (modes 0-6 of
//                            g_broadPhaseMode) and CollideDynamicStatic: overlapping record pairs
//                            with a moving member to HandPairToNarrowPhase (CollideBodyPair), each
//                            1, 0 when it refused one; PollBroadPhaseKeys, IsDebugKeyDown
//   sim/quorv_broad_phase.h  g_broadPhaseMode 3, g_splitLeafSize 10, g_sortAxisArray,
//                            g_sortAxisSplit, g_pairBatchSize 64 (process-wide)
//   sim/quorv_sim_ctx.h (queries) QueryPrimitive (flags QUERY_GROUP1/2/3, QUERY_USE_MASK,
//                            QUERY_OVERLAP, QUERY_CONTACTS, QUERY_FIRST_HIT; 1 with the results
//                            under a handle, 0 with -1 for nothing, a kind without a box or a
//                            first hit, whose results are released), ReleaseQuery (a handle; a
//                            query, its handle then -1), First/NextQueryResult (the bodies),
//                            First/NextResultPrim (each touching record in its shape's frame);
//                            GatherContactPlanes (a particle's at most four planes, its touched
//                            bit), KeepContactPlane, TestAndClearTouched (a flag word's touched
//                            bit, cleared)
//   sim/quorv_query_box.h    PrimitiveWorldBox (a query primitive's world box; 0 for kinds without
//                            one)
//   shape/quorv_convert_record.h ConvertShapeRecord (record under a transform → collision
//                            primitive; codes without a conversion give kind 0)
//   sim/quorv_subdiv_entry.h SubdivEntry {body, node, min[3], max[3], passFlags, queryMask, stamp,
//                            kinds}
//   sim/quorv_step_listener.h IQuorvStepListener {m_list_entry (-1 unlisted); OnStep(dt, phase:
//                            0x2 first, 0x1 last sub-step)}
//   sim/quorv_sim_joint.h    CQuorvSimJoint: the plug-in's CPhysSimJoint, keeping its context
//   joints/quorv_joint_rope.h CQuorvJointRope: the context's rope (ends 0 and 1, swapped when the
//                            first body has no physics-core body; SetAnchor in the end's frame,
//                            SetLength, Attach; 0 without core joint, an Error when neither body
//                            has a physics-core body)
//   joints/quorv_joint.h     CQuorvJoint (CreateJointObject): a rope, ball joint with three angle
//                            limits, slider or hinge built from a JointDesc (Create replaces it;
//                            0 and nothing built when neither side has a physics-core body);
//                            SetSliderMotor, Release
//   pscript/quorv_pscript.h  ReadPhysicsScript (the ".pscript" reader: BodyParams defaults, "rbody"
//                            / "abody" bodies with registered "scripted_cdshape_%p_%p" shapes,
//                            "joint", "actuator" and "action" blocks; a failing block removes what
//                            it made), EulerRotation; the interface's action playback
//                            (StartAction, StopAction, AdvanceActions)
//   body/quorv_rbody.h       CQuorvRBody (parent CPhysObjRigid, over CPhysRigidBody): the slots of
//                            phys_obj.h and the body's own names for them (SetShape, SetWorldTM,
//                            SetCollidesWith, SetGroup3, SetCategoryFlag, SetDamping, SetEnabled,
//                            SetKinematic, SetContactResponse, GetMassInfo, ...); public fields ctx,
//                            composite, shape, primitives, ownsPrimitive, bodyFlags
//                            (EQuorvBodyFlags), worldTM, prevPos/curPos/prevTime/curTime,
//                            categoryFlags (EQuorvBodyCategory), moving, movingLink, localFlags
//                            (EQuorvBodyLocalFlags), invWorldTM, mass, density, elasticity,
//                            friction, inertiaScale, linearDamping, angularDamping,
//                            collisionMargin, activeLink, bodyLink, gridLink, pairHead, endedHead,
//                            touchedEntry, keyFramerLink, physBody, contactCallback, contactUser;
//                            RefreshShape (0x100: the mass anew for a physics-driven body);
//                            massScale (SetMassScale: the factor ComputeMass applies; ScaleMass:
//                            the scale and the core body's mass blocks at once); CheckState;
//                            the private primitive block (27 words, word 0 = 7, the record at word
//                            8 with its plain code and a tag word; codes 2 and 3 store p0 = 0,
//                            p1 = (0, 0, h), r); the grid entries (InsertIntoGrid, RemoveFromGrid,
//                            UpdateInGrid, InsertIntoStaticGrid, InsertStaticNode); BuildFootprint
//                            (walls from the hull of the world vertices; non-finite ones left out);
//                            mass (ComputeMass, ScaleInertia, ShiftCentreOfMass, GetCentreOfMass,
//                            CheckMassStructure: a weightless body stays massless, reported once);
//                            the exchange with the physics core's body (SyncPhysObject, WriteBack
//                            with its NaN/range guard and interpolation to the context's
//                            GetGameClock, AddForceAtPoint, PredictVelocity, WakeUp, PutToSleep,
//                            FlagPhysBody); the 136-byte state block (little-endian fields; a
//                            non-finite or out-of-range block refused); queries (GetInvWorldTM,
//                            GetSweptAABB/Capsule/Sphere, DistanceSqToPoint, RayCast through the
//                            context's TraceRayBody);
//                            debug drawing (DrawMassDebug; DebugDraw on a device under the
//                            orthonormalised matrix, DebugDrawLines to a line callback in the
//                            category's colour, kCategoryColours)
//   model/quorv_model_interface.h CQuorvModelInterface: one animated model's bodies (t_body, each
//                            driving a bone or none), joints (t_joint), actuators and actions
//                            (t_action of t_action_item, chains of t_quorv_chain); BindModel,
//                            AddBone / FindOrAddBone / FindBone / FindBody, FinishBuild (bind pose,
//                            offsets, the sequencer frozen), Clear, Clone; CreateBoneBody /
//                            CreateBoneJoint / ComputeBoneBodyTM (t_bone_body, t_bone_joint);
//                            SyncBonesFromBodies (the ground drop with FLAG_GROUNDED), SetTransform;
//                            SetEnabled, WakeAll, the rest and mass queries, ApplyExplosion (the
//                            shared ExplosionFalloff), ApplyRayImpulse (the nearest body hit); the
//                            state block (LoadState checks the whole block before applying it:
//                            0 with an Error and nothing changed); the pose drive (SetController,
//                            Create/DestroyDriveJoints, UpdatePoseDrive)
//   ragdoll/quorv_ragdoll.h  CQuorvInterface_Ragdoll (type 3): 12 bodies and 11 joints from the
//                            tables on a biped skeleton (InitFromModel; no bone "Bip01 ..." of the
//                            table: nothing built), ApplyHit (scaled by the time since the last
//                            hit, [0.1, 1.5]), the controller's step and the bones' write-back on a
//                            frame's last sub-step (two IQuorvStepListeners)
//   ragdoll/quorv_ragdoll_controller.h CQuorvRagdollController: what the game's get-up controller
//                            implements (IsReady, Start, GetTargetPose, Release; BuildTargetPose)
//   scripted/                CQuorvInterface_Scripted (type 7): a model run by its physics script
//                            (the console's path step "body", name reaches one of its bodies, whose
//                            world matrix reads as "_M[row][column]")
//   helicopter/quorv_helicopter.h CQuorvHelicopter (types 4 and 10, CreateHelicopterFor): an
//                            anchor flown along planned waypoint paths drags a box body on a
//                            ragdoll joint at the rotor bone; FlyTo, FollowTo, SetHeading, the
//                            pose written back to the model on a frame's last sub-step
//   rocket/quorv_rocket.h    CQuorvRocket (type 11, CreateRocket): a box body homing on a goal at a
//                            limited turn rate; ends (impact flag, physics off) at the goal, on a
//                            cached pair that counts as a hit, or after its lifetime
//   shells/quorv_shell_extractor.h CQuorvShellExtractor (a CActuatorMesh): ejected shells as
//                            two-particle sticks drawn in one mesh, at most 300, retired after
//                            about 5 s; impacts played through PlayEffect; Init 0 with an Error
//                            naming the file for shell models it cannot draw
//   actuators/actuator2.h    CActuator2 (parent CGeometryNode): the actuator nodes' base; two ends
//                            (GetBody: reference, else the scene object of the name, its handle
//                            kept; SetBody; Set/GetAttachTM, SetAttachPoint/GetAttachPointWorld
//                            relative to the end's body; WakeBodies), m_prop_correction, _softmix,
//                            _corrvel, _corrforce, _drawsize (reflected, not serialised), the
//                            script part CActuatorScript ("Activate"; GetScriptHolder; command
//                            calls forwarded), the block (Init: keyed entries, a wrong token kind
//                            → 0; WriteBlock / WriteBlockBody), OnLoaded = ResolveBodies then
//                            Rebuild(0), UpdateDerivedParams = Rebuild(1), DrawPoints, PickPoint
//                            (2e21 and -1 without a point), GetSimCtx (null unless the scene's
//                            context is a CQuorvSimCtx), the step callbacks t_step_callback (an
//                            IQuorvStepListener in the context's start-of-step / after-step list;
//                            Create*/Destroy*StepCallback, null without context)
//   actuators/actuator2_pushwarp.h CActuator2_PushWarp ("Actuator2_PushWarp"): one push on end 0's
//                            body per Activate (none for points below 0.00001 apart), the editor's
//                            arrow and its capped-cylinder pick
//   actuators/actuator2_dragger.h CActuator2_Dragger ("Actuator2_Dragger"): a six-axis joint holds
//                            end 0's body to the drag frame, moved along a trajectory on every
//                            sub-step while a drag runs (Activate, "MoveParams"); keys 6-11 of
//                            its block carry the drag state; a drag stops once its body has gone
//   actuators/actuator_pick.h CappedCylinderHit (-1 on a miss), PickCappedCylinder (editor picks)
//   actuators/push_phys_object.h PushPhysObject (an actuator's ApplyHit, else the node's physics
//                            object's ApplyImpulse with -1.0 and the flags); the game utilities call
//                            this one
//   shape/quorv_shape_walk.h ShapeNextRecord, ShapeNodeBound, ShapeNodeFirstChild/SecondChild,
//                            ShapeVisitRecords (every record below a node; sizes asserted)
//   hull/quorv_hull2d.h      HullBuilder2D: Build (0; -1 unusable input; 1 inconsistent), FirstEdge
//                            / NextEdge (outside on the left); points not finite or beyond ±1e18
//                            take no part
//   keyframer/quorv_key_framer.h CQuorvKeyFramer: Record, Advance, FindKey, StoreKey, ReleaseKeys;
//                            per body a circular list of keys in frame order with a cursor, in the
//                            CQuorvKeyPool of quorv_key_pool.h (records by index, 64 then doubling,
//                            a free list reused first)
//   actuators/actuator_mesh.h CActuatorMesh (the soft actuators' rewritable mesh: Create,
//                            Release, Lock / Unlock, SetBounds / GetLocalBounds (changed once),
//                            GetRenderAtoms (one atom; none without shader or buffers),
//                            BuildTube, WriteRing, BuildHangingRope (0 and nothing written when the
//                            counts no longer fit the tube), BuildGrid, CreateTriangleList,
//                            RayTest, IsSeeThrough / IsShootThrough, RayVsHangingRope, RectRatio;
//                            meshes without triangles or beyond 65536 vertices refused), SinApprox;
//                            the glass's operations (actuator_mesh_crack.cpp): BuildCrackPattern
//                            (the longest edge halved, one rand() per split; 0 and unchanged when
//                            the buffers cannot hold it), CollectTrianglesInSphere, RemoveTriangles
//                            (into the shard region below the live end) over the neighbour table
//                            (kBorderEdge, kRemovedNeighbour) and the freed bits
//   meshedit/mesh_edit.h     CMeshEdit (the crack build's editable mesh: rings in one pool, removed
//                            slots reused) and meshedit/edge_heap.h CEdgeHeap (longest edge on top)
//   actuators/glass/actuator2_glass.h CActuator2_Glass ("Actuator2_Glass"): the breakable pane
//                            (Rebuild: two triangles and a box proxy; BreakInSphere, HitAtRadius,
//                            Activate; shards of three particles flown, rested, shrunk and freed
//                            by the post-step, each kept where it came to rest as a piece of the
//                            pane's fracture node (path step "fracture"); pieces held to 1-21845,
//                            step counts to 16 bits; a pane whose crack build failed breaks
//                            nothing), GlassShard, GlassNeedsCrackLayout
//   actuators/rope/actuator2_rope.h CActuator2_Rope ("Actuator2_Rope"): a rope joint between the
//                            bodies at the ends and a sagging tube redrawn once per frame; cut for
//                            good by Activate (or a hit) when shootable, a hit on one that is not
//                            pushes the bodies it holds; an end whose body went is unbound
//   actuators/legacy/actuator_legacy.h CActuator ("Actuator"): the first-generation node (kinds 1
//                            rope, 2 ball-socket, 3 slider / elevator, 4 hinge, 5 rope-ex, 7
//                            push-warp; SetKind defaults, 37 members of their own, Rebuild,
//                            RebuildMesh, PostStep, Activate, ElevatorMove)
//   actuators/legacy/actuator_mgr.h CActuatorMgr ("actuator_mgr", CActuatorMgrIface): kinds 1, 5
//                            and 7 replaced by their second-generation nodes after a load
//   actuators/ropeex/actuator2_ropeex.h CActuator2_RopeEx ("Actuator2_RopeEx"): a rope object
//                            between the ends drawn as a tube once per frame; Activate cuts end 1
//   ropeex/quorv_ropeex.h    CQuorvRopeEx (CreatePhysObj(PHT_ROPE) / CreateRopeEx): n capsule
//                            bodies on n + 1 ball joints; UpdateAnchors re-anchors moved ends;
//                            Cut, RayTest, ApplyImpulse (hit segment, joint n cut); an end whose
//                            body went is held in the world
//   actuators/cloth/actuator2_cloth.h CActuator2_Cloth ("Actuator2_Cloth"): a sheet of particles
//                            on rigid links hanging from its top row, a box proxy that wakes it,
//                            shots that throw a triangle's particles; the mesh rewritten over the
//                            grid of the last build
//   actuators/actuator_sheet.h RectPointTM, RectMoveCorner, SheetRayPick, CloneSheet: the points,
//                            ray test and clone of the rectangular actuators (glass, cloth)
//   actuators/fracture/quorv_fracture.h CQuorvFracture ("QuorvFracure"): separately placed pieces
//                            (AddPiece, AddTrianglePiece), one render atom each, bounds in the
//                            node's frame, "piece_count" for the console
//   agent/quorv_agent.h      CQuorvInterface_Agent (a CPhysAgentAI and a CQuorvPointTracker; made by
//                            CreatePhysObj(PHT_AGENT) disabled, by CreateAgentMover enabled): an
//                            upright capsule (category 0x10) and a sensor box as its bodies, a
//                            pre-step and a post-step listener (PreStep places the bodies,
//                            StepMovement moves); modes 0 stopped, 1 path (SetPath, AddPathPoint:
//                            0 for a point not finite or beyond +-99999; Bezier pieces, look-ahead
//                            speed limit, corner cutting round category-2 static bodies), 2
//                            direction, 3 arrived (turning to the final facing), 4 following (a
//                            handle: a destroyed target leaves the velocity), 5 clipped move; event
//                            bits 1 finished, 2 blocked head-on; FinalMove (walls from the sensor's
//                            cached kind-17 walls and kind-16 posts, ground from its cached ground
//                            primitives, the fall lowered once per move, the turn at the turn rate,
//                            the slope)
//   playermover/quorv_player_mover.h CQuorvPlayerMover (a CPhysAgentPlayer and a
//                            CQuorvPointTracker; CreatePhysObj(PHT_PLAYER), CreatePlayerMover with
//                            its Init): sensor sphere, box and character ellipsoid (mass 40) as its
//                            bodies, three listeners (PreStep: input and placement; ProbeGround:
//                            five rays down and one up against the sensor's cached primitives, the
//                            support contact with depth + 200 into the cache, agents' separation
//                            contacts, the override box; PostStep: the read-back, move states,
//                            height smoothing, interpolation); ContactCallback / OnBodyContact
//                            (contacts refused by category, the support contact driven at the move
//                            velocity); RayPlaneDistance
//   trace/quorv_ray_primitive.h RayPrimitiveTest (a world primitive against a unit ray: distance
//                            and normal), PointSegmentDistSq
//   agent/quorv_agent_slide.h AgentClippedSlide, AgentSweepCircle: a circle's clipped move against
//                            vertical walls in x and z (t_agent_wall; 4000 hits at most)
//   agent/quorv_point_tracker.h CQuorvPointTracker: the movers' probe table (t_agent_probe); an index
//                            outside the table answers 0 and changes nothing
//   agent/quorv_bezier_param.h BezierParamAtLength (1.1 past the piece's end; Newton steps to 0.01),
//                            BezierPieceLength
//   agent/quorv_path_node.h  t_path_node: the context's path-node pool (GetPathNodePool)
//   particles/quorv_particle_system.h CQuorvParticleSystem (made, stepped and deleted by the
//                            context: Init, Free, AddParticle (-1 past 32768 slots), RemoveParticle
//                            (the last one trims free slots), links of kinds 1 rigid, 2 minimum,
//                            4 soft minimum, SetParticleVelocity, FreezeAll / WakeAll,
//                            TestAndClearTouched; Step: Verlet, the context's contact planes,
//                            pairs through a hash grid, relaxation, sleep; profile entries 12-16;
//                            DebugDraw)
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
