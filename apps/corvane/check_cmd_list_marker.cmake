# The demo level's command-list marker ("cmd_list_marker", a "game_base" game
# object): its script's OnCreate runs the entity's list "marker" (a sleep of
# 0.5 s, then an "exec" line that prints DEMO_CMD_LIST_MARKER). Game objects
# update after a physics step, which the demo's physics engine (the physics
# plug-in's, named by core.exec) runs on the scene's simulation context. On
# the fixed step of 1/30 s, 120 frames pass the sleep and take the level's
# rail prop (a passive game object) most of the way round its trajectory:
# corvane exits 0, the marker is logged exactly once and the log holds no
# Error paragraph.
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
string(REGEX MATCHALL "DEMO_CMD_LIST_MARKER" markers "${log}")
list(LENGTH markers marker_count)
if(NOT marker_count EQUAL 1)
  fail("the marker was logged ${marker_count} times, not once\n${log}")
endif()
if(NOT red_count EQUAL 0)
  fail("log.htm holds ${red_count} Error paragraph(s)\n${log}")
endif()
file(REMOVE_RECURSE ${work})
