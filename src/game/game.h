// What the game frame offers the engine. Its imports are in game_imports.h.
//
// Process: the program's main calls CorvaneMain, which runs RunCorvane on a
// CGameStub: the DirectX check, the user folder, the splash, the stub's Init
// (kernel, main window, core, launcher, render device), the processor and
// graphics checks, the editor-mode question, the intro movie, then the
// game-play game's run; the stub's Shutdown takes it all down again.
//
// Game base: the core makes the server game ("game_server") at start-up and
// pushes it on its server stack. A game's constructor binds its configuration
// variables, creates the event queue (2048 events), takes a pooled list for
// its input listeners, pushes its 14 named handlers on stacks 0-13, listens
// to core events and registers its script functions; its destructor takes
// all of it down again and deletes the factories it was given. Game objects
// are made through the game (CreateGameObject), simulated (AddToSimulation /
// RemoveFromSimulation) and deleted at the safe point (DeleteObject queues,
// ProcessDeletions deletes). Imports: game_imports.h (scenes, scene objects
// and game objects as the game uses them).
//
// Lifecycle: the client game creates the input system for its window
// (CWin32Input::Create), switches it on (SetActive), then creates the action
// map over it and loads the default bindings; after every loop pass it lets
// the input system sample (Update) and the action map evaluate (Update with
// the real time), and during its update it drains the device events
// (PopEvent) and dispatches the queued actions (Dispatch). Main thread only.
//
// Input:
//   input/input_records.h    t_input_event (40 bytes: type, real time, eight words by type) and
//                            t_input_action (48 bytes: binding and queued press/release record);
//                            event types, input codes, axis sources and tests
//   input/input_system.h     CInputSystem: the 14 device operations; FlushEvents pops until empty
//   input/win32_input.h      CWin32Input (registered, member "mouse_sensitivity"): keyboard, mouse and
//                            first controller of the platform layer, characters and wheel of the game
//                            window through the input hook, a ring of 1024 events (a full ring drops)
//   input/input_actions.h    CInputActions: SetActions, Update, Dispatch (oldest first to two
//                            IInputActionHandler objects, null skips), SetScreenSize, GetWheelReading,
//                            IsActionActive; at most 1023 queued records, a further one drops the oldest
//   input/default_bindings.h GetDefaultBindings: the 44 bindings a game starts with
//   input/input_event_ring.h CInputEventRing: the fixed event ring
// Editing:
//   editor/line_editor.h     CLineEditor: a line of at most 510 characters with a cursor, drawn through
//                            IGFX2DPrint with a cursor blinking every 0.8 s
//   game_imports.h           g_EditorLink (editor/editor_link.cpp): the editor's two picking switches (both off at start; lights
//                            and light-environment samples answer editor picks only while both are on)
// Console and music (the client game makes them, runs CGameConsole::kConfigScript on the console,
// draws it after the 3-D frame, and updates player and sequencer every frame):
//   console/game_console.h   CGameConsole (script globals as "CONFIG\CONSOLE\console.script" sets them):
//                            Print/PrintW (100 pooled lines, the oldest goes), OnKey (history walk; Enter
//                            runs "cls", "quit"/"exit" (the game's Quit) or the core's shell once → 1),
//                            Draw (shown or "draw_always"; the background texture requested once)
//   console/gfx2d_printer.h  IGFX2DConsole (the console's 2-D operations beyond IGFX2DPrint) and
//                            CGFX2DPrinter, both over the render device's CGFX2D
//   music/game_music_player.h CGameMusicPlayer: one streamed 2-D track (flags 13) of the core's sound
//                            system, every sound call inside the game's critical section (CGameBase::
//                            EnterCriticalSection / LeaveCriticalSection); a stack of earlier names; the
//                            end check every 0.1 s tells IMusicPlayerCallback 0; play requests answer 1
//                            without sound on the silent back-end
//   music/music_sequencer.h  CMusicSequencer: PlaySequence (0 and the music unchanged for a missing or
//                            malformed file), passes, fade-outs, pauses, interludes; state 4 (halted) for
//                            a track that cannot play or a normal sequence without tracks
//   music/music_sequence.h   t_music_sequence, t_music_track, ReadMusicSequence (never allocates by the
//                            file's count)
// Start-up:
//   startup/corvane_main.h    RunCorvane (0, or -1 when a check fails, the engine does not start, the
//                             player quits or declines editor mode), CorvaneMain (the program's start)
//   startup/game_stub.h       CGameStub: Init (1/0) and Shutdown of kernel, window, core and device;
//                             it owns the device until the core takes it
//   startup/stub_app.h        CStubApp: the launcher; InitInstance true only for "Start game" (and
//                             in a headless run, with the settings as filled)
//   startup/stub_dlg.h        CStubDlg: the launcher dialog's logic (fill, write back, resolution table
//                             with item data and separator, localised texts) on the dialog layer
//   startup/startup_checks.h  CheckDirectXVersion, CheckProcessorAndGraphics: message boxes, 1 to go on
//   startup/startup_hardware.h IStartupHardware (the checks' view of the machine), CStartupHardware
//                             (the Direct3D layer's answers), through render/gpuid
//   startup/intro_movie.h     PlayIntroMovie: "movie.exe" of the working folder, waited for; 0 when absent
//   startup/test_run.h        CTestRun: the test switches' watch of the game-play game's loop (fixed
//                             step on the virtual clock from game time 0, frame counts that quit or time
//                             out, the scripted input's frame)
//   startup/input_script.h    ReadInputScript(File): the input script's lines (at/+ frames, key, button,
//                             cursor, mouse, type, quit) → false naming the first bad line
//   startup/scripted_input.h  CScriptedInput: the CInputSystem that plays an input script frame by frame
//   startup/splash.h          GetSplash, ShowSplash: the process's splash window
//   util/localized_string.h   GetLocalizedString: the core's string-table text, "undefined lstr" without
// Game base:
//   base/game_base.h         CGameBase (CScriptObject, CGameIface; factory name "base_game"):
//                            factories (RegisterFactory: taken name → 0; the game owns them),
//                            CreateGameObject (null: no scene object, script not attached, unknown
//                            class silently, incompatible object deleted with an error),
//                            AddToSimulation / RemoveFromSimulation (0 with an error when already /
//                            not simulated; kind 10 to every object with notify), DeleteObject (→ 0 for
//                            a static or queued object) and ProcessDeletions; ScheduleGameEvent (0 when
//                            the 2048-event queue refuses), ProcessGameEvents, FlushGameEvents,
//                            QueueObjectEvent (256 at most) / DeliverObjectEvents, BroadcastGameEvent,
//                            input broadcasts (kinds 11-13) and listeners, observers (code 4); the 22
//                            handler stacks; LoadScene (a new scene the caller owns, not made current;
//                            null for a missing file, and with an error for another extension or a
//                            failed read); SpawnPrefab, CloneObject, DestroyObject, FreezeObjects,
//                            ScriptProcessGameObjects / ScriptProcessSceneObjects (→ 0 always), link
//                            infos, timed debug primitives (DrawDebugPrimitives); SaveGameState (temporary
//                            file renamed into place; 0 without a scene, nothing written) and
//                            LoadGameState (makes a scene when none; a failed read leaves no
//                            simulation), ProgressSave / ProgressRestore (0 without a keeper); the
//                            script functions "SpawnPrefab",
//                            "CloneObject", "KillObject", "BroadcastGameEvent", "SetLinkInfo",
//                            "FreezeObjectsById", "ScriptProcessGameObjects", "ScriptProcessSceneObjects",
//                            "GetTime"
//   base/game_handlers.h     CGameEventHandler (named; Handle → its answer), CMemberEventHandler, the
//                            stack numbers (EGameHandlerStack)
//   base/sim_list.h          CSimulationList: nodes kept in the objects; walks survive removals
//   base/debug_primitives.h  CDebugPrimitives: timed crosses, lines and boxes fading out, pooled records
//   server/server_game.h     CServerGame ("game_server"): Execute → 1 at once; its time, pausing,
//                            suspending, camera and reset time stop on an assertion ("server_game")
// Camera:
//   camera/camera.h            CCamera: view matrix (rows right, up, forward), fields of view (degrees),
//                              roll; position, axes, angles, frustum planes (cached per near/far), corners,
//                              box, IsValid; BuildFrustumPlanes; Read / Write the camera record of a token
//                              stream (eye and point ahead as raw floats: it reads back from binarized streams)
//   camera/camera_controller.h CCameraController: the abstract controller (Reset, UpdateCamera pure);
//                              unique names in a process-wide map (a taken name or a missing one at
//                              destruction asserts "camera_controller"), SetActive resets on change only,
//                              fields of view at or below 0 are not handed to the camera (ApplyFov)
// Client game:
//   camera/cam_3rd_person.h    C3RDPersonCamCtrl: follow mode 0 (pitch distances, blend of written
//                              distances, obstacle fitting with pull-in 0.02 / let-out 0.5, runaway
//                              reset) and free mode 1 (arrows, wheel 0..200, free-camera flag);
//                              SetTarget refuses objects that are no agent (→ 0, error line)
//   camera/cam_3rd_person_fit.h FitCameraDistance (cone sweep, 14 bisection steps; no context → full
//                              distance, fraction 1), RaiseWithClearance (no context → full lift)
//   camera/cam_follow.h, cam_1st_person.h, cam_static.h, cam_close_up.h, cam_lookfrom.h: the
//                              scene-object cameras (close-up Setup → 0 for an unknown name or vc <= 0;
//                              event 26 / 21 once at the end; look-from skips singular matrices)
//   camera/free_camera.h       IsFreeCameraActive / SetFreeCameraActive: the process-wide flag
//   client/client_game.h       CClientGame (CGameBase, "game_client"): console, camera and controller
//                              stack (PushCameraController resets; Pop → 0 when empty; path "camera" is the
//                              top), music player and sequencer, critical section; the clock (Frame: step
//                              = real elapsed x "time_scale" (0 at or below 0), never below 0 nor above
//                              0.1 s; fixed step; sound due "soundsystem_update_rate" times a second),
//                              nesting Pause / Suspend (an unmatched release leaves the count at 0;
//                              suspended: music paused, sound muted, cursor lock free, all restored),
//                              DeferCall (FIFO run by Frame, including calls queued meanwhile), Quit (the
//                              loop ends after the frame), MainLoop, Print (+ log with "log_console_output"),
//                              PrintW (never logged), the console's configuration script run on it,
//                              normalised mouse position, simulated frame rates (slept in the overlay pass;
//                              a rate at or below 0 sleeps nothing), the fast-forward display (F4)
//                              (update, input and services part) input system (SetInputSystemCreate; none
//                              without a main window) and action map; ProcessInput (console while shown,
//                              else the InputEvent handler; OnDebugKey sees all; action map dispatched),
//                              PostFrameInput (message 14 after 0.0325 s of rest), 10004 to the scene's
//                              sequences first; Begin/EndSimulation (0 for a second begin; reserved ID
//                              "game" warned), LoadLevel (failure keeps the previous scene), LoadGameState
//                              (a level load's messages; a scene it made becomes the game's own),
//                              RunStateLoop, SetGameScene,
//                              ReleaseScene, SetCameraFromStart ("camera_start" of type 6 → 1), Update
//                              (physics step unless paused, tiny step, no scene, disable_ai_update; with
//                              "enable_physics" the step, physics updates skipping 0x100000, state update,
//                              sequencer; camera and listener), the script-update list, the view points
//   client/client_game_device.cpp  Execute / ExecuteBegin / ExecuteEnd (cursor and loading-bar textures,
//                              "Debug\disable logging" set while the loop runs), the device-event callback,
//                              RecoverDevice (333 ms waits serving messages, reset, cursor re-applied),
//                              cursor services (SetCursor kept and re-applied; all answer 1 in editor mode)
//   client/client_game_render.cpp  RenderScene (request flags 3, +4 editor data hidden, post effects: kind 0
//                              damage blur, kind 1 slow motion), the overlay pass (DrawOverlay, the view
//                              callback's OnAfterScene; the scene's AI soundscape with
//                              "display_AI_soundscape"), OnDebugKey (key releases; F4/F8 in editor mode)
//   client/client_game_splash.cpp  ShowSplash (fades on the real clock; Escape ends it)
//   client/client_game_factory.cpp  "game_client": a CClientGame made on the core
//   client/sound_text_2d.cpp   the sound system's ISoundText2D on the device's 2-D layer, installed at start-up
// Camera scripts, external interfaces and the AI soundscape:
//   camera/scripted/cam_script.h CSInterpret: Load (error codes 1-9 with line and text; nothing kept on
//                              failure), Execute (label, time → position, target, roll, finished), the
//                              label queries, Reset, Read/WriteState (one block); MOVE durations x 0.9;
//                              keys sharing a time evaluate to the later key (no division by 0)
//   camera/scripted/cam_script_lexer.h CCamScriptLexer: tokens with their zero-based line; lexical
//                              errors on standard error end the input
//   camera/scripted/cam_path.h CCamPath: Kochanek-Bartels tangents and Hermite segments of 23-float keys
//   camera/scripted/scripted_camera.h CScriptedCamera: LoadCameraScript (1 with a white console line, 0
//                              with "Error: LoadCameraScript(): %s"), plays "start" from script time 0
//   client/ext/camera_mgr.h    CGameCameraMgr (key 9): six controllers, Push*/PopCamCtrl with handler
//                              stack 12, SetZoom (a time below 0 counts as 0), the ten script functions
//   client/ext/status_logger.h CStatusLogger (key 17): member "enabled"; Layout; draws every line of an
//                              object's status text stacked upward, the first on top
//   client/ext/ext_registrations.cpp the camera manager then the status logger, from one file
//   soundscape/ai_soundscape.h CAISoundscape: Add/RemoveListener, AddEmitter (0 once max_emitters - 1
//                              wait), Update (box pruning, loudness, obstruction, three overflow lines),
//                              DebugDraw; negative "max_..." values are 0 with an Error line. The client
//                              game's Update runs the current scene's soundscape after UpdateGameState;
//                              the game library installs the sound system's AI hand-off to it
// Stand-ins:
//   ui/ui_mgr.h                CUIMgr ("CUIMgr", a script object owned by the game-play game): Init (render
//                              queue, "GUI\ui.cfg", "OnCreate", DATA\SCRIPTS\GUI\*.ui, resolution; false
//                              without the script or the listing), GetControl (letter case ignored),
//                              dialogs by ZOrder as unsigned, modal dialogs, input modes (grab, ignore
//                              0.25 s), the fifteen "C_..." hooks, the thirty script functions, loading
//                              screen, user fonts, save-slot tables over CGamePlayIface's profile
//   ui/ui_ctrl*.h              CUICtrlBase and its kinds (label, paragraph, slider, menu, table, dlg): read
//                              from value-pair blocks, backgrounds held only while visible, event actions
//                              through the core's shell; a joined paragraph is looked up by name
//   ui/ui_render_queue.h       CUIRenderQueue: quads at once, texts by font -1..3 at Render (4095 bytes and
//                              4095 wide characters a frame), shadows at x + 1, y - 1 in 0xFF101010
//   ui/ui_draw.h               IUIDraw, the device and 2-D layer as the UI draws; CUIDeviceDraw over CRendDevice
#pragma once
