// Animated models for the model-interface tests and fuzz target: a sequencer read from a
// skeleton block (no core: the test makes it on its own animation engine) inside an animated
// object inside a model node of a scene. A small hand-made skeleton, and the demo soldier's.
#pragma once

#include "anim/anim_engine.h"
#include "anim/anim_object.h"
#include "anim/anim_sequencer.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "geometry/model/anim_model.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace quorv_test {

class CTestAnimObject : public CAnimObject {
public:
    explicit CTestAnimObject(std::unique_ptr<CAnimSequencer> sequencer) : CAnimObject(nullptr)
    {
        m_sequencer = std::move(sequencer);
    }
};

class CTestAnimModel : public CAnimModel {
public:
    using CAnimModel::AdoptModel;
    using CAnimModel::CAnimModel;
};

// The identity rows with a translation, as twelve numbers.
inline std::string BoneRows(float x, float y, float z)
{
    std::ostringstream out;
    out << "1 0 0 " << x << " 0 1 0 " << y << " 0 0 1 " << z;
    return out.str();
}

// "root" at the origin; "arm" 2 along x with "hand" 2 further; "leg" 2 below the root.
inline std::string TestSkeletonBlock()
{
    return "1 SKELETON \"root\" 1 { \"root\" 0 " + BoneRows(0, 0, 0) + " 2 { \"arm\" 1 " + BoneRows(2, 0, 0) +
           " 1 { \"hand\" 2 " + BoneRows(2, 0, 0) + " 0 } } { \"leg\" 3 " + BoneRows(0, -2, 0) + " 0 } } 0\n";
}

// The generated soldier's sequencer block, empty when the file is missing.
inline std::string SoldierSkeletonBlock(const char* generated_folder)
{
    std::ifstream file(std::string(generated_folder) + "/DATA/MODELS/DEMO/soldier.skeleton");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A model node of the scene whose object holds a sequencer of the block (the stream's name keys
// the shared skeleton), owned by the caller; null when the block does not load.
inline std::unique_ptr<CTestAnimModel> MakeTestAnimModel(CAnimEngine* engine, CScene* scene,
                                                         const std::string& block, const char* stream_name)
{
    auto sequencer = std::make_unique<CAnimSequencer>(engine);
    CSourceMem source;
    source.SetData(block.data(), block.size());
    CIStream stream;
    stream.OpenSource(stream_name, &source, nullptr, 0);
    if (!sequencer->Load(&stream))
        return nullptr;
    auto model = std::make_unique<CTestAnimModel>(scene);
    model->AdoptModel(new CTestAnimObject(std::move(sequencer)));
    return model;
}

}  // namespace quorv_test
