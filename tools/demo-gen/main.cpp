// demo-gen: writes the generated part of the demo data (sounds, pictures,
// the default font) from the list of outputs into a folder. The build runs it
// whenever it or its list changes; the demo staging copies its folder into
// the staged demo folder beside data/.
//
//   demo-gen <list of outputs> <output folder>
//
// Exits 0 when every output was written, 1 otherwise (each failure logged
// with the list line). The same list always gives the same bytes.
#include "output_list.h"
#include "output_writer.h"

#include "foundation/kernel/debug_output.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        DebugOutput("usage: demo-gen <list of outputs> <output folder>\n");
        return 1;
    }
    std::vector<t_output_entry> entries;
    if (!ReadOutputList(argv[1], &entries))
        return 1;
    int failures = 0;
    size_t total = 0;
    for (const t_output_entry& entry : entries) {
        size_t bytes = 0;
        if (WriteOutput(entry, argv[2], &bytes))
            total += bytes;
        else
            ++failures;
    }
    if (failures) {
        DebugPrintf("demo-gen: %d of %zu output(s) failed\n", failures, entries.size());
        return 1;
    }
    DebugPrintf("demo-gen: %zu file(s), %zu bytes in \"%s\"\n", entries.size(), total, argv[2]);
    return 0;
}
