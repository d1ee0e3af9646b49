// A joint of the tests: writes the rows it was given and keeps what the solver hands back.
#pragma once

#include "ph_fixture.h"

#include <cstring>

namespace phys_test {

class CRowJoint : public CPhJointF {
public:
    explicit CRowJoint(CPhManager* manager, int type = PH_JOINT_BASE) : CPhJointF(manager), m_type(type) {}

    int GetType() const override { return m_type; }
    void PrepareRows() override { SetNumRows(int(rows.size())); }
    void BuildRows(CPhJointRow* out, float) override
    {
        for (size_t i = 0; i < rows.size(); ++i)
            out[i] = rows[i];
    }
    void StoreForces(const CPhJointRow* in) override { solved.assign(in, in + rows.size()); }

    // A row along dir through body 0's centre, body 1 words left to the solver's care.
    static CPhJointRow LinearRow(const Vec3& dir, float force, float target, float lower, float upper)
    {
        CPhJointRow row;
        for (float& w : row.w)
            w = 12345.0f;  // marks words the joint does not write
        row.Set(CPhJointRow::LIN0, dir);
        row.Set(CPhJointRow::ANG0, Vec3());
        row.w[CPhJointRow::FORCE] = force;
        row.w[CPhJointRow::TARGET] = target;
        row.w[CPhJointRow::LOWER] = lower;
        row.w[CPhJointRow::UPPER] = upper;
        row.w[CPhJointRow::SOFTNESS] = 0.0f;
        row.SetInt(CPhJointRow::TIED, -1);
        return row;
    }

    std::vector<CPhJointRow> rows;
    std::vector<CPhJointRow> solved;

private:
    int m_type;
};

} // namespace phys_test
