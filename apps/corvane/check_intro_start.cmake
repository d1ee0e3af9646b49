# GAME_DIRECT_START on the intro level: corvane starts headless
# (headless_run.cmake) in a copy of the staged demo folder at 640 x 480 with
# the physics plug-in as its physics engine (named by the demo's core.exec:
# its scenes get a simulation context, and the client advances a scene's
# sequences only after a physics step), loads DATA\SCENES\intro.scn_txt, whose mission plays the sequence
# "intro" as it begins, and runs 80 frames of 0.1 s of game time each
# (GAME_FIXED_STEP). The log holds the load and the mission's line, and no
# Error paragraph but those a level without navigation or sound obstructions
# cannot avoid. An input script takes screenshots (F6) at frames 10 and 60:
# the cinematics camera moved from "cam_intro_a" towards "cam_intro_b"
# between them, so the floor and the pillar stand elsewhere in the second
# (the rows of sky and of the clear colour below the floor stay as they were;
# the frames of a still camera are equal row for row).
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/bmp_rows.cmake)
demo_resolution(640 480)
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\intro.scn_txt")
set(ENV{GAME_FIXED_STEP} 0.1)
set(ENV{GAME_RUN_FRAMES} 80)
file(WRITE ${work}/intro_start.input "at 10 key 64 down\n+1 key 64 up\nat 60 key 64 down\n+1 key 64 up\n")
set(ENV{GAME_INPUT_SCRIPT} ${work}/intro_start.input)
run_corvane(log red_count)

expect_lines("${log}"
    "Scene \"intro.scn_txt\" loaded in"
    "intro mission: the intro plays"
    "Screenshot \"screenshot0.bmp\" saved"
    "Screenshot \"screenshot1.bmp\" saved")
if(NOT red_count EQUAL 0)
  expect_allowed_errors("${log}" "No AI-waypoints present" "no sound obstructions")
endif()

bmp_size(${work}/demo/screenshot0.bmp width height)
math(EXPR last "${height} - 1")
set(rows 0)
set(moved 0)
foreach(y RANGE 0 ${last} 16)
  bmp_row_colours(${work}/demo/screenshot0.bmp ${y} early)
  bmp_row_colours(${work}/demo/screenshot1.bmp ${y} later)
  math(EXPR rows "${rows} + 1")
  if(NOT early STREQUAL later)
    math(EXPR moved "${moved} + 1")
  endif()
endforeach()
if(moved LESS 4)
  fail("${moved} of ${rows} rows changed between 1 s and 6 s of the intro: the view did not follow it")
endif()
file(REMOVE_RECURSE ${work})
