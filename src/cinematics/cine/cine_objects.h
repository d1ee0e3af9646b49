// The plain cinematics objects: CCinematicsObjBase, the mark of every
// cinematics object (cameras and actors), and CCinematicsSeq ("cine_seq"),
// a placeholder without data that scenes may hold.
#pragma once

#include "scene/object/helper_object.h"

// Deriving from it makes a class a cinematics object; it adds nothing.
class CCinematicsObjBase {
public:
    virtual ~CCinematicsObjBase() = default;
};

class CCinematicsSeq : public CHelperObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "cine_seq";

    explicit CCinematicsSeq(CScene* scene) : CHelperObject(scene) {}

    // One INTEGER → 1; 0 for any other token.
    int Init(CIStream* stream) override;
    // INTEGER 1 (the scene writes the factory name before it), which Init takes, so that a saved
    // scene keeps the placeholder → 1, or 0.
    int WriteRecord(COStream* stream) override;
};
