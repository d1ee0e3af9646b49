# Shared by the checks that start corvane headless for five frames of the
# game (GAME_RUN_FRAMES) on the copy of the staged demo folder that
# demo_copy.cmake made in ${work}/demo: offscreen video, OpenAL Soft's driver
# list DRIVERS (default "null", its silent device), the user folder inside
# ${work}, no other test switch. run_corvane(log errors) runs it once, fails
# unless it exits with 0 leaving one PROFILES/<host>/log.htm, and hands back
# that log and the number of its Error (red) paragraphs; expect_lines(log
# lines...) fails unless the log holds every line; expect_allowed_errors(log
# texts...) fails unless each Error paragraph holds one of the texts.
# ${start_view_input} opens the console on frame 1, runs the demo's command
# "start_camera" (the level's start camera looking at its target, in place of
# the view behind the player) and closes the console: a check's input script
# that begins with it sees the start camera's view from frame 8 on.
set(start_view_input
    "at 1 key 41 down\n+1 key 41 up\n+1 type \"start_camera\"\n+1 key 28 down\n+1 key 28 up\n+1 key 41 down\n+1 key 41 up\n")
if(NOT DEFINED DRIVERS)
  set(DRIVERS null)
endif()
set(ENV{XDG_DATA_HOME} ${work}/xdg)
set(ENV{SDL_VIDEODRIVER} offscreen)
set(ENV{ALSOFT_DRIVERS} ${DRIVERS})
set(ENV{GAME_HEADLESS} 1)
set(ENV{GAME_RUN_FRAMES} 5)
foreach(name GAME_MSGBOX_YES GAME_FIXED_STEP GAME_INPUT_SCRIPT GAME_MAX_FRAMES GAME_DIRECT_START HOMEDRIVE HOMEPATH)
  unset(ENV{${name}})
endforeach()

function(run_corvane log_var errors_var)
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
  # Error paragraphs are red.
  string(REGEX MATCHALL "color=\"#FFFF0000\"" red "${log}")
  list(LENGTH red red_count)
  set(${log_var} "${log}" PARENT_SCOPE)
  set(${errors_var} ${red_count} PARENT_SCOPE)
endfunction()

function(expect_lines log)
  foreach(expected IN LISTS ARGN)
    string(FIND "${log}" "${expected}" at)
    if(at EQUAL -1)
      fail("log.htm lacks \"${expected}\":\n${log}")
    endif()
  endforeach()
endfunction()

function(expect_allowed_errors log)
  string(REGEX MATCHALL "color=\"#FFFF0000\">[^<]*" errors "${log}")
  foreach(error IN LISTS errors)
    set(allowed FALSE)
    foreach(text IN LISTS ARGN)
      string(FIND "${error}" "${text}" at)
      if(NOT at EQUAL -1)
        set(allowed TRUE)
      endif()
    endforeach()
    if(NOT allowed)
      fail("log.htm holds an Error paragraph not allowed: ${error}\n${log}")
    endif()
  endforeach()
endfunction()
