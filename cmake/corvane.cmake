# Build helpers shared by every subsystem, its tests, benchmarks and fuzzers.

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
  # The release build keeps functions and line tables, not the places of local
  # variables: backtraces and profiles still show functions and lines, and gcc
  # compiles the libraries in about a sixth less time than with full debug
  # information.
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
  if(CORVANE_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

# SDL.h leaves out the x86 intrinsics headers it brings in through SDL_cpuinfo.h
# (some 40,000 lines in every file that includes it) with these switches.
set(CORVANE_SDL_NO_INTRINSICS SDL_DISABLE_IMMINTRIN_H SDL_DISABLE_MMINTRIN_H
    SDL_DISABLE_XMMINTRIN_H SDL_DISABLE_EMMINTRIN_H SDL_DISABLE_PMMINTRIN_H)

# Test programs and their support libraries take those switches (no test uses
# the intrinsics) and leave out the fuzzing coverage (only fuzz targets and the
# code under test need it). TEST_ONLY marks code built for tests alone (test
# programs and the support libraries of tests alone; support that benchmarks
# link and the libraries under test keep their optimisation): both builds
# compile it at -O0 (in the sanitizer build a third of the compile time of -O1,
# in the release build a fifth less; test code runs in a fraction of the
# tests' time).
# clang leaves the time stamp out of a precompiled header, so that the compiler
# cache can keep the files built with it.

function(corvane_test_compile_options target)
  cmake_parse_arguments(A "TEST_ONLY" "" "" ${ARGN})
  target_compile_definitions(${target} PRIVATE ${CORVANE_SDL_NO_INTRINSICS})
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>)
  if(CORVANE_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  if(A_TEST_ONLY)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# A launcher given on the command line (a timing wrapper) takes the cache's place.
find_program(CORVANE_CCACHE ccache)
if(CORVANE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${CORVANE_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CORVANE_CCACHE})
  # The targets that use a precompiled header run the cache through a launcher
  # that relaxes its checks for the files that use the header.
  set(CORVANE_PCH_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/pch_cache_launcher.sh ${CORVANE_CCACHE})
endif()

find_program(CORVANE_MOLD mold)
if(CORVANE_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Linked into every program that runs the engine or its tests (cmake/sanitizer_options.cpp says why).
set(CORVANE_SANITIZER_OPTIONS ${PROJECT_SOURCE_DIR}/cmake/sanitizer_options.cpp)
if(CORVANE_SANITIZE)
  set(CORVANE_SYSTEM_NEW ON)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CORVANE_FUZZ)
  set(CORVANE_SYSTEM_NEW ON)
  add_compile_options(-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
endif()
if(CORVANE_SYSTEM_NEW)
  add_compile_definitions(CORVANE_SYSTEM_NEW=1)
endif()

# corvane_unity_library(NAME)
# With CORVANE_UNITY_LIBS, the subsystem library NAME compiles its files in units
# of eight, as the test programs do: the standard and library headers are parsed
# once per unit instead of once per file. The units are made here rather than by
# CMake's UNITY_BUILD, which links its units in reverse order: these keep the files
# in the order they were linked one by one, so that static objects (the link lists
# of the core and the scenes) are still made in the same order. A file's own
# helpers and constants (static, or in an anonymous namespace), its using-directives
# and its macros are seen by the files after it in its unit: give such helpers and
# constants names of their own, qualify names in place of a using-directive, and
# #undef at the end of a file a macro it defines. The files that
# src/unity_apart.cmake names, and files with compile settings of their own,
# compile alone. Runs when the subsystem's CMakeLists.txt is done, after those settings.
include(${PROJECT_SOURCE_DIR}/src/unity_apart.cmake)
function(corvane_unity_library name)
  list(TRANSFORM CORVANE_UNITY_LIBS_APART PREPEND ${PROJECT_SOURCE_DIR}/src/ OUTPUT_VARIABLE apart)
  get_target_property(srcs ${name} SOURCES)
  set(compiled)
  set(unit)
  set(count 0)
  list(APPEND srcs "<end>")
  foreach(src IN LISTS srcs)
    set(alone OFF)
    if(src STREQUAL "<end>" OR NOT src MATCHES "\\.cpp$" OR src IN_LIST apart)
      set(alone ON)
    else()
      foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES SKIP_PRECOMPILE_HEADERS)
        get_source_file_property(value ${src} ${property})
        if(value)
          set(alone ON)
        endif()
      endforeach()
    endif()
    if(NOT alone)
      list(APPEND unit ${src})
    endif()
    list(LENGTH unit size)
    if(size GREATER_EQUAL 8 OR (alone AND size GREATER 0))
      # Paths relative to the unit let the compiler cache serve every checkout alike.
      set(unit_file ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_unit_${count}.cpp)
      set(content "/* The files of one unit of the ${name} library (cmake/corvane.cmake). */\n")
      foreach(file IN LISTS unit)
        file(RELATIVE_PATH path ${CMAKE_CURRENT_BINARY_DIR}/unity ${file})
        string(APPEND content "#include \"${path}\"\n")
      endforeach()
      file(CONFIGURE OUTPUT ${unit_file} CONTENT "${content}" @ONLY)
      set_source_files_properties(${unit} PROPERTIES HEADER_FILE_ONLY ON)
      list(APPEND compiled ${unit_file})
      math(EXPR count "${count} + 1")
      set(unit)
    endif()
    if(alone AND NOT src STREQUAL "<end>")
      list(APPEND compiled ${src})
    endif()
  endforeach()
  list(REMOVE_ITEM srcs "<end>" ${compiled})
  set_property(TARGET ${name} PROPERTY SOURCES ${compiled} ${srcs})
endfunction()

# corvane_subsystem(NAME [LIBS libs...] [DEPS subsystems...])
# Builds src/NAME/**/*.cpp into the static library NAME.
function(corvane_subsystem name)
  cmake_parse_arguments(A "" "" "LIBS;DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp ${PROJECT_SOURCE_DIR}/src/${name}/*.c)
  add_library(${name} STATIC ${srcs})
  if(CORVANE_UNITY_LIBS)
    # A deferred call reads its arguments when it runs: put the name in now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL corvane_unity_library ${name})")
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_LIBS})
  corvane_library_pch(${name})
  set_property(GLOBAL APPEND PROPERTY CORVANE_LIBRARIES ${name})
endfunction()

# corvane_library_pch(NAME)
# In the clang build the C++ files of library NAME start from a precompiled
# header of the standard headers (src/library_pch.h), built once for the library:
# about a third less compile time for a library file under the sanitizers. gcc
# gains nothing from it on these files, so the gcc build leaves it out. A file
# marked SKIP_PRECOMPILE_HEADERS goes without it.
function(corvane_library_pch name)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  target_precompile_headers(${name} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/src/library_pch.h>)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>)
  if(CORVANE_PCH_LAUNCHER)
    set_property(TARGET ${name} PROPERTY CXX_COMPILER_LAUNCHER ${CORVANE_PCH_LAUNCHER})
  endif()
endfunction()

# corvane_link_whole(TARGET subsystems...)
# Links subsystem libraries whole, so that every static registration runs.
function(corvane_link_whole target)
  foreach(lib IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    # A later subsystem names this one as a plain dependency; link it whole there too.
    set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
  endforeach()
endfunction()

# Every subsystem library built so far, in build order.
function(corvane_all_libraries out)
  get_property(libs GLOBAL PROPERTY CORVANE_LIBRARIES)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# The subsystem libraries up to and including NAME.
function(corvane_libraries_upto name out)
  get_property(libs GLOBAL PROPERTY CORVANE_LIBRARIES)
  set(result)
  foreach(lib IN LISTS libs)
    list(APPEND result ${lib})
    if(lib STREQUAL name)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# corvane_link_later(TARGET NAME)
# Links whole every subsystem library after NAME, for test and benchmark
# programs that start a whole core (its start-up creates the components that
# the later subsystems' stand-ins register).
function(corvane_link_later target name)
  get_property(libs GLOBAL PROPERTY CORVANE_LIBRARIES)
  list(FIND libs ${name} at)
  math(EXPR after "${at} + 1")
  list(SUBLIST libs ${after} -1 later)
  corvane_link_whole(${target} ${later})
endfunction()

# corvane_reuse_pch(TARGET PCH SOURCE HEADER CREATED)
# In the clang build TARGET compiles with the precompiled HEADER of the object library PCH,
# made from SOURCE by the first call for PCH; CREATED is set true in the caller on that call,
# for the caller to give PCH the options its users compile with. gcc builds: nothing.
function(corvane_reuse_pch target pch source header created)
  set(${created} FALSE PARENT_SCOPE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  if(NOT TARGET ${pch})
    add_library(${pch} OBJECT ${source})
    target_precompile_headers(${pch} PRIVATE ${header})
    if(CORVANE_PCH_LAUNCHER)
      set_property(TARGET ${pch} PROPERTY CXX_COMPILER_LAUNCHER ${CORVANE_PCH_LAUNCHER})
    endif()
    set(${created} TRUE PARENT_SCOPE)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
  if(CORVANE_PCH_LAUNCHER)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${CORVANE_PCH_LAUNCHER})
  endif()
endfunction()

# corvane_use_test_pch(TARGET)
# TARGET compiles its C++ files with the test programs' precompiled header
# (tests/test_pch.h), built once per build folder by corvane_test_pch with the
# test programs' options; TARGET must take corvane_test_compile_options(TEST_ONLY).
# clang builds only: gcc loads a precompiled header of this size more slowly
# than it parses the headers again in each unit of test files.
function(corvane_use_test_pch target)
  corvane_reuse_pch(${target} corvane_test_pch ${PROJECT_SOURCE_DIR}/tests/test_pch.cpp
                    ${PROJECT_SOURCE_DIR}/tests/test_pch.h created)
  if(created)
    target_link_libraries(corvane_test_pch PRIVATE GTest::gtest GTest::gmock)
    corvane_test_compile_options(corvane_test_pch TEST_ONLY)
  endif()
endfunction()

# corvane_unity_tests(TARGET)
# With CORVANE_UNITY_TESTS, TARGET compiles its files in units of eight: the
# compiler parses GoogleTest, GoogleMock and the standard headers, instantiates
# their templates and emits their inline code once per unit instead of once per
# file, and that is most of a test file's cost. A file that leans on a header
# only an earlier file of its unit includes fails once the units regroup; give
# it the include then. The files that tests/unity_apart.cmake names compile alone.
include(${PROJECT_SOURCE_DIR}/tests/unity_apart.cmake)
function(corvane_unity_tests target)
  if(NOT CORVANE_UNITY_TESTS)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # gcc warns of a fixture in an anonymous namespace that a test derives from only
  # when the fixture's file is not the unit's main file.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  list(TRANSFORM CORVANE_UNITY_APART PREPEND ${PROJECT_SOURCE_DIR}/tests/ OUTPUT_VARIABLE apart)
  set_source_files_properties(${apart} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# corvane_unit_check(TARGETS...)
# The targets are what a test not labelled corvane runs (a test program, a
# program a test starts, data a test reads): the target "unit_checks" builds
# them, and the sanitizer CI build builds that and the fuzz targets, not the
# game and its own checks.
function(corvane_unit_check)
  set_property(GLOBAL APPEND PROPERTY CORVANE_UNIT_CHECKS ${ARGN})
endfunction()

# tests/NAME/**/*.cpp become one GoogleTest program NAME_tests, each test
# labelled NAME. tests/NAME/CMakeLists.txt, when present, may add to it.
function(corvane_tests name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe ${name}_tests)
  add_executable(${exe} ${srcs} ${PROJECT_SOURCE_DIR}/tests/test_main.cpp ${CORVANE_SANITIZER_OPTIONS})
  corvane_unit_check(${exe})
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  corvane_test_compile_options(${exe} TEST_ONLY)
  corvane_use_test_pch(${exe})
  corvane_unity_tests(${exe})
  corvane_libraries_upto(${name} libs)
  corvane_link_whole(${exe} ${libs})
  target_link_libraries(${exe} PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${exe} PRIVATE
    CORVANE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/${name}/data"
    CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(EXISTS ${PROJECT_SOURCE_DIR}/tests/${name}/CMakeLists.txt)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/${name} ${CMAKE_BINARY_DIR}/tests/${name})
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${name})
  if(CORVANE_TEST_PER_SUITE)
    corvane_add_suite_tests(${exe} ${name})
  else()
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${name}
      PROPERTIES LABELS ${name} TIMEOUT 300)
  endif()
endfunction()

# corvane_add_suite_tests(PROGRAM NAME)
# One ctest test per GoogleTest suite of PROGRAM, named NAME:Suite and labelled
# NAME, listed when ctest starts (cmake/gtest_suites.cmake). A suite's cases share
# one process: a test program takes longer to start than most cases take to run,
# so a process per case would cost more than the cases themselves.
function(corvane_add_suite_tests exe name)
  set(dir ${CMAKE_BINARY_DIR}/tests/${name})
  set(include_file ${dir}/${exe}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"include(${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake)
corvane_write_suite_tests(\"$<TARGET_FILE:${exe}>\" \"${dir}\" ${name} 900 \"${dir}/${exe}_suites.cmake\")
include(\"${dir}/${exe}_suites.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# bench/NAME/*.cpp: one Google Benchmark program per file, bench_<file>.
# bench/NAME/CMakeLists.txt, when present, may link further libraries to them.
function(corvane_benchmarks name)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/${name}/*.cpp)
  corvane_libraries_upto(${name} libs)
  foreach(src IN LISTS srcs)
    get_filename_component(stem ${src} NAME_WE)
    set(exe bench_${stem})
    add_executable(${exe} ${src})
    corvane_link_whole(${exe} ${libs})
    target_link_libraries(${exe} PRIVATE benchmark::benchmark benchmark::benchmark_main Threads::Threads)
    set_property(GLOBAL APPEND PROPERTY CORVANE_BENCHMARKS ${exe})
  endforeach()
  # bench/NAME/CMakeLists.txt, when present, may add to these programs (a reference library).
  if(srcs AND EXISTS ${PROJECT_SOURCE_DIR}/bench/${name}/CMakeLists.txt)
    add_subdirectory(${PROJECT_SOURCE_DIR}/bench/${name} ${CMAKE_BINARY_DIR}/bench/${name})
  endif()
endfunction()

# fuzz/NAME/*.cpp: one libFuzzer target per file, fuzz_<file>. Each file compiles as the
# object library fuzz_<file> with its entry points renamed. fuzz/NAME/CMakeLists.txt, when
# present, gives a target its own settings and libraries (test support) on that name,
# corvane_fuzz_link_whole the later subsystems it links whole, and the property
# CORVANE_FUZZ_ALONE a program of its own (a target that sets a process-wide hook, such as
# sanitizer suppressions). The targets of NAME that link the same libraries share one
# program, fuzzers_NAME (fuzzers_NAME_2, ... for the other sets), whose dispatcher
# (cmake/fuzz_dispatch.cpp.in) runs the target it was started as: bin/fuzz_<file> is a
# link to it. A program links every subsystem library up to NAME whole, so one link per
# set of targets costs a fraction of one link per target.
function(corvane_fuzzers name)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  corvane_libraries_upto(${name} libs)
  set(targets)
  foreach(src IN LISTS srcs)
    get_filename_component(stem ${src} NAME_WE)
    set(target fuzz_${stem})
    add_library(${target} OBJECT ${src})
    target_link_libraries(${target} PRIVATE ${libs})
    target_compile_definitions(${target} PRIVATE LLVMFuzzerTestOneInput=corvane_fuzz_${stem}_run
                               LLVMFuzzerInitialize=corvane_fuzz_${stem}_init)
    corvane_use_fuzz_pch(${target})
    list(APPEND targets ${target})
    set_property(GLOBAL APPEND PROPERTY CORVANE_FUZZERS ${target})
  endforeach()
  if(EXISTS ${PROJECT_SOURCE_DIR}/fuzz/${name}/CMakeLists.txt)
    add_subdirectory(${PROJECT_SOURCE_DIR}/fuzz/${name} ${CMAKE_BINARY_DIR}/fuzz/${name})
  endif()
  # The sets of libraries, in the order their first target comes.
  set(sets)
  foreach(target IN LISTS targets)
    corvane_fuzz_libraries(${target} "${libs}" linked whole)
    string(JOIN "," set ${linked} "|" ${whole})
    get_target_property(alone ${target} CORVANE_FUZZ_ALONE)
    if(alone)
      string(APPEND set "|${target}")
    endif()
    list(FIND sets "${set}" at)
    if(at EQUAL -1)
      list(LENGTH sets at)
      list(APPEND sets "${set}")
    endif()
    list(APPEND set_${at} ${target})
  endforeach()
  list(LENGTH sets count)
  math(EXPR last "${count} - 1")
  foreach(at RANGE ${last})
    if(at EQUAL 0)
      set(program fuzzers_${name})
    else()
      math(EXPR number "${at} + 1")
      set(program fuzzers_${name}_${number})
    endif()
    corvane_fuzz_program(${program} "${libs}" ${set_${at}})
  endforeach()
endfunction()

# corvane_fuzz_link_whole(TARGET subsystems...)
# The fuzz target TARGET links these later subsystem libraries whole, as a program would
# with corvane_link_whole (for their static registrations).
function(corvane_fuzz_link_whole target)
  target_link_libraries(${target} PRIVATE ${ARGN})
  set_property(TARGET ${target} APPEND PROPERTY CORVANE_FUZZ_LINK_WHOLE ${ARGN})
endfunction()

# corvane_fuzz_libraries(TARGET LIBS LINKED WHOLE): sets LINKED to what fuzz target TARGET
# links beside the subsystem libraries LIBS that every target of its subsystem links whole
# (sorted), and WHOLE to the later subsystems it links whole.
function(corvane_fuzz_libraries target libs linked_out whole_out)
  get_target_property(linked ${target} LINK_LIBRARIES)
  get_target_property(whole ${target} CORVANE_FUZZ_LINK_WHOLE)
  if(NOT whole)
    set(whole)
  endif()
  list(REMOVE_ITEM linked ${libs} ${whole})
  list(REMOVE_DUPLICATES linked)
  list(SORT linked)
  set(${linked_out} ${linked} PARENT_SCOPE)
  set(${whole_out} ${whole} PARENT_SCOPE)
endfunction()

# corvane_fuzz_program(PROGRAM LIBS TARGETS...)
# The program PROGRAM of fuzz targets that link the same libraries beside the subsystem
# libraries LIBS, with a link bin/<target> to it for each target.
function(corvane_fuzz_program program libs first)
  set(targets ${first} ${ARGN})
  corvane_fuzz_libraries(${first} "${libs}" linked whole)
  set(declarations)
  set(entries)
  foreach(target IN LISTS targets)
    string(REGEX REPLACE "^fuzz_" "" stem ${target})
    string(APPEND declarations "int corvane_fuzz_${stem}_run(const uint8_t* data, size_t size);\n"
           "__attribute__((weak)) int corvane_fuzz_${stem}_init(int* argc, char*** argv);\n")
    string(APPEND entries "    {\"${target}\", corvane_fuzz_${stem}_run, corvane_fuzz_${stem}_init},\n")
  endforeach()
  set(dispatch ${CMAKE_BINARY_DIR}/fuzz/${program}.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/fuzz_dispatch.cpp.in ${dispatch} @ONLY)
  add_executable(${program} ${dispatch})
  foreach(target IN LISTS targets)
    target_sources(${program} PRIVATE $<TARGET_OBJECTS:${target}>)
    add_custom_command(TARGET ${program} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${program}> $<TARGET_FILE_DIR:${program}>/${target})
  endforeach()
  corvane_link_whole(${program} ${libs} ${whole})
  target_link_libraries(${program} PRIVATE ${linked})
  target_link_options(${program} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY CORVANE_FUZZ_PROGRAMS ${program})
endfunction()

# corvane_use_fuzz_pch(TARGET)
# In the clang build the fuzz target TARGET starts from a precompiled header of the
# standard headers (src/library_pch.h, as the libraries do), built once for every fuzz
# target with their options: about a third less compile time for a small target.
function(corvane_use_fuzz_pch target)
  corvane_reuse_pch(${target} corvane_fuzz_pch ${PROJECT_SOURCE_DIR}/cmake/fuzz_pch.cpp
                    ${PROJECT_SOURCE_DIR}/src/library_pch.h created)
  if(created)
    target_compile_options(corvane_fuzz_pch PRIVATE SHELL:-Xclang -fno-pch-timestamp)
  endif()
  if(TARGET corvane_fuzz_pch)
    target_compile_options(${target} PRIVATE SHELL:-Xclang -fno-pch-timestamp)
  endif()
endfunction()
