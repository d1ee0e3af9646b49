// CHelicopter: the save record (orders, follow and heading targets by name,
// the engine sound's state, flight properties and dampening) and its
// restoration after a load.
#include "gameobjects/vehicles/helicopter.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "scene/object/scene_object.h"

namespace {

// A saved number: an integer, real or double real token → 1.
int NextHeliNumber(CIStream* stream, float* out)
{
    // Clear runs on both outcomes, because it comes before the kind test, and out is written only
    // when the kind fits.
    CToken token = stream->NextToken();
    token.Clear();
    if (token.kind != TK_INTEGER && token.kind != TK_REAL && token.kind != TK_REALD)
        return 0;
    *out = float(token.Number());
    return 1;
}

int NextHeliInt(CIStream* stream, int32_t* out)
{
    // The number passes through a float, so a fraction is cut off toward zero: 2.9 gives 2. The
    // bounds are the largest floats that still fit an int32_t, as converting anything beyond them
    // is undefined. The negated test also turns away NaN, which fails both comparisons.
    float number = 0.0f;
    if (!NextHeliNumber(stream, &number) || !(number >= -2147483520.0f && number <= 2147483520.0f))
        return 0;
    *out = int32_t(number);
    return 1;
}

// A saved name: a string token of at most CHelicopter::kMaxSavedName bytes → 1.
int NextHeliName(CIStream* stream, std::string* out)
{
    CToken token = stream->NextToken();
    const bool ok = token.kind == TK_STRING && token.text;
    if (ok) {
        // The text is measured and copied before Clear, so out keeps its own copy. A name over the
        // limit is refused whole, not cut, and out stays as it was.
        const size_t length = std::char_traits<char>::length(token.text);
        if (length <= CHelicopter::kMaxSavedName)
            out->assign(token.text, length);
        token.Clear();
        return length <= CHelicopter::kMaxSavedName ? 1 : 0;
    }
    token.Clear();
    return 0;
}

// A missing object and one without a name are both saved as an empty string, which PostRead turns
// back into an empty reference.
const char* HeliSavedName(CSceneObject* object) { return object && object->GetName() ? object->GetName() : ""; }

}  // namespace

bool CHelicopter::WriteObject(COStream* stream, void* context)
{
    if (!CBaseModel::WriteObject(stream, context))
        return false;
    t_flight_state flight;
    GetFlightState(&flight);
    // The order of these writes is the format: ReadObject takes the values back one by one in the
    // same order, so a change here needs the same change there and a new kRecordVersion. The &&
    // chain stops at the first write that fails.
    const int ints_ok = stream->WriteInt(kRecordVersion) && stream->WriteInt(m_order_state) &&
                        stream->WriteFloat(m_order_velocity) && stream->WriteString(HeliSavedName(GetFollowTarget())) &&
                        stream->WriteFloat(m_follow_last) && stream->WriteFloat(m_follow_interval) &&
                        stream->WriteInt(m_heading_mode) && stream->WriteString(HeliSavedName(GetHeadingTarget())) &&
                        stream->WriteFloat(m_saved_pair[0]) && stream->WriteFloat(m_saved_pair[1]) &&
                        stream->WriteInt(m_engine_sound.GetId() != kNoSound ? m_sound_playing : 0);
    if (!ints_ok)
        return false;
    for (float value : flight.props)
        if (!stream->WriteFloat(value))
            return false;
    return stream->WriteFloat(flight.dampening) != 0;
}

bool CHelicopter::ReadObject(CIStream* stream, void* context)
{
    if (!CBaseModel::ReadObject(stream, context))
        return false;
    int32_t version = 0, order_state = 0, heading_mode = 0;
    float order_velocity = 0, follow_last = 0, follow_interval = 0, pair[2] = {0, 0};
    // Values go into locals and this block first. The helicopter's own fields change only after
    // the last number is read, so a broken record leaves them as they were, though the base class
    // has already read its part.
    auto restore = std::make_unique<t_restore>();
    if (!NextHeliInt(stream, &version) || version != kRecordVersion || !NextHeliInt(stream, &order_state) ||
        !NextHeliNumber(stream, &order_velocity) || !NextHeliName(stream, &restore->follow) ||
        !NextHeliNumber(stream, &follow_last) || !NextHeliNumber(stream, &follow_interval) ||
        !NextHeliInt(stream, &heading_mode) || !NextHeliName(stream, &restore->heading) ||
        !NextHeliNumber(stream, &pair[0]) || !NextHeliNumber(stream, &pair[1]) ||
        !NextHeliInt(stream, &restore->sound_playing))
        return false;
    for (float& value : restore->flight.props)
        if (!NextHeliNumber(stream, &value))
            return false;
    if (!NextHeliNumber(stream, &restore->flight.dampening))
        return false;
    m_order_state = order_state;
    m_order_velocity = order_velocity;
    m_follow_last = follow_last;
    m_follow_interval = follow_interval;
    m_heading_mode = heading_mode;
    m_saved_pair[0] = pair[0];
    m_saved_pair[1] = pair[1];
    // Target names, sound state and flight values wait here for PostRead, which applies them
    // through the same setters that are used in play.
    m_restore = std::move(restore);
    return true;
}

int CHelicopter::PostRead()
{
    const int result = CBaseModel::PostRead();
    // Moving the block out leaves m_restore empty, so a second PostRead without a new read applies
    // nothing.
    std::unique_ptr<t_restore> restore = std::move(m_restore);
    if (!restore)
        return result;
    // The rows hold references into restore and into the members, so restore must outlive the loop
    // below.
    const struct {
        const std::string& name;
        CObjRef& ref;
    } names[] = {{restore->follow, m_follow_target}, {restore->heading, m_heading_target}};
    for (const auto& n : names) {
        CSceneObject* found = n.name.empty() ? nullptr : FindSceneObject(n.name.c_str());
        // An empty name, or one that no object answers to, clears the reference instead of keeping
        // the target from before the load.
        n.ref = found ? CObjRef(*found->GetSceneObjectRef()) : CObjRef();
    }
    EnableSound(restore->sound_playing);
    const float* props = restore->flight.props;
    SetFlightProps(props[0], props[1], props[2], props[3]);
    SetDampening(restore->flight.dampening);
    return result;
}
