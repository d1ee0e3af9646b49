/*
 * Looks up bones by name in an animated object's sequencer, reads their matrices, and lets a
 * controller change them. The reading class brings the sequencer's matrix cache up to date before
 * it hands out a bone, while the controller's GetBone and its translate, rotate and scale calls
 * work on the matrix as it stands. For an attached controller, the sequencer calls OnFrame, which
 * passes the time to OnBoneUpdate. The weight table uses the same name lookup to spread a named
 * map over the sequencer's bone order.
 */
#include "anim/bone_access.h"

#include "anim/anim_object.h"
#include "foundation/math/matrix_utils.h"

#include <algorithm>

CRTTI CBoneInterface::ms_rtti("CBoneInterface", sizeof(CBoneInterface), &CBaseObject::ms_rtti);
CRTTI CBoneControllerImpl::ms_rtti("CBoneControllerImpl", sizeof(CBoneControllerImpl), &CBaseObject::ms_rtti);

namespace {

const Matrix44& Identity()
{
    // One shared static lets the matrix getters return a reference even when there is no bone.
    static const Matrix44 s_identity = [] {
        Matrix44 m;
        m.SetIdentity();
        return m;
    }();
    return s_identity;
}

} // namespace

// ---- CBoneInterface ----

CAnimSequencer* CBoneInterface::Sequencer() const
{
    return m_object ? m_object->GetSequencer() : nullptr;
}

int CBoneInterface::Bind(const char* bone_name)
{
    CAnimSequencer* sequencer = Sequencer();
    // A failed lookup also clears an earlier binding.
    m_bone = sequencer && bone_name ? sequencer->FindBone(bone_name) : nullptr;
    return m_bone ? 1 : 0;
}

const char* CBoneInterface::GetBoneName()
{
    return m_bone ? m_bone->name : nullptr;
}

int CBoneInterface::GetBoneMatrix(const Matrix44& object_tm, Matrix44* out)
{
    const t_anim_bone* bone = GetBone();
    if (!bone)
        return 0;
    Matrix44Multiply(object_tm, bone->tm, *out);
    return 1;
}

int CBoneInterface::GetBonePosition(const Matrix44& object_tm, Vec3* out)
{
    Matrix44 product;
    if (!GetBoneMatrix(object_tm, &product))
        return 0;
    *out = product.GetTranslation();
    return 1;
}

t_anim_bone* CBoneInterface::GetBone()
{
    if (!m_bone)
        return nullptr;
    // The cache is updated before the record is returned, so its tm belongs to the current pose. A
    // bound bone implies that a sequencer was found when binding.
    Sequencer()->AccessMatrixCache(1);
    return m_bone;
}

const char* CBoneInterface::GetName()
{
    return m_bone && m_bone->name ? m_bone->name : "";
}

const Matrix44& CBoneInterface::GetMatrix()
{
    return m_bone ? GetBone()->tm : Identity();
}

// ---- CBoneControllerImpl ----

CBoneControllerImpl::CBoneControllerImpl(CAnimObject* object)
{
    if (object)
        m_object = CObjRef(object->GetHandle());
}

CBoneControllerImpl::~CBoneControllerImpl()
{
    // Without this the bone could go on pointing at a destroyed controller.
    Detach();
}

CAnimSequencer* CBoneControllerImpl::Sequencer() const
{
    auto* object = static_cast<CAnimObject*>(m_object.Get());
    return object ? object->GetSequencer() : nullptr;
}

int CBoneControllerImpl::Attach(const char* bone_name)
{
    CAnimSequencer* sequencer = Sequencer();
    t_anim_bone* bone = sequencer && bone_name ? sequencer->FindBone(bone_name) : nullptr;
    if (!bone)
        return 0;
    if (!sequencer->AttachBoneController(this, bone))
        return 0;
    // The bone is remembered after the sequencer has accepted, so a refused attach leaves the
    // former m_bone in place.
    m_bone = bone;
    return 1;
}

int CBoneControllerImpl::SwapController(const char* bone_name, CAnimBoneController* controller,
                                        CAnimBoneController** old_controller)
{
    CAnimSequencer* sequencer = Sequencer();
    t_anim_bone* bone = sequencer && bone_name ? sequencer->FindBone(bone_name) : nullptr;
    if (!bone)
        return 0;
    m_bone = bone;
    *old_controller = bone->controller;
    // The given controller goes in, not this object. The caller receives the displaced one, for
    // instance to put it back later; on failure *old_controller is left unwritten.
    bone->controller = controller;
    return 1;
}

int CBoneControllerImpl::Detach()
{
    CAnimSequencer* sequencer = Sequencer();
    // Once the object is gone this returns 0 and leaves m_bone set, which is why the other methods
    // check Sequencer() before they use the bone.
    if (!m_bone || !sequencer)
        return 0;
    if (!sequencer->DetachBoneController(m_bone))
        return 0;
    m_bone = nullptr;
    return 1;
}

int CBoneControllerImpl::OnBoneUpdate(float)
{
    return 0;
}

void CBoneControllerImpl::OnFrame(CAnimSequencer*, t_anim_bone*, float time)
{
    // The result of OnBoneUpdate is ignored.
    OnBoneUpdate(time);
}

void CBoneControllerImpl::MultiplyBone(const Matrix44& m)
{
    // The new matrix stands on the right, so it acts in the bone's own axes, before the bone's
    // existing transform.
    if (m_bone && Sequencer())
        Matrix44Multiply(m_bone->tm, m, m_bone->tm);  // both last rows are 0 0 0 1: the affine product
}

void CBoneControllerImpl::Translate(float x, float y, float z)
{
    Matrix44 m;
    m.SetTranslationMatrix(Vec3(x, y, z));
    MultiplyBone(m);
}

void CBoneControllerImpl::Rotate(float a, float b, float c)
{
    Matrix44 m;
    MatrixFromEuler(m, a, b, c);
    MultiplyBone(m);
}

void CBoneControllerImpl::Scale(float x, float y, float z)
{
    Matrix44 m;
    m.SetScale(Vec3(x, y, z));
    MultiplyBone(m);
}

const Matrix44& CBoneControllerImpl::GetBone()
{
    return m_bone && Sequencer() ? m_bone->tm : Identity();
}

int CBoneControllerImpl::GetBoneMatrix(const Matrix44& object_tm, Matrix44* out)
{
    CAnimSequencer* sequencer = Sequencer();
    if (!sequencer || !m_bone)
        return 0;
    sequencer->AccessMatrixCache(1);
    Matrix44Multiply(object_tm, m_bone->tm, *out);
    return 1;
}

const Matrix44& CBoneControllerImpl::GetBoneUpdated()
{
    if (CAnimSequencer* sequencer = Sequencer())
        sequencer->AccessMatrixCache(1);
    return GetBone();
}

void CBoneControllerImpl::InvalidatePose()
{
    if (CAnimSequencer* sequencer = Sequencer())
        sequencer->InvalidateCaches();
}

// ---- CBoneWeightTable ----

int CBoneWeightTable::Build(CAnimSequencer* sequencer, const CSklWeightMgr::t_weight_map* map)
{
    // Bones the map does not name keep weight 0, and a negative node count gives an empty table.
    m_weights.assign(size_t(std::max(sequencer->GetNumNodes(), 0)), 0.0f);
    if (map) {
        for (const CSklWeightMgr::t_entry& entry : map->entries) {
            const int32_t index = sequencer->FindBoneIndex(entry.bone.GetTextOrEmpty());
            // Names the skeleton lacks are skipped, and if two entries name the same bone the
            // later one wins.
            if (index >= 0 && size_t(index) < m_weights.size())
                m_weights[size_t(index)] = entry.weight;
        }
    }
    m_map = map;
    return 1;
}

const char* CBoneWeightTable::GetName()
{
    return m_map ? m_map->name.GetText() : nullptr;
}
