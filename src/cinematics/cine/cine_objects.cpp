/*
 * Reads and writes the placeholder's record, a single integer with no braces or scene-object data
 * around it.
 */
#include "cinematics/cine/cine_objects.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"

CRTTI CCinematicsSeq::ms_rtti("CCinematicsSeq", sizeof(CCinematicsSeq), &CHelperObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_cine_seq_registered = AddSceneLink(RegisterSceneClassFactory<CCinematicsSeq>);

}  // namespace

int CCinematicsSeq::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    // Only the token kind decides: 7 is accepted just like the 1 that WriteRecord puts there, and
    // the value is dropped.
    return NextTokenOf(stream, TK_INTEGER) ? 1 : 0;
}

int CCinematicsSeq::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    return stream->WriteInt(1) ? 1 : 0;
}
