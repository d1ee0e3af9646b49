# Build helpers shared by every subsystem, its tests, benchmarks and fuzzers.

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
  if(CORVANE_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

# Test programs: SDL.h leaves out the x86 intrinsics headers that it brings in
# through SDL_cpuinfo.h (some 40,000 lines; no test uses them), and the release
# build keeps line tables only (a quarter less compile time for a test file;
# failures and profiles still show functions and lines).
function(corvane_test_compile_options target)
  target_compile_definitions(${target} PRIVATE SDL_DISABLE_IMMINTRIN_H SDL_DISABLE_MMINTRIN_H
                             SDL_DISABLE_XMMINTRIN_H SDL_DISABLE_EMMINTRIN_H SDL_DISABLE_PMMINTRIN_H)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

# A launcher given on the command line (a timing wrapper) takes the cache's place.
find_program(CORVANE_CCACHE ccache)
if(CORVANE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${CORVANE_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CORVANE_CCACHE})
endif()

find_program(CORVANE_MOLD mold)
if(CORVANE_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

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

# corvane_subsystem(NAME [LIBS libs...] [DEPS subsystems...])
# Builds src/NAME/**/*.cpp into the static library NAME.
function(corvane_subsystem name)
  cmake_parse_arguments(A "" "" "LIBS;DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp ${PROJECT_SOURCE_DIR}/src/${name}/*.c)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY CORVANE_LIBRARIES ${name})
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

# tests/NAME/**/*.cpp become one GoogleTest program NAME_tests, each test
# labelled NAME. tests/NAME/CMakeLists.txt, when present, may add to it.
function(corvane_tests name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe ${name}_tests)
  add_executable(${exe} ${srcs} ${PROJECT_SOURCE_DIR}/tests/test_main.cpp)
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  corvane_test_compile_options(${exe})
  # Test programs compile at -O1 in the release build (about a fifth less compile time); the
  # libraries they test keep -O2.
  target_compile_options(${exe} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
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
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${name}
    PROPERTIES LABELS ${name} TIMEOUT 300)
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
  endforeach()
  # bench/NAME/CMakeLists.txt, when present, may add to these programs (a reference library).
  if(srcs AND EXISTS ${PROJECT_SOURCE_DIR}/bench/${name}/CMakeLists.txt)
    add_subdirectory(${PROJECT_SOURCE_DIR}/bench/${name} ${CMAKE_BINARY_DIR}/bench/${name})
  endif()
endfunction()

# fuzz/NAME/*.cpp: one libFuzzer program per file, fuzz_<file>.
function(corvane_fuzzers name)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/${name}/*.cpp)
  corvane_libraries_upto(${name} libs)
  foreach(src IN LISTS srcs)
    get_filename_component(stem ${src} NAME_WE)
    set(exe fuzz_${stem})
    add_executable(${exe} ${src})
    corvane_link_whole(${exe} ${libs})
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY CORVANE_FUZZERS ${exe})
  endforeach()
  # fuzz/NAME/CMakeLists.txt, when present, may link further libraries to them (test support).
  if(srcs AND EXISTS ${PROJECT_SOURCE_DIR}/fuzz/${name}/CMakeLists.txt)
    add_subdirectory(${PROJECT_SOURCE_DIR}/fuzz/${name} ${CMAKE_BINARY_DIR}/fuzz/${name})
  endif()
endfunction()
