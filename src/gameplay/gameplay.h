// What the game-play library offers. It needs nothing beyond the game frame
// and the libraries before it.
//
// custom_game.h  CCustomGame (CClientGame; "CCustomGame"): the rules game the start-up runs,
//                installed at static initialisation through SetGamePlayGameFactory (and the
//                core's factory "custom_game_client", kFactoryName). It owns the
//                one CUIMgr (GetUIMgr, the path step "ui"), the profile, the HUD and three
//                game-play cameras. Raw input and actions go to the UI first (handlers on stacks
//                6, 7, 8), the UI draws after the post-render hook (stack 10). It answers
//                CGamePlayIface (running = simulation running and not paused) and the NPC
//                library's CCustomGameIface (the difficulty's ammunition factor).
//                Game flow: script functions "LoadMission", "ExitMission", "MissionComplete",
//                "EnforcedMapLoad", "SetPerLevelDifficulty", "ScheduleCredits", "ScheduleEpilog"
//                (and RequestLoadSave, RequestSave) set one request (ERequest 0..9) that the next
//                Frame carries out before the client game's frame; a loaded level (C_GameMenu 1,
//                BeginSimulation, the start view) waits paused behind the press-fire screen
//                (request 9) until action 2000 (C_GameMenu 2, the music and difficulty events);
//                a failed load goes back to C_MainMenu. ProcessGameEvents writes a pending save
//                and steps the automatic music and the game-saved message; BeginSimulation /
//                EndSimulation start and end the rules state, the HUD, the music and the profile;
//                DrawLoadingScreen draws the loading and press-fire screen; Render leaves the
//                scene out unless a level plays with no request but a save pending. Direct start
//                (SetDirectStartFile, SetDirectStartScene) loads the level as the loop begins and
//                passes the press-fire screen by itself; its exits quit the loop.
//                Queries through the current scene: TestVisibilityLine (modes 0 and 1),
//                RayQueryHit, TestLineFromObject; SetCustomCamera / PopCustomCamera. Options the
//                profile sets (sounds, music, EAX, volumes, subtitles, autoswap) write their
//                globals and reach the sound system; PlaySoundAt / PlayGameSound play at its own
//                point. The white texture (a missing file: an Error) and the sniper scope views
//                (GetSniperScopeTexture). Saves (custom_game_saves.cpp): RequestSave, SaveGame
//                (a new name in <user folder>\saves, the 512 x 384 picture of GrabScreen, the
//                replaced record's files deleted), the game-state block (WriteObject / ReadObject;
//                "CCustomGame::Init: syntax error"), IsLoadingAutoSave, "AutoSave"; F5 / F9
//                (ProgressSave / ProgressRestore) through the profile with their refusals.
//                The rules state, saved with the game ("bullet_time" readable and writable; the
//                nested records and the keyed maps as embedded members): bullet time
//                (SetBulletTime, SetCustomTimeScale, UpdateBulletTime: drives "time_scale"),
//                the screen plane (StartScreenPlane, RenderScreenPlane after the UI's level
//                frame), the dead camera (BeginDeadCamera, StopDeadCamera on the pushed
//                controller), on-screen timers and counters (AddScreenTimer, AddScreenCounter,
//                UpdateScreenTimers → "OnScreenTimer" / "OnScreenCounter" / "OnScreenBodyCounter"
//                on the level object), the epilog (StartEpilog after C_RunEpilog, RenderEpilog)
//                and the credits (PrepareCredits, RenderCredits), with their script functions.
// custom_game_records.h  The rules' saved records (registered as "CCustomGame::t_..._ctx") and
//                CCustomGameRecordMap, the keyed container of timers and counters (a bad count or
//                record fails the read with whole records kept).
// custom_game_settings.h  CCustomGameSettings: the 46 script globals of the rules game in binding
//                order with their defaults; the difficulty factors (table value of "difficulty",
//                1.0 outside 0..3, with the per-level factor), IsBloodEnabled / IsGoreEnabled and
//                StepMusic (→ the music event to raise, or null).
// custom_game_profile.h  CCustomGameProfile (CBaseObject, CPlayerProfileIface, CGameProgressKeeper):
//                the player's profile the game owns: progress, save records
//                (custom_game_save_records.h: indices, names, menu lines), inventories carried
//                between missions (StoreInventory / ApplyInventory), bindings (SetActionButton,
//                GetKeyNameForAction) and options; LoadProfile / SaveProfile of
//                <user folder>\player_profile (records outside <user folder>\saves dropped).
// ai/custom_ai_scene.h  CCustomAIScene (CBaseObject, CCustomAISceneIface; "CCustomAIScene"): each
//                scene's AI scene, made by the scene plug-in "ai_scene" (a scene-link factory); the
//                game's GetAIScene / GetPlayer reach the current scene's. The registry of objects
//                with a sensation part by scene-object name (byte order; a live duplicate is refused
//                with "AI Scene: Registration of registered Custom Object '%s'!!!"), the player,
//                relationships keyed (side a << 16) | side b, GetPotentialTargets,
//                GetAgentsInRadius, GetAgentsFollowing, cover posts (AddPalpost, GetUsablePalposts
//                through a point tree built on first use), the blackboard (GetBoardValue,
//                SetBoardValue; the game's "board.<name>" paths), BeginSimulation / EndSimulation
//                / Clear / Update with the level. Saved: the flag, the blackboard (a bad count or
//                entry fails the read, leaving it empty) and m_player_health_change.
// object/custom_object.h  CCustomObject (CSerializableObject, CCustomObjectIface; "CCustomObject"):
//                the sensation-and-damage part, every owner's part from start-up
//                (InstallCustomObjectFactory through SetCustomObjectFactory). 27 globals and 7
//                events on the owner's script, 7 script functions on the owner (EnableSensation,
//                GetDistance, LinkToObject, UnlinkFromObject, IsLive, IsFighting, GetRelationship),
//                the sensation mask and its mark (runtime flag 0x10000000 of the owner's scene
//                object), registration with the AI scene, MakeDamage (damage event type 24,
//                delivered at once to NPCs, posted to other owners, a core game-object event to
//                objects without a part; then the push), RaiseOnTakeDamage, NotifyBulletFlyBy and
//                ComputeBulletFalloff.
// hud/custom_hud.h  CCustomHUD (CBaseObject, IGameObserver; "CCustomHUD"): the HUD the game owns.
//                Init (each level start) observes the game and reads DATA\SCRIPTS\GUI\hud.script
//                (LoadLayout → 0 silently without the file, 0 with "CCustomHUD: syntax error in" on a
//                syntax error; pictures through the UI's draw layer, a failed one reported and kept
//                as 0); Done (each level end) lets the observer and every picture go, empties the
//                pickups and subtitles; Reset ("RestartHUD", before a save loads). WriteObjective,
//                WriteLocation, SetBossHealthBar, SetUseIcon, Show, ShowFPS, IsVisible; game event
//                1005 (payload: a string-table key) adds a pickup message (six at most). Its records
//                t_bosshealth_ctx, t_objectives_ctx, t_location_ctx travel with Write / Read (the
//                boss by its scene object's name: the reading context is an ISceneObjectFinder).
//                Render, the input operations and the subtitle list are still neutral.
// ai/ai_scene_bullets.h  CAISceneBullet ("CCustomAIScene::t_registered_bullet") and the AI scene's
//                bullet list with its saved form (a bad count or bullet fails the read, whole
//                bullets kept); CCustomAIScene::RegisterBullet / UpdateBullets (each frame from
//                Update: clipped at the world box, traced, 2000 units at most, ricochets off
//                surfaces whose AI material reflects bullets, once) / ProcessBulletHit (damage
//                from NPC and player shooters only, impact effects).
// ai/custom_fight_manager.h  CCustomFightManager (CBaseObject, CCustomFightManagerIface;
//                "CCustomFightManager"): each scene's fight manager, made by the scene plug-in
//                "ai_fight_manager" (a scene-link factory); the game's GetFightManager reaches the
//                current scene's, BeginSimulation / EndSimulation bind and drop its waypoint data.
//                ReserveWaypoint (0 outside the waypoints), GetNearestOpponents,
//                TestIfPositionIsInOpponentFOV, TestIfOpponentSeesAgent, FindNearestFirePosition,
//                GetWaypointFitness / GetLocationFitness (distance-weighted over the surrounding
//                waypoints), TestIfExistWaypoint, TestIfObjectInAgentArea,
//                GetPlaceForStepOutFromCover, TestIfPalpostIsUsable, TestPalpostSides,
//                GetBestNavigWaypoint / GetBestPalpostLocation / GetBestLocation into two static
//                candidate lists of 32; each with its counter "CCustomFightManager_<name>" in "AI".
// ai/fight_visibility.h  The visibility modes' waypoint filters (SearchFilterForMode,
//                FitnessFilterForMode) and the waypoint searches' adapter (VisibleByFilter).
// ai/bullet_traces.h  TraceBulletSegment / TraceBulletRay (2000 units): the first hit of a scene, an
//                agent's retraced against its parts (naming the bone), and the shoot-through
//                objects before it as further hits.
#pragma once
