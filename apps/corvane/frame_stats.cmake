# Reads the figures of a screenshot with the tool corvane_frame_stats (its
# path in FRAME_STATS): frame_stats(path prefix [x0 y0 x1 y1]...) sets
# <prefix>_width, <prefix>_height, <prefix>_colours, <prefix>_top_share (the
# share 0-1 of the frame its commonest colour covers), <prefix>_mean (its mean
# level 0-255) and for each box <prefix>_box<i> as the list "red;green;blue" of
# its mean colour; fail() when the file is no screenshot.
# expect_level_frame(name prefix) fails unless a frame of a level holds at
# least 64 colours, none over 60 % of it, and its mean level lies between 12
# and 243: a frame of one colour, washed out to white or black fails.
# expect_colour_near(what prefix box red green blue tolerance) fails unless
# the box's mean colour lies within the tolerance of the colour on every
# channel.

function(frame_stats path prefix)
  execute_process(COMMAND ${FRAME_STATS} ${path} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("corvane_frame_stats ${path}: ${err}")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^size ([0-9]+) ([0-9]+)$")
      set(${prefix}_width ${CMAKE_MATCH_1} PARENT_SCOPE)
      set(${prefix}_height ${CMAKE_MATCH_2} PARENT_SCOPE)
    elseif(line MATCHES "^(colours|top_share|mean) ([0-9.]+)$")
      set(${prefix}_${CMAKE_MATCH_1} ${CMAKE_MATCH_2} PARENT_SCOPE)
    elseif(line MATCHES "^box ([0-9]+) ([0-9.]+) ([0-9.]+) ([0-9.]+)$")
      set(${prefix}_box${CMAKE_MATCH_1} "${CMAKE_MATCH_2};${CMAKE_MATCH_3};${CMAKE_MATCH_4}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

function(expect_level_frame name prefix)
  set(figures "${${prefix}_colours} colours, the commonest over ${${prefix}_top_share} of it, mean level ${${prefix}_mean}")
  if(${prefix}_colours LESS 64 OR ${prefix}_top_share GREATER 0.6 OR ${prefix}_mean LESS 12 OR
     ${prefix}_mean GREATER 243)
    fail("${name} is no frame of a level: ${figures}")
  endif()
  message(STATUS "${name}: ${figures}")
endfunction()

function(expect_colour_near what prefix box red green blue tolerance)
  set(mean ${${prefix}_box${box}})
  set(expected ${red} ${green} ${blue})
  foreach(c RANGE 2)
    list(GET mean ${c} got)
    list(GET expected ${c} want)
    math(EXPR low "${want} - ${tolerance}")
    math(EXPR high "${want} + ${tolerance}")
    if(got LESS low OR got GREATER high)
      fail("${what}: its mean colour ${mean} is not within ${tolerance} of ${expected}")
    endif()
  endforeach()
  message(STATUS "${what}: ${mean}")
endfunction()
