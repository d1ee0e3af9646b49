# ase-export's output named as the engine names files, on a copy of the staged
# demo folder (apps/corvane/demo_copy.cmake): a folder written in another
# letter case and a path with backslashes both reach the folder on disk, the
# export lands there and no temporary file stays beside it. Run in a folder
# that is no data folder it exits 1 and leaves nothing there, not even the
# engine's log.
include(${CORVANE_APP_DIR}/demo_copy.cmake)
set(ENV{XDG_DATA_HOME} ${work}/xdg)
file(MAKE_DIRECTORY ${work}/Exports)
string(REPLACE "/" "\\" backslashed "${work}/Exports/slashed.ase")
foreach(output IN ITEMS "${work}/EXPORTS/folded.ase" "${backslashed}")
  execute_process(COMMAND ${ASE_EXPORT} demo.scn_txt ${output} WORKING_DIRECTORY ${work}/demo
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("ase-export to ${output} exited with ${rc}\n${out}\n${err}")
  endif()
endforeach()
file(GLOB written RELATIVE ${work}/Exports ${work}/Exports/*)
list(SORT written)
if(NOT written STREQUAL "folded.ase;slashed.ase")
  fail("the folder holds \"${written}\", not the two exports alone")
endif()
file(READ ${work}/Exports/folded.ase text LIMIT 24)
if(NOT text STREQUAL "*3DSMAX_ASCIIEXPORT 200\n")
  fail("the export does not start with its header: ${text}")
endif()

file(MAKE_DIRECTORY ${work}/elsewhere)
execute_process(COMMAND ${ASE_EXPORT} demo.scn_txt ${work}/elsewhere.ase WORKING_DIRECTORY ${work}/elsewhere
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB_RECURSE left ${work}/elsewhere/*)
if(rc EQUAL 0 OR EXISTS ${work}/elsewhere.ase OR left)
  fail("outside a data folder ase-export exited with ${rc} and left \"${left}\"\n${err}")
endif()
file(REMOVE_RECURSE ${work})
