# Runs corvane headless (headless_run.cmake: offscreen video, GAME_HEADLESS) for
# five frames of the game (GAME_RUN_FRAMES) in a copy of the staged demo folder, inside a temporary folder of its own that
# also holds the user folder, and checks the exit code, the log and the
# core.ini written back. The temporary folder goes afterwards.
# DRIVERS is OpenAL Soft's driver list (ALSOFT_DRIVERS): "null" opens its
# silent device and the OpenAL sound system starts; another name opens no
# device and the core falls back to the silent back-end, with its two error
# paragraphs. BACKEND, when given, replaces the sound back-end that the copied
# core.ini names ("soundsys_a3d": its configuration script is missing from the
# demo and there is no A3D provider, so the silent back-end, with four error
# paragraphs).
include(${CMAKE_CURRENT_LIST_DIR}/demo_copy.cmake)
# The bake (demobake models) left binary models only.
file(GLOB_RECURSE text_models ${work}/demo/DATA/MODELS/*.mdl)
file(GLOB_RECURSE binary_models ${work}/demo/DATA/MODELS/*.mdl_bin)
if(text_models OR NOT binary_models)
  fail("the staged demo must hold binary models only; text models: ${text_models}")
endif()
# The bake (demobake prefabs) wrote the muzzle flash's particle prefab and the two bullet impacts
# (a round that hits a character, and one that hits anything else).
foreach(prefab MUZZLES/muzzle BULLETIMPACTS/blood_streak BULLETIMPACTS/bullet_impact_default)
  if(NOT EXISTS ${work}/demo/DATA/PREFABS/PARTICLES/${prefab}.def)
    fail("the staged demo lacks the particle prefab DATA/PREFABS/PARTICLES/${prefab}.def")
  endif()
endforeach()
if(DEFINED BACKEND)
  file(READ ${work}/demo/core.ini ini)
  string(REPLACE "\"soundsys_openal\"" "\"${BACKEND}\"" ini "${ini}")
  file(WRITE ${work}/demo/core.ini "${ini}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/headless_run.cmake)
run_corvane(log red_count)
file(GLOB logs ${work}/demo/PROFILES/*/log.htm)
set(expected_lines
    "CORE (Build #"
    "Core: 65 pluggable factories registered"
    "2 entity definition file(s) loaded, 0 error(s)"
    "1 DDE definition file(s) loaded, 0 error(s)"
    "1 material definition file(s) loaded, 0 error(s)"
    "3 physical material(s) loaded"
    "corvane demo: command aliases loaded"
    "1 \"*.dc_def\" files processed, 0 error(s)"
    "1 database file(s) loaded in"
    "DBase: 1 node(s)"
    "47 l-strings loaded from"
    "2 sound definition files processed, 0 errors"
    "1 skeleton definition files processed, 0 errors"
    "------ Loaded skeletons ------"
    "corvane demo: autoexec Main ran"
    "HW instancing supported"
    "1 lipsync sentences loaded in ")
if(BACKEND STREQUAL "soundsys_a3d")
  list(APPEND expected_lines "CA3DSoundSystem::Init():: A3DERROR_UNKNOWN" "Using NULL system"
                             "NULL sound system initialized")
  set(errors 4)
elseif(DRIVERS STREQUAL "null")
  list(APPEND expected_lines "OpenAL sound system init" "OpenAL soundsystem: using EAX4.0 (ALC_EXT_EFX)"
                             "OpenAL soundsystem: 128 sources allocated, 128 3D channels")
  set(errors 0)
else()
  list(APPEND expected_lines "OpenAL sound system init" "OpenAL soundsystem: error opening device" "Using NULL system"
                             "NULL sound system initialized")
  set(errors 2)
endif()
expect_lines("${log}" ${expected_lines})
if(NOT red_count EQUAL errors)
  fail("log.htm holds ${red_count} Error paragraph(s), ${errors} expected:\n${log}")
endif()

get_filename_component(profile ${logs} DIRECTORY)
if(NOT EXISTS ${profile}/core.ini)
  fail("core.ini was not written back to ${profile}")
endif()
# The launcher wrote its settings back (with its own range).
file(READ ${profile}/core.ini ini)
string(FIND "${ini}" "0 \"refresh rate\" 60 -2147483647 2147483647" at)
if(at EQUAL -1)
  fail("core.ini lacks the launcher's refresh rate:\n${ini}")
endif()
if(NOT IS_DIRECTORY ${work}/xdg/Nimbrel/USERS/Player)
  fail("the user folder of the user list's first name was not made")
endif()
file(REMOVE_RECURSE ${work})
