// CCinematicsActor ("cine_actor"): names the meta-animation graph that one
// animated model plays during a cinematics. Reading the record loads the
// graph (folder followed directly by the file name) through the core's
// meta-animation server and keeps one reference until the actor is read
// again or destroyed; a graph that cannot be loaded is reported on reading
// and by the scene's consistency check. The cinematics actor controller plays
// it and listens for the actor's destroy notification. Cannot be cloned or
// copied. Main thread only.
#pragma once

#include "cinematics/cine/cine_objects.h"
#include "foundation/strings/shared_str.h"

#include <string>

class CMAnimCtx;

class CCinematicsActor : public CHelperObject, public CCinematicsObjBase {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "cine_actor";
    static constexpr int32_t kRecordVersion = 1;

    explicit CCinematicsActor(CScene* scene);
    // Tells the scene's observers first, then releases the graph.
    ~CCinematicsActor() override;

    CSceneObject* Clone(CScene*, int = 0) override { return nullptr; }
    int CopyFrom(CSceneObject*) override { return 0; }
    // Releases the graph and the names, then "{", version, the scene-object record, file name,
    // folder (an empty one: the stream's folder, see ActorFolderOfStream), "}"; loads the graph
    // ("error loading \"%s\"" when it cannot be, still read) → 1; 0 at a token of the wrong kind
    // or a refused record (no message).
    int Init(CIStream* stream) override;
    // The record, version 1 → 1, or 0.
    int WriteRecord(COStream* stream) override;
    // The scene object's check; an actor without a graph reports "\"%s\" cinematics \"%s%s\" cannot
    // be loaded" to the log → 0.
    int Validate(CBaseObject* log) override;

    // The folder followed by the file name.
    std::string GetPath() const;
    CMAnimCtx* GetGraph() const { return m_graph; }
    const char* GetFileName() const { return m_file_name.GetTextOrEmpty(); }
    const char* GetFolder() const { return m_folder.GetTextOrEmpty(); }

private:
    void ReleaseGraph();

    CSharedStr m_file_name;
    CSharedStr m_folder;
    CMAnimCtx* m_graph = nullptr;
};

// The folder of a stream name as an engine path relative to the data root: a name starting with
// the root directory (compared without case, "/" = "\") loses it, any other is taken whole; a
// leading separator is dropped; the result runs to the last separator (included), empty without one.
std::string ActorFolderOfStream(const char* stream_name, const char* root_dir);
