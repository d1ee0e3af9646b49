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
//                file and the game time (an Error when it fails).
#pragma once
