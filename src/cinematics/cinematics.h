// What scene animation and cinematics offer the engine. Each header named
// here holds the operations with their one-line contracts. Imports:
// cinematics_imports.h.
//
// Lifecycle: static initialisation enters every track class in the list of
// parameter kinds; at start-up the core link list registers one core factory
// per kind and one per sequence plug-in. A controller (a helper scene object
// owned by a sequence) binds its entity class in its constructor and builds
// its tracks from the definition (InitParams) before its record is read; the
// sequence evaluates it every frame at its time (PreUpdate, UpdateAtTime,
// PostUpdate), and the tracks' values are written through configuration
// paths with the controller as the start object. Transform tracks build
// their curves on first use after a change. Everything runs on the main
// thread: the scratch n-tuple the controllers evaluate into is shared.
// Sequences register with their scene's manager (CScene::GetAnimSeqMgr) when
// made; the client game calls ISceneSequenceMgr::Update after each frame in
// which physics stepped, and passes Escape (action 10004) as the skip.
//
// Key tracks (params/):
//   anim_param.h        CAnimatableParam: the 25 operations of every track (Init / Write of the
//                       key track record, Clone, keys by exact time, selection, GetValue into item
//                       0 of an n-tuple, SetKeyValue, name, UI widget, property info);
//                       kKeySelected is the editor's bit, never written
//   anim_param_keyed.h  CAnimatableParamKeyed<TKey>: the sorted key list (equal times in the order
//                       they came) and the operations over times and flags, the record's frame,
//                       FindKeyPair; t_anim_key (value, time, flags)
//   anim_param_scalar.h CAnimatableParamFLOAT, INT, ENUM, BOOL, STRING (GetStringAt, GetKeyString,
//                       GetKeyPair), COLOR (t_color_key): factory names, defaults and blends in the
//                       header's table; single-precision blends, INT rounded ties to even
//   anim_param_tm.h     CAnimatableParamTM ("animatable_param_tm", t_tm_key): GetMatrix,
//                       GetVelocity, GetAcceleration, GetDistanceToNextStop (1e9 without a stop),
//                       SetSpeedAtEnds, BuildCurves, Linearize; GetValue as one text or 16 floats
//   anim_param_kinds.h  AddAnimParamKind, IsAnimParamKind, RegisterAnimParamKinds, MakeAnimParam (a
//                       name that is no kind never reaches the core; EAnimParamRefusal says why
//                       nothing was made)
//   string_keys.h       ForEachCrossedKey: a string track's keys in [from, to), walked in place
//   key_search.h        FirstKeyNotBefore, FindKeyAt, InsertKeySorted, FindKeyPair, KeyBlendFactor
//                       ((t - t0) / (t1 - t0 + 0.00001) in single precision)
//   track_record.h      ReadTrackHead (a negative count is refused), WriteTrackHead, ReadTrackInt,
//                       ReadTrackFloat (numbers a float holds finitely), ReadTrackText;
//                       kTrackReserveBound (keys reserved before they are read)
//
// Curves (curves/):
//   bezier.h            BezierCubic, BezierQuadratic, BezierEval (any degree, order 0 or 1),
//                       BezierSpeed, SplineArcLength (5-point Gauss-Legendre), HermiteEase: free
//                       functions over float arrays, shared with the vehicle planner
//   tm_curves.h         CTMVectorCurve (positions, scales: the 1-4-1 spline, stops, arc lengths,
//                       DistanceToNextStop), CTMRotationCurve (squad with stops), FindCurveSegment,
//                       CurveSegmentParam
//   tm_quat.h           the transform track's quaternion convention: TMQuatFromMatrix,
//                       TMQuatToMatrix, TMQuatInverse (zero for zero), TMQuatLog, TMQuatExp,
//                       TMQuatSlerp (never flips); not the foundation's transposed QuatToMatrix
//
// Controllers (controllers/):
//   animatable_base.h   CAnimatableBase (parent CHelperObject): t_param_entry (track, path and its
//                       items), InitParams from the entity definition, the 27 controller operations
//                       (SetEntityClass ... OnDetach), OnChanged (a hook of its own), the controller
//                       record (Init / WriteRecord: version, scene-object record, tracks by factory
//                       name and name; "default_layer" after a read), CopyFrom; no Clone
//   animatable_targeted.h CAnimatableTargeted: the target by handle and by name (resolved in
//                       PostSceneLoad, "undefined anim target"), CopyFrom, the targeted record,
//                       ProxyTarget (writes without target succeed, reads fail "%s: undefined
//                       target"); CloneController
//   ctrl_visibility_position.h CAnimationCtrlVisibility ("animctrl_visibility": "visible"),
//                       CAnimationCtrlPosition ("animctrl_pos": "posx".."rotz", scale kept);
//                       DecomposePlacement, ComposePlacement, TargetPlacement,
//                       AccessPlacementMember (shared with the movement controller)
//   ctrl_entity_event.h CAnimatableEntityEvent ("animctrl_event"): keys "object;event[;values]" fire
//                       once as the time crosses them; ExecEvent
//   ctrl_entity_properties.h CAnimatableEntityProperties ("animctrl_entityprop"): tracks of a chosen
//                       entity class, paths handed to the target
//   ctrl_cine_cam.h     CAnimatableCineCam ("animctrl_cine_cam": "time_offset", "fov" in degrees by
//                       proxy): applies its cinematics camera at max(t + time_offset, 0)
//   ctrl_cine_actor.h   CAnimatableCineActor ("animctrl_cine_actor": "cinematics_id", "time_offset",
//                       "pos_offs*"): plays the named actor's graph node "actor_cinematics" on its
//                       model's sequencer with "cinematics_time"; stops on the actor's or model's end
//   ctrl_cam_info.h     CAnimatableCamInfo ("animatable_camera_info": "Camera info" keys name cameras;
//                       "fovx", "fovy" degrees): its own camera "$<sequence>:animated_caminfo" (never
//                       saved, never mapped) stored while attached, unstored before it is deleted
//   ctrl_camera_selector.h CAnimatableCameraSelector ("animctrl_cam_selector": "camera_id"): GetCamera,
//                       the named camera description or null (any other kind of object: null)
//   controller_kinds.h  AddControllerKind, IsControllerKind: the scene factory names of controller
//                       classes; a sequence record makes nothing whose name is not in the list
//
//   ctrl_scene_params.h CAnimatableSceneParams ("animatable_scene_params": sixteen accessor members on
//                       the owning scene's sun settings and atmosphere; "sun_dir*" and "water_*" always
//                       fail), CAnimatablePostprocessFX ("animatable_postprocess_fx": paths from the
//                       core itself); CAnimatableLookBase (no target, the braced record)
//
// Sounds (sound/):
//   ctrl_play_snd.h     CAnimCtrlPlaySndBase, CAnimCtrlPlaySnd ("animctrl_play_sound"),
//                       CAnimCtrlPlayVoice ("animctrl_play_voice"): four channels ("Sound 0".."Sound 3"
//                       keys crossed in [last, t) replace the channel's sound; voice lines after their
//                       subtitle), "volumeN" / "pitchN" to live sounds, a jump back stops all; the key
//                       check ("Undefined sound-ID")
//   ctrl_character_snd.h CAnimCtrlCharacterSnd ("animctrl_character_snd"): "Say" (the last key of an
//                       update, 3-D at "Bip01 Head", cone every update, lip-sync) and "PlaySound" (at the
//                       bone of "playsnd_channel"); runs only between activation / play and stop
//   scene_sound.h       SceneSoundSystem, CKeptEmitter (a one-shot used only while its handle
//                       resolves), ShowSubtitle (the add_subtitle hook), CheckWaveFile
//   scene_sound_flags.h the creation flags 514, 523, 525, 781 by name
//
// Bones (bones/):
//   ctrl_bone.h         CAnimatableBone ("animctrl_bone"): one bone's translation, rotation (degrees)
//                       and scale (not positive: 1) through a bone controller; "bone_id" binds late;
//                       PreUpdate invalidates the pose caches
//   ctrl_attachments.h  CAnimatableAttachements (slots of bone, offset, model from the core's model
//                       cache; IsModelNameInside refuses names leaving the models folder),
//                       CAnimatableAttachementsHuman ("anim_attachements_human": hand slots, shot
//                       counters firing the weapon_muzzle_effect hook at the weapon's "muzzle")
//
// Edit view (editview/); the property list it fills is the editor's (cinematics_imports.h):
//   anim_seq_edit_view.h CAnimSeqEditView (the sequence's second base, no object of its own): groups
//                       by target name in name order, FillPropertyList, SelectKeys, the name set; the
//                       questions about controllers whose target is gone
//   key_property_desc.h MakeKeyPropertyDesc: the nine widget kinds of a track's UI widget text
//   anim_key_binding.h  CAnimKeyBinding: a key property value's accessor (the track at the key time;
//                       fails while the time is -1) and its change notifications
//
// Characters (characters/); their walkers and facial drivers come through the hooks of
// cinematics_imports.h:
//   aim_params.h        ParseAimParams (look-at and aim texts: enable, quoted name, four numbers,
//                       nine parts for look-at weights) into WalkerAimState; a failed parse changes
//                       nothing
//   animatable_observing.h CAnimatableObserving: a targeted controller that observes its target
//                       (OnTargetDestroyed once, while the target is whole); records break lines
//                       after the braces
//   animatable_path.h   CAnimatablePathBase: the "position" transform track, m_speed_at_start /
//                       m_speed_at_end / m_drawpath (OnChanged after the load and after a path
//                       write), AccessPlacement (one text of 16 "%f" or 16 floats)
//   ctrl_object.h       CAnimatableObject ("animctrl_object"): places the target on its path
//   ctrl_character.h    CAnimatableCharacter ("animctrl_character"): drives the target's walker
//                       along the path while it plays; the agent's own control is off meanwhile
//   ctrl_movement.h     CAnimatableCharacterMovement ("animctrl_character_movement"): position
//                       members (target required, rotation gives unit scale) and the biped movement
//                       graph kept loaded in the target's sequencer; MetaSequencerOf
//   ctrl_facial.h       CAnimatableCharacterFacial ("animctrl_character_facial"): sixteen facial
//                       channels, "sentence" and "lookat" keys fired as time crosses them;
//                       AcquireFacialDriver (the target's own driver, else a new one that loaded)
//
// Sequences (sequence/):
//   anim_sequence.h     CAnimationSequence ("anim_sequence", entity class "animation_sequence"): the
//                       23 operations (controllers owned, SetTime's three passes, Update's end and
//                       pre-end rules, Play / Pause / Stop / Rewind / Skip), the commands "Play",
//                       "Stop", "Pause", "Rewind" (exact case, answer bool true), the sequence record;
//                       unregisters only from a manager whose handle still resolves
//   anim_seq_mgr.h      CAnimationSeqMgr ("anim_seq_mgr", never saved): Update (dt 0 first and for
//                       time going back; CE_ANIM_SEQUENCES_STARTED / _STOPPED by the camera state at
//                       the end), GetControllerClasses, GetCineCamera, SkipAll, IsAnyPlaying,
//                       PostRead (playing sequences Pause + Play); answers ISceneSequenceMgr
//                       (PassInputAction = SkipAll, GetActiveCamera = GetCineCamera, Update)
//
// Cameras (camera/):
//   camera_info.h       CCameraInfo ("camerainfo", object kind 6, answers ICameraDesc): SetPlacement /
//                       GetPlacement (target 10 units along the view axis), GetViewMatrix, fields of
//                       view in radians (GetFovY falls back to fovx), the record (versions 0-3 read,
//                       3 written; 0 or lower with an information box), Draw (the mesh under the
//                       world matrix); CameraPlacementMatrix
//                       (zero side and up when looking straight up or down)
//   camera_mesh.h       the camera mesh (29 position-and-normal vertices, 96 16-bit indices) and box
//
// Cinematics objects (cine/):
//   cine_objects.h      CCinematicsObjBase (the mark of cameras and actors), CCinematicsSeq ("cine_seq":
//                       one INTEGER read, INTEGER 1 written)
//   cine_camera.h       CCinematicsCamera (fov, GetFovY = fov / 1.3333334, ApplyAt, Evaluate, SetFov
//                       ignoring 0 or less; never cloned), CCinematicsCameraFree ("cine_cam_free", one
//                       owned CAnimSequence), CCinematicsCameraTarget ("cine_cam_target", camera and
//                       target sequences); records with embedded sequences in the animation lexer
//   cine_actor.h        CCinematicsActor ("cine_actor"): the graph loaded through the core's
//                       meta-animation server on reading ("error loading \"%s\"", still read),
//                       Validate, ActorFolderOfStream (an empty folder: the stream's own)
//
// Trajectories (trajectory/):
//   trajectory.h        CTrajectory ("trajectory", object kind 2, never mapped): keys in local space
//                       handed over in world space (t_key_record), evaluation by parameter and by
//                       length, Build (0: not built, then first key, zero derivatives and lengths),
//                       cached bounds, the record (keys at times index - 1)
//
// Sequence plug-ins (plugins/):
//   anim_seq_plugin.h   CAnimSeqPluginBase (GetName, ProcessController), CAnimSeqPluginTest
//                       ("animseq_plugin_test"), CAnimSeqPluginSpeedLinearize
//                       ("animseq_plugin_speed_linearize")
#pragma once
