# The demo level as a player sees it with the shipped settings (post effects
# on): corvane starts headless (headless_run.cmake) in a copy of the staged
# demo at 640 x 480, loads the demo level directly (GAME_DIRECT_START), looks
# from its start camera "camera_start" at the props (the console's
# "start_camera") and runs 81 frames with screenshots (F6) at frames 9, 30 and
# 80. The first holds,
# each within its range of colours: the lit top of the crate "crate_a", the
# pillar's shadow on the floor, darker than the lit floor beside it, the sky,
# and beyond the floor's edge the water plane, which mirrors the sky. The
# other two are frames of a level: at least 64 colours, none over 60 % of the
# frame, a mean level between 12 and 243. The log holds no assertion and no
# Error but the one a level without navigation logs.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/frame_stats.cmake)
# The guard holds its fire: its hits on the player would redden the frames.
demo_guard_holds_fire()
demo_resolution(640 480)
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_RUN_FRAMES} 81)
file(WRITE ${work}/view.input
     "${start_view_input}at 8 key 64 down\n+1 key 64 up\nat 29 key 64 down\n+1 key 64 up\nat 79 key 64 down\n+1 key 64 up\n")
set(ENV{GAME_INPUT_SCRIPT} ${work}/view.input)
run_corvane(log red_count)
expect_lines("${log}" "Scene \"demo.scn_txt\" loaded in" "Screenshot \"screenshot2.bmp\" saved")
string(FIND "${log}" "ASSERTION" assertion)
if(NOT assertion EQUAL -1)
  fail("the log holds an assertion\n${log}")
endif()
expect_allowed_errors("${log}" "No AI-waypoints present")

# The boxes (x0 y0 x1 y1) of the start camera's view: the crate's lit top, the pillar's shadow on
# the floor and the floor beside it, the sky at the top, the water left of the floor.
frame_stats(${work}/demo/screenshot0.bmp first 372 181 386 185 196 196 205 199 196 204 212 210 300 20 340 40
            10 180 30 190)
if(NOT first_width EQUAL 640 OR NOT first_height EQUAL 480)
  fail("the frame is ${first_width} x ${first_height}, not 640 x 480")
endif()
expect_colour_near("the lit top of the crate" first 0 176 174 171 35)
expect_colour_near("the pillar's shadow on the floor" first 1 30 30 30 40)
expect_colour_near("the lit floor beside the shadow" first 2 168 167 165 35)
expect_colour_near("the sky" first 3 115 153 217 20)
expect_colour_near("the water mirroring the sky" first 4 89 117 180 30)
list(GET first_box1 0 shadow)
list(GET first_box2 0 lit)
string(REGEX REPLACE "\\..*" "" shadow "${shadow}")
string(REGEX REPLACE "\\..*" "" lit "${lit}")
math(EXPR gap "${lit} - ${shadow}")
if(gap LESS 60)
  fail("the pillar's shadow (${first_box1}) is not darker than the lit floor beside it (${first_box2})")
endif()
expect_level_frame(screenshot0 first)
foreach(shot 1 2)
  frame_stats(${work}/demo/screenshot${shot}.bmp later)
  expect_level_frame(screenshot${shot} later)
endforeach()
file(REMOVE_RECURSE ${work})
