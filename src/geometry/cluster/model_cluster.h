// CModelCluster ("model_cluster"): one model node in place of many static
// ones. Build merges the nodes' models into one animated object that the
// cluster draws as its model, packs the nodes' own records (binarized,
// compressed with zlib) into the cluster and takes the nodes out of the
// scene; Expand brings them back from the packed records.
//
// Lifecycle: made by the factory; Build or Init fill it; Expand or
// ReleaseBlob empty the packed records; the destructor frees them, then the
// model node's steps run. A cluster is never cloned or copied. Main thread
// only.
#pragma once

#include "geometry/model/anim_model.h"

#include <cstdint>
#include <vector>

class CModelCluster : public CAnimModel {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "model_cluster";
    static constexpr int32_t kRecordVersion = 1;
    static constexpr int kNodeKind = 12;
    // The merged model's vertex format, and the merger's mode and vertex limit.
    static constexpr uint32_t kMergedFormat = 1034;
    static constexpr int kMergeMode = 1;
    static constexpr int kMergeVertexLimit = 0xFFFF;
    // The scene format version the packed records are read under.
    static constexpr int kPackedVersion = 15;
    // Largest packed or unpacked size a record may give.
    static constexpr int32_t kMaxBlobBytes = 256 << 20;

    // The reflected member "m_num_models" (saved with the object).
    explicit CModelCluster(CScene* scene);
    ~CModelCluster() override = default;

    const char* GetFactoryName() const override { return kFactoryName; }
    int GetHelperType() override { return kNodeKind; }
    // Not supported: asserts and answers null / 0.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    int CopyFrom(CSceneObject* other) override;
    // The cluster record: "{", version 1, the geometry node's record, the merged model (flag and
    // animated-object block), the packed records (flag, packed size, unpacked size, model count,
    // the bytes), "}" → 1; 0 with what was read released. Sizes beyond kMaxBlobBytes, or an
    // unpacked size above what zlib can pack into the packed one, are refused before anything is
    // allocated; the packed bytes are allocated as they arrive.
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;

    // Merges the nodes' models into the cluster's model, packs their records and destroys the
    // nodes (out of the subdivision and the scene's store first) → 1; 0 and nothing changed when the
    // merge fails, 0 when the records cannot be packed.
    int Build(const std::vector<CAnimModel*>& nodes);
    // Reads the packed records back into new model nodes of the scene, stored, linked, loaded and
    // marked with persistent flag 0x2 → 1 (also without packed records); 0 and no node when a record
    // fails. The packed records are released in every case.
    int Expand();
    // Frees the packed records, zeroes their sizes and drops the merged model → 1.
    int ReleaseBlob();

    int32_t GetNumModels() const { return m_num_models; }
    int32_t GetBlobSize() const { return m_blob_size; }
    int32_t GetRawSize() const { return m_raw_size; }

private:
    // The packed records' bytes unpacked → 1; 0 with an Error when they do not unpack to m_raw_size.
    int Unpack(std::vector<uint8_t>* raw);

    std::vector<uint8_t> m_blob;
    int32_t m_blob_size = 0;
    int32_t m_raw_size = 0;
    int32_t m_num_models = 0;
};
