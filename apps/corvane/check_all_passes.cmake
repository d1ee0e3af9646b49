# GAME_DIRECT_START through every pass: corvane starts headless
# (headless_run.cmake) in a copy of the staged demo folder at 640 x 480, loads
# the generated demo level, to whose copy a second prefab instance adds the
# muzzle flash's particle system (DATA\PREFABS\PARTICLES\MUZZLES\muzzle.def)
# six units in front of the level's camera (at the origin, looking along +z),
# so that the frame's particle pass draws its burst until the finished system
# goes, runs FRAMES frames (default 300) of it through the renderer's frame
# and exits 0. The log names no missing technique, shader parameter or shader
# file, holds no assertion, and its only Error paragraphs are those a level
# cannot avoid while it has no navigation.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
# The guard holds its fire: its hits on the player would redden the frames.
demo_guard_holds_fire()
demo_resolution(640 480)
if(NOT DEFINED FRAMES)
  set(FRAMES 300)
endif()

# The level's prefab instances: the crate, then the muzzle flash at (0, 0, 6).
set(scene_file ${work}/demo/DATA/SCENES/demo.scn_txt)
file(READ ${scene_file} scene)
set(crate_head "\"xref_objects\"\n2\n1\n\"PROPS\\crate\"\n")
string(FIND "${scene}" "${crate_head}" at)
if(at EQUAL -1)
  fail("the demo level's prefab instances are not the one crate this check expects")
endif()
string(REPLACE "${crate_head}" "\"xref_objects\"\n2\n2\n\"PROPS\\crate\"\n" scene "${scene}")
string(REPLACE "\"scene_objects\"\n{\n"
       "\"PARTICLES\\MUZZLES\\muzzle\"\n26\n0\n\"muzzle_1\"\n\"gameplay\"\n0\n0\n1.000000\n0.000000\n0.000000\n0.000000\n0.000000\n1.000000\n0.000000\n0.000000\n0.000000\n0.000000\n1.000000\n6.000000\n\"scene_objects\"\n{\n"
       scene "${scene}")
file(WRITE ${scene_file} "${scene}")

set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_RUN_FRAMES} ${FRAMES})
run_corvane(log red_count)

expect_lines("${log}"
    "CHLSL_Renderer: running on DX9 device"
    "2 prefab(s) loaded in"
    "Scene \"demo.scn_txt\" loaded in")
foreach(text "undefined rendering technique" "Missing r-technique" "undefined shader param" "Error loading shader"
             "ASSERTION failed")
  string(FIND "${log}" "${text}" at)
  if(NOT at EQUAL -1)
    fail("the log holds \"${text}\"\n${log}")
  endif()
endforeach()
expect_allowed_errors("${log}" "No AI-waypoints present")
file(REMOVE_RECURSE ${work})
