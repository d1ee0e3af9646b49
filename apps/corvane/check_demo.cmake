# Runs corvane in a copy of the staged demo folder, inside a temporary folder
# of its own that also holds the user folder, and checks the exit code, the
# log and the core.ini written back. The temporary folder goes afterwards.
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
set(ENV{XDG_DATA_HOME} ${work}/xdg)
unset(ENV{HOMEDRIVE})
unset(ENV{HOMEPATH})
execute_process(COMMAND ${CORVANE} WORKING_DIRECTORY ${work}/demo
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("corvane exited with ${rc}\n${out}\n${err}")
endif()

file(GLOB logs ${work}/demo/PROFILES/*/log.htm)
list(LENGTH logs count)
if(NOT count EQUAL 1)
  fail("expected one PROFILES/<host>/log.htm, found: ${logs}")
endif()
file(READ ${logs} log)
foreach(expected
    "CORE (Build #"
    "Core: 10 pluggable factories registered"
    "1 entity definition file(s) loaded, 0 error(s)"
    "1 DDE definition file(s) loaded, 0 error(s)"
    "1 material definition file(s) loaded, 0 error(s)"
    "corvane demo: command aliases loaded"
    "1 \"*.dc_def\" files processed, 0 error(s)"
    "1 database file(s) loaded in"
    "DBase: 1 node(s)"
    "corvane demo: autoexec Main ran")
  string(FIND "${log}" "${expected}" at)
  if(at EQUAL -1)
    fail("log.htm lacks \"${expected}\":\n${log}")
  endif()
endforeach()
# Error paragraphs are red.
string(FIND "${log}" "color=\"#FFFF0000\"" at)
if(NOT at EQUAL -1)
  fail("log.htm holds an Error:\n${log}")
endif()

get_filename_component(profile ${logs} DIRECTORY)
if(NOT EXISTS ${profile}/core.ini)
  fail("core.ini was not written back to ${profile}")
endif()
if(NOT IS_DIRECTORY ${work}/xdg/Nimbrel/USERS/Player)
  fail("the user folder of the user list's first name was not made")
endif()
file(REMOVE_RECURSE ${work})
