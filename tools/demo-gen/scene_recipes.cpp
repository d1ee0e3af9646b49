// The demo level: a scene file in the text form the scene writes, one token a
// line. The header (version 15; of the settings only those that differ from
// the scene's defaults: the clear colour and the mission script; the kept
// integer 0; two layers),
// the "scene_objects" section with helper records (record version 26, layer
// part 4 with the helper's member block, world placements, ids) and
// "scene_end". The level holds the player's start with an eye point linked
// to it, the main camera, whose reference target is the player's start, one
// crate placed from the prefab "PROPS\crate" (the "xref_objects" section,
// which the scene writes first), and the group "soundscape_obstructions" that
// holds the crate, the visibility helper "$vis_helper" (no static
// occluders) and a placed sound, written first as the store sorts it, whose
// data-extension record "CSound.params" names the generated "hum.wav".
#include "recipes.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The helper records as the scene's factory of plain helpers names them.
constexpr const char* c_helper_factory = "helper";
constexpr int c_scene_version = 15;
constexpr int c_record_version = 26;
constexpr int c_layer_part_version = 4;
constexpr int c_member_block_version = 2;
// What the frame is cleared to where nothing is drawn: a dusk blue.
constexpr const char* c_clear_colour = "0xFF203850";
// A helper's class chain as its member block lists it (no class adds a saved member); a group's
// begins with its own class.
const char* const c_helper_classes[] = {"CHelperObject", "CSceneObject", "CLayerObject",
                                        "CBaseObject", "CSerializableObject", "CFactoryObject"};
constexpr const char* c_group_factory = "group";
constexpr const char* c_group_class = "CGroupObj";
constexpr int c_group_version = 1;
constexpr int c_xref_version = 2;
// A placed sound's class chain and its record.
const char* const c_sound_classes[] = {"CSound", "CSceneObject", "CLayerObject",
                                       "CBaseObject", "CSerializableObject", "CFactoryObject"};
constexpr const char* c_sound_factory = "sound";
constexpr int c_sound_version = 1;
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

// The prefab instance: its prefab, name, layer and position.
struct t_demo_instance {
    const char* prefab;
    const char* name;
    const char* layer;
    float position[3];
};
const t_demo_instance c_crate = {"PROPS\\crate", "crate_1", "gameplay", {2.0f, 0.0f, -6.0f}};
// The group and its members.
constexpr const char* c_group_name = "soundscape_obstructions";
const char* const c_group_members[] = {"crate_1"};

// In store order; a parent comes before its children.
const t_demo_helper c_helpers[] = {
    {"player_start", "gameplay", nullptr, {0.0f, 0.0f, -4.0f}, nullptr, {"", ""}},
    {"player_eye", "gameplay", "player_start", {0.0f, 1.5f, -4.0f}, nullptr, {"", ""}},
    {"cam_main", "cameras", nullptr, {0.0f, 3.0f, 8.0f}, "player_start", {"look_at", ""}},
};
// The placed sound and its params record: wave (under DATA\SOUNDS), distances, roll-off, volume, flags.
const t_demo_helper c_sound = {"hum", "gameplay", nullptr, {-3.0f, 0.0f, -8.0f}, nullptr, {"", ""}};
constexpr const char* c_sound_wave = "hum.wav";
const double c_sound_params[] = {2.0, 30.0, 1.0, 1.0};
const char* const c_sound_param_names[] = {"min_r", "max_r", "attenuation", "volume"};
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
    // The settings: no attribute of their own, the child sets "Environment" with the clear colour
    // and "Scripts" with the script.
    out.Line(" \"scene_properties\"");
    out.Line(" {");
    out.Line(" 0");
    out.Line(" 2");
    out.Line("     \"Environment\"");
    out.Line("     {");
    out.Line("     1");
    out.Line("     3 \"Clear screen color\" " + std::string(c_clear_colour));
    out.Line("     0");
    out.Line("     }");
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

// Rows 0-2 of a world transform without rotation: the position in the last column.
void WritePlacement(CSceneText& out, const float position[3])
{
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            out.Number(row == column ? 1.0 : 0.0);
        out.Number(double(position[row]));
    }
}

// The object record up to its data-extension block: the member block lists the class chain.
void WriteObjectRecord(CSceneText& out, const t_demo_helper& helper, int id, const char* const* classes, int count)
{
    out.Int(c_record_version);
    out.Int(0);  // content: no annotations, entity or script
    out.Int(c_layer_part_version);
    out.Int(c_member_block_version);
    for (int i = 0; i < count; ++i) {
        out.String(classes[i]);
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
    WritePlacement(out, helper.position);
    out.Number(double(id));
}

// The object record of a helper (a group's own class first in its member block).
void WriteHelperRecord(CSceneText& out, const t_demo_helper& helper, int id, const char* own_class)
{
    std::vector<const char*> classes;
    if (own_class)
        classes.push_back(own_class);
    classes.insert(classes.end(), std::begin(c_helper_classes), std::end(c_helper_classes));
    WriteObjectRecord(out, helper, id, classes.data(), int(classes.size()));
    out.Int(0);  // no data-extension records
}

// The placed sound with its "CSound.params" record (the field type codes: 7 text, 8 float, 5
// unsigned 32-bit; floats as the text form writes them).
void WriteSound(CSceneText& out, int id)
{
    out.String(c_sound_factory);
    out.Line("{");
    out.Int(c_sound_version);
    WriteObjectRecord(out, c_sound, id, c_sound_classes, int(sizeof(c_sound_classes) / sizeof(c_sound_classes[0])));
    out.Line("1 // num DDE records");
    out.Line("{");
    out.String("CSound.params");
    out.Line("{");
    out.Int(6);
    out.Line(std::string("wave 7 \"") + c_sound_wave + "\"");
    for (int i = 0; i < 4; ++i) {
        char line[96];
        std::snprintf(line, sizeof(line), "%s 8 %10.10f", c_sound_param_names[i], c_sound_params[i]);
        out.Line(line);
    }
    out.Line("flags 5 0");
    out.Line("}");
    out.Line("}");
    out.Line("}");
}

void WriteHelper(CSceneText& out, const t_demo_helper& helper, int id)
{
    out.String(c_helper_factory);
    WriteHelperRecord(out, helper, id, nullptr);
}

void WriteGroup(CSceneText& out, int id)
{
    out.String(c_group_factory);
    out.Line("{");
    out.Int(c_group_version);
    const t_demo_helper group = {c_group_name, "default_layer", nullptr, {0.0f, 0.0f, 0.0f}, nullptr, {"", ""}};
    WriteHelperRecord(out, group, id, c_group_class);
    out.Int(int(sizeof(c_group_members) / sizeof(c_group_members[0])));
    for (const char* member : c_group_members)
        out.String(member);
    out.Line("}");
}

// "xref_objects": the version, the count, and the instance's prefab and instance record.
void WriteInstances(CSceneText& out)
{
    out.String("xref_objects");
    out.Int(c_xref_version);
    out.Int(1);
    out.String(c_crate.prefab);
    out.Int(c_record_version);
    out.Int(0);  // content: no entity
    out.String(c_crate.name);
    out.String(c_crate.layer);
    out.Int(0);  // no parent
    out.Int(0);  // no reference targets
    WritePlacement(out, c_crate.position);
}

    // The visibility helper as the world editor leaves a level without occluders: version 2, the
// static occluders' block without a compact mesh.
void WriteVisHelper(CSceneText& out, int id)
{
    const t_demo_helper helper = {"$vis_helper", "default_layer", nullptr, {0.0f, 0.0f, 0.0f}, nullptr, {"", ""}};
    out.String("vis_helper");
    out.Line("{");
    out.Int(2);
    WriteHelperRecord(out, helper, id, "CVisHelper");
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
    WriteInstances(out);
    out.String("scene_objects");
    out.Line("{");
    WriteSound(out, 6);
    int id = 1;
    for (const t_demo_helper& helper : c_helpers)
        WriteHelper(out, helper, id++);
    WriteGroup(out, id++);
    WriteVisHelper(out, id);
    out.Line("}");
    out.String("scene_end");
    result->text = out.Text();
}
