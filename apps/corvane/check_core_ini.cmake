# Runs corvane headless for five frames (headless_run.cmake) on a copy of
# the staged demo folder whose core.ini is damaged, then again after the
# shipped core.ini is put back. MODE "removed" deletes core.ini; MODE
# "renderer" names a renderer backend that no factory has. The first run
# reaches the main menu with an Error line; the second is as the first ever
# start: no Error paragraph, the shipped settings (the OpenAL sound system)
# in force.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)

function(expect_in log text)
  string(FIND "${log}" "${text}" at)
  if(at EQUAL -1)
    fail("log.htm lacks \"${text}\":\n${log}")
  endif()
endfunction()

if(MODE STREQUAL "removed")
  file(REMOVE ${work}/demo/core.ini)
  set(first_error "No readable core.ini in")
elseif(MODE STREQUAL "renderer")
  file(READ ${work}/demo/core.ini ini)
  string(REPLACE "\"renderer_hlsl\"" "\"renderer_nosuch\"" ini "${ini}")
  file(WRITE ${work}/demo/core.ini "${ini}")
  set(first_error "Core: no renderer backend \"renderer_nosuch\"")
else()
  fail("MODE must be removed or renderer")
endif()

run_corvane(log errors)
expect_in("${log}" "${first_error}")
expect_in("${log}" "ui: C_MainMenu at")
if(errors EQUAL 0)
  fail("the damaged start logged no Error paragraph:\n${log}")
endif()

file(COPY ${DEMO}/core.ini DESTINATION ${work}/demo)
run_corvane(log errors)
expect_in("${log}" "ui: C_MainMenu at")
expect_in("${log}" "OpenAL soundsystem: 128 sources allocated")
if(NOT errors EQUAL 0)
  fail("the start after core.ini was put back logged ${errors} Error paragraph(s):\n${log}")
endif()
file(REMOVE_RECURSE ${work})
