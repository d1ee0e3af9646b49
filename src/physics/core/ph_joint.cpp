/*
 * Provides what the joint kinds share: listing in a manager, links to the bodies, parameter text
 * and the writing of single constraint rows. Links are made through the manager, so a joint needs
 * one before its bodies are set. The row helpers express the same constraint in two layouts, a
 * CPhJointRow or columns of the manager's matrix, with body 1 taking the negated parts of body 0.
 * Operations the base cannot perform report a failed assertion and, where they have a result, give
 * zero.
 */
#include "physics/core/ph_joint.h"

#include "foundation/kernel/assert.h"
#include "physics/core/ph_manager.h"

#include <cctype>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace PHYSICS {

namespace {

constexpr const char* kJointSource = "physics/joints/ph_joint";

// Reads one "(value)" item starting at text[at]: the value, and at past its ')'. False for a
// malformed item (no '(', the end of the text or a ',' before the ')').
bool ReadItem(const std::string& text, size_t& at, float& value)
{
    // The search skips whatever stands between the keyword and the next '(', so "errred = (0.2)"
    // also reads 0.2.
    size_t open = text.find('(', at);
    if (open == std::string::npos)
        return false;
    size_t close = text.find_first_of("),", open + 1);
    if (close == std::string::npos || text[close] == ',')
        return false;
    std::string item = text.substr(open + 1, close - open - 1);
    size_t begin = item.find_first_not_of(" \t");
    size_t end = item.find_last_not_of(" \t");
    // A blank item has no first character to cut from, since substr would throw at npos; it
    // becomes an empty word and atof then reads it as 0.
    std::string word = begin == std::string::npos ? std::string() : item.substr(begin, end - begin + 1);
    if (strcasecmp(word.c_str(), "inf") == 0)
        value = FLT_MAX;
    else if (strcasecmp(word.c_str(), "-inf") == 0)
        value = -FLT_MAX;
    else
        value = float(atof(item.c_str()));
    at = close + 1;
    return true;
}

} // namespace

template <typename T>
CPhJoint<T>::CPhJoint(CPhManager* manager)
{
    if (!manager) {
        AssertFailed(kJointSource, __LINE__);
        return;
    }
    manager->AddJoint(this);
}

// Bodies and links keep their defaults, so the copy never frees a link that the source owns. The
// flag word is copied whole, including the kind bits, the row count and a set broken bit.
template <typename T>
CPhJoint<T>::CPhJoint(const CPhJoint& source, CPhManager* manager) : CPhBase(), m_params(source.m_params)
{
    m_first_row = source.m_first_row;
    if (manager)
        manager->AddJoint(this);
}

template <typename T>
CPhJoint<T>::~CPhJoint()
{
    if (m_manager)
        m_manager->RemoveJoint(this);
}

// CloneInto is virtual, so the copy has the kind of this object and not just the base's.
template <typename T>
CPhJoint<T>* CPhJoint<T>::Clone(CPhManager* manager) const
{
    if (GetSize() == 0)
        return nullptr;
    return CloneInto(manager);
}

template <typename T>
void CPhJoint<T>::SaveState(int32_t* record) const
{
    record[0] = 1;
    record[1] = (m_params.flags & PH_JF_BROKEN) ? 1 : 0;
}

// Can only break: a record with 0 in the second word does not mend a joint that is already broken.
template <typename T>
void CPhJoint<T>::LoadState(const int32_t* record)
{
    if (record[0] == 1 && record[1] != 0)
        Break();
}

template <typename T>
void CPhJoint<T>::SetParams(const char* text)
{
    // Starts from defaults and not from the current block, so a keyword left out of the text
    // returns to its default. The old flags, kind bits included, are not carried over either.
    CPhJointParams params{0.1f, 0.0f, FLT_MAX, FLT_MAX, PH_JF_NEW | PH_JF_OWN_ERRRED | PH_JF_OWN_SOFTMIX};
    const std::string copy = text ? text : "";
    static const char* const kKeywords[4] = {"errred", "softmix", "maxcorrvelocity", "breakforce"};
    float* const words[4] = {&params.errred, &params.softmix, &params.maxcorrvelocity, &params.breakforce};
    // Words are matched whole, so "my_errred" is not taken for errred. The cast keeps negative
    // char values out of isalnum, where they are undefined.
    auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    size_t at = 0;
    while (at < copy.size()) {
        if (!word_char(copy[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < copy.size() && word_char(copy[end]))
            ++end;
        const std::string word = copy.substr(at, end - at);
        at = end;
        for (int k = 0; k < 4; ++k) {
            if (strcasecmp(word.c_str(), kKeywords[k]) != 0)
                continue;
            float value = 0.0f;
            // A malformed item ends the parsing but keeps what was read before it: "softmix(0.2)
            // errred(1,2)" sets softmix to 0.2 and leaves errred at 0.1.
            if (!ReadItem(copy, at, value)) {
                at = copy.size();
                break;
            }
            *words[k] = value;
            // The flag follows the presence of the keyword, not its value, so breakforce(inf) sets
            // it too.
            if (k == 3)
                params.flags |= PH_JF_BREAKFORCE;
            break;
        }
    }
    SetParamBlock(params);
}

template <typename T>
void CPhJoint<T>::Break()
{
    m_params.flags |= PH_JF_BROKEN;
    // Runs while both body pointers are still set; they are cleared only afterwards.
    if (m_manager)
        m_manager->RemoveJoint(this);
    m_body0 = m_body1 = nullptr;
}

template <typename T>
T CPhJoint<T>::RowErrRed() const
{
    if (m_params.flags & PH_JF_OWN_ERRRED)
        return m_params.errred;
    return m_manager ? m_manager->m_params.err_red : 0;
}

template <typename T>
T CPhJoint<T>::RowSoftMix() const
{
    if (m_params.flags & PH_JF_OWN_SOFTMIX)
        return m_params.softmix;
    return m_manager ? m_manager->m_params.softmix : 0;
}

// Subtracting the slop, and not just ignoring small values, keeps the result free of a jump at the
// edge. With a slop of 0.02, 0.05 gives 0.03, -0.05 gives -0.03 and 0.01 gives 0.
template <typename T>
T CPhJoint<T>::BeyondLimitSlop(T violation) const
{
    const T slop = m_manager ? T(m_manager->m_limit_slop) : T(0);
    if (violation > slop)
        return violation - slop;
    return violation < -slop ? violation + slop : T(0);
}

template <typename T>
void CPhJoint<T>::SetBodyLink(int index, CPhObject<T>* body)
{
    CPhObject<T>*& slot = index ? m_body1 : m_body0;
    int32_t& link = index ? m_body1_link : m_body0_link;
    // The link to the old body must go before the slot is overwritten, or its pool entry would be
    // lost. A null body stops there and leaves the joint unlinked on this side.
    if (slot && link != -1 && m_manager) {
        m_manager->m_links.Free(link);
        link = -1;
    }
    slot = body;
    if (body && m_manager)
        link = m_manager->LinkJointToBody(this, body);
}

// Each index is reset to -1 after its release, so a second call frees nothing twice.
template <typename T>
void CPhJoint<T>::UnlinkBodies()
{
    for (int32_t* link : {&m_body0_link, &m_body1_link}) {
        if (*link != -1 && m_manager)
            m_manager->m_links.Free(*link);
        *link = -1;
    }
}

template <typename T>
void CPhJoint<T>::Unsupported(int line)
{
    AssertFailed(kJointSource, line);
}

template <typename T>
void CPhJoint<T>::SaveRowState(void*)
{
    Unsupported(__LINE__);
}

template <typename T>
void CPhJoint<T>::GetMatrixRowCounts(int& unbounded, int& bounded)
{
    // Zeroed before the report, so a caller that carries on sees a joint without rows.
    unbounded = bounded = 0;
    Unsupported(__LINE__);
}

template <typename T>
void CPhJoint<T>::BuildMatrixRows(CPhMatrixRows&)
{
    Unsupported(__LINE__);
}

template <typename T>
T CPhJoint<T>::GetApproachVelocity()
{
    Unsupported(__LINE__);
    return 0;
}

template <typename T>
void CPhJoint<T>::BindRowState(void*, int, int)
{
    Unsupported(__LINE__);
}

// Opposite signs for the two bodies make the row measure their relative motion and push them in
// opposite directions. FORCE and FRICTION are not written here and remain the caller's to fill.
template <typename T>
void CPhJoint<T>::LinearRowBounded(CPhJointRow& row, const Vec3& dir, T target, T bound, const Vec3& r0,
                                   const Vec3& r1) const
{
    row.Set(CPhJointRow::LIN0, dir);
    row.Set(CPhJointRow::ANG0, Vec3Cross(dir, r0));
    if (m_body1) {
        row.Set(CPhJointRow::LIN1, Vec3Negate(dir));
        row.Set(CPhJointRow::ANG1, Vec3Negate(Vec3Cross(dir, r1)));
    }
    row.w[CPhJointRow::TARGET] = target;
    row.w[CPhJointRow::LOWER] = -bound;
    row.w[CPhJointRow::UPPER] = bound;
    row.w[CPhJointRow::SOFTNESS] = 0;
    // The words are floats, so the integer -1 has to be stored by its bits through SetInt.
    row.SetInt(CPhJointRow::TIED, -1);
}

template <typename T>
void CPhJoint<T>::AngularRowOneSided(CPhJointRow& row, const Vec3& axis, T target, T softness) const
{
    // Must come first: it sets both bounds and the softness to 0, which the lines below then
    // replace.
    AngularRowBounded(row, axis, target, 0);
    row.w[CPhJointRow::LOWER] = 0;
    row.w[CPhJointRow::UPPER] = FLT_MAX;
    row.w[CPhJointRow::SOFTNESS] = softness;
}

template <typename T>
void CPhJoint<T>::AngularRowBounded(CPhJointRow& row, const Vec3& axis, T target, T bound) const
{
    row.Set(CPhJointRow::LIN0, Vec3());
    row.Set(CPhJointRow::ANG0, axis);
    if (m_body1) {
        row.Set(CPhJointRow::LIN1, Vec3());
        row.Set(CPhJointRow::ANG1, Vec3Negate(axis));
    }
    row.w[CPhJointRow::TARGET] = target;
    row.w[CPhJointRow::LOWER] = -bound;
    row.w[CPhJointRow::UPPER] = bound;
    row.w[CPhJointRow::SOFTNESS] = 0;
    row.SetInt(CPhJointRow::TIED, -1);
}

template <typename T>
void CPhJoint<T>::MatrixColumns(CPhMatrixRows& system, int i, const Vec3& lin0, const Vec3& ang0, const Vec3& lin1,
                                const Vec3& ang1)
{
    // The row pointers cover the whole system while target and bounds are already offset to the
    // joint: with first_row 6, row 2 is rows[8] here but target[2] in the callers.
    float* row = system.rows[system.first_row + i];
    auto put = [row](int32_t column, const Vec3& v) {
        row[column] = v.x;
        row[column + 1] = v.y;
        row[column + 2] = v.z;
    };
    put(system.lin0, lin0);
    put(system.ang0, ang0);
    // Callers pass body 1's parts regardless; without this test a column of -1 would write in
    // front of the row.
    if (system.lin1 >= 0) {
        put(system.lin1, lin1);
        put(system.ang1, ang1);
    }
}

template <typename T>
void CPhJoint<T>::MatrixAngularOneSided(int i, CPhMatrixRows& system, const Vec3& axis, T error, T errred) const
{
    // Turns the error into a correcting velocity: rate 60, error 0.05 and errred 0.1 give a target
    // of 0.3. The bounds of 0 set by the call are replaced below, so the order matters.
    MatrixAngularBounded(i, system, axis, system.rate * error * errred, 0);
    system.lower[i] = 0;
    system.upper[i] = FLT_MAX;
}

template <typename T>
void CPhJoint<T>::MatrixAngularBounded(int i, CPhMatrixRows& system, const Vec3& axis, T target, T bound) const
{
    MatrixColumns(system, i, Vec3(), axis, Vec3(), Vec3Negate(axis));
    system.target[i] = target;
    system.lower[i] = -bound;
    system.upper[i] = bound;
}

template <typename T>
void CPhJoint<T>::MatrixLinearOneSided(int i, CPhMatrixRows& system, const Vec3& dir, T error, T errred,
                                       const Vec3& r0, const Vec3& r1) const
{
    MatrixLinearBounded(i, system, dir, system.rate * error * errred, 0, r0, r1);
    system.lower[i] = 0;
    system.upper[i] = FLT_MAX;
}

// Softness and the tied row are left at the values the manager preset, so a kind that needs others
// writes them itself.
template <typename T>
void CPhJoint<T>::MatrixLinearBounded(int i, CPhMatrixRows& system, const Vec3& dir, T target, T bound,
                                      const Vec3& r0, const Vec3& r1) const
{
    MatrixColumns(system, i, dir, Vec3Cross(dir, r0), Vec3Negate(dir), Vec3Negate(Vec3Cross(dir, r1)));
    system.target[i] = target;
    system.lower[i] = -bound;
    system.upper[i] = bound;
}

template class CPhJoint<float>;

} // namespace PHYSICS
