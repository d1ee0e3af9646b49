# The demo level's camera tour on the fixed step of 1/30 s: corvane starts
# headless (headless_run.cmake) in a copy of the staged demo at 640 x 480,
# loads the demo level directly and runs 90 frames (3 s) of it. The camera
# sequence "camera_sequence" starts its list "camera_tour" at 1.5 s: a look
# from the camera description "overview_camera", a second's sleep, the
# controller popped (with no player to follow, the game's own controller
# leaves the view where the tour put it); the lamp "lamp_pulse" is bright
# until 2 s and dark from 2 s to 3 s. The log holds each command's line and
# the list's finish line, no assertion and no Error paragraph. Screenshots
# (F6) at frames 30 (1 s: the start camera), 55 (1.8 s: the tour's camera,
# the lamp bright) and 85 (2.8 s: the same view, the lamp dark): where the
# start camera sees the pillar (box 0) the tour's camera sees the sky; the
# floor under the lamp (box 1) is darker in the last frame than in the one
# before, while the floor the lamp does not reach (box 2) keeps its colour.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/frame_stats.cmake)
demo_resolution(640 480)
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_FIXED_STEP} 0.033333)
set(ENV{GAME_RUN_FRAMES} 90)
file(WRITE ${work}/tour.input
     "at 29 key 64 down\n+1 key 64 up\nat 54 key 64 down\n+1 key 64 up\nat 84 key 64 down\n+1 key 64 up\n")
set(ENV{GAME_INPUT_SCRIPT} ${work}/tour.input)
run_corvane(log red_count)
expect_lines("${log}" "Scene \"demo.scn_txt\" loaded in" "Processing cmd \"cam_look_from\""
             "Processing cmd \"sleep\"" "Processing cmd \"cam_reset\"" "cmd seq \"camera_tour\" finished"
             "Screenshot \"screenshot2.bmp\" saved")
string(FIND "${log}" "ASSERTION" assertion)
if(NOT assertion EQUAL -1)
  fail("the log holds an assertion\n${log}")
endif()
expect_allowed_errors("${log}")  # none
set(boxes 218 125 232 185 330 400 400 440 530 280 600 300)
foreach(shot 0 1 2)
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
file(REMOVE_RECURSE ${work})
