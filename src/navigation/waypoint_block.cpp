// The scene block of a waypoint set ("WAYPOINTDATA"): written with printf
// texts under the brace lexer (a binarized stream lexes them into tokens),
// read under the brace lexer or the binarized reader.
#include "navigation/waypoint_data.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "navigation/waypoint_vis_table.h"
#include "scene/graph/lexer_guards.h"
#include "scene/helper/helper_records.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// These numbers stand before each section's brace in the block. The Write methods print them as
// literals (0, 1 and 2), so a change here must be made there too.
enum EWaypointSection : int32_t { SECTION_WAYPOINTS = 0, SECTION_EDGES = 1, SECTION_VISIBILITY = 2 };

// The next token as a coordinate: a REAL (or REALD) → true.
bool NextCoordinate(CIStream* stream, float* value)
{
    // An integer token is refused. The writer prints coordinates with %f, which turns 3 into
    // 3.000000, so whole numbers still come back as reals.
    CToken token = stream->NextToken();
    const bool ok = token.kind == TK_REAL || token.kind == TK_REALD;
    if (ok)
        *value = float(token.value.d);
    token.Clear();
    return ok;
}

// The head of a counted section: "{" and the count → true.
bool OpenCountedSection(CIStream* stream, int32_t* count)
{
    return NextTokenOf(stream, TK_LBRACE) && NextTokenOf(stream, TK_INTEGER, count);
}

// Reads count raw bytes in pieces (a count larger than the stream costs no more memory than the
// stream) → true when all came.
bool ReadVisibilityBytes(CIStream* stream, int32_t count, std::vector<uint8_t>* bytes)
{
    uint8_t piece[4096];
    for (int32_t done = 0; done < count;) {
        // A count of 10000 is read as pieces of 4096, 4096 and 1808 bytes. The vector grows only
        // after a piece has arrived.
        const int32_t length = std::min<int32_t>(count - done, int32_t(sizeof(piece)));
        if (!stream->Read(piece, length))
            return false;
        bytes->insert(bytes->end(), piece, piece + length);
        done += length;
    }
    return true;
}

}  // namespace

int CWaypointData::Init(CIStream* stream) { return Load(stream); }

int CWaypointData::Load(CIStream* stream)
{
    // Reads the record head, then numbered sections until the closing brace. A failure returns 0
    // at once: the waypoints and edges read so far stay in the set, and PostLoad is not run.
    CLexerGuard lexer(stream, false);
    int32_t version = 0;
    if (!ReadHelperRecordHead(this, stream, &version))
        return 0;
    for (;;) {
        CToken token = stream->NextToken();
        const int kind = token.kind;
        // Kind and value are copied out because the token is cleared before they are used.
        const int32_t section = kind == TK_INTEGER ? token.value.i : -1;
        token.Clear();
        if (kind == TK_RBRACE)
            break;
        if (kind != TK_INTEGER)
            return 0;
        // An unknown section number leaves ok at 1, but its body is not consumed. The next pass
        // then meets the opening brace, which is no integer, and the load returns 0.
        int ok = 1;
        if (section == SECTION_WAYPOINTS)
            ok = LoadWaypoints(stream);
        else if (section == SECTION_EDGES)
            ok = LoadEdges(stream);
        else if (section == SECTION_VISIBILITY)
            ok = LoadVisibility(stream);
        if (!ok)
            return 0;
    }
    // The type has to be settled first, since PostLoad builds neighbour lists and groups only for
    // ground and helicopter sets.
    UpdateTypeFromName();
    PostLoad();
    return 1;
}

int CWaypointData::LoadWaypoints(CIStream* stream)
{
    int32_t count = 0;
    if (!OpenCountedSection(stream, &count))
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0, flags = 0;
        Vec3 position;
        if (!NextTokenOf(stream, TK_INTEGER, &id) || !NextCoordinate(stream, &position.x) ||
            !NextCoordinate(stream, &position.y) || !NextCoordinate(stream, &position.z) ||
            !NextTokenOf(stream, TK_INTEGER, &flags))
            return 0;
        // A NaN or an infinity would go into the spatial grid through AddWaypoint and into the box
        // PostLoad computes from all positions, so one such coordinate ends the load.
        if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
            Error("Waypoint ID %d: the position is not finite", id);
            return 0;
        }
        // The flags were the writer's state (a reservation, a mark): a loaded waypoint starts clear.
        if (FindWaypointByID(id) >= 0)
            Log("Waypoint ID %d duplicit:", id);
        else if (AddWaypoint(position, id) == -1)
            return 0;
    }
    return NextTokenOf(stream, TK_RBRACE);
}

int CWaypointData::LoadEdges(CIStream* stream)
{
    int32_t count = 0;
    if (!OpenCountedSection(stream, &count))
        return 0;
    // Edges name their ends by waypoint ID, so the waypoint section must have been read before. An
    // ID that is not in the set makes AddEdgeByIDs return 0 and fails the load.
    for (int32_t i = 0; i < count; ++i) {
        int32_t a = 0, b = 0;
        if (!NextTokenOf(stream, TK_INTEGER, &a) || !NextTokenOf(stream, TK_INTEGER, &b) || !AddEdgeByIDs(a, b))
            return 0;
    }
    return NextTokenOf(stream, TK_RBRACE);
}

int CWaypointData::LoadVisibility(CIStream* stream)
{
    int32_t length = 0, first = 0, second = 0;
    if (!NextTokenOf(stream, TK_LBRACE) || !NextTokenOf(stream, TK_INTEGER, &length) ||
        !NextTokenOf(stream, TK_INTEGER, &first) || !NextTokenOf(stream, TK_INTEGER, &second) || length < 0)
        return 0;
    // The old table goes before the new one is matched, so a skipped or failed section never
    // leaves the previous table in place.
    FreeVisibility();
    // A table that does not fit the set is skipped; the set then has none until it is built.
    if (!MatchVisTable(length, first, second))
        return stream->Skip(length) && NextTokenOf(stream, TK_RBRACE);
    // The bytes are gathered here first, and the table is allocated only when all have come. A
    // stream that ends early therefore leaves no half-filled table.
    std::vector<uint8_t> bytes;
    if (!ReadVisibilityBytes(stream, length, &bytes))
        return 0;
    uint8_t* data = AllocVisTable(length, first, second);
    if (!data) {
        Error("The visibility table (%d bytes) cannot be allocated", length);
        return 0;
    }
    std::copy(bytes.begin(), bytes.end(), data);
    return NextTokenOf(stream, TK_RBRACE);
}

int CWaypointData::Save(COStream* stream)
{
    COutLexerGuard lexer(stream, false);
    return stream->Printf("\"%s\"\n", kFactoryName) && WriteRecord(stream);
}

int CWaypointData::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream, false);
    if (!WriteHelperRecordHead(this, stream, kBlockVersion))
        return 0;
    // Waypoints come first because LoadEdges looks up their IDs while reading.
    WriteWaypoints(stream);
    WriteEdges(stream);
    WriteVisibility(stream);
    stream->Printf("}\n");
    return 1;
}

int CWaypointData::WriteWaypoints(COStream* stream)
{
    stream->Printf("0 {\n %d // waypoints \n", m_count);
    for (int32_t i = 0; i < m_count; ++i) {
        const t_waypoint& waypoint = m_waypoints[i];
        // The mark bit is masked out of the saved flags. A reservation is still written, although
        // LoadWaypoints drops the flags it reads.
        stream->Printf("%d %f %f %f %d \n", waypoint.id, double(waypoint.position.x), double(waypoint.position.y),
                       double(waypoint.position.z), int(uint16_t(waypoint.flags & ~WPF_MARKED)));
    }
    return stream->Printf("}\n");
}

int CWaypointData::WriteEdges(COStream* stream)
{
    stream->Printf("1 {\n %d // edges \n", CountEdges());
    for (int32_t edge = GetFirstEdge(); edge >= 0; edge = GetNextEdge(edge)) {
        const t_edge& value = GetEdge(edge);
        // An edge holds indices, but IDs are written: a load that skips a duplicate waypoint
        // shifts the indices after it, while the IDs still match.
        stream->Printf("%d %d \n", m_waypoints[value.a].id, m_waypoints[value.b].id);
    }
    return stream->Printf("}\n");
}

int CWaypointData::WriteVisibility(COStream* stream)
{
    int64_t length = 0;
    int32_t first = 0, second = 0;
    // Having no table is not an error. The section is left out, and Load then simply meets the
    // next token of the record.
    if (!GetVisTableInfo(&length, &first, &second))
        return 1;
    // The length is kept in 64 bits in memory, but the section stores it as a 32-bit integer,
    // which LoadVisibility also uses as its byte count.
    if (length > INT32_MAX) {
        Error("The visibility table (%lld bytes) is too large to be saved", static_cast<long long>(length));
        return 0;
    }
    return stream->Printf("2 {\n %d %d %d\n", int32_t(length), first, second) &&
           stream->WriteBytes(GetVisTableData(), int32_t(length)) && stream->Printf("}\n");
}
