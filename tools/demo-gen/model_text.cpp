// The shared pieces of the model recipes' files (model_text.h).
#include "model_text.h"

#include <cstdio>

namespace {

std::string PartLine(const t_part_text& part)
{
    return "\"" + std::string(part.bone) + "\" \"" + part.mesh + "\" 0 " + TranslationRows(part.tx, part.ty, part.tz) +
           "\n";
}

std::string ShapeText(const t_shape_box& box)
{
    // The whole block has to fit in 255 characters; snprintf cuts off what goes beyond, so keep
    // box names short.
    char text[256];
    // The lift is half the height: a box with y = 4 is moved up by 2 and so spans 0 to 4.
    std::snprintf(text, sizeof(text), "\"%s\"\n{ 1 1\n1.0 0.0 0.0 0.0 0.0 1.0 0.0 %f 0.0 0.0 1.0 0.0\n0 %f %f %f\n}\n",
                  box.name, double(box.y) * 0.5, double(box.x), double(box.y), double(box.z));
    return text;
}

}  // namespace

std::string SubRecipe(void (*make)(CRecipeParams&, t_recipe_result*),
                      std::vector<std::pair<std::string, std::string>> values)
{
    t_output_entry entry;
    entry.params = std::move(values);
    CRecipeParams params(entry);
    t_recipe_result result;
    make(params, &result);
    return result.text;
}

std::string TranslationRows(float x, float y, float z)
{
    char rows[160];
    // %g drops trailing zeros and keeps six significant digits, so 65.0 is written as 65.
    std::snprintf(rows, sizeof(rows), "1 0 0 %g 0 1 0 %g 0 0 1 %g", x, y, z);
    return rows;
}

std::string BoneNode(const char* name, int id, float x, float y, float z, const std::string& children)
{
    // children goes in verbatim and has to start with its own count, such as "2\n" before two
    // nested nodes.
    return "{ \"" + std::string(name) + "\" " + std::to_string(id) + "\n " + TranslationRows(x, y, z) + "\n" + children +
           "}\n";
}

std::string ModelText(const std::string& skeleton, const std::vector<std::pair<std::string, std::string>>& meshes,
                      const std::vector<t_part_text>& parts, const std::vector<t_shape_box>& shapes)
{
    // Sections go out as meshes, shapes, parts, unlike the parameter order. Each count must match
    // the entries after it.
    std::string text = "7\n" + skeleton + std::to_string(meshes.size()) + "\n";
    for (const auto& mesh : meshes)
        text += "\"" + mesh.first + "\"\n" + mesh.second;
    text += std::to_string(shapes.size()) + "\n";
    for (const t_shape_box& box : shapes)
        text += ShapeText(box);
    text += std::to_string(parts.size()) + "\n";
    for (const t_part_text& part : parts)
        text += PartLine(part);
    return text + "0\n-1.0\n";
}
