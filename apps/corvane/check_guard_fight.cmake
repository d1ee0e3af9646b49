# The demo level's guard fights the player and falls: corvane starts headless
# (headless_run.cmake) in a copy of the staged demo folder, loads the demo
# level directly (the press-fire screen passes by itself) and plays it in
# fixed steps of 1/30 s. The input script first shows the level from its
# start camera (the console's "start_camera") for screenshot0, the guard
# standing on the floor's middle beside a crate, and gives the view back to
# the player ("player_camera"); then it turns the player to the guard with
# the mouse (106 degrees to its left at 640 pixels across), holds the aim
# button from frame 50 and presses fire every 7 frames from frame 60 (the
# pistol's cycle is 0.2 s). From frame 130 the start camera shows the level
# again; screenshot1 at frame 215 is taken after the body has come to rest and
# before the mission completes (five seconds after the death), which ends the
# run.
#
# What the game logs of its own state, in this order: the guard's machine runs
# the fight metatask (code 5); the guard's rounds take the player's health
# down ("Player: <damage> damage at game time <t>, health <h>") while it
# fights; shot, its machine runs the die metatask (code 6), which leaves a
# ragdoll and no item in its hands or inventory; the ragdoll's bodies all come
# to rest within 5 s of the death, its pelvis within 5 of the floor. In the
# pixels: the box over the guard's chest is dark with the standing guard in
# screenshot0 and shows the floor in screenshot1, where the box beside its
# feet holds the lying body. No Error paragraph.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/bmp_rows.cmake)
demo_resolution(640 480)
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_FIXED_STEP} 0.033333)
set(ENV{GAME_RUN_FRAMES} 300)
set(console "+1 key 41 up\n+1 type \"@view@\"\n+1 key 28 down\n+1 key 28 up\n+1 key 41 down\n+1 key 41 up\n")
string(REPLACE "@view@" "start_camera" start_view "${console}")
string(REPLACE "@view@" "player_camera" player_view "${console}")
set(input "at 1 key 41 down\n${start_view}at 9 key 64 down\nat 10 key 64 up\n")
string(APPEND input "at 11 key 41 down\n${player_view}at 20 mouse -380 0\nat 50 button 1002 down\n")
foreach(shot RANGE 60 109 7)
  math(EXPR up "${shot} + 1")
  string(APPEND input "at ${shot} button 1000 down\nat ${up} button 1000 up\n")
endforeach()
string(APPEND input "at 111 button 1002 up\nat 130 key 41 down\n${start_view}at 214 key 64 down\nat 215 key 64 up\n")
file(WRITE ${work}/guard_fight.input "${input}")
set(ENV{GAME_INPUT_SCRIPT} ${work}/guard_fight.input)
run_corvane(log red_count)

# The game time of the first line that matches (its first group), failing without one.
function(first_time log pattern out)
  string(REGEX MATCH "${pattern}" found "${log}")
  if(NOT found)
    fail("log.htm lacks a line matching ${pattern}\n${log}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

function(expect_before a b what)
  if(NOT a LESS b)
    fail("${what}: ${a} is not before ${b}\n${log}")
  endif()
endfunction()

set(fight_line "AI: 'guard' runs metatask 5 \\(FIGHT\\) at game time ([0-9]+\\.[0-9][0-9][0-9])")
set(die_line "AI: 'guard' runs metatask 6 \\(DIE\\) at game time ([0-9]+\\.[0-9][0-9][0-9])")
first_time("${log}" "${fight_line}" fight)
first_time("${log}" "${die_line}" death)
first_time("${log}" "Player: [0-9.]+ damage at game time ([0-9]+\\.[0-9][0-9][0-9]), health [0-9.]+" hit)
expect_before(${fight} ${hit} "the guard fights before its round hits the player")
expect_before(${hit} ${death} "the guard hits the player before it dies")
string(REGEX MATCH "Player: [0-9.]+ damage at game time [0-9.]+, health ([0-9.]+)" found "${log}")
if(NOT CMAKE_MATCH_1 LESS 100)
  fail("the player's health did not drop: ${found}\n${log}")
endif()

# The death: a ragdoll, nothing left in hands or inventory, the root's height as it fell.
string(REGEX MATCH "AI: 'guard' died at game time [0-9.]+ at \\(-?[0-9.]+, (-?[0-9.]+), -?[0-9.]+\\): ragdoll ([0-9]+), items left ([0-9]+)"
       died "${log}")
if(NOT died OR NOT CMAKE_MATCH_2 EQUAL 1 OR NOT CMAKE_MATCH_3 EQUAL 0)
  fail("the die metatask left no ragdoll or items in hand or inventory: ${died}\n${log}")
endif()
set(stood ${CMAKE_MATCH_1})
string(REGEX MATCH "AI: 'guard' lies at rest at game time ([0-9.]+) at \\(-?[0-9.]+, (-?[0-9.]+), -?[0-9.]+\\)" rest "${log}")
if(NOT rest)
  fail("the guard's ragdoll never came to rest\n${log}")
endif()
set(lying ${CMAKE_MATCH_2})
# Both times have three decimals: without the point (and leading zeros) they count milliseconds.
string(REGEX REPLACE "\\." "" rest_ms "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\\." "" death_ms "${death}")
string(REGEX REPLACE "^0+([0-9])" "\\1" rest_ms "${rest_ms}")
string(REGEX REPLACE "^0+([0-9])" "\\1" death_ms "${death_ms}")
math(EXPR settle "${rest_ms} - ${death_ms}")
if(settle GREATER 5000)
  fail("the ragdoll came to rest ${settle} ms after the death, not within 5 s\n${log}")
endif()
# The guard died standing on the floor (its place is its feet); at rest its place is the ragdoll's
# pelvis, which stands 9 above the feet of the 18 tall figure upright.
string(REGEX REPLACE "\\..*" "" floor "${stood}")
math(EXPR limit "${floor} + 5")
if(NOT lying LESS limit)
  fail("the body at rest (pelvis at height ${lying}) does not lie on the floor (${stood})\n${log}")
endif()

# The pictures: the standing guard's chest, then the floor there and the body beside its feet.
string(FIND "${log}" "Screenshot \"screenshot1.bmp\" saved" shot_at)
string(FIND "${log}" "AI: 'guard' lies at rest" rest_at)
if(shot_at EQUAL -1 OR shot_at LESS rest_at)
  fail("screenshot1 was not taken after the body came to rest\n${log}")
endif()
bmp_dark_count(${work}/demo/screenshot0.bmp 348 188 362 208 110 chest_standing)
bmp_dark_count(${work}/demo/screenshot1.bmp 348 188 362 208 110 chest_lying)
bmp_dark_count(${work}/demo/screenshot1.bmp 362 216 392 244 110 floor_lying)
if(chest_standing LESS 200)
  fail("screenshot0 does not show the guard standing (${chest_standing} of 280 dark over its chest)")
endif()
# The body falls as the random draws (the guard's choices, the rounds' spread) make it: the fixed
# step draws from one seed, so every run falls alike, but another seed or a change in what draws
# before the fight gives another fall. Beside its feet it has darkened 146 to 397 of the 840
# pixels (with the guard standing: about 70, its shadow; with no body there: none).
if(chest_lying GREATER 40 OR floor_lying LESS 100)
  fail("screenshot1 does not show the guard lying on the floor (${chest_lying} of 280 dark over its chest, ${floor_lying} of 840 beside its feet)")
endif()
if(NOT red_count EQUAL 0)
  fail("the log holds ${red_count} Error paragraph(s)\n${log}")
endif()
file(REMOVE_RECURSE ${work})
