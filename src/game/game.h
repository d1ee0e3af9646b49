// What the game frame offers the engine. Its imports are in game_imports.h.
//
// Process: the program's main calls CorvaneMain, which runs RunCorvane on a
// CGameStub: the DirectX check, the user folder, the splash, the stub's Init
// (kernel, main window, core, launcher, render device), the processor and
// graphics checks, the editor-mode question, the intro movie, then the
// game-play game's run; the stub's Shutdown takes it all down again.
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
//   startup/splash.h          GetSplash, ShowSplash: the process's splash window
//   util/localized_string.h   GetLocalizedString: the core's string-table text, "undefined lstr" without
// Stand-ins:
//   game_stand_in.cpp        "game_server", "game_client" (CGameIface): time 0, never running, events
//                            accepted and dropped, console output dropped (the log has it)
#pragma once
