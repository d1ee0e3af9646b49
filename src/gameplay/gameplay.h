// What the game-play library offers. It needs nothing beyond the game frame
// and the libraries before it.
//
// custom_game.h  CCustomGame (CClientGame; "CCustomGame"): the game-play game the start-up runs,
//                installed at static initialisation through SetGamePlayGameFactory. It owns the
//                one CUIMgr (GetUIMgr, the path step "ui"): Init and CallMainMenu as the main loop
//                begins; raw input and actions to the UI first (handlers on stacks 6, 7, 8), the UI
//                drawn after the post-render hook (stack 10). It answers CGamePlayIface (running =
//                simulation running and not paused; no player profile). Script functions
//                "LoadMission" (string scene, optional numbers chapter and level) and "ExitMission"
//                set a request that the next Frame carries out: load the scene, make it current,
//                BeginSimulation, the start view (StartView: the level's "camera_start"),
//                C_LoadFinished (a scene that does not load: an Error and
//                C_MainMenu) / end the simulation, let the scene go, C_MainMenu. Its own progress
//                keeper: F5 writes and F9 loads <user folder>\SAVES\quick.save, each logging the
//                file and the game time (an Error when it fails). It binds the settings on its
//                own script, answers the difficulty factors, the blood code (SetBlood raises
//                C_EnableBlood / C_DisableBlood there) and steps the automatic music (UpdateMusic).
// custom_game_settings.h  CCustomGameSettings: the 46 script globals of the rules game in binding
//                order with their defaults; the difficulty factors (table value of "difficulty",
//                1.0 outside 0..3, with the per-level factor), IsBloodEnabled / IsGoreEnabled and
//                StepMusic (→ the music event to raise, or null).
// custom_game_profile.h  CCustomGameProfile (CBaseObject, CPlayerProfileIface): the player's
//                profile the game owns: current chapter and level, the highest chapter, the
//                default bindings (GetBindings); no save records yet (reads, writes and save
//                requests answer 0).
// hud/custom_hud.h  CCustomHUD (CBaseObject; "CCustomHUD"): the HUD the game owns, its operations
//                in their final order with neutral bodies (Init 1, input never consumed, never
//                visible).
#pragma once
