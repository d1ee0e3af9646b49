# The demo level's glass pane "window_pane" as a player sees it from the start
# camera: corvane starts headless on a copy of the staged demo at 640 x 480,
# loads the demo level directly, looks from the start camera (the console's
# "start_camera") and takes a screenshot (F6) at frame 9. The
# pane stands beside the pillar with the sky behind its upper part and the
# floor behind its lower part. Glass lets the scene behind it through, dimmed:
# the blue-over-red contrast between the sky and the floor seen through the
# pane is between 30 % and 70 % of the contrast between the open sky and
# floor at the same rows (an opaque pane shows none, a missing or clear one
# all of it), and over the grey floor the pane adds the blue of its own tint.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/frame_stats.cmake)
# The guard holds its fire: its hits on the player would redden the frames.
demo_guard_holds_fire()
demo_resolution(640 480)
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_RUN_FRAMES} 10)
file(WRITE ${work}/view.input "${start_view_input}at 8 key 64 down\n+1 key 64 up\n")
set(ENV{GAME_INPUT_SCRIPT} ${work}/view.input)
run_corvane(log red_count)
expect_lines("${log}" "Scene \"demo.scn_txt\" loaded in" "Screenshot \"screenshot0.bmp\" saved")
expect_allowed_errors("${log}" "No AI-waypoints present")

# The boxes (x0 y0 x1 y1): the sky through the pane and the open sky left of the pillar at the
# same rows, the floor through the pane and the open floor right of it at the same rows.
frame_stats(${work}/demo/screenshot0.bmp shot 245 150 265 170 185 150 205 170 250 181 300 189 315 181 345 189)

# blue_over_red(box out): the box's mean blue less its mean red, in whole levels.
function(blue_over_red box out)
  list(GET shot_box${box} 0 red)
  list(GET shot_box${box} 2 blue)
  string(REGEX REPLACE "\\..*" "" red "${red}")
  string(REGEX REPLACE "\\..*" "" blue "${blue}")
  math(EXPR value "${blue} - ${red}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()
blue_over_red(0 pane_sky)
blue_over_red(1 open_sky)
blue_over_red(2 pane_floor)
blue_over_red(3 open_floor)
math(EXPR through "100 * (${pane_sky} - ${pane_floor})")
math(EXPR open "${open_sky} - ${open_floor}")
set(boxes "sky through the pane ${shot_box0}, open sky ${shot_box1}, floor through the pane ${shot_box2}, open floor ${shot_box3}")
if(open LESS 40)
  fail("the sky and the floor behind the pane are too alike to see through it: ${boxes}")
endif()
math(EXPR low "30 * ${open}")
math(EXPR high "70 * ${open}")
if(through LESS low OR through GREATER high)
  fail("the pane does not let the scene behind it through as glass: ${boxes}")
endif()
math(EXPR tint "${pane_floor} - ${open_floor}")
if(tint LESS 4)
  fail("the pane does not tint the floor behind it: ${boxes}")
endif()
message(STATUS "${boxes}")
file(REMOVE_RECURSE ${work})
