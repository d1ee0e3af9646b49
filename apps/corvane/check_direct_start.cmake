# GAME_DIRECT_START: corvane starts headless (headless_run.cmake) in a copy of
# the staged demo folder at 640 x 480 with the core's verbose setting on,
# loads the generated demo level as its level when the main loop begins,
# begins its simulation (C_GameMenu 1 and 2), passes the press-fire screen by
# itself on the next frame (C_GameMenu 2 again), runs 30 frames through the
# renderer's frame, in which the game time moves (the run's last line gives it),
# and exits 0.
# The log must hold every expected line (the scene's sky dome takes its model
# from the animation library's loader; the hardware occlusion filter made its
# queries and collected them), none of the model lines that say a
# model node of the level did not load or a cached model was not given back
# (the level's props load through the model cache), and no Error paragraph: the
# level's waypoint set "ai_waypoints" is kept for the AI (no "No AI-waypoints
# present"), the AI sectors are built after the load ("AI-sectors subdiv build took"), and its
# lights fill the subdivision, whose validation passes. No
# menu covers the level: an input script takes a screenshot (F6) of the frame,
# opens the console (the grave key) and takes another, both from the level's
# start camera (the console's "start_camera" first, a still view: behind the
# player the view moves with its breathing); the first is a frame of the level (at
# least 64 colours, none over 60 % of it, a mean level between 12 and 243),
# the second shows the console over the top quarter (every sampled row of it
# differs) and the same frame below half (its mean colour within 1.5 of the
# first's: the characters in it breathe). The run plays in fixed steps of
# 0.01 s, so that the two screenshots show the level at the same game times
# however loaded the machine is: seven frames apart, before the guard, which
# raises its pistol once it has seen the player, moves below half.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/bmp_rows.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/frame_stats.cmake)
# The guard holds its fire: its hits on the player would redden the frames.
demo_guard_holds_fire()
demo_resolution(640 480)
# Verbose: the components log what they set up (the decal system its render buffer).
file(READ ${work}/demo/core.exec exec)
string(REPLACE "int verbose = 0;" "int verbose = 1;" exec "${exec}")
file(WRITE ${work}/demo/core.exec "${exec}")
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_FIXED_STEP} 0.01)
set(ENV{GAME_RUN_FRAMES} 30)
file(WRITE ${work}/direct_start.input
     "${start_view_input}at 10 key 64 down\n+1 key 64 up\n+1 key 41 down\n+1 key 41 up\n+5 key 64 down\n+1 key 64 up\n")
set(ENV{GAME_INPUT_SCRIPT} ${work}/direct_start.input)
run_corvane(log red_count)

set(expected_lines
    "CHLSL_Renderer: running on DX9 device"
    "Initialized occlusion query visibility filter: 2048 queries allocated"
    "Initialized post-FX render target"
    "Scene model \"SYSTEM\\sky_dome.mdl_bin\" loaded"
    "CScene::Init: scene version is 15"
    "DecalMgr: initialized render VB : 32768 verts"
    "1 prefab(s) loaded in"
    "CLMapMgr::Init): 3 io_ver, 0 n_pages, 1024 sizeu, 1024 sizev"
    "scene object(s) loaded in"
    "Object \"ai_waypoints\" loaded"
    "demo mission: OnLoaded"
    "AI-sectors subdiv build took"
    "Scene \"demo.scn_txt\" loaded in"
    "CCustomHUD: layout \"DATA\\SCRIPTS\\GUI\\hud.script\" read"
    "ui: C_GameMenu at\" 0.000 1"
    "ui: C_GameMenu at\" 0.000 2"
    "Screenshot \"screenshot0.bmp\" saved"
    "Screenshot \"screenshot1.bmp\" saved")
expect_lines("${log}" ${expected_lines})
# The press-fire screen passes by itself: the level's C_GameMenu 2 as it loads, then the gate's.
string(REGEX MATCHALL "ui: C_GameMenu at\" [0-9.]+ 2" play_menus "${log}")
list(LENGTH play_menus play_menu_count)
if(NOT play_menu_count EQUAL 2)
  fail("C_GameMenu 2 was raised ${play_menu_count} times, not twice (the load's and the gate's)\n${log}")
endif()
# Past the gate the level plays: the game time has moved when the run quits after the gate.
string(REGEX MATCH "Test run: quits after 30 frames at game time ([0-9.]+)" quit_line "${log}")
set(quit_time "${CMAKE_MATCH_1}")
string(FIND "${log}" "ui: C_GameMenu at\" 0.000 2" last_gate REVERSE)
string(FIND "${log}" "Test run: quits after" quit_at)
if(NOT quit_line OR quit_at LESS last_gate OR NOT quit_time GREATER 0)
  fail("the game time did not move after the gate: \"${quit_line}\"\n${log}")
endif()
foreach(text "Cannot load model" "mdl_not_loaded" "models still allocated")
  string(FIND "${log}" "${text}" at)
  if(NOT at EQUAL -1)
    fail("the log holds \"${text}\"\n${log}")
  endif()
endforeach()
# The scene renderer collected the hardware filter's queries in the level's frames.
string(REGEX MATCH "HW occl filter: ([0-9]+) get results" filter_line "${log}")
if(NOT filter_line OR CMAKE_MATCH_1 LESS 1)
  fail("the occlusion-query filter never collected its queries: \"${filter_line}\"\n${log}")
endif()
string(FIND "${log}" "invalid scene subdivision" invalid_subdivision)
if(NOT invalid_subdivision EQUAL -1)
  fail("the demo level's subdivision fails its validation\n${log}")
endif()
if(NOT red_count EQUAL 0)
  expect_allowed_errors("${log}")
endif()

# The first screenshot: the level as a player sees it, neither of one colour nor washed out nor
# black, and holding more than the sky and the clear colour (the props, their shadows, the ground).
frame_stats(${work}/demo/screenshot0.bmp stats)
if(NOT stats_width EQUAL 640 OR NOT stats_height EQUAL 480)
  fail("the frame is ${stats_width} x ${stats_height}, not 640 x 480")
endif()
expect_level_frame(screenshot0 stats)
math(EXPR height "${stats_height}")
math(EXPR console_bottom "${height} / 4")
math(EXPR half "${height} / 2")
foreach(y RANGE 0 ${console_bottom} 16)
  bmp_row_colours(${work}/demo/screenshot0.bmp ${y} before)
  bmp_row_colours(${work}/demo/screenshot1.bmp ${y} after)
  if(after STREQUAL before)
    fail("row ${y} of the frame with the console is the frame before it: ${after}")
  endif()
endforeach()
# Below half the same frame: the characters in it breathe, so the lower half's mean colour is
# compared, each channel within 1.5 of the frame before.
frame_stats(${work}/demo/screenshot0.bmp lower_before 0 ${half} ${stats_width} ${height})
frame_stats(${work}/demo/screenshot1.bmp lower_after 0 ${half} ${stats_width} ${height})
foreach(channel 0 1 2)
  list(GET lower_before_box0 ${channel} before)
  list(GET lower_after_box0 ${channel} after)
  string(REPLACE "." "" before "${before}")
  string(REPLACE "." "" after "${after}")
  math(EXPR gap "${after} - ${before}")
  if(gap GREATER 15 OR gap LESS -15)
    fail("below the console the frame is ${lower_after_box0}, the frame before it ${lower_before_box0}")
  endif()
endforeach()
file(REMOVE_RECURSE ${work})
