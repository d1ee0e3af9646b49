// What the animation subsystem offers the engine. Each header named here
// holds the operations with their one-line contracts. Imports: anim_imports.h.
//
// Lifecycle: static initialisation enters every graph kind (the node and
// input kinds a .manim file may name) in the graph-kind list and the
// meta-animation server in the core's constructor table. At start-up the core
// makes the server ("manim_server": its configuration script runs at once)
// and, through the core link list, registers one core factory per graph kind;
// at shutdown it deletes the server. Graphs are read on their first Load,
// shared by reference count and deleted with their last Release. The pose
// buffer is made by its first user and freed by its last. Everything runs on
// the main thread: the pose buffer and the command list of FireCommands are
// process-wide and unlocked, so graphs are never evaluated at once.
//
// Meta-animation graphs:
//   manim_node.h     CMAnimNode (the 20 virtual operations of every node kind; ReadBlock and
//                    ReadTimingField read the fields all kinds share; events: FireNotifies,
//                    FireOnTime, FireCommands; GetRuntimeNodes), CMAnimNodeBinding,
//                    CMAnimLinkTarget (bones by name, their parents, their bind-pose keys), CMAnimRuntimeContext,
//                    CMAnimEventTarget, CMAnimEvalCtx,
//                    CMAnimWalkPhase, EMAnimNodeType
//   manim_input.h    CMAnimInput ("input": constants, noise, waves, variables, remap, binary
//                    operations; Eval → 0 and a zero result without a value) and CMAnimInputCurve
//                    ("input_curve": a Hermite curve over its keys, repeating with its last key's time)
//   manim_ctx.h      CMAnimCtx (one graph: Init reads a .manim stream, refusing a name that is no
//                    graph kind before anything is made; Link once; name lookups without regard
//                    to letter case) and CMAnimServer ("manim_server", CMAnimServerIface: Load
//                    shares a graph by name, Release, Dump; the two foot-bone settings)
//   manim_command_track.h  CMAnimCommandTrack: the commands of a node's "commands" annotation;
//                    Collect delivers at most one period of commands, none for a period of 0
//   manim_kinds.h    AddMAnimGraphKind, IsMAnimGraphKind, RegisterMAnimGraphKinds
//   manim_stream.h   CMAnimNodeStream ("manim_stream": one sequence over a frame range and loop
//                    style, weight maps, constraints, in-place bone, extracted motion, OnFrame,
//                    foot analysis)
//   manim_blender.h  CMAnimNodeBlender ("manim_blender": the weighted sources, per-object weights
//                    in the binding; the base of every blender kind), CMAnimNodeMorphBlender
//                    ("manim_morph_blender"), EaseCurve
//   manim_selector.h CMAnimBlenderSelector ("manim_blender_selector": one or two sources around a
//                    position on the weights' axis), CMAnimNodeBlenderMBiped ("manim_blender_mbiped":
//                    the biped blender keyed by a value), CMAnimNodeBlenderBiped ("manim_blender_biped":
//                    walk cycles on one shared phase by their foot-down tags, the foot-state output)
//                    with CMAnimBlenderBipedCtx; FindManimBracket (equal neighbours: the lower source)
//   manim_walkdir.h  CMAnimNodeBipWalkDir ("manim_biped_walkdir": six directional sources on two
//                    half-circles, one walk phase, the gait's selector; script globals
//                    "root_bone_id", "fw_weight_blend_speed", "dir_weight_damp_time") with its
//                    owner's record CMAnimBipWalkDirCtx
//   manim_switch.h   CMAnimSwitch ("manim_switch": a source by weight range), CMAnimNodeSequence
//                    ("manim_sequence": sources on a timeline)
//   manim_world.h    CMAnimNodeController ("manim_controller": translate, rotate, scale, look-at
//                    and face-to records on single bones after the mix; "worldspace" defers it to
//                    the sequencer's post-pose pass), CMAnimHumanIK ("manim_human_ik": the twelve
//                    limb bones by script-renamable names; the left arm bent to the model origin,
//                    SolveTwoJoint, RotationBetween), CMAnimNodeHumanCtrl
//                    ("manim_human_ctrl_lookat": pelvis and spine turned by shares of a clamped,
//                    rate-limited yaw towards a target, the head by a clamped yaw and pitch;
//                    TurnBody, TurnHead) with its runtime context CMAnimHumanCtrlCtx,
//                    CMAnimNodeFacial ("manim_facial": sixteen muscles on facial animations or
//                    joint turns, visemes, user visemes; answers the blender's class) with its
//                    runtime context CMAnimFacialCtx (SetModelName, SetMuscleValue, SetExpression,
//                    PlaySentence, SetEyeTargets, blinks from g_random)
//   controller_rot.h ControllerRotX / Y / Z / Axis, ControllerAboutPoint, ControllerQuatFromMatrix
//                    (the controllers' own transposed rotation form; not the foundation's)
//   biped_sampler.h  CBipedSampler, SampleLegChain (a stream's leg chains frame by frame)
//   biped.h          CMAnimNodeBiped ("manim_biped": the biped blender's walk sources, tables,
//                    dodges, actions and deaths; BuildRoleMap, SetCurrent; role matrices along the
//                    skeleton's parents; PostProcess with SolveLeg and ApplyImpacts; UpdateWalkIdle:
//                    the walk/idle state machine, the walk cycle, foot locks, the idle instance's
//                    restart and turns, the stop planner; Main: dodges, deaths, the aim and look-at
//                    state machines, the arms on the weapon, upper-body actions), CMAnimBipedCtx (its
//                    runtime context; AddImpact, AddRecoil into the shared effect pool), SolveKneePosition
//                    (any direction across the line when the knee direction gives none),
//                    KneeDirection (a knee bent backwards folded forwards: legs keep their side
//                    from frame to frame); role bones without a key stand in their bind pose
//   biped_aim.h      IsRifleStyle, GetAimYawLimits, BackAimFactor, MatrixFromDirection, AimMatrixAt,
//                    Mat44OrthonormalizeKeepX (the biped's aiming)
//   biped_blend.h    Vec3SlerpWithLength, QuatSlerpShortest, BlendLegPair, BlendFootTarget,
//                    WalkPhaseToClipTime (the biped's walking and idling blends)
//   meta_sequencer.h CMetaAnimSequencer ("anim_sequencer": graphs loaded by identifier and bound
//                    to its skeleton, instances mixed by priority into its bones; the link target
//                    and shared inputs of its graphs; FindRuntimeContext by instance or by an
//                    evaluation record)
//   manim_buffer.h   CMAnimBonePose, CManimBuffer (the shared stack of 2048 poses: AddUser,
//                    RemoveUser, GetShared; PopFrame of a frame not on top asserts in debug builds
//                    and answers 0 in release builds), BlendPoses, BlendPosesWeighted
//   manim_vars.h     CMAnimSharedInputs (a sequencer's input floats, vectors, named values and
//                    noise serial), CMAnimNamedValues, CMAnimUserVars
//   manim_tokens.h   t_manim_token, ReadManimToken / Name / Number, ReportManimSyntaxError
//   anim_math.h      ReduceIntoPeriod, AnimFastAcos, AnimSlerp, QuantizeBox (a box widened to
//                    whole units in 16 bits)
//   rotate_axis.h    RotateAxisToward (a bone matrix turned about its origin so one axis points at
//                    a point; look-at control and the biped's aiming and legs)
// Keyed animation:
//   anim_lexer.h     the animation token vocabulary (CAnimSeqLexer, CAnimSeqLexerBinary, CAnimLexerScope)
//   anim_sequence.h  CAnimSequence (Init / Write of the body; ComputeTick over the six play modes,
//                    SampleNode, ApplyToBones, ExtractSubSequence), Read/WriteAnimSequenceFile
//   anim_skeleton.h  CAnimSkeleton (Read refuses duplicate names and node ids outside 0 .. count - 1;
//                    FillBoneRecords; GetSubObject "bone" <name>), t_anim_skel_node (bone box members
//                    by name)
//   anim_bone.h      t_anim_bone (CAnimSequencer::t_bone), CAnimBoneController
//   anim_sequencer.h CAnimSequencer (Load / Save of the sequencer block with the shared skeleton
//                    key, CopyTo, LoadSequence, LookupLoadedSequence, Play, AccessMatrixCache,
//                    SetTime, GetBoneController; name lists, sequence information and the bind pose
//                    by node name: GetNodeNames, GetLoadedSequenceNames, GetPlayingList,
//                    GetPlayingNames, GetSequenceNodeNames, GetSequenceInfo, GetRootNodeName,
//                    GetChildNodeNames, Get/SetNodeLocalMatrix; the skinned mesh's IMeshBoneSource)
//   anim_engine.h    CAnimEngine ("anim_engine", CAnimEngineIface: the sequence, skeleton and mesh
//                    servers, GetSequence, Dump), ReleaseAndDelete
//   skl_weight_mgr.h CSklWeightMgr (DATA\SKELETONS\*.skl_def weight maps)
// Animated objects:
//   anim_object.h    CAnimObject (parts on bones, hierarchy boxes, bone attachments with
//                    GetBoneAttachments, LODs; model
//                    files: Init / Write, LoadModelFile refusing ".." and prefixed absolute paths
//                    and converting text models through a temporary file, CreateFromModelFile,
//                    LoadConfig), CAnimObjectPartVisitor; render atoms (GetRenderAtoms with the
//                    visibility distance, SelectLod, DetailCullNode, ListMeshesForZFill); traces and
//                    queries (TraceLine nearest or first hit, LightTrace, Collide with a
//                    t_anim_collide_query and its IAnimCollidePartSink); Clone, CreateFromMeshes,
//                    DrawNodeBoxes, CollectPartMaterialNames, GetSubObject ("skeleton");
//                    collision shapes through IAnimShapeService (anim_imports.h: read with the
//                    model, shared by name, cloned, written, DrawCollisionShapes, ReleaseCDShapes);
//                    ReleaseNavigationBuffers; ReportPartMeshObjects to an IAnimPartObjectSink;
//                    the mesh library's IMeshPartSource (MakeBoneMatricesCurrent, VisitParts);
//                    VisitParts with a CAnimObjectPartVisitor is the part walk other subsystems
//                    know as TransformParts (visitor, context, matrix);
//                    CAnimObjectMerger (CollectParts, Merge within a vertex limit)
//   anim_scene_model.h LoadSceneModelFromAnimObject: the scene's model loader (ISceneModel over
//                    CreateFromModelFile), set with SetSceneModelLoader through the core link list
//                    when the core starts; the sky dome takes its model from it
// Driving characters:
//   motion.h         the records game objects drive characters with, one header a line:
//   motion_mixer.h   CMotionMixer ("motion_mixer": eight channels of queued motions cross-faded by
//                    smoothstep; a full channel refuses with an Error; "queue <n>" path steps;
//                    entries from one pool of all mixers; Enqueue and ClearQueues made from its
//                    events run when the mixer is done), RegisterMotionMixer
//   anim_adaptor.h   CAnimAdaptor (one playable motion, neutral defaults; 4096 handles, a full
//                    table leaves an adaptor without one; blocks from one shared pool),
//                    CMetaAnimAdaptor (one graph node played as an instance of the sequencer)
//   bone_access.h    CBoneInterface (one bone of an object; the scene's INodeBinding),
//                    CBoneControllerImpl (rewrites one bone every evaluation; a weak handle to
//                    its object, the identity once it is gone), CBoneWeightTable
//
// The animation engine is made by the core from its constructor table after the scene renderer;
// sequencers are made by their owners with the engine and share the play-entry pool.
#pragma once
