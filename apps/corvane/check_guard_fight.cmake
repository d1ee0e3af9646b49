# The demo level's guard fights the player: corvane starts headless
# (headless_run.cmake) in a copy of the staged demo folder, loads the demo
# level directly (the press-fire screen passes by itself) and plays it in
# fixed steps of 1/30 s. The guard, an NPC of side 2 on the floor's middle,
# facing the player's start, sees the player, its enemy by the mission's
# relationships, and turns to fighting: its script logs "npc_seen" before the
# player aims (the player's script marks the shoulder view), so the guard saw
# the player before any round flew. An input script first turns the player
# to the guard with the mouse (106 degrees to its left at 640 pixels across),
# then holds the aim button from 2 s and presses fire every 0.3 s (the
# pistol's cycle is 0.2 s); the pistol's rounds, leaving its muzzle toward the
# crosshair, kill the guard, whose script logs "npc_dead" with the player as
# its killer. Both lines, once each, "npc_seen" first; no Error paragraph.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
demo_resolution(640 480)
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_FIXED_STEP} 0.033333)
set(ENV{GAME_RUN_FRAMES} 180)
set(input "at 10 mouse -380 0\nat 60 button 1002 down\n+10 button 1000 down\n+1 button 1000 up\n")
foreach(shot RANGE 1 9)
  string(APPEND input "+8 button 1000 down\n+1 button 1000 up\n")
endforeach()
string(APPEND input "+5 button 1002 up\n")
file(WRITE ${work}/guard_fight.input "${input}")
set(ENV{GAME_INPUT_SCRIPT} ${work}/guard_fight.input)
run_corvane(log red_count)

# The game logs an object script's line twice at the same time: one marker is one time.
foreach(line "npc_seen" "npc_dead")
  string(REGEX MATCHALL "[0-9.]+ sec : \"${line}\"" found "${log}")
  list(REMOVE_DUPLICATES found)
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    fail("\"${line}\" is logged at ${count} times, not once\n${log}")
  endif()
endforeach()
expect_lines("${log}" "\"npc_dead\" \"player\"")
string(FIND "${log}" "\"npc_seen\"" seen)
string(FIND "${log}" "demo player: shoulder view" aimed)
string(FIND "${log}" "\"npc_dead\"" dead)
if(aimed EQUAL -1 OR aimed LESS seen)
  fail("the guard did not see the player before the player aimed\n${log}")
endif()
if(dead LESS seen)
  fail("the guard died before it turned to fighting\n${log}")
endif()
if(NOT red_count EQUAL 0)
  fail("the log holds ${red_count} Error paragraph(s)\n${log}")
endif()
file(REMOVE_RECURSE ${work})
