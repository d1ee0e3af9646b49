# The demo level's player uses the switch ahead of it: corvane starts headless
# (headless_run.cmake) in a copy of the staged demo folder, loads the demo
# level directly and plays it in fixed steps of 1/30 s. The player's script
# takes control (EnableControl); an input script presses E (the use action)
# at frame 20. The use switch, a custom passive object ahead of the player and
# within its reach, logs DEMO_USE_SWITCH 1 for that one use and no other. No
# Error paragraph at all.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
# The guard holds its fire: its hits on the player would redden the frames.
demo_guard_holds_fire()
demo_resolution(640 480)
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_FIXED_STEP} 0.033333)
set(ENV{GAME_RUN_FRAMES} 40)
file(WRITE ${work}/player_use.input "at 20 key 18 down\n+1 key 18 up\n")
set(ENV{GAME_INPUT_SCRIPT} ${work}/player_use.input)
run_corvane(log red_count)

string(REGEX MATCHALL "DEMO_USE_SWITCH\" [0-9]+" uses "${log}")
list(REMOVE_DUPLICATES uses)
if(NOT uses STREQUAL "DEMO_USE_SWITCH\" 1")
  fail("the use switch logged \"${uses}\", not one use\n${log}")
endif()
if(NOT red_count EQUAL 0)
  fail("the log holds ${red_count} Error paragraph(s)\n${log}")
endif()
file(REMOVE_RECURSE ${work})
