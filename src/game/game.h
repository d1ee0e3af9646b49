// What the game frame offers the engine. Its imports are in game_imports.h.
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
// Stand-ins:
//   game_stand_in.cpp        "game_server", "game_client" (CGameIface): time 0, never running, events
//                            accepted and dropped, console output dropped (the log has it)
#pragma once
