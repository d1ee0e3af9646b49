# The demo level's camera tour on the fixed step of 1/30 s: corvane starts
# headless (headless_run.cmake) in a copy of the staged demo at 640 x 480,
# loads the demo level directly, looks from the start camera (the console's
# "start_camera") and runs 90 frames (3 s) of it. At frame 40 the console's
# "camera_tour" makes the camera sequence "camera_sequence" run its list
# "camera_tour": a look from the camera description "overview_camera", a
# second's sleep, the controllers it pushed popped, which gives the view back
# to the camera behind the player; the lamp "lamp_pulse" is bright until 2 s
# and dark from 2 s to 3 s. The log holds each command's line and the list's
# finish line, no assertion and no Error paragraph. Screenshots (F6) at
# frames 30 (1 s: the start camera), 55 (1.8 s: the tour's camera, the lamp
# bright), 68 (2.3 s: the same view, the lamp dark) and 85 (2.8 s: behind the
# player again): where the start camera sees the pillar (box 0) the tour's
# camera sees the sky; the floor under the lamp (box 1) is darker in the third
# frame than in the second, while the floor the lamp does not reach (box 2)
# keeps its colour; the last frame is no longer the tour's.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/frame_stats.cmake)
# The guard holds its fire: its hits on the player would redden the frames.
demo_guard_holds_fire()
demo_resolution(640 480)
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_FIXED_STEP} 0.033333)
set(ENV{GAME_RUN_FRAMES} 90)
file(WRITE ${work}/tour.input
     "${start_view_input}at 29 key 64 down\n+1 key 64 up\nat 40 key 41 down\n+1 key 41 up\n+1 type \"camera_tour\"\n"
     "+1 key 28 down\n+1 key 28 up\n+1 key 41 down\n+1 key 41 up\nat 54 key 64 down\n+1 key 64 up\n"
     "at 67 key 64 down\n+1 key 64 up\nat 84 key 64 down\n+1 key 64 up\n")
set(ENV{GAME_INPUT_SCRIPT} ${work}/tour.input)
run_corvane(log red_count)
expect_lines("${log}" "Scene \"demo.scn_txt\" loaded in" "Processing cmd \"cam_look_from\""
             "Processing cmd \"sleep\"" "Processing cmd \"cam_reset\"" "cmd seq \"camera_tour\" finished"
             "Screenshot \"screenshot3.bmp\" saved")
string(FIND "${log}" "ASSERTION" assertion)
if(NOT assertion EQUAL -1)
  fail("the log holds an assertion\n${log}")
endif()
expect_allowed_errors("${log}")  # none
set(boxes 218 125 232 185 330 400 400 440 530 280 600 300)
foreach(shot 0 1 2 3)
  frame_stats(${work}/demo/screenshot${shot}.bmp shot${shot} ${boxes})
  expect_level_frame(screenshot${shot} shot${shot})
endforeach()
# The sum of a box's three channel means, whole.
function(box_level prefix box out)
  set(sum 0)
  foreach(channel IN LISTS ${prefix}_box${box})
    string(REGEX REPLACE "\\..*" "" channel "${channel}")
    math(EXPR sum "${sum} + ${channel}")
  endforeach()
  set(${out} ${sum} PARENT_SCOPE)
endfunction()
box_level(shot0 0 pillar_from_start)
box_level(shot1 0 pillar_from_tour)
if(pillar_from_start GREATER 210 OR pillar_from_tour LESS 300)
  fail("the tour did not move the view: box 0 holds ${shot0_box0} from the start camera, ${shot1_box0} on the tour")
endif()
box_level(shot1 1 lamp_bright)
box_level(shot2 1 lamp_dark)
math(EXPR lamp_gap "${lamp_bright} - ${lamp_dark}")
if(lamp_gap LESS 120)
  fail("the floor under the pulsing lamp is ${shot1_box1} while it is bright and ${shot2_box1} while it is dark")
endif()
box_level(shot1 2 beyond_bright)
box_level(shot2 2 beyond_dark)
math(EXPR beyond_gap "${beyond_bright} - ${beyond_dark}")
if(beyond_gap GREATER 12 OR beyond_gap LESS -12)
  fail("the floor beyond the lamp changed with it: ${shot1_box2}, then ${shot2_box2}")
endif()
# Behind the player again: the pillar's box no longer shows the tour's sky.
box_level(shot3 0 pillar_after_tour)
math(EXPR after_gap "${pillar_from_tour} - ${pillar_after_tour}")
if(after_gap GREATER -12 AND after_gap LESS 12)
  fail("the view stayed on the tour's camera after it: box 0 holds ${shot3_box0}, on the tour ${shot1_box0}")
endif()
file(REMOVE_RECURSE ${work})
