// CSceneObject: the object record (Init reads versions 1 to 26, WriteRecord
// writes 26) and the prefab-instance record. Both switch the stream to a
// lexer whose only separators are the blank and the braces, so that names may
// hold "(", ")" and ","; the data of the entity and the data extensions,
// which write their texts with escapes, read under the shared text lexer.
#include "scene/object/scene_object.h"

#include "core/attribute/attr_set.h"
#include "core/entity/entity.h"
#include "core/entity/entity_mgr.h"
#include "core/server/engine_core.h"
#include "core/simulation/sim_object.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token_text.h"
#include "foundation/os/ui.h"
#include "foundation/values/value_pair.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"

#include <cfloat>
#include <cmath>

namespace {

// Takes one token off the stream whatever its kind. *value is written even when the result is
// false, so callers may use it only after a true return.
bool NextInt(CIStream* stream, int32_t* value = nullptr)
{
    CToken token = stream->NextToken();
    token.Clear();
    if (value)
        *value = token.value.i;
    return token.kind == TK_INTEGER;
}

// An INTEGER, REAL or REALD.
bool NextNumber(CIStream* stream, double* value)
{
    CToken token = stream->NextToken();
    token.Clear();
    // Unlike NextInt, a token of the wrong kind leaves *value untouched, though the token is
    // consumed all the same.
    if (token.kind != TK_INTEGER && token.kind != TK_REAL && token.kind != TK_REALD)
        return false;
    *value = token.Number();
    return true;
}

// The number as a float; NaN for one a float does not hold (repaired as an invalid transform).
float ToFloat(double value) { return std::fabs(value) <= double(FLT_MAX) ? float(value) : NAN; }

// A transform value: exact in both forms (the text form's shortest exact decimal).
bool WriteNumber(COStream* stream, float value)
{
    return stream->IsBinary() ? stream->WriteFloat(value) : stream->WriteDouble(double(value));
}

bool IsFinite(const float* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

}  // namespace

// ---- parts shared by both records ----

int CSceneObject::ReadLinkPart(CIStream* stream)
{
    // Returns 0 only for malformed input; an object without a parent is a normal result and
    // returns 1.
    int32_t linked = 0;
    if (!NextInt(stream, &linked))
        return 0;
    // No names follow a zero flag, so reading more here would eat tokens of the next part. A link
    // the object already has stays as it is.
    if (!linked)
        return 1;
    std::string parent, node;
    if (!ReadTokenAsText(stream, &parent, false) || !ReadTokenAsText(stream, &node, false))
        return 0;
    // Both names are read by now, so a broken record never costs the object its old link. The
    // notification has to run while the old m_link is still in place. Only names are stored;
    // nothing here looks up the parent object.
    NotifyParentUnlink();
    m_link = std::make_unique<t_link>();
    m_link->parent_name = parent;
    m_link->node_name = node;
    return 1;
}

// Fills m_local from twelve numbers without judging them. Both record readers call
// CheckReadTransform right afterwards, because ToFloat may have put NaN in for a number too large
// for a float, such as 1e300.
int CSceneObject::ReadTransformPart(CIStream* stream)
{
    for (int i = 0; i < 12; ++i) {
        double value = 0.0;
        if (!NextNumber(stream, &value))
            return 0;
        m_local.m[i] = ToFloat(value);
    }
    // Done once, after the last number, so that nothing is marked stale on account of a half-read
    // matrix.
    InvalidateSubtree(true);
    ++m_tm_stamp;
    return 1;
}

// Init passes parity 1 and InitPrefabInstance 0, so only full object records are reported for
// mirroring. The validity check and the reset below run for both.
void CSceneObject::CheckReadTransform(int parity)
{
    const char* name = m_name.GetTextOrEmpty();
    if (parity) {
        Vec3 column[3];
        for (int i = 0; i < 3; ++i) {
            column[i] = m_local.GetColumn(i);
            const float length = std::sqrt(Vec3Dot(column[i], column[i]));
            // Scaling to unit length keeps very large or small scales from disturbing the sign
            // test. A column of length zero becomes the zero vector, the product is then 0, and no
            // mirroring is reported.
            column[i] = Vec3Scale(column[i], length > 0.0f ? 1.0f / length : 0.0f);
        }
        // The triple product is negative for a left-handed basis. Columns (-1,0,0), (0,1,0),
        // (0,0,1) give the cross product (0,0,-1) and the dot product -1, so the node is reported.
        // The matrix itself is kept as read.
        if (Vec3Dot(Vec3Cross(column[0], column[1]), column[2]) < 0.0f) {
            InfoBox("Node \"%s\" has NEGATIVE parity transform !", name);
            Error("Node \"%s\" has NEGATIVE parity transform !", name);
        }
    }
    // A value a float does not hold counts as an invalid transform too: the rotation becomes the
    // identity and a translation that is no number goes to 0.
    const float rotation[9] = {m_local.m[0], m_local.m[1], m_local.m[2], m_local.m[4], m_local.m[5],
                               m_local.m[6], m_local.m[8], m_local.m[9], m_local.m[10]};
    const bool finite = IsFinite(rotation, 9);
    // On success this also leaves the inverse world matrix in m_inv_world. The finite test comes
    // first so that NaN in the rotation never reaches the inversion, and the result is tested
    // again because a nearly singular matrix can overflow.
    if (finite && Matrix33Inverse(GetWorldTM(), m_inv_world) && IsFinite(m_inv_world.m, 12))
        return;
    Error("\"%s\" reseting invalid transform", name);
    const Vec3 translation = m_local.GetTranslation();
    // Copied out before SetIdentity overwrites the matrix.
    const float moved[3] = {translation.x, translation.y, translation.z};
    m_local.SetIdentity();
    // The translation is kept whole or not at all: (5, NaN, 2) ends as (0, 0, 0), not as (5, 0,
    // 2).
    if (IsFinite(moved, 3))
        m_local.SetTranslation(translation);
    // ReadTransformPart invalidated for the matrix it read; m_local has changed since, so whatever
    // was derived from it is stale again.
    InvalidateSubtree(true);
}

// Counterpart of ReadLinkPart: a lone 0, or 1 followed by the parent name and the node name.
int CSceneObject::WriteLinkPart(COStream* stream)
{
    CSceneObject* parent = GetParent();
    if (!parent)
        return stream->WriteInt(0);
    const char* node = GetParentNodeName();
    // A missing node name is written as an empty string, since the reader expects two texts after
    // the 1.
    return stream->WriteInt(1) && stream->WriteString(GetParentName()) && stream->WriteString(node ? node : "");
}

int CSceneObject::WriteTargetsPart(COStream* stream, bool navig_names)
{
    // The count precedes the entries in the record, so the usable ones are gathered first. Targets
    // that are gone or are not scene objects drop out: three entries with one dead target are
    // written as the count 2 and two entries. The kept pointers refer into *m_ref_targets, which
    // must not change until the loop below is done.
    std::vector<std::pair<CSceneObject*, const t_ref_target*>> live;
    if (m_ref_targets) {
        for (const t_ref_target& entry : *m_ref_targets) {
            if (auto* target = dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(entry.target.Get())))
                live.emplace_back(target, &entry);
        }
    }
    int ok = stream->WriteInt(int32_t(live.size()));
    for (const auto& [target, entry] : live) {
        // WriteRecord asks for the names TargetRecordName builds, WritePrefabInstance for the
        // plain object names.
        const std::string name = navig_names ? TargetRecordName(target) : std::string(target->GetName() ? target->GetName() : "");
        // Once a write fails, ok stays 0 and the remaining entries write nothing.
        ok = ok && stream->WriteString(name.c_str()) && stream->WriteString(entry->first.c_str()) &&
             stream->WriteString(entry->second.c_str());
    }
    return ok;
}

int CSceneObject::WriteTransformPart(COStream* stream)
{
    // A linked object stores its world matrix, not the one relative to its parent.
    // ReadTransformPart puts the twelve values into m_local in either case, at a time when
    // ReadLinkPart has recorded the parent by name only.
    const Matrix44& matrix = GetParent() ? GetWorldTM() : m_local;
    int ok = 1;
    for (int i = 0; i < 12; ++i)
        ok = ok && WriteNumber(stream, matrix.m[i]);
    return ok;
}

int CSceneObject::ReadEntityPart(CIStream* stream)
{
    std::string class_name;
    if (!ReadTokenAsText(stream, &class_name, true))
        return 0;
    const char* object_name = m_name.GetTextOrEmpty();
    // An object without a core of its own falls back to the global one. With neither, def stays
    // null and the data is skipped as for an unknown class.
    CEngineCore* core = GetCore() ? GetCore() : g_EngineCore;
    CEntityMgr* entities = core ? core->GetEntityMgr() : nullptr;
    CEntityDef* def = entities ? entities->FindDef(class_name.c_str()) : nullptr;
    // Opened after the class name, which still belongs to the outer lexer; the entity data up to
    // the end of this function is read under the text lexer.
    CLexerScope<CIStream> nested(stream, true);
    if (!def) {
        Error("%s: \"%s\" requires undefined entity class \"%s\"", "CSceneObject::Init", object_name,
              class_name.c_str());
        // The unknown entity's data must still be consumed, or the parts after it would be read
        // from the wrong place. If the skip succeeds, the object loads without an entity.
        return CEntity::SkipData(stream, CEntity::DATA_OUTPUTS | CEntity::DATA_CMD_LISTS | CEntity::DATA_PROPERTIES);
    }
    // An entity that already exists is kept and only has its data read again; the game object, the
    // script and OnEntityBound belong to the first creation.
    if (!m_entity) {
        m_entity.reset(CreateEntity(def, this));
        const char* game_class = def->GetGameClassId();
        if (game_class && !m_game_object) {
            m_game_object = MakeGameObject(game_class);
            // A failed game object or script is reported but does not stop the load, because the
            // entity data still has to be read.
            if (!m_game_object)
                Error("%s: \"%s\" - cannot create factory object \"%s\"", "CSceneObject::Init", object_name, game_class);
        }
        const char* script = def->GetScript();
        if (script && !LoadScript(script))
            Error("%s: \"%s\" - error loading script \"%s\"", "CSceneObject::Init", object_name, script);
        // Comes before the data is read, so the binding step sees the entity without the values of
        // this record.
        OnEntityBound();
    }
    return m_entity && m_entity->Read(stream, CEntity::DATA_OUTPUTS | CEntity::DATA_CMD_LISTS | CEntity::DATA_PROPERTIES);
}

// ---- the object record ----

int CSceneObject::ReadId(CIStream* stream)
{
    // WriteRecord stores the id as a double, so an id above the signed range, such as 3000000000,
    // survives the trip. An integer token is taken bit for bit: -1 becomes 4294967295.
    CToken token = stream->NextToken();
    token.Clear();
    if (token.kind == TK_INTEGER) {
        m_id = uint32_t(token.value.i);
        return 1;
    }
    if (token.kind != TK_REAL && token.kind != TK_REALD)
        return 0;
    // Truncated toward zero; what no 32-bit id holds reads as no id.
    const double id = token.value.d;
    // The range is checked before the cast because converting a double that does not fit is
    // undefined. -0.5 becomes 0 and 4294967295.9 becomes 4294967295, while -1.0 and 4294967296.0
    // give kNoId.
    m_id = std::isfinite(id) && id > -1.0 && id < 4294967296.0 ? uint32_t(int64_t(id)) : kNoId;
    return 1;
}

int CSceneObject::Init(CIStream* stream)
{
    CLexerScope<CIStream> lexer(stream, false);
    int32_t version = 0, content = 0, ignored = 0;
    std::string text;
    // Reads m_name when called, so an error after SetName below shows the name from the record, an
    // earlier one the name the object had before.
    auto syntax_error = [&] {
        Error("%s: \"%s:%s\": syntax error", "CSceneObject::Init", GetRTTI()->GetName(), m_name.GetTextOrEmpty());
        return 0;
    };
    if (!NextInt(stream, &version) || version < 1 || version > kRecordVersion)
        return syntax_error();
    // Versions 2 to 19 hold an attribute set here. It is read into a temporary just to move the
    // stream past it.
    if (version >= 2 && version <= 19) {
        CAttributeSet discarded(this, nullptr, "", 0);
        if (!discarded.Read(stream))
            return syntax_error();
    }
    // Older records have no content mask; it stays 0, and the annotation and entity parts below
    // are passed over.
    if (version >= 23 && !NextInt(stream, &content))
        return syntax_error();
    if (!ReadLayer(stream, version) || !ReadTokenAsText(stream, &text, true))
        return syntax_error();
    SetName(text.c_str());
    if (version >= 2) {
        int32_t count = 0;
        if (!ReadLinkPart(stream) || !NextInt(stream, &count))
            return syntax_error();
        // A zero or negative count reads no entries. A target is added only once all three of its
        // texts are there.
        for (int32_t i = 0; i < count; ++i) {
            std::string name, first, second;
            if (!ReadTokenAsText(stream, &name, false) || !ReadTokenAsText(stream, &first, false) ||
                !ReadTokenAsText(stream, &second, false))
                return syntax_error();
            AddRefTargetByName(name.c_str(), first.c_str(), second.c_str());
        }
    }
    int32_t sys_flags = 0, user_flags = 0;
    if (!NextInt(stream, &sys_flags) || !NextInt(stream, &user_flags))
        return syntax_error();
    // The flags travel as signed integers; the casts here and in WriteRecord keep every bit, so a
    // set top bit shows as a negative number in the file.
    m_sys_flags = uint32_t(sys_flags);
    m_user_flags = uint32_t(user_flags);
    double skipped = 0.0;
    // Only version 1 has these three numbers; they are read and dropped.
    for (int i = 0; version == 1 && i < 3; ++i) {
        if (!NextNumber(stream, &skipped))
            return syntax_error();
    }
    // One integer is dropped before the matrix; WriteRecord puts a 0 in its place.
    if (!NextInt(stream, &ignored) || !ReadTransformPart(stream))
        return syntax_error();
    CheckReadTransform(1);
    // Versions 2 to 20 carry two texts that are no longer used, versions 21 to 23 carry three, and
    // version 1 and those from 24 on carry none.
    const int skipped_texts = (version >= 2 && version <= 23 ? 2 : 0) + (version >= 21 && version <= 23 ? 1 : 0);
    for (int i = 0; i < skipped_texts; ++i) {
        if (!ReadTokenAsText(stream, nullptr, true))
            return syntax_error();
    }
    // A version 1 record has no id, so m_id keeps its value.
    if (version >= 2 && !ReadId(stream))
        return syntax_error();
    // The extension data stands here in versions 18 to 25 and after the entity from 26 on, so at
    // most one of the two blocks runs.
    if (version >= 18 && version <= 25) {
        CLexerScope<CIStream> nested(stream, true);
        if (!CDDE_Interface::Read(stream))
            return syntax_error();
    }
    if ((content & RECORD_ANNOTATIONS) && !GetAnnotations()->ReadPairs(stream))
        return syntax_error();
    if ((content & RECORD_ENTITY) && !ReadEntityPart(stream))
        return syntax_error();
    if (version >= 26) {
        CLexerScope<CIStream> nested(stream, true);
        if (!CDDE_Interface::Read(stream))
            return syntax_error();
    }
    // The dummy flag wins: such an object never leaves here casting projected shadows, even if its
    // record has both flags.
    if (m_sys_flags & SCENE_OBJECT_DUMMY)
        m_sys_flags &= ~uint32_t(SCENE_OBJECT_CAST_PROJECTED_SHADOWS);
    return 1;
}

int CSceneObject::WriteRecord(COStream* stream)
{
    CLexerScope<COStream> lexer(stream, false);
    auto io_error = [&] {
        Error("IO error");
        return 0;
    };
    CSimObject* sim = GetSimObject();
    // These bits tell Init which optional parts follow, so the conditions must match the ones that
    // write the parts below. RECORD_SCRIPT announces no data of its own.
    const int32_t content = (m_annotations ? RECORD_ANNOTATIONS : 0) | (m_entity ? RECORD_ENTITY : 0) |
                            (sim && sim->GetScript() ? RECORD_SCRIPT : 0);
    // The order of this chain is the file layout and must stay in step with what Init reads for
    // version 26. The selected flag is masked out, so a selection does not outlast a save.
    if (!stream->WriteInt(kRecordVersion) || !stream->WriteInt(content) || !WriteLayer(stream, kRecordVersion) ||
        !stream->WriteString(m_name.GetTextOrEmpty()) || !WriteLinkPart(stream) || !WriteTargetsPart(stream, true) ||
        !stream->WriteInt(int32_t(m_sys_flags & ~uint32_t(SCENE_OBJECT_SELECTED))) ||
        !stream->WriteInt(int32_t(m_user_flags)) || !stream->WriteInt(0) || !WriteTransformPart(stream) ||
        !stream->WriteDouble(double(m_id)))
        return io_error();
    if (m_annotations && !m_annotations->WritePairs(stream))
        return io_error();
    // Stays in force to the end of the function, so the extension data is written under the text
    // lexer as well.
    CLexerScope<COStream> nested(stream, true);
    if (m_entity && (!stream->WriteString(m_entity->GetClassName()) ||
                     !m_entity->Write(stream, CEntity::DATA_OUTPUTS | CEntity::DATA_CMD_LISTS | CEntity::DATA_PROPERTIES)))
        return io_error();
    if (!CDDE_Interface::Write(stream))
        return io_error();
    return 1;
}

// ---- the prefab-instance record ----

int CSceneObject::InitPrefabInstance(CIStream* stream)
{
    // Shorter than the object record: it has no id and no flags, and it relies on the object
    // already having its entity.
    CLexerScope<CIStream> lexer(stream, false);
    int32_t version = 0, content = 0, count = 0;
    std::string text;
    auto syntax_error = [&] {
        Error("syntax error");
        return 0;
    };
    if (!NextInt(stream, &version) || (version >= 25 && !NextInt(stream, &content)) || !ReadTokenAsText(stream, &text, true))
        return syntax_error();
    SetName(text.c_str());
    // Records before version 22 name no layer, and the object keeps the one it has.
    if (version >= 22) {
        if (!ReadTokenAsText(stream, &text, false))
            return syntax_error();
        SetLayer(GetScene()->GetLayer(text.c_str()));
    }
    if (!ReadLinkPart(stream) || !NextInt(stream, &count))
        return syntax_error();
    for (int32_t i = 0; i < count; ++i) {
        std::string name, first, second;
        if (!ReadTokenAsText(stream, &name, true) || !ReadTokenAsText(stream, &first, true) || !ReadTokenAsText(stream, &second, true))
            return syntax_error();
        AddRefTargetByName(name.c_str(), first.c_str(), second.c_str());
    }
    if (!ReadTransformPart(stream))
        return syntax_error();
    CheckReadTransform(0);
    // Placed after CheckReadTransform so that it is given the repaired matrix.
    PreTMChange(m_local, nullptr);
    for (int i = 0; version <= 23 && i < 2; ++i) {
        if (!ReadTokenAsText(stream, nullptr, true))
            return syntax_error();
    }
    if (content & RECORD_ENTITY) {
        const uint32_t flags = (content & RECORD_EXTENDED) ? 15 : 3;
        CLexerScope<CIStream> nested(stream, true);
        // No entity is made here. Without one, its data is skipped under the same mask, which
        // keeps the stream in step.
        if (!(m_entity ? m_entity->Read(stream, flags) : CEntity::SkipData(stream, flags)))
            return syntax_error();
    }
    // The record carries no flags, so this tests those the object already had.
    if (m_sys_flags & SCENE_OBJECT_DUMMY)
        m_sys_flags &= ~uint32_t(SCENE_OBJECT_CAST_PROJECTED_SHADOWS);
    return 1;
}

int CSceneObject::WritePrefabInstance(COStream* stream)
{
    CLexerScope<COStream> lexer(stream, false);
    // A wider set of entity data is written only if the definition has unique properties. The
    // choice is recorded as RECORD_EXTENDED, from which the reader picks its mask.
    const bool extended = m_entity && m_entity->GetDef() && m_entity->GetDef()->HasUniqueProperties();
    const int32_t content = m_entity ? RECORD_ENTITY | (extended ? RECORD_EXTENDED : 0) : 0;
    int ok = stream->WriteInt(kRecordVersion) && stream->WriteInt(content) &&
             stream->WriteString(m_name.GetTextOrEmpty()) && stream->WriteString(GetLayer()->GetName()) &&
             WriteLinkPart(stream) && WriteTargetsPart(stream, false) && WriteTransformPart(stream);
    // The class name is left out, unlike in WriteRecord, since the reader does not create the
    // entity.
    if (ok && m_entity) {
        CLexerScope<COStream> nested(stream, true);
        ok = m_entity->Write(stream, extended ? 11 : 3);
    }
    if (!ok)
        Error("IO error");
    return ok;
}
