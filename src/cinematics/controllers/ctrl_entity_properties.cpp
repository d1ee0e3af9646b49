/*
 * Lets tracks animate members of another object by forwarding path reads and writes to the core
 * together with the target. Copying and record reading both go through SetEntityClass, because the
 * tracks are built from the entity class and must exist before stored or copied track data can go
 * into them. m_tracks_class remembers that class for writing the record.
 */
#include "cinematics/controllers/ctrl_entity_properties.h"

#include "cinematics/controllers/controller_kinds.h"
#include "cinematics/params/track_record.h"
#include "core/entity/entity.h"
#include "core/entity/entity_def.h"
#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene_factory.h"

CRTTI CAnimatableEntityProperties::ms_rtti("CAnimatableEntityProperties", sizeof(CAnimatableEntityProperties),
                                           &CAnimatableBase::ms_rtti);

namespace {

[[maybe_unused]] const int g_entity_properties_kind = AddControllerKind(CAnimatableEntityProperties::kFactoryName);
[[maybe_unused]] const int g_entity_properties_registered =
    AddSceneLink(RegisterSceneClassFactory<CAnimatableEntityProperties>);

}  // namespace

CAnimatableEntityProperties::CAnimatableEntityProperties(CScene* scene) : CAnimatableTargeted(scene) {}

int CAnimatableEntityProperties::SetEntityClass(const char* class_name)
{
    // On failure nothing is rebuilt and m_tracks_class keeps its old name.
    if (!SetEntity(class_name))
        return 0;
    InitParams();
    CEntity* entity = GetEntity();
    // The definition's own name is stored when there is one; the argument is the fallback.
    m_tracks_class = entity && entity->GetDef() ? entity->GetDef()->GetName() : class_name;
    return 1;
}

CBaseObject* CAnimatableEntityProperties::GetSubObject(const CNTuple&, int32_t* consumed)
{
    *consumed = 0;
    return nullptr;
}

bool CAnimatableEntityProperties::ReadCVar(const CNTuple& path, CNTuple& value)
{
    CSceneObject* target = GetTarget();
    CEngineCore* core = CoreForParams();
    return target && core && core->ReadCVarValue(path, value, target);
}

bool CAnimatableEntityProperties::WriteCVar(const CNTuple& path, CNTuple& value)
{
    CSceneObject* target = GetTarget();
    CEngineCore* core = CoreForParams();
    // A missing core is treated like a missing target, so a track with nowhere to write is no
    // error.
    if (!target || !core)
        return true;
    return core->WriteCVarValue(path, value, target) != 0;
}

int CAnimatableEntityProperties::CopyFrom(CSceneObject* other)
{
    auto* source = dynamic_cast<CAnimatableEntityProperties*>(other);
    if (!source)
        return 0;
    CEntity* entity = source->GetEntity();
    // A source without an entity definition leaves this object's class and tracks as they are
    // until the base copy.
    if (entity && entity->GetDef())
        SetEntityClass(entity->GetDef()->GetName());
    return CAnimatableBase::CopyFrom(other);
}

bool CAnimatableEntityProperties::ReadRecordHead(CIStream* stream)
{
    CSharedStr class_name;
    if (!ReadTrackText(stream, &class_name))
        return false;
    // A class that cannot be bound is no error of the record: its tracks are read and dropped.
    if (class_name.GetTextOrEmpty()[0])
        SetEntityClass(class_name.GetText());
    return true;
}

bool CAnimatableEntityProperties::WriteRecordHead(COStream* stream)
{
    return stream->WriteString(m_tracks_class.GetTextOrEmpty()) != 0;
}
