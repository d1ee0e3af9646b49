# GAME_DIRECT_START on the terrain level: corvane starts headless
# (headless_run.cmake) in a copy of the staged demo folder at 640 x 480, loads
# DATA\SCENES\terrain.scn_txt, whose mission creates the terrain
# ("terrain_mgr_simple") once the level has loaded, runs ten frames of it
# through the renderer's frame and exits 0. The log holds the manager's
# construction line and the mission's report, and no Error paragraph but the
# one a level cannot avoid while it has no navigation. An input script takes
# a screenshot (F6) of the last frames, seen from the level's start camera
# (the console's "start_camera"):
# the terrain's hills show in its top eighth (the demo level alone shows only
# its sky there).
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/bmp_rows.cmake)
demo_resolution(640 480)
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\terrain.scn_txt")
set(ENV{GAME_RUN_FRAMES} 10)
file(WRITE ${work}/terrain_start.input "${start_view_input}at 8 key 64 down\n+1 key 64 up\n")
set(ENV{GAME_INPUT_SCRIPT} ${work}/terrain_start.input)
run_corvane(log red_count)

expect_lines("${log}"
    "Scene \"terrain.scn_txt\" loaded in"
    "CTerrainMgrSimple::CTerrainMgrSimple: 2226 kB occupied by caches, 4125 kB occupied by terrain grid"
    "terrain mission: terrain manager created"
    "Screenshot \"screenshot0.bmp\" saved")
expect_allowed_errors("${log}" "No AI-waypoints present")

# Rows of the top eighth with colours besides the sky's and the level's "Environment\\Clear screen
# color": the terrain's hills rise over the horizon there, where the demo level's props and the lamp's
# glow do not reach.
set(sky 7399d9)
set(clear 203850)
bmp_size(${work}/demo/screenshot0.bmp width height)
math(EXPR last "${height} / 8")
set(terrain_rows 0)
foreach(y RANGE 0 ${last} 8)
  bmp_row_colours(${work}/demo/screenshot0.bmp ${y} colours)
  list(REMOVE_ITEM colours ${sky} ${clear})
  if(colours)
    math(EXPR terrain_rows "${terrain_rows} + 1")
  endif()
endforeach()
if(terrain_rows EQUAL 0)
  fail("the frame shows only the sky and the clear colour: no terrain")
endif()
file(REMOVE_RECURSE ${work})
