/*
 * Turns the animation clips of a staged folder into binary files beside their sources. Each clip
 * is loaded as a sequence, written into a memory stream and copied from there to disk. A clip that
 * fails is reported and counted, and the loop goes on with the next.
 */
#include "demobake/bake_steps.h"

#include "anim/anim_engine.h"
#include "anim/anim_lexer.h"
#include "anim/anim_sequence.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/ostream.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The clip folders below DATA\MODELS\ANIMATIONS: the body clips, and the faces' source clips that
// the facial node looks up by model name.
const char* const kAnimFolders[] = {"", "COMMON\\FACIAL\\DEMO\\"};

std::string SlashPath(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

}  // namespace

int BakeAnims(const std::string& folder)
{
    CMultiFileSystem files(nullptr);
    if (!files.Init((folder + "/").c_str()))
        return -1;
    CAnimEngine engine(&files);
    int failures = 0;
    size_t count = 0;
    for (const char* sub : kAnimFolders) {
        CNameList names;
        // A folder without clips is no failure; the body clips' folder must be there.
        if (!files.FindFiles(("DATA\\MODELS\\ANIMATIONS\\" + std::string(sub) + "*.anim").c_str(), names, 0) && !*sub)
            return -1;
        count += names.size();
        for (const std::string& listed : names) {
            // Keeps only the file name of the listing and puts the subfolder back in front; with
            // no separator, npos + 1 wraps to 0 and the whole name stays.
            const std::string name = sub + listed.substr(listed.find_last_of("\\/") + 1);
            CAnimSequence* sequence = engine.GetSequence(name.c_str());
            COStreamMem out;
            out.SetMode(1, &g_AnimSeqLexer);
            // The short circuit keeps a null sequence from being dereferenced.
            bool ok = sequence && WriteAnimSequenceFile(&out, *sequence);
            if (ok) {
                const uint8_t* bytes = nullptr;
                size_t length = 0;
                out.GetFile()->GetData(&bytes, &length);
                // Engine names use backslashes, the host path slashes: COMMON\FACIAL\DEMO\a.anim
                // is written to COMMON/FACIAL/DEMO/a.anim_bin.
                std::ofstream file(folder + "/DATA/MODELS/ANIMATIONS/" + SlashPath(name) + "_bin", std::ios::binary);
                ok = bool(file.write(reinterpret_cast<const char*>(bytes), std::streamsize(length)));
            }
            if (!ok) {
                std::fprintf(stderr, "demobake anims: \"%s\" could not be converted\n", name.c_str());
                ++failures;
            }
            // Reached after a failure too, so sequence may be null here.
            ReleaseAndDelete(sequence);
        }
    }
    // The count includes clips that failed.
    std::printf("demobake anims: %zu sequence(s), %d failure(s)\n", count, failures);
    return failures;
}
