# Reads rows of a screenshot: bmp_size(path width height) hands back the size
# of an uncompressed bottom-up 24- or 32-bit BMP (32-bit also with the bit
# fields of the plain layout; fail() on any other file);
# bmp_row_colours(path y colours) hands back the distinct colours of its row y
# (0 at the top), each as "RRGGBB" in lower-case hex.

# The hex of `bytes` bytes at the offset of the file; fail() when it ends inside them (`what`).
function(bmp_read path offset bytes what out)
  file(READ ${path} hex OFFSET ${offset} LIMIT ${bytes} HEX)
  string(LENGTH "${hex}" length)
  math(EXPR expected "${bytes} * 2")
  if(NOT length EQUAL expected)
    fail("${path} ends inside ${what}")
  endif()
  set(${out} ${hex} PARENT_SCOPE)
endfunction()

# The little-endian unsigned word of `bytes` bytes at the offset of the file.
function(bmp_word path offset bytes out)
  bmp_read(${path} ${offset} ${bytes} "its header" hex)
  string(REGEX MATCHALL ".." pairs "${hex}")
  list(REVERSE pairs)
  string(JOIN "" word ${pairs})
  math(EXPR value "0x${word}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(bmp_size path width_var height_var)
  bmp_read(${path} 0 2 "its header" magic)
  bmp_word(${path} 18 4 width)
  bmp_word(${path} 22 4 height)
  bmp_word(${path} 28 2 bits)
  bmp_word(${path} 30 4 compression)
  if(compression EQUAL 3)
    # Bit fields: only the masks of the plain layout (red, green, blue words after the header's 40 bytes).
    bmp_word(${path} 54 4 red)
    bmp_word(${path} 58 4 green)
    bmp_word(${path} 62 4 blue)
    if(red EQUAL 16711680 AND green EQUAL 65280 AND blue EQUAL 255 AND bits EQUAL 32)
      set(compression 0)
    endif()
  endif()
  if(NOT magic STREQUAL "424d" OR NOT compression EQUAL 0 OR NOT (bits EQUAL 24 OR bits EQUAL 32) OR
     width LESS 1 OR height LESS 1)
    fail("${path} is no uncompressed bottom-up 24- or 32-bit BMP")
  endif()
  set(${width_var} ${width} PARENT_SCOPE)
  set(${height_var} ${height} PARENT_SCOPE)
endfunction()

function(bmp_row_colours path y out)
  bmp_size(${path} width height)
  bmp_word(${path} 10 4 data)
  bmp_word(${path} 28 2 bits)
  math(EXPR pixel_bytes "${bits} / 8")
  math(EXPR row_bytes "(${width} * ${pixel_bytes} + 3) / 4 * 4")
  math(EXPR at "${data} + (${height} - 1 - ${y}) * ${row_bytes}")
  math(EXPR used "${width} * ${pixel_bytes}")
  bmp_read(${path} ${at} ${used} "row ${y}" hex)
  # Pixel by pixel (blue, green, red and, in 32 bits, an unused byte) into "RRGGBB;".
  if(pixel_bytes EQUAL 4)
    string(REGEX REPLACE "(..)(..)(..).." "\\3\\2\\1;" colours "${hex}")
  else()
    string(REGEX REPLACE "(..)(..)(..)" "\\3\\2\\1;" colours "${hex}")
  endif()
  string(REGEX REPLACE ";$" "" colours "${colours}")
  list(REMOVE_DUPLICATES colours)
  set(${out} ${colours} PARENT_SCOPE)
endfunction()
