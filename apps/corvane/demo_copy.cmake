# Shared by the corvane scripts: a temporary folder of their own (${work}),
# fail(text), which removes it and stops with the text, and a copy of the
# staged demo folder (DEMO) in ${work}/demo without its player profiles;
# demo_resolution(x y) sets the copy's screen size.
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
