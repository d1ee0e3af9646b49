// CCar: the physics car's life, the driving modes, the sounds and the saved
// state blob.
#include "gameobjects/vehicles/car.h"
#include "gameobjects/vehicles/car_cmds.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "geometry/model/anim_model.h"
#include "physics/iface/phys_ctx.h"
#include "quorv/car/quorv_car.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <algorithm>

// Runs a car as a pair: this game object and a physics car that OnCreate makes and ReleasePhysCar
// destroys. While m_phys is null the driving calls answer 0. Each new driving mode first goes
// through EndDriving, so AI and manual driving do not overlap. OnUpdate turns the physics speed
// into sound volumes. On a load, ReadObject parks the state blob in m_saved_state and PostRead
// hands it to the physics car, which must exist by then.
CRTTI CCar::ms_rtti("CCar", sizeof(CCar), &CBaseModel::ms_rtti);

namespace {

CPhysSimCtx* CarPhysicsOf(CSceneObject* object)
{
    CScene* scene = object ? object->GetScene() : nullptr;
    return scene ? scene->GetPhysSimCtx() : nullptr;
}

CAnimModel* CarModelOf(CSceneObject* object)
{
    return object && IsKindOfClass(object->GetRTTI(), "CAnimModel") ? static_cast<CAnimModel*>(object) : nullptr;
}

bool NextCarInt(CIStream* stream, int32_t* value)
{
    CToken token = stream->NextToken();
    token.Clear();
    *value = token.value.i;
    return token.kind == TK_INTEGER;
}

}  // namespace

CCar::CCar(CGameBase* game, CSceneObject* scene_object) : CBaseModel(game, scene_object)
{
    m_on_drive_path_finished.Bind("OnDrivePathFinished", this);
    m_engine_sound_id.BindString("engine_sound_id", this, "");
    m_engine_sound_idle_id.BindString("engine_sound_idle_id", this, "");
    m_engine_sound_minr.BindFloat("engine_sound_minr", this, 100.0f);
    m_engine_sound_maxr.BindFloat("engine_sound_maxr", this, 500.0f);
    m_engine_sound_volume.BindFloat("engine_sound_volume", this, 1.0f);
    RegisterCarExports();
}

CCar::~CCar() { ReleasePhysCar(); }

void CCar::ReleasePhysCar()
{
    if (!m_phys)
        return;
    // The model lets go of the pointer before the physics car is destroyed, so it is not left
    // holding a dead one.
    if (CAnimModel* model = CarModelOf(GetSceneObj()))
        model->BindGamePhysObject(nullptr);
    if (CPhysSimCtx* physics = CarPhysicsOf(GetSceneObj()))
        physics->DestroyPhysObj(m_phys);
    m_phys = nullptr;
}

// Uses m_phys unchecked, so callers must test it first.
void CCar::EndDriving()
{
    m_engine_sound.Pause();
    m_idle_sound.Pause();
    m_phys->EndAIDriving();
    m_phys->EndManualDriving();
}

void CCar::PlaySounds()
{
    m_engine_sound.Play();
    m_idle_sound.Play();
}

int CCar::DrivePath(const char* path, float a, int flags, float b)
{
    if (!m_phys)
        return 0;
    EndDriving();
    PlaySounds();
    return m_phys->StartAIDriving(path ? path : "", a, flags != 0 ? 1 : 0, b, nullptr);
}

int CCar::DriveManual()
{
    if (!m_phys)
        return 0;
    EndDriving();
    PlaySounds();
    return m_phys->StartManualDriving();
}

int CCar::StopDriving()
{
    if (!m_phys)
        return 0;
    EndDriving();
    return 1;
}

// No physics car counts as done, so a DrivePath command in a list ends instead of waiting for a
// drive that cannot start.
int CCar::IsDrivingDone() const { return !m_phys || !m_phys->IsDriving() ? 1 : 0; }

float CCar::GetSpeed() const
{
    if (!m_phys)
        return 0.0f;
    Vec3 linear;
    m_phys->GetVelocity(&linear, nullptr);
    return Vec3Length(linear);
}

int CCar::OnUpdate(float time, float step)
{
    if (m_engine_sound.GetId() != kNoSound && m_idle_sound.GetId() != kNoSound) {
        const float speed = GetSpeed();
        // At speed 7.5 the idle sound gets 1 - 0.25 = 0.75 and the engine sound 0.25; at 30 and
        // above both volumes are left alone. Without a physics car the speed is 0, which gives
        // idle 1 and engine 0.
        if (speed < kFullEngineSpeed) {
            m_idle_sound.SetVolume(1.0f - speed / kFullEngineSpeed);
            m_engine_sound.SetVolume(speed / kFullEngineSpeed);
        }
    }
    const Vec3 at = GetWorldMatrix().GetTranslation();
    m_engine_sound.SetPosition(at);
    m_idle_sound.SetPosition(at);
    return CBaseModel::OnUpdate(time, step);
}

void CCar::OnSetTransform(const Matrix44& new_local, const Matrix44& old_local)
{
    if (m_phys && !m_transform_taken) {
        // Set before SetTM, so a transform that SetTM itself might bring about is not sent to the
        // physics car again.
        m_transform_taken = 1;
        m_phys->SetTM(&new_local);
    }
    CBaseModel::OnSetTransform(new_local, old_local);
}

int CCar::OnCreate(CGameBase* game)
{
    const int result = CBaseModel::OnCreate(game);
    const Vec3 at = GetWorldMatrix().GetTranslation();
    const float min_dist = m_engine_sound_minr.AsFloat(), max_dist = m_engine_sound_maxr.AsFloat();
    const float volume = m_engine_sound_volume.AsFloat();
    m_engine_sound.Create(GetCore(), m_engine_sound_id.AsString(), at, min_dist, max_dist, volume);
    m_idle_sound.Create(GetCore(), m_engine_sound_idle_id.AsString(), at, min_dist, max_dist, volume);
    // A repeated OnCreate would otherwise lose the earlier physics car when m_phys is overwritten.
    ReleasePhysCar();
    CPhysSimCtx* physics = CarPhysicsOf(GetSceneObj());
    CPhysObjBase* made = physics ? physics->CreateCar(GetSceneObj()) : nullptr;
    m_phys = dynamic_cast<CQuorvCar*>(made);
    // A physics object of another class cannot be driven from here and goes back to the context
    // that made it.
    if (made && !m_phys)
        physics->DestroyPhysObj(made);
    if (m_phys) {
        // Owned by the scene object: the car's steps move it, and a push on it (a shot) reaches the car.
        m_phys->m_owner = GetSceneObj();
        if (CAnimModel* model = CarModelOf(GetSceneObj()))
            model->BindGamePhysObject(m_phys);
    }
    return result;
}

void CCar::OnDestroy(CGameBase* game)
{
    m_engine_sound.Release();
    m_idle_sound.Release();
    // Needs the scene object to reach the model and the physics context, so it comes before the
    // base's end.
    ReleasePhysCar();
    CBaseModel::OnDestroy(game);
}

bool CCar::WriteObject(COStream* stream, void* context)
{
    std::vector<uint8_t> state;
    if (m_phys) {
        // The clamp keeps a negative size from turning into a huge size_t; an empty state is
        // written as size 0 with no bytes after it.
        state.resize(size_t(std::max(m_phys->GetStateSize(), 0)));
        if (!state.empty())
            m_phys->SaveState(state.data());
    }
    return CBaseModel::WriteObject(stream, context) && stream->WriteInt(kRecordVersion) &&
           stream->WriteInt(int32_t(state.size())) &&
           (state.empty() || stream->WriteBytes(state.data(), int(state.size())));
}

bool CCar::ReadObject(CIStream* stream, void* context)
{
    int32_t version = 0, size = 0;
    if (!CBaseModel::ReadObject(stream, context) || !NextCarInt(stream, &version) || version != kRecordVersion ||
        !NextCarInt(stream, &size))
        return false;
    if (size < 0 || size > kMaxSavedState) {
        Error("Car '%s': saved physics state of %d bytes refused", GetName(), size);
        return false;
    }
    auto state = std::make_unique<std::vector<uint8_t>>(size_t(size));
    if (size > 0 && !stream->Read(state->data(), size))
        return false;
    // Replaced after the full read, so a short read leaves the earlier blob as it was.
    m_saved_state = std::move(state);
    return true;
}

int CCar::PostRead()
{
    const int result = CBaseModel::PostRead();
    std::unique_ptr<std::vector<uint8_t>> state = std::move(m_saved_state);
    // LoadState gets no length, so the sizes must match: a blob of 400 bytes for a state of 416 is
    // dropped without a message.
    if (state && m_phys && !state->empty() && int32_t(state->size()) == m_phys->GetStateSize())
        m_phys->LoadState(state->data());
    return result;
}
