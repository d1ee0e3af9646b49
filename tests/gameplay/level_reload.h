// The gameplay tests' levels: a scene built in the test, written in its text
// form as the editor writes it, then read into a new scene as a level load
// reads it.
#pragma once

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "scene/graph/scene.h"

#include <memory>
#include <string>

namespace gameplay_test {

// The written scene's text read into a new scene, made the core's current scene → the new scene;
// null when the write or the read fails (no current scene then).
inline std::unique_ptr<CScene> ReloadAsLevel(CEngineCore* core, CScene& written)
{
    COStreamMem out;
    out.SetMode(0, &g_TextLexer);
    if (written.Write(&out, 0, 1, 0) != 1)
        return nullptr;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    const std::string text(reinterpret_cast<const char*>(bytes), length);
    auto level = std::make_unique<CScene>(core);
    core->SetScene(level.get());
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource("DATA\\SCENES\\level.scn_txt", &source, nullptr, 0);
    if (level->Init(&stream, 1, 0) != 1) {
        core->SetScene(nullptr);
        return nullptr;
    }
    return level;
}

}  // namespace gameplay_test
