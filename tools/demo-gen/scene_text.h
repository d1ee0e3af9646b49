// The demo's scene files in the text form the scene writes, one token a line:
// the token writer and the parts that the demo level, the intro level and the
// proving ground share (scene_recipes.cpp).
#pragma once

#include "recipe_params.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// The scene file's text, token by token.
class CSceneText {
public:
    void Line(const std::string& line) { m_text += line + "\n"; }
    // Text without a line break after it (a brace the next token follows on its line).
    void Append(const std::string& text) { m_text += text; }
    void Int(int value) { Line(std::to_string(value)); }
    void String(const std::string& text) { Line("\"" + text + "\""); }
    // As the text form writes a number: "%f" when that reads back as the value, else the shortest
    // exponent form that does.
    void Number(double value)
    {
        char word[64];
        std::snprintf(word, sizeof(word), "%f", value);
        for (int digits = 15; digits <= 17 && std::strtod(word, nullptr) != value; ++digits)
            std::snprintf(word, sizeof(word), "%.*g", digits, value);
        Line(word);
    }
    // As the stream writes a float member ("%10.10f").
    void Float(float value)
    {
        char word[64];
        std::snprintf(word, sizeof(word), "%10.10f", double(value));
        Line(word);
    }
    // As the stream writes raw bytes: hexadecimal pairs, a line break after the 21st and then
    // after every 20th.
    void Bytes(const std::vector<uint8_t>& bytes)
    {
        static const char kHex[] = "0123456789ABCDEF";
        std::string text;
        for (size_t i = 0; i < bytes.size(); ++i) {
            text += kHex[bytes[i] >> 4];
            text += kHex[bytes[i] & 15];
            text += ' ';
            if (i > 0 && i % 20 == 0)
                text += '\n';
        }
        m_text += text + "\n";
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

struct t_demo_helper {
    const char* name;
    const char* layer;
    const char* parent;          // linked to that helper, or null
    float position[3];           // in the world
    const char* target;          // reference target, or null
    const char* target_texts[2];
    const char* parent_node = nullptr;  // with a parent: the parent's node (a model's bone) it rides on, or null
};

// The object record's content flag of an entity block, and the entity block's version.
constexpr int c_content_entity = 2;
// And of a script named by the entity's class.
constexpr int c_content_script = 4;
constexpr int c_entity_version = 3;

// The level's texts: the parameters "name", "info" (default empty) and "script" (defaults given);
// a text holding a quote, a line break or a backslash the reader takes for an escape fails the
// recipe.
struct t_level_texts {
    std::string name, info, script;
};
t_level_texts ReadLevelTexts(CRecipeParams& params, const char* name, const char* script);
// The header: name, info, the flags, version 15, the settings that differ from the scene's
// defaults (the clear colour, the sun's intensity, the script) and the layers "cameras" and
// "gameplay".
void WriteSceneHeader(CSceneText& out, const std::string& name, const std::string& info, const std::string& script);
// The object record up to its data-extension block: the member block lists the class chain (no
// saved members); the id 4294967295 stands for none. The object faces the world point `faces`
// with its z axis (its x axis level), or its reference target when that says "look_at", else it
// keeps the world's axes.
// The first class's saved members, when it has some, are the text of first_members (their count
// and records).
void WriteObjectRecord(CSceneText& out, const t_demo_helper& helper, double id, const char* const* classes, int count,
                       int content = 0, int system_flags = 0, const float* faces = nullptr,
                       const char* first_members = nullptr);
// The same with more reference targets after the helper's own (their names, with empty texts).
void WriteObjectRecord(CSceneText& out, const t_demo_helper& helper, double id, const char* const* classes, int count,
                       const std::vector<std::string>& more_targets, int content = 0, int system_flags = 0,
                       const float* faces = nullptr, const char* first_members = nullptr);
// A camera description ("camerainfo") at the helper's place that faces the world point `faces`.
void WriteCameraInfo(CSceneText& out, const t_demo_helper& camera, int id, const float* faces);
// A trajectory ("trajectory") placed at the helper's place through the world points of the keys
// (stored relative to it), with tension, bias and continuity 0.
void WriteTrajectory(CSceneText& out, const t_demo_helper& path, int id, const float (*keys)[3], int count);
// The model node of the demo level's prop of that name ("floor", "crate_a", "crate_b", "pillar")
// → 1; 0 (nothing written) for another name.
int WriteDemoModel(CSceneText& out, const char* name, int id);

// One field of a data-extension record block: its name, type code (2 signed and 5 unsigned
// 32-bit, 3 unsigned 8-bit, 6 colour, 7 text, 8 float, 9 bool) and value as the text form writes it.
struct t_dde_field {
    const char* name;
    int type;
    std::string value;
};
// A data-extension record: its full name ("extension.value") and fields.
struct t_dde_record {
    const char* full_name;
    std::vector<t_dde_field> fields;
};
// A float as a record's field writes it.
inline std::string RealText(double value)
{
    char word[64];
    std::snprintf(word, sizeof(word), "%10.10f", value);
    return word;
}
// The object's data-extension block holding the records (at least one).
void WriteDDERecords(CSceneText& out, const std::vector<t_dde_record>& records);
// The demo crates' "CGeometryNode.physics" record of the kind (2: a body the physics core does not
// drive, 1: a driven one).
t_dde_record PhysicsRecord(int kind);

// A model node: placed, the model's path below DATA\MODELS (without extension), casting shadows or
// not, facing the world point `faces` with its z axis (null: the world's axes).
struct t_model_node {
    t_demo_helper placement;
    const char* model;
    int casts_shadows;
    const float* faces;
};
// The node with the entity block the writer gives (none without one) and the data-extension
// records.
void WriteModelNode(CSceneText& out, const t_model_node& node, int id,
                    const std::function<void(CSceneText&)>& entity, const std::vector<t_dde_record>& records);
// A model node of a generated model (DATA\\MODELS\\<model>) at the helper's place, without a physics
// record: it casts shadows when told; with an entity writer, its entity block after the id; it faces
// the world point `faces` with its z axis (null: +z).
void WritePropModel(CSceneText& out, const t_demo_helper& placement, const char* model, bool casts_shadows, int id,
                    const std::function<void(CSceneText&)>& entity = nullptr, const float* faces = nullptr);

// One command of an entity's command list: its name and its parameter text.
struct t_demo_command {
    const char* name;
    const char* params;
};
// A command list of an entity: its name and commands.
struct t_demo_cmd_list {
    const char* name;
    std::vector<t_demo_command> commands;
};
// The entity block of a class without properties: the class, the version, no outputs, the command
// lists, no properties and no pending events.
void WriteListEntity(CSceneText& out, const char* entity_class, const std::vector<t_demo_cmd_list>& lists);
// That entity block as a model node's entity writer.
std::function<void(CSceneText&)> ListEntity(const char* entity_class, const std::vector<t_demo_cmd_list>& lists = {});
// A plain helper.
void WriteHelper(CSceneText& out, const t_demo_helper& helper, int id);
// A group of the named objects (the sound's obstructions are the group "soundscape_obstructions").
void WriteGroupNode(CSceneText& out, const char* name, const std::vector<const char*>& members, int id);
// The demo's helicopter waypoint set "ai_helicopters": three rows of three, 40 above the floor,
// from over its middle to 200 beyond.
void WriteHelicopterWaypoints(CSceneText& out, int id);
// The demo's AI waypoint set "ai_waypoints": ten waypoints on the floor, the level object whose
// "OnScreenTimer" goes on to the mission script.
void WriteAIWaypoints(CSceneText& out, int id);
// A helper record ("helper") at its place; with an entity class, that class's entity block (no
// command lists) whose script the class names; it faces the world point `faces` with its z axis
// (null: the world's axes).
void WriteEntityHelper(CSceneText& out, const t_demo_helper& helper, int id, const char* entity_class,
                       const float* faces = nullptr);
