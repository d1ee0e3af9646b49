# Test files that compile alone when the test programs are built in unity units
# (CORVANE_UNITY_TESTS). Each defines a helper, constant or stand-in under a name that
# another test file of its program defines differently (names local to a file),
# or includes a header whose names clash with another's (the wave shapes of the
# noise functions and of the shaders). Paths are relative to tests/.
set(CORVANE_UNITY_APART
  anim/manim_input_test.cpp
  anim/manim_server_test.cpp
  collide/contacts_test.cpp
  collide/gjk_test.cpp
  collide/polytope_test.cpp
  core/entity_mgr_test.cpp
  core/entity_test.cpp
  core/sim_object_test.cpp
  foundation/common_helpers_test.cpp
  foundation/memory/small_block_cache_test.cpp
  game/cam_scene_cameras_test.cpp
  geometry/anim_model_test.cpp
  geometry/particle_sys2_test.cpp
  platform/d3d9_direct3d_rules_test.cpp
  platform/d3d9_draw_path_test.cpp
  platform/d3d9_ffp_test.cpp
  platform/d3d9_texture_test.cpp
  platform/dialog_window_test.cpp
  render/dx_framework_test.cpp
  scene/scene_object_links_test.cpp
)
