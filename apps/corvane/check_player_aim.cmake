# The demo level's player aims: corvane starts headless (headless_run.cmake)
# in a copy of the staged demo folder, loads the demo level directly (the
# press-fire screen passes by itself) and plays it in fixed steps of 1/30 s.
# The player's script puts the demo pistol (the prefab WEAPONS\pistol) in its
# hand as it is made; an input script then holds the right mouse button (the
# aim action) for 20 frames. Holding it with a pistol, a weapon without a
# scope, enters the shoulder view, whose event the player's script marks in
# the log; no sniper view. As the run quits the AI scene's player is the
# level's "player" and game play runs (the run's report of the rules game). No
# Error paragraph at all, and none of the lines a failed pistol (its prefab,
# its model, its muzzle) would write.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
# The guard holds its fire: its hits on the player would redden the frames.
demo_guard_holds_fire()
demo_resolution(640 480)
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_FIXED_STEP} 0.033333)
set(ENV{GAME_RUN_FRAMES} 40)
file(WRITE ${work}/player_aim.input "at 10 button 1002 down\n+20 button 1002 up\n")
set(ENV{GAME_INPUT_SCRIPT} ${work}/player_aim.input)
run_corvane(log red_count)

expect_lines("${log}" "demo player: pistol in hand" "demo player: shoulder view"
             "Test run: player \"player\", game play running 1")
string(FIND "${log}" "demo player: pistol in hand" in_hand)
string(FIND "${log}" "demo player: shoulder view" shoulder)
if(shoulder LESS in_hand)
  fail("the shoulder view came before the pistol was in hand\n${log}")
endif()
foreach(text "demo player: sniper view" "Cannot load model" "mdl_not_loaded" "PREFAB_NOT_LOADED" "couldn't")
  string(FIND "${log}" "${text}" at)
  if(NOT at EQUAL -1)
    fail("the log holds \"${text}\"\n${log}")
  endif()
endforeach()
if(NOT red_count EQUAL 0)
  fail("the log holds ${red_count} Error paragraph(s)\n${log}")
endif()
file(REMOVE_RECURSE ${work})
