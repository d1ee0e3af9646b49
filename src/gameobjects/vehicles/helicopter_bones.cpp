// The helicopter's rotor and turret-joint bone controllers.
#include "gameobjects/vehicles/helicopter_bones.h"

#include "anim/anim_sequencer.h"

// Turns bones at each evaluation: the rotor by an angle it accumulates from elapsed time, the
// turret joint by angles set from outside.
int CHeliRotor::OnBoneUpdate(float time)
{
    // The first evaluation just records the time; otherwise a rotor first evaluated at time 100
    // would jump by 100 seconds of rotation.
    if (m_started)
        m_angle += (m_speed ? m_speed() : 0.0f) * (time - m_last_time);
    m_started = true;
    m_last_time = time;
    if (m_axis >= 0 && m_axis <= 2)
        Rotate(m_axis == 0 ? m_angle : 0.0f, m_axis == 1 ? m_angle : 0.0f, m_axis == 2 ? m_angle : 0.0f);
    return 1;
}

int CHeliTurretJoint::Bind(const char* bone_name)
{
    CAnimSequencer* sequencer = Sequencer();
    if (!sequencer || !bone_name || !Attach(bone_name))
        return 0;
    m_rest.SetIdentity();
    sequencer->GetNodeModelMatrix(bone_name, m_rest);
    return 1;
}

int CHeliTurretJoint::OnBoneUpdate(float)
{
    Rotate(m_angles[0], m_angles[1], m_angles[2]);
    return 1;
}
