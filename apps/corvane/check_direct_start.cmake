# GAME_DIRECT_START: corvane starts headless (headless_run.cmake) in a copy of
# the staged demo folder, loads the generated demo level as its level when
# the main loop begins, begins its simulation, runs 30 frames and exits 0.
# The log must hold every expected line, and its only Error paragraphs may be
# the allowed ones: those a level of helpers cannot avoid while it has no
# navigation and no mapped objects.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_RUN_FRAMES} 30)
run_corvane(log red_count)

set(expected_lines
    "CScene::Init: scene version is 15"
    "1 prefab(s) loaded in"
    "scene object(s) loaded in"
    "demo mission: OnLoaded"
    "Scene \"demo.scn_txt\" loaded in")
set(allowed_errors
    "No AI-waypoints present"
    "node#0: is empty leaf"
    "CScene::Init: invalid scene subdivision")
expect_lines("${log}" ${expected_lines})
# Error paragraphs are red; each must hold one of the allowed texts.
string(REGEX MATCHALL "color=\"#FFFF0000\">[^<]*" errors "${log}")
foreach(error IN LISTS errors)
  set(allowed FALSE)
  foreach(text IN LISTS allowed_errors)
    string(FIND "${error}" "${text}" at)
    if(NOT at EQUAL -1)
      set(allowed TRUE)
    endif()
  endforeach()
  if(NOT allowed)
    fail("log.htm holds an Error paragraph not allowed: ${error}\n${log}")
  endif()
endforeach()
file(REMOVE_RECURSE ${work})
