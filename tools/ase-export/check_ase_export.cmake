# ase-export on a copy of the staged demo folder (apps/corvane/demo_copy.cmake,
# with a user folder inside the temporary folder): it exits 0 and writes a file
# that starts with the export's header and holds one GEOMOBJECT for the one
# part of each of the level's five models (floor, crate_a, crate_b, pillar, lamp),
# each with its faces listed (the player's, the guard's and the trooper's bones are objects without a mesh); the crate's material names its shader and its
# texture.
include(${CORVANE_APP_DIR}/demo_copy.cmake)
set(ENV{XDG_DATA_HOME} ${work}/xdg)
execute_process(COMMAND ${ASE_EXPORT} demo.scn_txt ${work}/demo.ase WORKING_DIRECTORY ${work}/demo
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("ase-export exited with ${rc}\n${out}\n${err}")
endif()
file(READ ${work}/demo.ase text)
string(FIND "${text}" "*3DSMAX_ASCIIEXPORT 200\n*COMMENT " at)
if(NOT at EQUAL 0)
  fail("the export does not start with its header")
endif()
# The crate's material: its shader's name, and its first texture as the texture server has it.
if(NOT text MATCHES "\\*MATERIAL_NAME \"DATA\\\\MODELS\\\\DEMO\\\\crate\\.shader\"\n[^}]*\\*BITMAP \"M:\\\\GAMEROOT\\.FINAL\\\\DATA\\\\TEXTURES\\\\WHITE\\.TGA\"")
  fail("the crate's material does not name its shader and texture")
endif()

# One block a geometry object: its node name, its face count and as many face lines.
string(REPLACE "*GEOMOBJECT\n" ";" blocks "${text}")
list(POP_FRONT blocks)
set(nodes "")
foreach(block IN LISTS blocks)
  if(NOT block MATCHES "\t\\*NODE_NAME \"([^\"]*)\"")
    fail("a geometry object without a name")
  endif()
  set(node ${CMAKE_MATCH_1})
  if(NOT block MATCHES "\t\\*MESH_NUMFACES ([0-9]+)\n")
    # The skeleton bones of the soldiers (the player, the guard, the door sequence's passer and the
    # trooper) are nodes without a mesh.
    if(node MATCHES "^(player|guard|passer|trooper)_")
      continue()
    endif()
    fail("the geometry object ${node} has no mesh block")
  endif()
  set(faces ${CMAKE_MATCH_1})
  string(REGEX MATCHALL "\n\t\t\\*MESH_FACE\t" face_lines "${block}")
  list(LENGTH face_lines listed)
  if(faces EQUAL 0 OR NOT listed EQUAL faces)
    fail("the geometry object ${node} lists ${listed} of its ${faces} faces")
  endif()
  list(APPEND nodes ${node})
endforeach()
foreach(object floor crate_a crate_b pillar lamp)
  set(found ${nodes})
  list(FILTER found INCLUDE REGEX "^${object}_")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    fail("expected one geometry object of the model ${object}, found ${count} among: ${nodes}")
  endif()
endforeach()
file(REMOVE_RECURSE ${work})
