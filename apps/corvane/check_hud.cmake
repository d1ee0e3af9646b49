# The demo level's HUD: corvane starts headless (headless_run.cmake) in a copy
# of the staged demo folder at 640 x 480, loads the demo level directly (its
# mission shows the HUD and hands the player a machine pistol beside the
# pistol in its hand) and plays it in fixed steps of 1/30 s. An input script
# takes screenshots (F6) and the HUD is read in them at the rectangles of
# DATA\SCRIPTS\GUI\hud.script (its 1024 x 768 units scaled to the shot;
# corvane_frame_stats hud, tests/corvane/hud_frame.h),
# the guard's hands and inventory emptied first from the console (a guard that
# fires back would take health and redden the screen):
#  0  at full health: the health bar's frame with its red fill over the whole
#     room, the weapon panel's frame with the pistol's orange picture;
#  1  after the console set the player's health to 60 (40 points of damage):
#     the same with the fill over 0.6 of the room;
#  2  after the number key 3 (weapon category 3): the selection grid open, the
#     machine pistol's icon in category 3 tinted in the highlight's yellow,
#     the pistol's in category 2 white;
#  3  after a click confirmed it: the machine pistol's blue picture in the
#     weapon panel, the pistol's no more;
#  4  after the wheel turned one notch away from the player: the grid open
#     again from the weapon in hand, the pistol highlighted;
#  5  after a click confirmed it: the pistol back in the weapon panel.
# The HUD's pictures load with the level: no "PERFORMANCE WARNING" names one.
# No Error paragraph.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/frame_stats.cmake)
demo_resolution(640 480)
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_FIXED_STEP} 0.033333)
set(ENV{GAME_RUN_FRAMES} 300)
file(WRITE ${work}/hud.input [=[
at 10 key 41 down
+1 key 41 up
+1 type "scene.obj.guard.cfunc.Inventory_Clear();"
+1 key 28 down
+1 key 28 up
+1 key 41 down
+1 key 41 up
at 40 key 64 down
+1 key 64 up
+5 key 41 down
+1 key 41 up
+2 type "game.obj.player.health = 60;"
+1 key 28 down
+1 key 28 up
+2 key 41 down
+1 key 41 up
+5 key 64 down
+1 key 64 up
+5 key 4 down
+1 key 4 up
+3 key 64 down
+1 key 64 up
+3 button 1000 down
+1 button 1000 up
+40 key 64 down
+1 key 64 up
+5 wheel 1
+3 key 64 down
+1 key 64 up
+3 button 1000 down
+1 button 1000 up
+40 key 64 down
+1 key 64 up
+5 quit
]=])
set(ENV{GAME_INPUT_SCRIPT} ${work}/hud.input)
run_corvane(log red_count)

# hud_faults(shot health): the faults of the HUD in the screenshot for a player of that health.
function(hud_faults shot health out_var)
  execute_process(COMMAND ${FRAME_STATS} hud ${work}/demo/${shot} ${health} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("corvane_frame_stats hud ${shot}: ${err}")
  endif()
  string(REGEX MATCHALL "hud_fault [^\n]*" faults "${out}")
  string(REGEX MATCH "hud_fill [0-9.]+" fill "${out}")
  message(STATUS "${shot} at health ${health}: ${fill}")
  set(${out_var} "${faults}" PARENT_SCOPE)
endfunction()

foreach(shot_health "screenshot0.bmp;100" "screenshot1.bmp;60" "screenshot5.bmp;60")
  list(GET shot_health 0 shot)
  list(GET shot_health 1 health)
  hud_faults(${shot} ${health} faults)
  if(faults)
    fail("${shot}: ${faults}")
  endif()
endforeach()

# The grid's cells of categories 2 and 3 (104 x 56 from (296, 264) and (400, 264) of the 1024 x 768
# units, 65 x 35 from (185, 165) and (250, 165) at 640 x 480) and the weapon panel's icon (64 x 40
# from (800, 680), 40 x 25 from (500, 425)): 2 x 2 pixels on the barrel of each silhouette.
set(pistol_cell 225 174 227 176)
set(smg_cell 290 174 292 176)
set(panel_icon 524 432 526 434)
frame_stats(${work}/demo/screenshot2.bmp grid ${pistol_cell} ${smg_cell})
expect_colour_near("category 3's highlighted machine pistol" grid 1 255 220 120 24)
expect_colour_near("category 2's pistol" grid 0 255 255 255 24)
frame_stats(${work}/demo/screenshot3.bmp taken ${panel_icon})
expect_colour_near("the weapon panel's machine pistol" taken 0 96 192 224 24)
hud_faults(screenshot3.bmp 60 faults)
if(NOT faults MATCHES "shows no pistol")
  fail("screenshot3.bmp: the weapon panel still shows the pistol")
endif()
frame_stats(${work}/demo/screenshot4.bmp wheel ${pistol_cell} ${smg_cell})
expect_colour_near("the pistol the wheel highlighted" wheel 0 255 220 120 24)
expect_colour_near("the machine pistol in hand" wheel 1 255 255 255 24)

string(FIND "${log}" "PERFORMANCE WARNING: loading texture \"DATA\\TEXTURES\\GUI\\hud_" late)
if(NOT late EQUAL -1)
  fail("a HUD picture loaded while the level ran\n${log}")
endif()
if(NOT red_count EQUAL 0)
  fail("the log holds ${red_count} Error paragraph(s)\n${log}")
endif()
file(REMOVE_RECURSE ${work})
