// Reads arbitrary bytes as the rules game's saved timers and counters, in the
// text form and in the binarized form, then runs one update of them. Whatever
// the bytes, a read ends (a saved count never drives an allocation or an
// endless loop), a failed read leaves whole, readable records only, and the
// update of what was read ends.
#include "support/render/files_core.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "gameplay/custom_game.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

volatile size_t g_touched = 0;

// The game over a core without files, made once per process.
struct t_containers_setting {
    CFilesCore core;
    CCustomGame game{&core};
};

t_containers_setting& ContainersSetting()
{
    static t_containers_setting& setting = *new t_containers_setting;
    return setting;
}

// Reads the bytes in the form into the container → its answer.
bool ReadContainer(CSerialCustom& container, const uint8_t* data, size_t size, int binary)
{
    CSourceMem source;
    source.SetData(data, size);
    CIStream in;
    if (!in.OpenSource("fuzz", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary))
        return false;
    return container.Read(&in, nullptr);
}

// Reads every record's fields (a record left half-made would show under the sanitizers).
template <typename TMap>
size_t TouchRecords(const TMap& map)
{
    size_t sum = 0;
    for (const auto& [key, record] : map.m_records)
        sum += key + record.idx + record.tkn_type + record.active + std::strlen(record.id.GetTextOrEmpty());
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_containers_setting& setting = ContainersSetting();
    CCustomGame& game = setting.game;
    for (int binary : {0, 1}) {
        ReadContainer(game.GetTimerMap(), data, size, binary);
        ReadContainer(game.GetCounterMap(), data, size, binary);
        g_touched = g_touched + TouchRecords(game.GetTimerMap()) + TouchRecords(game.GetCounterMap());
        game.SetTime(1000.0f);
        game.UpdateScreenTimers(1000.0f);
        game.RemoveScreenTimers();
    }
    return 0;
}
