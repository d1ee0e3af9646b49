# The demo level's mission starts a 2-second on-screen timer ("demo_timer")
# as it begins and logs DEMO_ON_SCREEN_TIMER with the timer's name and the
# game time when the rules game raises "OnScreenTimer" on the level object.
# Direct start passes the press-fire screen by itself (the gate, the second
# "C_GameMenu 2"); on the fixed step of 1/30 s, 120 frames are 4 s of game
# time: the marker is logged exactly once, after the gate and about 2 s of
# game time after it, and the log holds no Error paragraph.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
# The guard holds its fire: its hits on the player would redden the frames.
demo_guard_holds_fire()
# Only the log is read: the frames are drawn small.
demo_resolution(640 480)
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_FIXED_STEP} 0.033333)
set(ENV{GAME_RUN_FRAMES} 120)
run_corvane(log red_count)
string(REGEX MATCHALL "DEMO_ON_SCREEN_TIMER\" \"demo_timer\" [0-9.]+" markers "${log}")
list(LENGTH markers marker_count)
if(NOT marker_count EQUAL 1)
  fail("the timer's marker was logged ${marker_count} times, not once\n${log}")
endif()
string(REGEX MATCHALL "ui: C_GameMenu at\" [0-9.]+ 2" play_menus "${log}")
list(LENGTH play_menus play_menu_count)
if(NOT play_menu_count EQUAL 2)
  fail("C_GameMenu 2 was raised ${play_menu_count} times, not twice (the load's and the gate's)\n${log}")
endif()
list(GET play_menus 1 gate_line)
string(REGEX MATCH "[0-9.]+ 2$" gate_time "${gate_line}")
string(REGEX REPLACE " 2$" "" gate_time "${gate_time}")
string(REGEX MATCH "[0-9.]+$" fired_time "${markers}")
string(FIND "${log}" "${gate_line}" gate_at REVERSE)
string(FIND "${log}" "${markers}" fired_at)
# Game times with three decimals, in milliseconds.
string(REPLACE "." "" gate_ms "${gate_time}")
string(REPLACE "." "" fired_ms "${fired_time}")
math(EXPR after_ms "${fired_ms} - ${gate_ms}")
if(fired_at LESS gate_at OR after_ms LESS 1900 OR after_ms GREATER 2200)
  fail("the timer ran out ${after_ms} ms of game time after the gate (at ${gate_time}), not about 2 s\n${log}")
endif()
if(NOT red_count EQUAL 0)
  fail("log.htm holds ${red_count} Error paragraph(s)\n${log}")
endif()
file(REMOVE_RECURSE ${work})
