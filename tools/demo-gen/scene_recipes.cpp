// The demo level: a scene file in the text form the scene writes, one token a
// line. The header (version 15; of the settings only the mission script,
// which differs from the scene's default; the kept integer 0; two layers),
// the "scene_objects" section with helper records (record version 26, layer
// part 4 with the helper's member block, world placements, ids) and
// "scene_end". The level holds the player's start with an eye point linked
// to it, the main camera, whose reference target is the player's start, and
// the visibility helper "$vis_helper" (no static occluders).
// No prefab instances: the level has no "xref_objects" section.
#include "recipes.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The helper records as the scene's factory of plain helpers names them.
constexpr const char* c_helper_factory = "helper";
constexpr int c_scene_version = 15;
constexpr int c_record_version = 26;
constexpr int c_layer_part_version = 4;
constexpr int c_member_block_version = 2;
// A helper's class chain as its member block lists it (no class adds a saved member).
const char* const c_helper_classes[] = {"CHelperObject", "CSceneObject", "CLayerObject",
                                        "CBaseObject", "CSerializableObject", "CFactoryObject"};
// The date comment: fixed, so that the output repeats byte for byte.
constexpr const char* c_written_at = "Sun Dec 13 12:00:00 2026";

struct t_demo_helper {
    const char* name;
    const char* layer;
    const char* parent;          // linked to that helper, or null
    float position[3];           // in the world
    const char* target;          // reference target, or null
    const char* target_texts[2];
};

// In store order; a parent comes before its children.
const t_demo_helper c_helpers[] = {
    {"player_start", "gameplay", nullptr, {0.0f, 0.0f, -4.0f}, nullptr, {"", ""}},
    {"player_eye", "gameplay", "player_start", {0.0f, 1.5f, -4.0f}, nullptr, {"", ""}},
    {"cam_main", "cameras", nullptr, {0.0f, 3.0f, 8.0f}, "player_start", {"look_at", ""}},
};
// The layers block lists them by name (without "default_layer").
const char* const c_layers[] = {"cameras", "gameplay"};

// The scene file's text, token by token.
class CSceneText {
public:
    void Line(const std::string& line) { m_text += line + "\n"; }
    void Int(int value) { Line(std::to_string(value)); }
    void String(const std::string& text) { Line("\"" + text + "\""); }
    // As the text form writes numbers that "%f" holds exactly.
    void Number(double value)
    {
        char word[64];
        std::snprintf(word, sizeof(word), "%f", value);
        Line(word);
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

void WriteHeader(CSceneText& out, const std::string& name, const std::string& info, const std::string& script)
{
    out.Line("{");
    out.Line(std::string("// ") + c_written_at);
    out.Line("// scene name");
    out.String(name);
    out.Line("// scene info");
    out.String(info);
    out.Line("// scene flags");
    out.Line("0x00000000");
    out.Line("// version");
    out.Int(c_scene_version);
    // The settings: no attribute of their own, one child set "Scripts" with the script.
    out.Line(" \"scene_properties\"");
    out.Line(" {");
    out.Line(" 0");
    out.Line(" 1");
    out.Line("     \"Scripts\"");
    out.Line("     {");
    out.Line("     1");
    out.Line("     2 \"script\" \"" + script + "\"");
    out.Line("     0");
    out.Line("     }");
    out.Line(" }");
    out.Line("0 ");
    out.Int(int(sizeof(c_layers) / sizeof(c_layers[0])));
    for (const char* layer : c_layers) {
        out.Int(1);
        out.String(layer);
        out.Int(0);
    }
    out.Line("}");
}

// The object record of a helper; a class of its own (or null) heads the class chain.
void WriteObjectRecord(CSceneText& out, const t_demo_helper& helper, int id, const char* own_class)
{
    out.Int(c_record_version);
    out.Int(0);  // content: no annotations, entity or script
    out.Int(c_layer_part_version);
    out.Int(c_member_block_version);
    if (own_class) {
        out.String(own_class);
        out.Int(0);
    }
    for (const char* name : c_helper_classes) {
        out.String(name);
        out.Int(0);
    }
    out.String(helper.layer);
    out.String(helper.name);
    out.Int(helper.parent ? 1 : 0);
    if (helper.parent) {
        out.String(helper.parent);
        out.String("");  // no node of the parent
    }
    out.Int(helper.target ? 1 : 0);
    if (helper.target) {
        out.String(helper.target);
        out.String(helper.target_texts[0]);
        out.String(helper.target_texts[1]);
    }
    out.Int(0);  // system flags
    out.Int(0);  // user flags
    out.Int(0);
    // Rows 0-2 of the world transform: no rotation, the position in the last column.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            out.Number(row == column ? 1.0 : 0.0);
        out.Number(double(helper.position[row]));
    }
    out.Number(double(id));
    out.Int(0);  // no data-extension records
}

void WriteHelper(CSceneText& out, const t_demo_helper& helper, int id)
{
    out.String(c_helper_factory);
    WriteObjectRecord(out, helper, id, nullptr);
}

// The visibility helper as the world editor leaves a level without occluders: version 2, the
// static occluders' block without a compact mesh.
void WriteVisHelper(CSceneText& out, int id)
{
    const t_demo_helper helper = {"$vis_helper", "default_layer", nullptr, {0.0f, 0.0f, 0.0f}, nullptr, {"", ""}};
    out.String("vis_helper");
    out.Line("{");
    out.Int(2);
    WriteObjectRecord(out, helper, id, "CVisHelper");
    out.Int(1);  // the static occluders follow
    out.Line("{");
    out.Int(1);
    out.Int(0);  // no compact mesh
    out.Line("}");
    out.Line("}");
}

}  // namespace

void MakeDemoLevel(CRecipeParams& params, t_recipe_result* result)
{
    const std::string name = params.Text("name", "demo");
    const std::string info = params.Text("info", "");
    const std::string script = params.Text("script", "MISSIONS\\mission_base.fsm");
    for (const std::string* text : {&name, &info, &script}) {
        // Written as they stand: no quote, line break, or backslash the reader takes for an escape.
        if (text->find_first_of("\"\n") != std::string::npos || text->find("\\\\") != std::string::npos ||
            (!text->empty() && text->back() == '\\'))
            params.Fail("a text of the level holds a quote, a line break or an escaping backslash");
    }
    CSceneText out;
    WriteHeader(out, name, info, script);
    out.String("scene_objects");
    out.Line("{");
    int id = 1;
    for (const t_demo_helper& helper : c_helpers)
        WriteHelper(out, helper, id++);
    WriteVisHelper(out, id);
    out.Line("}");
    out.String("scene_end");
    result->text = out.Text();
}
