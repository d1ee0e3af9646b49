# A main effect that does not compile stops the start-up cleanly: corvane
# starts headless (headless_run.cmake) in a copy of the staged demo whose
# DATA\HLSL10\shading.fx has one syntax error. It exits with -1 (255, the
# start-up's stop), and its log holds the compiler's message naming the file,
# the renderer's one Error naming the main effect, and none of the lines a
# renderer started without its techniques would log (no technique scanned or
# missing, no undefined parameter) and no assertion.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
file(READ ${work}/demo/DATA/HLSL10/shading.fx effect)
string(FIND "${effect}" "technique T_ZFILL" at)
if(at EQUAL -1)
  fail("the shipped shading.fx has no technique T_ZFILL")
endif()
string(SUBSTRING "${effect}" 0 ${at} head)
string(SUBSTRING "${effect}" ${at} -1 tail)
file(WRITE ${work}/demo/DATA/HLSL10/shading.fx "${head}float4 broken(;\n${tail}")
execute_process(COMMAND ${CORVANE} WORKING_DIRECTORY ${work}/demo RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 255)
  fail("corvane exited with ${rc}, not 255\n${out}\n${err}")
endif()
file(GLOB logs ${work}/demo/PROFILES/*/log.htm)
list(LENGTH logs count)
if(NOT count EQUAL 1)
  fail("expected one PROFILES/<host>/log.htm, found: ${logs}")
endif()
file(READ ${logs} log)
expect_lines("${log}" "shading.fx"
             "CHLSL_Renderer: the main effect \"DATA\\HLSL10\\shading.shader\" did not compile; the renderer cannot start")
foreach(text "ASSERTION" "rendering techniques scanned" "Missing r-technique" "undefined shader param"
             "undefined rendering technique")
  string(FIND "${log}" "${text}" found)
  if(NOT found EQUAL -1)
    fail("the log holds \"${text}\"\n${log}")
  endif()
endforeach()
file(REMOVE_RECURSE ${work})
