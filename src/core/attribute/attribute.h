// CAttribute: one typed, named value of an attribute set. Value 1 is the
// value itself; ints and floats keep their range in values 2 and 3, the
// enumerations their provider class (the object that lists the allowed values
// for the editor) in value 2. The attribute owns its texts.
#pragma once

#include "foundation/strings/shared_str.h"

#include <cstdint>

class CAttribute;
class CAttributeSet;

enum EAttributeType : int32_t {
    aINT = 0,      // value, minimum, maximum (int)
    aFLOAT = 1,    // value, minimum, maximum (float)
    aSTRING = 2,   // text
    aCOLOR = 3,    // 32-bit ARGB
    aENUM = 4,     // index, provider class
    aSTRENUM = 5,  // text value, provider class
    aBOOL = 6,     // 0 or 1
    aNONE = 7,     // not yet typed
};

// "aINT" ... "aBOOL", or null outside 0-6.
const char* AttributeTypeName(int32_t type);

// Called as (data, attribute) after a read of a stream updated an existing attribute.
using AttributeChangeCallback = void (*)(uintptr_t data, CAttribute* attribute);

// One value word. A 32-bit design kept texts in 32-bit words; they are pointer-wide here. The
// pointer comes first, so that an empty initialiser clears the whole word.
union t_attr_word {
    char* s;  // owned by the attribute
    int32_t i;
    uint32_t u;
    float f;
};

// The values of an attribute as the Add operations and the reader hand them over (texts borrowed).
struct t_attr_values {
    t_attr_word v[3]{};
    const char* text = nullptr;      // aSTRING, aSTRENUM
    const char* provider = nullptr;  // aENUM, aSTRENUM
};

class CAttribute {
public:
    CAttribute(CAttributeSet* set, const char* name, int32_t type);
    ~CAttribute();
    CAttribute(const CAttribute&) = delete;
    CAttribute& operator=(const CAttribute&) = delete;

    // Takes every value (texts copied).
    void SetValues(const t_attr_values& values);
    // Takes value 1 only (a text copied), keeping range and provider.
    void SetValue1(const t_attr_values& values);
    // The values as a borrowed view.
    t_attr_values GetValues() const;
    // The provider class of an enumeration, "" for other kinds.
    const char* GetProvider() const;
    // Copies type, values (texts copied), change callback, its data and the reserved word; the tag stays clear.
    void CopyFrom(const CAttribute& other);
    // 1 when the type's value 1 is a text.
    static bool HasText(int32_t type) { return type == aSTRING || type == aSTRENUM; }
    static bool HasProvider(int32_t type) { return type == aENUM || type == aSTRENUM; }

    CAttributeSet* m_set;
    CSharedStr m_name;
    int32_t m_type;
    uint32_t m_tag = 0;
    bool m_tag_set = false;
    AttributeChangeCallback m_callback = nullptr;
    uintptr_t m_callback_data = 0;
    uint32_t m_reserved = 0;
    t_attr_word m_value[3]{};

private:
    // Frees the owned texts and clears their words.
    void FreeTexts();
};
