// The six scalar track classes, each made by the core factory of its name:
//
//   class                   factory name              value          new key  empty track  between two keys
//   CAnimatableParamFLOAT   "animatable_param_float"  float          0.0      0.0          linear
//   CAnimatableParamINT     "animatable_param_int"    int            0        0            linear, rounded (ties to even)
//   CAnimatableParamENUM    "animatable_param_enum"   int            0        0            the earlier key
//   CAnimatableParamBOOL    "animatable_param_bool"   int (0 false)  false    false        the earlier key
//   CAnimatableParamSTRING  "animatable_param_string" shared string  ""       null text    the earlier key
//   CAnimatableParamCOLOR   "animatable_param_color"  32-bit colour  white    0xFFFFFFFF   per 8-bit channel, truncated
//
// Blends use the factor of key_search.h (KeyBlendFactor) in single precision.
// In the record a FLOAT value is a REAL (read from REAL, REALD or INTEGER), a
// STRING value a STRING (read from STRING or IDENTIFIER), every other value
// an INTEGER. A STRING key holds a reference of its shared text. ENUM shares
// everything of INT but its evaluation, its clone and its names.
#pragma once

#include "cinematics/params/anim_param_keyed.h"

class CAnimatableParamFLOAT : public CAnimatableParamKeyed<t_anim_key<float>> {
    CV_DECLARE_RTTI()

public:
    using t_key = t_anim_key<float>;
    static constexpr const char* kFactoryName = "animatable_param_float";

    const char* GetFactoryName() const override { return kFactoryName; }
    CAnimatableParam* Clone() const override { return CloneInto(new CAnimatableParamFLOAT); }
    // Item 0: SetFloat.
    int GetValue(float time, CNTuple& out) override;
    // GetFloat (an int converts).
    int SetKeyValue(float time, const CNTuple& in) override;

protected:
    bool ReadKeyValue(CIStream* stream, t_key* key) override;
    bool WriteKeyValue(COStream* stream, const t_key& key) override;
};

class CAnimatableParamINT : public CAnimatableParamKeyed<t_anim_key<int32_t>> {
    CV_DECLARE_RTTI()

public:
    using t_key = t_anim_key<int32_t>;
    static constexpr const char* kFactoryName = "animatable_param_int";

    const char* GetFactoryName() const override { return kFactoryName; }
    CAnimatableParam* Clone() const override { return CloneInto(new CAnimatableParamINT); }
    // Item 0: SetInt.
    int GetValue(float time, CNTuple& out) override;
    // GetInt (an int or a bool item).
    int SetKeyValue(float time, const CNTuple& in) override;

protected:
    bool ReadKeyValue(CIStream* stream, t_key* key) override;
    bool WriteKeyValue(COStream* stream, const t_key& key) override;
};

class CAnimatableParamENUM : public CAnimatableParamINT {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animatable_param_enum";

    const char* GetFactoryName() const override { return kFactoryName; }
    CAnimatableParam* Clone() const override { return CloneInto(new CAnimatableParamENUM); }
    // Item 0: SetInt of the earlier key.
    int GetValue(float time, CNTuple& out) override;
};

class CAnimatableParamBOOL : public CAnimatableParamKeyed<t_anim_key<int32_t>> {
    CV_DECLARE_RTTI()

public:
    using t_key = t_anim_key<int32_t>;
    static constexpr const char* kFactoryName = "animatable_param_bool";

    const char* GetFactoryName() const override { return kFactoryName; }
    CAnimatableParam* Clone() const override { return CloneInto(new CAnimatableParamBOOL); }
    // Item 0: SetBool of the earlier key (a non-zero value is true).
    int GetValue(float time, CNTuple& out) override;
    // GetBool (a bool item only).
    int SetKeyValue(float time, const CNTuple& in) override;

protected:
    bool ReadKeyValue(CIStream* stream, t_key* key) override;
    bool WriteKeyValue(COStream* stream, const t_key& key) override;
};

class CAnimatableParamSTRING : public CAnimatableParamKeyed<t_anim_key<CSharedStr>> {
    CV_DECLARE_RTTI()

public:
    using t_key = t_anim_key<CSharedStr>;
    static constexpr const char* kFactoryName = "animatable_param_string";

    const char* GetFactoryName() const override { return kFactoryName; }
    CAnimatableParam* Clone() const override { return CloneInto(new CAnimatableParamSTRING); }
    // Item 0: SetString with the earlier key's text ("" for a key without text; null without keys).
    // The text is the key's: valid while the key lives.
    int GetValue(float time, CNTuple& out) override;
    // GetString; the key then holds a shared string of the text.
    int SetKeyValue(float time, const CNTuple& in) override;

    // The text of the key that holds at the time (the earlier of two), or null without keys.
    virtual const char* GetStringAt(float time) const;
    // The text of the key at the index (a valid index), null for a key without text.
    virtual const char* GetKeyString(int index) const;
    // FindKeyPair → 1 with both indices, count 2 and the blend factor of the time (KeyBlendFactor),
    // or with one key its index, second -1, count 1 and factor 0; 0 without keys.
    virtual int GetKeyPair(float time, int* first, int* second, int* count, float* factor) const;

protected:
    bool ReadKeyValue(CIStream* stream, t_key* key) override;
    bool WriteKeyValue(COStream* stream, const t_key& key) override;
};

// The colour key's own record: a new key is white.
struct t_color_key {
    uint32_t value = 0xFFFFFFFFu;
    float time = 0.0f;
    uint32_t flags = 0;
};

class CAnimatableParamCOLOR : public CAnimatableParamKeyed<t_color_key> {
    CV_DECLARE_RTTI()

public:
    using t_key = t_color_key;
    static constexpr const char* kFactoryName = "animatable_param_color";

    const char* GetFactoryName() const override { return kFactoryName; }
    CAnimatableParam* Clone() const override { return CloneInto(new CAnimatableParamCOLOR); }
    // Item 0: SetInt of the colour's 32 bits.
    int GetValue(float time, CNTuple& out) override;
    // GetInt (an int or a bool item).
    int SetKeyValue(float time, const CNTuple& in) override;

protected:
    bool ReadKeyValue(CIStream* stream, t_key* key) override;
    bool WriteKeyValue(COStream* stream, const t_key& key) override;
};
