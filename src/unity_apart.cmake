# Library files that compile alone when the subsystem libraries are built in unity
# units (CORVANE_UNITY_LIBS). Paths are relative to src/.
set(CORVANE_UNITY_LIBS_APART
  # The implementation of a single-header library: it must be the first to include
  # its header, which another file of its unit includes for the declarations.
  platform/image/stb_dxt_impl.cpp
  # The wave shapes of the noise functions (foundation/util/noise.h) and of the
  # shaders (render/shader/shader_records.h) share their names: a file that
  # includes the first must not share a unit with one that includes the second.
  anim/manim_input_eval.cpp
  game/camera/cam_1st_person.cpp
  game/camera/cam_follow.cpp
  geometry/model/anim_model_render.cpp
  rbackend/renderfx/render_fx.cpp
)
