// The "vector" custom type: three floats x, y, z that scripts reach by member
// name; vectors add and subtract component by component and refuse every
// other operator.
#pragma once

#include "script/types/script_cust_type.h"

class CCustTypeVector : public CScriptCustType {
    CV_DECLARE_RTTI()

public:
    // Attaches the member table on the first construction; the components start at 0.
    CCustTypeVector();

    const char* GetTypeName() const override { return "vector"; }
    void Clone(CScriptCustType** out) const override;
    // Operation 0 adds, 1 subtracts another vector (or a class derived from it); else 0.
    int OpCustom(const CScriptCustType* other, int operation) override;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
