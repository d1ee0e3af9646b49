// The data block of an entity: outputs, command lists, property values and
// pending events, written as version 3 and read back (or skipped) by the
// same layout.
#include "core/entity/entity.h"

#include "core/entity/entity_world.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/serialize/serialization.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

bool NextInt(CIStream* stream, int32_t* value)
{
    CToken token = stream->NextToken();
    // Kind and integer are read after Clear, which works only as long as Clear leaves both in
    // place; the string in NextText is copied out before it.
    token.Clear();
    *value = token.value.i;
    return token.kind == TK_INTEGER;
}

// A STRING token's text ("" for an empty one).
bool NextText(CIStream* stream, std::string* text)
{
    CToken token = stream->NextToken();
    const bool ok = token.kind == TK_STRING;
    if (ok)
        *text = token.text ? token.text : "";
    token.Clear();
    return ok;
}

// A delay: INTEGER, REAL or REALD that a float holds (a value beyond it would not read back).
bool NextNumber(CIStream* stream, float* value)
{
    CToken token = stream->NextToken();
    token.Clear();
    if (token.kind == TK_INTEGER)
        *value = float(token.value.i);
    else if (token.kind == TK_REAL || token.kind == TK_REALD)
        *value = float(token.value.d);
    else
        return false;
    // A double such as 1e39 turns into infinity as a float and is refused here, as is NaN.
    return std::isfinite(*value);
}

// One value token of a property entry.
bool SkipValue(CIStream* stream)
{
    CToken token = stream->NextToken();
    token.Clear();
    // The value's type does not matter when skipping, so any token but the end of the stream is
    // accepted.
    return token.kind != TK_EOF;
}

// The text without its double quotes (the text form quotes strings).
std::string WithoutQuotes(const char* text)
{
    std::string result(text ? text : "");
    // For example, say "hi" becomes say hi; a null text gives an empty string.
    result.erase(std::remove(result.begin(), result.end(), '"'), result.end());
    return result;
}

// The outputs of a block; into null discards them.
bool ReadOutputs(CIStream* stream, int32_t count, CEntity* into)
{
    for (int32_t i = 0; i < count; ++i) {
        std::string event;
        int32_t targets = 0;
        if (!NextText(stream, &event) || !NextInt(stream, &targets))
            return false;
        for (int32_t t = 0; t < targets; ++t) {
            std::string target, input, params, script, condition;
            float delay = 0.0f;
            int32_t flags = 0;
            if (!NextText(stream, &target) || !NextText(stream, &input) || !NextText(stream, &params) ||
                !NextText(stream, &script) || !NextText(stream, &condition) || !NextNumber(stream, &delay) ||
                !NextInt(stream, &flags))
                return false;
            // The test comes after all seven reads so that discarding consumes the same tokens as
            // loading. An event with zero targets adds nothing to the entity, since AddTarget is
            // reached only from this inner loop.
            if (!into)
                continue;
            CEntity::t_output_target* added = into->AddTarget(event.c_str(), target.c_str(), input.c_str());
            added->m_params = TextOrUnset(params.c_str());
            added->m_script = script;
            added->m_condition = condition;
            added->m_delay = delay;
            added->m_flags = uint32_t(flags);
        }
    }
    return true;
}

bool ReadCmdLists(CIStream* stream, int32_t count, CEntity* into)
{
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        int32_t commands = 0;
        if (!NextText(stream, &name) || !NextInt(stream, &commands))
            return false;
        // The list is made before its commands are read, so an empty one is kept too. When
        // skipping, list stays null and the loop below only consumes tokens.
        CEntity::t_cmd_list* list = into ? into->AddCmdList(name.c_str()) : nullptr;
        for (int32_t c = 0; c < commands; ++c) {
            std::string command, params, extra;
            if (!NextText(stream, &command) || !NextText(stream, &params) || !NextText(stream, &extra))
                return false;
            if (!list)
                continue;
            auto record = std::make_unique<t_cmd_record>();
            record->name = TextOrUnset(command.c_str());
            record->params = TextOrUnset(params.c_str());
            record->extra = TextOrUnset(extra.c_str());
            list->m_commands.push_back(std::move(record));
        }
    }
    return true;
}

bool SkipProperties(CIStream* stream)
{
    int32_t count = 0;
    if (!NextInt(stream, &count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t key = 0;
        // An entry is a key and one value token, except that key -1 has no value. The tokens 2 7
        // 1.5 -1 are thus a whole section: two entries, key 7 with 1.5 and key -1 alone.
        if (!NextInt(stream, &key) || (key != -1 && !SkipValue(stream)))
            return false;
    }
    return true;
}

}  // namespace

int CEntity::Read(CIStream* stream, uint32_t flags)
{
    // What the entity held is given up before the first token is read, so a failed read does not
    // bring it back; whatever was loaded up to the failure stays in the entity.
    Clear();
    int32_t version = 0;
    int32_t outputs = 0;
    int32_t lists = 0;
    // The order of these operands is the order of the tokens. Both counts are read whatever the
    // flags say, but a section's contents only with its flag, so the flags must fit those used for
    // writing; otherwise the contents of the outputs would be taken for the command list count.
    if (!NextInt(stream, &version) || !NextInt(stream, &outputs) ||
        ((flags & DATA_OUTPUTS) && !ReadOutputs(stream, outputs, this)) || !NextInt(stream, &lists) ||
        ((flags & DATA_CMD_LISTS) && !ReadCmdLists(stream, lists, this)))
        return 0;
    if (flags & DATA_PROPERTIES) {
        if (!(m_def ? m_def->ReadProperties(stream, m_owner) : SkipProperties(stream)))
            return 0;
    }
    // Blocks up to version 2 end after the properties, so reading on would eat tokens that belong
    // to whatever follows.
    if (version <= 2)
        return 1;
    int32_t pending = 0;
    if (!NextInt(stream, &pending))
        return 0;
    for (int32_t i = 0; i < pending; ++i) {
        auto record = std::make_unique<t_pending_event>();
        if (!ReadRegisteredObject(*record, stream, nullptr))
            return 0;
        t_output* output = FindEvent(record->event_id.GetText());
        // The stored index refers to the outputs loaded above: with 3 targets, 0 to 2 pass. A
        // record that does not fit is dropped only after it was read in full, so the loop goes on
        // at the next one.
        if (!output || record->c_output_idx < 0 || record->c_output_idx >= int32_t(output->m_targets.size()))
            continue;
        if (!CurrentGameIface()) {
            // Nothing could deliver it: no record may wait for ever.
            Error("%s: \"%s\" - no current game: the delayed event \"%s\" is dropped", "CEntity::Read", GetName(),
                  record->event_id.GetTextOrEmpty());
            continue;
        }
        t_output_target* target = output->m_targets[size_t(record->c_output_idx)].get();
        SchedulePending(std::move(record), output, target);
    }
    return 1;
}

int CEntity::Write(COStream* stream, uint32_t flags)
{
    const bool text_form = !stream->IsBinary();
    // Scripts, conditions and the parameters of pending events may hold quotes: in the text form
    // they are escaped so that they read back (the outputs' parameter texts lose their quotes).
    const int escapes = stream->SetStringEscapes(1);
    // Each write is chained through ok, so the first failure suppresses the rest while control
    // still reaches the end, where the stream's former escape setting is restored.
    int ok = stream->WriteInt(kVersion);
    ok = ok && stream->WriteInt((flags & DATA_OUTPUTS) ? int32_t(m_outputs.size()) : 0);
    if (flags & DATA_OUTPUTS) {
        for (const auto& [name, output] : m_outputs) {
            ok = ok && stream->WriteString(output->m_name.GetTextOrEmpty()) &&
                 stream->WriteInt(int32_t(output->m_targets.size()));
            for (const auto& target : output->m_targets) {
                const std::string params = text_form ? WithoutQuotes(target->m_params.GetText())
                                                     : std::string(target->m_params.GetTextOrEmpty());
                ok = ok && stream->WriteString(target->m_target.GetTextOrEmpty()) &&
                     stream->WriteString(target->m_event.GetTextOrEmpty()) && stream->WriteString(params.c_str()) &&
                     stream->WriteString(target->m_script.c_str()) &&
                     stream->WriteString(target->m_condition.c_str()) && stream->WriteFloat(target->m_delay) &&
                     stream->WriteInt(int32_t(target->m_flags));
            }
        }
    }
    ok = ok && stream->WriteInt((flags & DATA_CMD_LISTS) ? int32_t(m_cmd_lists.size()) : 0);
    if (flags & DATA_CMD_LISTS) {
        for (const auto& [name, list] : m_cmd_lists) {
            ok = ok && stream->WriteString(list->m_name.GetTextOrEmpty()) &&
                 stream->WriteInt(int32_t(list->m_commands.size()));
            for (const auto& command : list->m_commands)
                ok = ok && stream->WriteString(command->name.GetTextOrEmpty()) &&
                     stream->WriteString(command->params.GetTextOrEmpty()) &&
                     stream->WriteString(command->extra.GetTextOrEmpty());
        }
    }
    // Unlike the counts above, this section is left out altogether when neither flag is set. An
    // entity without a definition writes a count of 0, which SkipProperties reads as an empty
    // section.
    if (flags & (DATA_PROPERTIES | DATA_UNIQUE_PROPERTIES))
        ok = ok && (m_def ? m_def->WriteProperties(stream, m_owner, (flags & DATA_UNIQUE_PROPERTIES) != 0)
                          : stream->WriteInt(0));
    // Pending events are written whatever the flags are, and Read and SkipData expect them in each
    // block above version 2.
    ok = ok && stream->WriteInt(int32_t(m_pending.size()));
    for (const auto& pending : m_pending)
        ok = ok && WriteRegisteredObject(*pending, stream, nullptr);
    stream->SetStringEscapes(escapes);
    return ok ? 1 : 0;
}

int CEntity::SkipData(CIStream* stream, uint32_t flags)
{
    int32_t version = 0;
    int32_t outputs = 0;
    int32_t lists = 0;
    // This chain has to take the same tokens that Write puts out and Read loads, so a change to
    // the layout must be made in all three.
    if (!NextInt(stream, &version) || !NextInt(stream, &outputs) ||
        ((flags & DATA_OUTPUTS) && !ReadOutputs(stream, outputs, nullptr)) || !NextInt(stream, &lists) ||
        ((flags & DATA_CMD_LISTS) && !ReadCmdLists(stream, lists, nullptr)) ||
        ((flags & (DATA_PROPERTIES | DATA_UNIQUE_PROPERTIES)) && !SkipProperties(stream)))
        return 0;
    if (version <= 2)
        return 1;
    int32_t pending = 0;
    if (!NextInt(stream, &pending))
        return 0;
    for (int32_t i = 0; i < pending; ++i) {
        // Each record is read into a throwaway local, so nothing is scheduled and the stream still
        // moves past it.
        t_pending_event record;
        if (!ReadRegisteredObject(record, stream, nullptr))
            return 0;
    }
    return 1;
}
