# Shared by the corvane scripts: a temporary folder of their own (${work}),
# fail(text), which removes it and stops with the text, and a copy of the
# staged demo folder (DEMO) in ${work}/demo without its player profiles;
# demo_resolution(x y) sets the copy's screen size; demo_guard_holds_fire()
# keeps the copy's guard out of the fight (it turns to fighting the player it
# sees but runs no fight, so it never fires): a check of anything else then
# sees no hit on the player, no damage flash and no death.
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${work}")
  message(FATAL_ERROR "cannot make a temporary folder")
endif()

macro(fail text)
  file(REMOVE_RECURSE ${work})
  message(FATAL_ERROR "${text}")
endmacro()

file(COPY ${DEMO}/ DESTINATION ${work}/demo)
file(REMOVE_RECURSE ${work}/demo/PROFILES)

function(demo_resolution xres yres)
  file(READ ${work}/demo/core.ini ini)
  string(REPLACE "\"xres\" 1024" "\"xres\" ${xres}" ini "${ini}")
  string(REPLACE "\"yres\" 768" "\"yres\" ${yres}" ini "${ini}")
  file(WRITE ${work}/demo/core.ini "${ini}")
endfunction()

function(demo_guard_holds_fire)
  set(script ${work}/demo/DATA/SCRIPTS/CHARACTERS/npc_guard.script)
  file(READ ${script} text)
  string(FIND "${text}" "PushTask(\"fight\", param.opponent);" at)
  if(at EQUAL -1)
    fail("${script} schedules no fight to leave out")
  endif()
  string(REPLACE "PushTask(\"fight\", param.opponent);" "" text "${text}")
  file(WRITE ${script} "${text}")
endfunction()
