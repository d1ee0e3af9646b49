/*
 * Saves and restores the state of a scene's game objects as a block of named records. Writing
 * collects the store's objects and lets each game object that is to be saved write its own record
 * between braces. Reading looks each name up in the store and hands the stream to the game object
 * found, then runs PostRead over all stored game objects once the block is complete. The scene's
 * objects must therefore be in the store before the state is read. The first failure ends the
 * work, and records read until then stay applied.
 */
#include "scene/graph/scene_sim_state.h"

#include "game/game_imports.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/scene_object.h"

#include "foundation/object/scene_object_refs.h"

#include <strings.h>

#include <string>

namespace {

constexpr const char* kBlock = "simulation_state";

// Accepts null, so the result of a failed name lookup can be passed straight in and one null test
// covers both an unknown object and one without a game object.
CBaseObject* GameObjectOf(CSceneObject* object)
{
    CGameSimObjectIface* game_object = object ? object->GetGameObject() : nullptr;
    return game_object ? game_object->GetObject() : nullptr;
}

// The next token's kind (its text into *text for a STRING).
int NextKind(CIStream* stream, std::string* text = nullptr)
{
    CToken token = stream->NextToken();
    const int kind = token.kind;
    // The text is copied out before Clear, after which the token's own text must not be used.
    if (text)
        *text = kind == TK_STRING && token.text ? token.text : "";
    token.Clear();
    return kind;
}

// The reading context of the game objects' records: their references look names up in the store.
class CStoreObjectFinder : public ISceneObjectFinder {
public:
    explicit CStoreObjectFinder(const CSceneObjects& store) : m_store(store) {}
    CBaseObject* FindSceneObject(const char* name) override { return m_store.ObjectForName(name); }

private:
    const CSceneObjects& m_store;
};

// The block after the first string → true, false at a syntax error.
bool ReadObjects(CSceneObjects& store, CIStream* stream)
{
    CStoreObjectFinder finder(store);
    if (NextKind(stream) != TK_LBRACE)
        return false;
    for (;;) {
        std::string name;
        const int kind = NextKind(stream, &name);
        if (kind == TK_RBRACE)
            return true;
        // Without this test a truncated stream would keep the loop going, since tokens of other
        // kinds are skipped.
        if (kind == TK_EOF)
            return false;
        if (kind != TK_STRING)
            continue;  // other tokens are skipped
        CBaseObject* game_object = GameObjectOf(store.ObjectForName(name.c_str()));
        // The order of the tests follows the stream: opening brace, record, closing brace. A game
        // object's Read must stop before the closing brace, because the last NextKind consumes it.
        if (NextKind(stream) != TK_LBRACE || !game_object || !game_object->Read(stream, static_cast<ISceneObjectFinder*>(&finder)) ||
            NextKind(stream) != TK_RBRACE)
            return false;
    }
}

}  // namespace

int WriteSimulationState(const CSceneObjects& store, COStream* stream)
{
    CLexerScope<COStream> lexer(stream, false);
    std::vector<CSceneObject*> objects;
    store.CollectObjects(&objects, 0);
    if (!stream->WriteString(kBlock) || !stream->Printf("{\n"))
        return 0;
    for (CSceneObject* object : objects) {
        // An object the store never writes is not there to read its state back into.
        CBaseObject* game_object = GameObjectOf(object);
        if (!game_object || (object->GetSysFlags() & SCENE_OBJECT_DONT_SAVE))
            continue;
        if (!stream->WriteString(object->GetName() ? object->GetName() : "") || !stream->Printf("{\n") ||
            !game_object->Write(stream, store.GetScene()) || !stream->Printf("}\n"))
            return 0;
    }
    return stream->Printf("}\n") ? 1 : 0;
}

int ReadSimulationState(CSceneObjects& store, CIStream* stream)
{
    bool ok = true;
    {
        CLexerScope<CIStream> lexer(stream, false);
        std::string first;
        // A first token that is no string is an error, while a different string leaves ok true and
        // nothing more is read here. The comparison ignores case.
        if (NextKind(stream, &first) != TK_STRING)
            ok = false;
        else if (strcasecmp(first.c_str(), kBlock) == 0)
            ok = ReadObjects(store, stream);
    }
    // The inner block has ended by now, so its lexer scope is closed before any PostRead runs.
    // PostRead waits for the whole block, so an object can rely on the state of others whose
    // records came later, and it also runs for game objects without a record.
    std::vector<CSceneObject*> objects;
    store.CollectObjects(&objects, 0);
    for (CSceneObject* object : objects) {
        if (!ok)
            break;
        if (CBaseObject* game_object = GameObjectOf(object))
            ok = game_object->PostRead() != 0;
    }
    if (!ok) {
        store.GetScene()->Error("%s: syntax error", "CScene::InitSimulationState");
        return 0;
    }
    return 1;
}
