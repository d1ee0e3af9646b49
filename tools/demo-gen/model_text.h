// The pieces of a model file (.mdl text, a model stream of version 7) that the
// model recipes share: a sub-recipe's text, the bone nodes of a skeleton, the
// parts on the bones and box collision shapes.
#pragma once

#include "recipes.h"

#include <string>
#include <utility>
#include <vector>

// The recipe's text for a synthesised output entry with these parameters.
std::string SubRecipe(void (*make)(CRecipeParams&, t_recipe_result*),
                      std::vector<std::pair<std::string, std::string>> values);

// A mesh on a bone.
struct t_part_text {
    const char* bone;
    const char* mesh;
    float tx, ty, tz;  // the part's offset from its bone
};

// The three rows of a matrix without rotation and with the translation.
std::string TranslationRows(float x, float y, float z);

// A collision shape of one box primitive (format 1, kind 0: full sizes), standing on the model's
// origin like the box meshes.
struct t_shape_box {
    const char* name;
    float x, y, z;
};

// One bone of a skeleton block: its name, id and offset from its parent, then its children's
// nodes after their count ("0\n": none).
std::string BoneNode(const char* name, int id, float x, float y, float z, const std::string& children = "0\n");

// The model file: the skeleton's sequencer block, the meshes by name, the shapes, the parts.
std::string ModelText(const std::string& skeleton, const std::vector<std::pair<std::string, std::string>>& meshes,
                      const std::vector<t_part_text>& parts, const std::vector<t_shape_box>& shapes = {});
