// The model node's physics: the physics object its physics record asks for, made through the
// scene's simulation context, shaped by the model's collision shape or a fitted box and placed;
// its rebuild when the record changes, the matrices it follows, and its debug shader.
#include "anim/anim_imports.h"
#include "anim/anim_object.h"
#include "geometry/model/anim_model.h"
#include "geometry/model/phys_record.h"
#include "physics/iface/phys_ctx.h"
#include "physics/iface/phys_shape.h"
#include "scene/graph/scene.h"

namespace {

// The kinds of the physics record (word 0); a node without a record is static.
enum EModelPhysKind : int {
    // CreatePhysics makes no object for this kind unless SYS_FORCED_PHYSICS turns it into
    // KIND_FORCED first.
    KIND_NONE = 0,
    KIND_RIGID = 1,        // body type 4
    KIND_ANIM_BODY = 2,    // body type 1
    KIND_STATIC = 3,       // body type 2
    KIND_FORCED = 4,       // body type 1, placed, switched on and enabled
    KIND_RAGDOLL = 5,
    KIND_CAR = 7,
    KIND_SCRIPTED = 8,
};
// The body types as creation flags.
constexpr int32_t kBodyType1 = 0x1;
constexpr int32_t kBodyType2 = 0x2;
constexpr int32_t kBodyType4 = 0x4;
// The physics object's flag that a static body without record keeps set.
constexpr int kBodyFlag2 = PHB_SWITCH_2;

} // namespace

// The node's own object comes first; m_game_phys_obj answers only while m_phys_obj is null.
CBaseObject* CAnimModel::GetPhysObject()
{
    if (m_phys_obj)
        return m_phys_obj;
    return m_game_phys_obj;
}

// Returns 1 on every path, also when nothing was made or an error was reported, and Init passes
// that result on, so a physics failure does not fail the load of the record. Whether an object
// exists is told by m_phys_obj alone.
int CAnimModel::CreatePhysics()
{
    CScene* scene = GetScene();
    CPhysSimCtx* context = scene ? scene->GetPhysSimCtx() : nullptr;
    // An object that already exists blocks creation, so a rebuild has to release the old one
    // first, as OnDDEChanged does.
    if ((GetSysFlags() & SYS_NEVER_PHYSICAL) || m_phys_obj || !m_anim_obj || !context)
        return 1;
    t_phys_record record;
    const int has_record = ReadPhysRecord(this, &record);
    // A kind above 8 becomes -1 and is reported further down, unless one of the two flags below
    // replaces it first. No record gives KIND_STATIC, while a record that says 0 gives KIND_NONE.
    int kind = has_record ? (record.kind > uint32_t(KIND_SCRIPTED) ? -1 : int(record.kind)) : KIND_STATIC;
    if (GetSysFlags() & SYS_FORCED_PHYSICS)
        kind = KIND_FORCED;
    else if (kind == KIND_NONE)
        return 1;
    // Tested after the forced flag, so it wins when both are set. A node of KIND_NONE has already
    // returned and stays without an object.
    if (GetRtFlags() & RT_PHYSICS_DISABLED)
        kind = KIND_STATIC;
    const char* name = GetName() ? GetName() : "";
    const char* model = m_model_name.GetTextOrEmpty();
    if (kind < 0) {
        Error("\"%s\" - unknown physics kind %u (model \"%s\")", name, record.kind, model);
        return 1;
    }
    const std::vector<CBaseObject*>& shapes = m_anim_obj->GetCDShapes();
    if (shapes.size() > 1)
        Error("\"%s\" - invalid number of CD-shapes (model \"%s\")", name, model);
    // A static node without a collision shape gets an object only if the animated object carries
    // FLAG_NO_CD_SHAPES; ShapePhysObject then fits a box.
    if (kind == KIND_STATIC && shapes.empty() && !(m_anim_obj->GetFlags() & CAnimObject::FLAG_NO_CD_SHAPES))
        return 1;
    const int32_t option = has_record && (record.options & t_phys_record::kCreationOption)
                               ? t_phys_record::kCreationOptionFlag
                               : 0;
    CPhysObjBase* object = MakePhysObject(context, kind, option);
    if (!object)
        return 1;
    // Kinds 1 to 4 are shaped here, and a missing shape is replaced by a fitted box only for 3 and
    // 4. The kinds above them were created from the node itself and skip this step.
    if (kind >= KIND_RIGID && kind <= KIND_FORCED &&
        !ShapePhysObject(object, shapes.empty() ? nullptr : shapes.front(), kind >= KIND_STATIC, kind)) {
        // The object is not in m_phys_obj yet, so ReleasePhysics could not reach it and the
        // context has to destroy it.
        context->DestroyPhysObj(object);
        return 1;
    }
    m_phys_obj = object;
    object->m_owner = this;
    const Matrix44& world = GetWorldTM();
    // A forced object returns here, so the scale check, the record's option flags and its
    // parameters are not applied to it.
    if (kind == KIND_FORCED) {
        object->SetTM(&world);
        object->SetContactSwitches(1, 1);
        object->EnablePhysics(1);
        return 1;
    }
    if (HasScale(world))
        Error("Object \"%s\" (%s) contains scale, physics collisions will be incorrect", name, model);
    object->SetTM(&world);
    if (has_record && (record.options & t_phys_record::kStartSwitchedOn))
        object->SetContactSwitches(1, 1);
    // The flags of the table are cleared first, so that afterwards only those the record asks for
    // are set.
    for (int flag : g_phys_option_body_flags)
        object->SetBodyFlag(flag, 0);
    // Option bits 0x4 to 0x40 map to table entries 0 to 4. For example, options 0x14 hold 0x4 and
    // 0x10, which set the flags of entries 0 and 2.
    for (int bit = 0; bit < 5; ++bit) {
        if (has_record && (record.options & (0x4 << bit)))
            object->SetBodyFlag(g_phys_option_body_flags[bit], 1);
    }
    // Done after the option flags, so this value of kBodyFlag2 is the one that stays. It is set
    // only for a static node that has no record and no SYS_PHYS_FLAG2_CLEAR.
    if (kind != KIND_STATIC || (GetSysFlags() & SYS_PHYS_FLAG2_CLEAR) || has_record) {
        object->SetBodyFlag(kBodyFlag2, 0);
        if (has_record)
            SetPhysParams(object, record);
    } else {
        object->SetBodyFlag(kBodyFlag2, 1);
    }
    return 1;
}

// Hands the world matrix to the object of a node that has a parent; without an object or a parent
// there is nothing to do and the result is 1.
int CAnimModel::PlaceLinkedPhysics()
{
    return m_phys_obj && GetParent() ? m_phys_obj->SetTM(&GetWorldTM()) : 1;
}

// Turns the kind into a creation call: kinds 1 to 4 are PHT_RIGID objects that differ in their
// body type bit, with the creation option or-ed in. The caller shapes, places and stores the
// result.
CPhysObjBase* CAnimModel::MakePhysObject(CPhysSimCtx* context, int kind, int32_t option)
{
    CPhysObjBase* object = nullptr;
    switch (kind) {
    case KIND_RIGID:
        object = context->CreatePhysObj(PHT_RIGID, kBodyType4 | option);
        break;
    case KIND_ANIM_BODY:
    case KIND_FORCED:
        object = context->CreatePhysObj(PHT_RIGID, kBodyType1 | option);
        break;
    case KIND_STATIC:
        object = context->CreatePhysObj(PHT_RIGID, kBodyType2 | option);
        break;
    case KIND_RAGDOLL:
        object = context->CreateRagdoll(this);
        break;
    case KIND_CAR:
        object = context->CreateCar(this);
        break;
    case KIND_SCRIPTED:
        object = context->CreateScriptedModel(this);
        break;
    // A kind without a case, such as 6, ends here without a message; the error below is for a
    // creation call that returned null.
    default:  // none
        return nullptr;
    }
    if (!object)
        Error("\"%s\" - the simulation context made no physics object of kind %d (model \"%s\")",
              GetName() ? GetName() : "", kind, m_model_name.GetTextOrEmpty());
    return object;
}

// Result 0 tells CreatePhysics to destroy the object. A given shape has to bind, with no fall back
// to the box; without a shape and without fit_box the object is left as created, which counts as
// success.
int CAnimModel::ShapePhysObject(CPhysObjBase* object, CBaseObject* shape, int fit_box, int kind)
{
    const char* name = GetName() ? GetName() : "";
    if (shape) {
        IAnimShapeService* shapes = GetAnimShapeService();
        if (shapes && shapes->BindShape(shape, object))
            return 1;
        Error("\"%s\" - the CD-shape does not bind to the physics object of kind %d (model \"%s\")", name, kind,
              m_model_name.GetTextOrEmpty());
        return 0;
    }
    if (!fit_box)
        return 1;
    t_phys_box box;
    if (!FitPhysBox(this, &box)) {
        Error("\"%s\" - no box fits the physics object of kind %d: the world matrix has an axis of length 0 "
              "(model \"%s\")",
              name, kind, m_model_name.GetTextOrEmpty());
        return 0;
    }
    object->SetShapeOrientedBox(&box.half, &box.offset);
    return 1;
}

int CAnimModel::ReleasePhysics()
{
    ReleasePhysObj(this, &m_phys_obj);
    return 1;
}

// The node's old object goes even when the source has none, so afterwards both nodes agree on
// having one or not. The source must be another node, since its object is read after the release.
void CAnimModel::CopyPhysicsFrom(CAnimModel* source)
{
    ReleasePhysics();
    CScene* scene = GetScene();
    CPhysSimCtx* context = scene ? scene->GetPhysSimCtx() : nullptr;
    if (!source->m_phys_obj || !context)
        return;
    m_phys_obj = source->m_phys_obj->Clone(context, this);
    if (m_phys_obj)
        m_phys_obj->m_owner = this;
}

// The base class handles the change first. With a physics object the result is that of SetTM and
// the base's result is dropped.
int CAnimModel::PreTMChange(const Matrix44& new_local, const Matrix44* old_local)
{
    const int moved = CGeometryNode::PreTMChange(new_local, old_local);
    return m_phys_obj ? m_phys_obj->SetTM(&new_local) : moved;
}

// The release has to come first, because CreatePhysics does nothing while m_phys_obj is set. While
// m_copying is set the current object is left alone.
void CAnimModel::OnDDEChanged()
{
    if (m_copying)
        return;
    ReleasePhysics();
    CreatePhysics();
}

// Derives the shader from the creation flags, testing body type 1, then 2, then 4; only type 4
// goes on to look at the object's physics type. The result -1 means that no shader applies.
int CAnimModel::PhysDebugShaderIndex()
{
    if (!m_phys_obj)
        return -1;
    const int32_t flags = m_phys_obj->GetCreateFlags();
    if (flags & kBodyType1)
        return DEBUG_SHADER_PHYS_ANIMBODY;
    if (flags & kBodyType2)
        return m_phys_obj->IsFixed() ? DEBUG_SHADER_PHYS_SOBSTACLE : DEBUG_SHADER_PHYS_WORLD;
    if (!(flags & kBodyType4))
        return -1;
    switch (m_phys_obj->GetPhysType()) {
    case PHT_RIGID:
        return DEBUG_SHADER_PHYS_RIGIDBODY;
    case PHT_RAGDOLL:
        return DEBUG_SHADER_PHYS_RAGDOLL;
    case PHT_CAR:
        return DEBUG_SHADER_PHYS_CAR;
    default:
        return -1;
    }
}

// GetDebugShader is called for index -1 as well; the return value tells the caller whether a
// physics shader applies.
int CAnimModel::GetPhysDebugShader(ShaderHandle* handle, CShader** shader)
{
    const int index = PhysDebugShaderIndex();
    GetDebugShader(index, shader, handle);
    return index >= 0 ? 1 : 0;
}
