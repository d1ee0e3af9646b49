# The demo level's watch post (a custom passive object beside the rail): the
# rail prop comes into the watch post's cone on the rail's far edge once a
# lap and leaves it again. Over 120 frames on the fixed step of 1/30 s its
# script logs each pass's DEMO_APPROACH_BEGIN n before its DEMO_APPROACH_END
# n, numbered from 1 and never twice in a row, for at least two passes; the
# log holds no Error paragraph.
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
# The guard holds its fire: its hits on the player would redden the frames.
demo_guard_holds_fire()
# Only the log is read: the frames are drawn small.
demo_resolution(640 480)
set(ENV{GAME_DIRECT_START} "DATA\\SCENES\\demo.scn_txt")
set(ENV{GAME_FIXED_STEP} 0.033333)
set(ENV{GAME_RUN_FRAMES} 120)
run_corvane(log red_count)
# The markers in the log's order, each line once (a line may be logged twice in a row).
string(REGEX MATCHALL "DEMO_APPROACH_[A-Z]+\" [0-9]+" markers "${log}")
list(REMOVE_DUPLICATES markers)
list(LENGTH markers count)
if(count LESS 3)
  fail("the watch post logged ${count} approach marker(s), not two passes\n${log}")
endif()
set(expected "")
math(EXPR last "${count} - 1")
foreach(at RANGE ${last})
  math(EXPR pass "${at} / 2 + 1")
  math(EXPR odd "${at} % 2")
  if(odd)
    list(APPEND expected "DEMO_APPROACH_END\" ${pass}")
  else()
    list(APPEND expected "DEMO_APPROACH_BEGIN\" ${pass}")
  endif()
endforeach()
if(NOT markers STREQUAL expected)
  fail("the approach markers do not alternate from the first pass:\n${markers}\nexpected:\n${expected}")
endif()
if(NOT red_count EQUAL 0)
  fail("log.htm holds ${red_count} Error paragraph(s)\n${log}")
endif()
file(REMOVE_RECURSE ${work})
