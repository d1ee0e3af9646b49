# Fills the staged demo folder's texture cache: outside editor mode the game
# reads only the converted copies there. Runs corvane headless once in editor
# mode (core.exec overlaid with editor_mode 1, the editor question answered
# Yes) on a copy of the staged folder, playing each input script (the play
# test's sessions: the menu, the demo level, the mission's end, the console),
# then once more on the demo level started directly, and copies the cache
# folder they wrote back into the staged folder. The effects the runs compiled
# (their user folder's effect cache) go into the staged folder as its shipped
# compiled effects. The copy and its user folder live in a temporary folder that
# goes afterwards; nothing of it is committed.
# CORVANE: the program; DEMO: the staged demo folder; SCRIPTS: the input scripts (a list);
# CACHE: the cache folder (core.exec's tex_cache); EFFECTS: the shipped compiled
# effects' folder; STAMP: touched when done.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
# Every effect is compiled here, none read from an earlier build's shipped ones.
file(REMOVE_RECURSE ${work}/demo/${CACHE} ${work}/demo/${EFFECTS})
file(READ ${work}/demo/core.exec exec)
string(REPLACE "variables Core {" "variables Core {\n    int editor_mode = 1;" overlaid "${exec}")
if(overlaid STREQUAL exec)
  fail("core.exec has no \"variables Core {\" block to overlay")
endif()
file(WRITE ${work}/demo/core.exec "${overlaid}")

set(ENV{XDG_DATA_HOME} ${work}/xdg)
set(ENV{SDL_VIDEODRIVER} offscreen)
set(ENV{ALSOFT_DRIVERS} null)
set(ENV{GAME_HEADLESS} 1)
set(ENV{GAME_MSGBOX_YES} "Run in editor mode ?")
set(ENV{GAME_FIXED_STEP} 0.033333)
set(ENV{GAME_MAX_FRAMES} 3000)
unset(ENV{GAME_RUN_FRAMES})
unset(ENV{HOMEDRIVE})
unset(ENV{HOMEPATH})
foreach(script ${SCRIPTS})
  set(ENV{GAME_INPUT_SCRIPT} ${script})
  execute_process(COMMAND ${CORVANE} WORKING_DIRECTORY ${work}/demo
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(GLOB logs ${work}/demo/PROFILES/*/log.htm)
    set(log "")
    if(logs)
      list(GET logs 0 first)
      file(READ ${first} log)
    endif()
    fail("the editor-mode run of ${script} that fills the texture cache exited with ${rc}\n${out}\n${err}\n${log}")
  endif()
endforeach()
# A second run starts the demo level directly for a few frames: the textures only its objects use
# (the glass pane's atlas) join the cache.
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_RUN_FRAMES} 5)
unset(ENV{GAME_INPUT_SCRIPT})
execute_process(COMMAND ${CORVANE} WORKING_DIRECTORY ${work}/demo
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("the editor-mode run of the demo level that fills the texture cache exited with ${rc}\n${out}\n${err}")
endif()
if(NOT IS_DIRECTORY ${work}/demo/${CACHE})
  fail("the editor-mode run wrote no texture cache folder ${CACHE}")
endif()
file(GLOB_RECURSE compiled LIST_DIRECTORIES true ${work}/xdg/*/effect_cache)
list(FILTER compiled INCLUDE REGEX "/effect_cache$")
if(NOT compiled)
  fail("the editor-mode runs left no effect cache in their user folder")
endif()
file(REMOVE_RECURSE ${DEMO}/${CACHE} ${DEMO}/${EFFECTS})
file(COPY ${work}/demo/${CACHE} DESTINATION ${DEMO})
file(COPY ${compiled} DESTINATION ${work}/effects)
file(RENAME ${work}/effects/effect_cache ${DEMO}/${EFFECTS})
file(REMOVE_RECURSE ${work})
file(TOUCH ${STAMP})
