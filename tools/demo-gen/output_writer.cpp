/*
 * Carries one list entry from its recipe to a file on disk. The recipe is looked up and its kind
 * compared with the kind the path's extension stores, so a mismatch is reported before the recipe
 * runs. The result then passes through an encoder chosen by extension into a byte buffer, and only
 * a complete buffer is written out. Each stage depends on the one before, and a failure ends the
 * call with false.
 */
#include "output_writer.h"

#include "recipes.h"
#include "sound_files.h"

#include "foundation/kernel/debug_output.h"
#include "foundation/os/dir.h"
#include "foundation/os/host_path.h"
#include "foundation/strings/crc32.h"
#include "platform/image/image_file.h"
#include "platform/image/pixel_convert.h"

#include <cctype>
#include <cstdio>

namespace {

struct t_file_type {
    const char* extension;
    ERecipeKind kind;
};

// Extensions are matched exactly against the lowered one, so new rows need lower case and the
// leading dot. A new sound type also needs its own branch in Encode.
const t_file_type c_file_types[] = {
    {".wav", ERecipeKind::SOUND}, {".ogg", ERecipeKind::SOUND}, {".tga", ERecipeKind::PICTURE},
    {".bmp", ERecipeKind::PICTURE}, {".jpg", ERecipeKind::PICTURE}, {".dds", ERecipeKind::PICTURE}, {".tab", ERecipeKind::TEXT},
    {".d3dmesh", ERecipeKind::TEXT}, {".dmesh", ERecipeKind::TEXT}, {".skeleton", ERecipeKind::TEXT},
    {".mdl", ERecipeKind::TEXT},
    {".anim", ERecipeKind::TEXT}, {".scn_txt", ERecipeKind::TEXT}, {".dc_def", ERecipeKind::TEXT},
};

constexpr int c_jpeg_quality = 90;

// The path's extension in lower case with its dot, empty when it has none.
std::string LowerExtension(const std::string& path)
{
    // Searching for separators as well keeps a dot in a folder name from counting: "A.B\C" stops
    // at the backslash and has no extension.
    size_t dot = path.find_last_of(".\\/");
    if (dot == std::string::npos || path[dot] != '.')
        return std::string();
    std::string extension = path.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool HasTransparency(const CImage& picture)
{
    const t_image_level& level = picture.Level(0, 0);
    // Reads every fourth byte from index 3, so the picture must hold four bytes a pixel with alpha
    // last. One value below 0xFF is enough.
    for (size_t i = 3; i < level.data.size(); i += 4)
        if (level.data[i] != 0xFF)
            return true;
    return false;
}

// A picture as a file of the type: 24-bit unless it has transparency.
bool EncodePicture(const CImage& picture, EImageFileType type, std::vector<uint8_t>* out)
{
    // Comes before the transparency test, so alpha plays no part in how a JPEG is saved.
    if (type == EImageFileType::JPG)
        return SaveImageToMemory(picture, type, out, c_jpeg_quality);
    if (HasTransparency(picture))
        return SaveImageToMemory(picture, type, out);
    CImage opaque;
    return ConvertImage(picture, D3DFMT_R8G8B8, false, &opaque) && SaveImageToMemory(opaque, type, out);
}

bool Encode(const t_output_entry& entry, const std::string& extension, ERecipeKind kind,
            const t_recipe_result& result, std::vector<uint8_t>* out)
{
    if (extension == ".wav") {
        EncodeWav(result.samples, c_demo_sample_rate, out);
        return true;
    }
    // The number is derived from the entry's path, so it stays the same from run to run for the
    // same path.
    if (extension == ".ogg")
        return EncodeVorbis(result.samples, 1, c_demo_sample_rate, NameCrc(entry.path.c_str()), out);
    if (kind == ERecipeKind::TEXT) {
        out->assign(result.text.begin(), result.text.end());
        return true;
    }
    return EncodePicture(result.picture, ImageFileTypeFromPath(entry.path.c_str()), out);
}

bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // fopen creates the file but not its folders, so these have to exist first.
    if (!MakeDirForFile(path.c_str()))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may only reach the disk, and fail, at that point.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

bool WriteOutput(const t_output_entry& entry, const std::string& out_folder, size_t* bytes)
{
    const t_recipe* recipe = FindRecipe(entry.recipe);
    if (!recipe) {
        DebugPrintf("line %d: %s: no recipe \"%s\"\n", entry.line, entry.path.c_str(), entry.recipe.c_str());
        return false;
    }
    const std::string extension = LowerExtension(entry.path);
    const t_file_type* type = nullptr;
    for (const t_file_type& candidate : c_file_types)
        if (extension == candidate.extension)
            type = &candidate;
    // An extension absent from the table leaves type null and gets the same message as a kind
    // mismatch.
    if (!type || type->kind != recipe->kind) {
        DebugPrintf("line %d: %s: the recipe \"%s\" makes nothing a \"%s\" file stores\n", entry.line,
                    entry.path.c_str(), entry.recipe.c_str(), extension.c_str());
        return false;
    }
    CRecipeParams params(entry);
    t_recipe_result result;
    recipe->make(params, &result);
    // Asked only once the recipe has run with params; a false here stops the entry before anything
    // is encoded or written.
    if (!params.Finish())
        return false;
    std::vector<uint8_t> file;
    if (!Encode(entry, extension, type->kind, result, &file)) {
        DebugPrintf("line %d: %s: cannot encode the result\n", entry.line, entry.path.c_str());
        return false;
    }
    const std::string host = HostPath((out_folder + "\\" + entry.path).c_str());
    if (!WriteHostFile(host, file)) {
        DebugPrintf("line %d: %s: cannot write \"%s\"\n", entry.line, entry.path.c_str(), host.c_str());
        return false;
    }
    *bytes = file.size();
    // bytes is set on success only; after a failure it keeps the caller's value.
    return true;
}
