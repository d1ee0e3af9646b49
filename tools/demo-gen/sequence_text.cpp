// The scene animation sequences' records (sequence_text.h).
#include "sequence_text.h"

#include "foundation/strings/crc32.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

constexpr int c_sequence_version = 1;
const char* const c_sequence_classes[] = {"CAnimationSequence", "CHelperObject", "CSceneObject", "CLayerObject",
                                          "CBaseObject", "CSerializableObject", "CFactoryObject"};
// The sequence's saved members as the store writes them, in the order of their names' CRCs: its
// time "m_tcurr" (a float, tag "F4") at 0 and its state "m_state" (an integer, tag "I ") stopped.
constexpr const char* c_sequence_members = "2\n1580005188\n13396\n0.000000\n-278631009\n8265\n1";
constexpr int c_controller_version = 1;
constexpr int c_controller_base_version = 1;
constexpr int c_track_version = 1;
const char* const c_controller_chain[] = {"CAnimatableBase", "CHelperObject", "CSceneObject", "CLayerObject",
                                          "CBaseObject", "CSerializableObject", "CFactoryObject"};
constexpr const char* c_none_layer = "default_layer";

// The entity block's head: class, version, the outputs, no command lists, the number of property
// values.
void WriteEntityHead(CSceneText& out, const char* entity_class, const std::vector<t_sequence_output>& outputs,
                     int properties)
{
    out.String(entity_class);
    out.Int(c_entity_version);
    out.Int(int(outputs.size()));
    for (const t_sequence_output& output : outputs) {
        // One target without an object or input event: its script block runs on the core.
        out.String(output.event);
        out.Int(1);
        out.String("");
        out.String("");
        out.String("");
        out.Line(QuotedToken(output.script));
        out.String("");
        out.Number(0.0);  // no delay
        out.Int(0);       // no flags
    }
    out.Int(0);  // command lists
    out.Int(properties);
}

// A controller's record: versions, its object record (unnamed, at the origin) with the empty entity
// block of its class, its tracks and its target's name.
void WriteController(CSceneText& out, const t_controller& controller)
{
    out.String(controller.factory);
    if (controller.braces == EBraces::TIGHT)
        out.Line("{" + std::to_string(c_controller_version));
    else {
        out.Line("{");
        out.Int(c_controller_version);
    }
    out.Int(c_controller_base_version);
    std::vector<const char*> classes = {controller.own_class};
    if (controller.parent_class)
        classes.push_back(controller.parent_class);
    classes.insert(classes.end(), std::begin(c_controller_chain), std::end(c_controller_chain));
    const t_demo_helper unnamed = {"", c_none_layer, nullptr, {0.0f, 0.0f, 0.0f}, nullptr, {"", ""}};
    WriteObjectRecord(out, unnamed, 4294967295.0, classes.data(), int(classes.size()), c_content_entity);
    WriteEntityHead(out, controller.entity_class, {}, 0);
    out.Int(0);  // pending events
    out.Int(0);  // no data-extension records
    out.Int(int(controller.tracks.size()));
    for (const t_track& track : controller.tracks) {
        out.String(track.kind);
        out.String(track.name);
        out.Int(c_track_version);
        out.Int(int(track.keys.size()));
        for (const t_track_key& key : track.keys) {
            out.Number(double(key.time));
            for (const std::string& token : key.tokens)
                out.Line(token);
            out.Int(0);  // key flags
        }
    }
    if (controller.target)
        out.String(controller.target);
    if (controller.braces == EBraces::TIGHT)
        out.Append("}");
    else
        out.Line("}");
}

}  // namespace

std::string QuotedToken(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string KeyTextToken(const std::string& text) { return "\"" + text + "\""; }

std::string FloatToken(float value)
{
    char word[64];
    std::snprintf(word, sizeof(word), "%10.10f", double(value));
    return word;
}

std::vector<std::string> TranslationTokens(const float point[3])
{
    const float rows[16] = {1.0f, 0.0f, 0.0f, point[0], 0.0f, 1.0f, 0.0f, point[1],
                            0.0f, 0.0f, 1.0f, point[2], 0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<std::string> tokens;
    for (float value : rows)
        tokens.push_back(FloatToken(value));
    return tokens;
}

void WriteSequence(CSceneText& out, const t_demo_helper& sequence, int id,
                   std::vector<t_sequence_property> properties, const std::vector<t_sequence_output>& outputs,
                   const std::vector<t_controller>& controllers)
{
    out.String("anim_sequence");
    out.Line("{");
    out.Int(c_sequence_version);
    WriteObjectRecord(out, sequence, id, c_sequence_classes, int(std::size(c_sequence_classes)), c_content_entity, 0,
                      nullptr, c_sequence_members);
    std::sort(properties.begin(), properties.end(), [](const t_sequence_property& a, const t_sequence_property& b) {
        return NameCrc(a.id) < NameCrc(b.id);
    });
    WriteEntityHead(out, "animation_sequence", outputs, int(properties.size()));
    for (const t_sequence_property& property : properties) {
        out.Int(int32_t(NameCrc(property.id)));
        if (property.is_float)
            out.Float(property.value);
        else
            out.Int(int(property.value));
    }
    out.Int(0);  // pending events
    out.Int(0);  // no data-extension records
    out.Int(int(controllers.size()));
    for (const t_controller& controller : controllers)
        WriteController(out, controller);
    out.Line("}");
}
