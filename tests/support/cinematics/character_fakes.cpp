/*
 * Stands in for a character's walker and facial driver by writing what they are asked to do into
 * logs the test owns. CCharacterHooks installs factories that give out these recorders, and the
 * logs must outlive both the hooks and the recorders, which write to them even on destruction.
 * MakeBoneObject and CBoneModel add a small model built from text in memory, so a scene object can
 * have bones without a model file.
 */
#include "support/cinematics/character_fakes.h"

#include "anim/anim_object.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"

namespace cine_support {

namespace {

// The hook functions receive no log argument, so they find it here. There is one set of pointers,
// which means one CCharacterHooks at a time: a second would overwrite them, and destroying either
// clears them.
t_walker_log* g_hooked_walker_log = nullptr;
t_facial_log* g_hooked_facial_log = nullptr;
IFacialDriver* g_hooked_found_facial = nullptr;

IFacialDriver* FindHookedFacial(CSceneObject*) { return g_hooked_found_facial; }

IFacialDriver* MakeRecordingFacial(CSceneObject*)
{
    return g_hooked_facial_log ? new CRecordingFacial(g_hooked_facial_log) : nullptr;
}

ICharacterWalker* MakeRecordingWalker(CBaseObject*, CSceneObject*)
{
    return g_hooked_walker_log ? new CRecordingWalker(g_hooked_walker_log) : nullptr;
}

}  // namespace

CRecordingWalker::CRecordingWalker(t_walker_log* log) : m_log(log)
{
    // made only grows, while alive falls again in the destructor, so a test can tell how many
    // walkers were created and whether one is left.
    ++m_log->made;
    ++m_log->alive;
}

CRecordingWalker::~CRecordingWalker()
{
    --m_log->alive;
    m_log->calls.push_back("~");
}

int CRecordingWalker::Init()
{
    m_log->calls.push_back("Init");
    // The test picks the answer beforehand in the log, which lets it play a walker that fails to
    // start.
    return m_log->init_result;
}

void CRecordingWalker::RestartBiped() { m_log->calls.push_back("RestartBiped"); }

void CRecordingWalker::Update(float time, int flag, const Matrix44& matrix)
{
    // A flag other than 1 is logged as "Update?", so a test comparing the call list notices it
    // without a separate field.
    m_log->calls.push_back(flag == 1 ? "Update" : "Update?");
    m_log->update_time = time;
    m_log->update_matrix = matrix;
}

void CRecordingWalker::SetRemainingDistance(float distance)
{
    m_log->calls.push_back("SetRemainingDistance");
    m_log->distance = distance;
}

// These setters keep the latest value and add nothing to calls, so the call list says nothing
// about when they ran.
void CRecordingWalker::SetTurnAngleOverride(float angle) { m_log->turn = angle; }
void CRecordingWalker::SetMoveVelocity(const Vec3& velocity) { m_log->velocity = velocity; }
void CRecordingWalker::SetMoveVelocity2(const Vec3& acceleration) { m_log->acceleration = acceleration; }

void CRecordingWalker::SetCrouch(float crouch)
{
    m_log->calls.push_back("SetCrouch");
    m_log->crouch = crouch;
}

void CRecordingWalker::SetWalkRun(float value) { m_log->walkrun = value; }
void CRecordingWalker::SetWeaponKind(int32_t style) { m_log->weapon = style; }
void CRecordingWalker::SetBipedClock(float time) { m_log->clock = time; }
// Actions are appended rather than overwritten, so repeated requests and their order stay visible.
void CRecordingWalker::RequestBipedAction(int32_t kind) { m_log->manoeuvres.push_back(kind); }
void CRecordingWalker::OpenActionWindow(int32_t action) { m_log->actions.push_back(action); }

int32_t CRecordingWalker::PlayActionSpec(const char* name)
{
    m_log->calls.push_back("PlayActionSpec");
    m_log->idle_started = name ? name : "(null)";
    // A non-empty name gets the fixed handle 7, and a null or empty one gets -1. Handing 7 back
    // later is logged as "ReleaseAction 7", which ties the release to the start.
    return name && *name ? 7 : -1;
}

void CRecordingWalker::ReleaseAction(int32_t handle)
{
    m_log->calls.push_back("ReleaseAction " + std::to_string(handle));
}

void CRecordingWalker::SelectIdle(int32_t index, int32_t flag)
{
    m_log->calls.push_back("SelectIdle " + std::to_string(index) + " " + std::to_string(flag));
}

void CRecordingWalker::BlendLookAt(int32_t enable, CSceneObject* object, const Vec3& offset, float blend_time,
                                   const float weights[3])
{
    m_log->look_enable = enable;
    m_log->look_object = object;
    m_log->look_offset = offset;
    m_log->look_time = blend_time;
    // The weights are copied, so the caller's array need not last, but it must hold three values.
    for (int i = 0; i < 3; ++i)
        m_log->look_weights[i] = weights[i];
}

void CRecordingWalker::ChangeAimAt(int32_t enable, CSceneObject* object, const Vec3& point, float time)
{
    m_log->aim_enable = enable;
    m_log->aim_object = object;
    m_log->aim_point = point;
    m_log->aim_time = time;
}

// The context belongs to the log, not the walker, so a test can set or read it before a walker
// exists and after it is gone.
CMAnimBipedCtx* CRecordingWalker::GetBipedCtx() { return m_log->biped.get(); }

CRecordingFacial::CRecordingFacial(t_facial_log* log) : m_log(log)
{
    ++m_log->made;
    ++m_log->alive;
}

CRecordingFacial::~CRecordingFacial() { --m_log->alive; }

void CRecordingFacial::PlaySentence(const char* text, float weight)
{
    // A weight other than 1 leaves the mark " weight?" after the text, and a null text is logged
    // as "(null)" to keep it apart from an empty one.
    m_log->sentences.push_back(std::string(text ? text : "(null)") + (weight == 1.0f ? "" : " weight?"));
}

void CRecordingFacial::SetFacialParam(int32_t channel, float value)
{
    // The log holds channels 0 to 15; a write outside them is dropped and a read outside them
    // answers 0.
    if (channel >= 0 && channel < 16)
        m_log->channels[channel] = value;
}

float CRecordingFacial::GetFacialParam(int32_t channel)
{
    return channel >= 0 && channel < 16 ? m_log->channels[channel] : 0.0f;
}

void CRecordingFacial::SetEyeTarget(int32_t enable, CSceneObject* object, const Vec3* offset)
{
    // The offset is copied with a flag saying whether one was given, since a null offset and a
    // zero vector would otherwise look the same.
    m_log->eyes.push_back({enable, object, offset != nullptr, offset ? *offset : Vec3()});
}

CCharacterHooks::CCharacterHooks(t_walker_log* log, t_facial_log* facial, IFacialDriver* found)
{
    g_hooked_walker_log = log;
    g_hooked_facial_log = facial;
    g_hooked_found_facial = found;
    // A context the test has already placed in the log is kept.
    if (!log->biped)
        log->biped = std::make_unique<CMAnimBipedCtx>(nullptr);
    t_scene_anim_hooks hooks;
    hooks.create_walker = &MakeRecordingWalker;
    // Without a found driver or a facial log the matching hook stays null, so the scene code sees
    // no hook at all instead of one that answers null.
    hooks.find_facial = found ? &FindHookedFacial : nullptr;
    hooks.create_facial = facial ? &MakeRecordingFacial : nullptr;
    SetSceneAnimHooks(hooks);
}

CCharacterHooks::~CCharacterHooks()
{
    // Installs default hooks, not those that were set before the constructor, and does so before
    // the pointers the factories use are cleared.
    SetSceneAnimHooks(t_scene_anim_hooks());
    g_hooked_walker_log = nullptr;
    g_hooked_facial_log = nullptr;
    g_hooked_found_facial = nullptr;
}

std::unique_ptr<CAnimObject> MakeBoneObject(CEngineCore* core, const std::string& skeleton, const std::string& root)
{
    // The skeleton name is put between quotes unescaped and root goes in as it stands, so root
    // must already be a well-formed bone block. The name "root" gives a text starting 1 1 SKELETON
    // "root" 1, followed by the block.
    const std::string text = "1 1 SKELETON \"" + skeleton + "\" 1 " + root + " 0\n0\n0\n";
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource(("DATA\\MODELS\\TEST\\" + skeleton + ".mdl").c_str(), &source, nullptr, 0);
    auto object = std::make_unique<CAnimObject>(core);
    // A text that does not read yields a null pointer, which callers must check.
    if (!object->Init(&stream, 0))
        object.reset();
    return object;
}

int CBoneModel::Build() { return Build("root", "{ \"root\" 0 1 0 0 0 0 1 0 0 0 0 1 0 0 }"); }

int CBoneModel::Build(const std::string& skeleton, const std::string& root)
{
    std::unique_ptr<CAnimObject> object = MakeBoneObject(GetCore(), skeleton, root);
    if (!object)
        return 0;
    // Ownership passes to the model here; after a failed build this point is not reached and the
    // present model is left as it was.
    AdoptModel(object.release());
    return 1;
}

}  // namespace cine_support
