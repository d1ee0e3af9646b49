#include "demobake/bake_steps.h"

#include "anim/anim_engine.h"
#include "anim/anim_lexer.h"
#include "anim/anim_sequence.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/ostream.h"

#include <cstdio>
#include <fstream>

int BakeAnims(const std::string& folder)
{
    CMultiFileSystem files(nullptr);
    if (!files.Init((folder + "/").c_str()))
        return -1;
    CNameList names;
    if (!files.FindFiles("DATA\\MODELS\\ANIMATIONS\\*.anim", names, 0))
        return -1;
    CAnimEngine engine(&files);
    int failures = 0;
    for (const std::string& listed : names) {
        const std::string name = listed.substr(listed.find_last_of("\\/") + 1);
        CAnimSequence* sequence = engine.GetSequence(name.c_str());
        COStreamMem out;
        out.SetMode(1, &g_AnimSeqLexer);
        bool ok = sequence && WriteAnimSequenceFile(&out, *sequence);
        if (ok) {
            const uint8_t* bytes = nullptr;
            size_t length = 0;
            out.GetFile()->GetData(&bytes, &length);
            std::ofstream file(folder + "/DATA/MODELS/ANIMATIONS/" + name + "_bin", std::ios::binary);
            ok = bool(file.write(reinterpret_cast<const char*>(bytes), std::streamsize(length)));
        }
        if (!ok) {
            std::fprintf(stderr, "demobake anims: \"%s\" could not be converted\n", name.c_str());
            ++failures;
        }
        ReleaseAndDelete(sequence);
    }
    std::printf("demobake anims: %zu sequence(s), %d failure(s)\n", names.size(), failures);
    return failures;
}
