// CMotionMixer ("motion_mixer"): sequences and cross-fades the motions a
// character plays. It has eight channels; on each channel motions (adaptors,
// anim_adaptor.h) are queued one after another, and a newly queued motion
// replaces what the channel plays with a cross-fade. The mixer decides when
// each adaptor starts and stops, gives it its weight (the smoothstep of a
// linear fade factor, times the channel's weight), feeds it the time windows
// of its timed events and commands, and tells it its fate (events 0 started,
// 1 ending, 2 removed).
//
// Lifecycle: an animated object makes its mixer on demand (CAnimObject::
// GetMotionMixer); the owner attaches the meta-animation sequencer
// (SetSequencer), queues motions (Enqueue), clears the queues and calls Update
// every frame. The motion entries of all mixers come from one pool, made
// with the first mixer and freed with the last. Main thread only.
//
// An adaptor may queue and clear from its events (OnMotionEvent) and from
// the calls Update makes: while the mixer is inside Update, Enqueue or
// ClearQueues, such calls are kept in order and run when the outermost of
// them ends, so that no entry is freed while the mixer walks the queue.
#pragma once

#include "foundation/common/node_pool.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <vector>

class CAnimAdaptor;
class CEngineCore;
class CMetaAnimSequencer;

// Registers the core factory "motion_mixer" (the core's link list calls it at start-up) → 1; 0 when
// the name is taken.
int RegisterMotionMixer(CEngineCore* core);

class CMotionMixer : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kChannels = 8;
    // Entries one channel lists in one update (a channel holds at most 31 motions).
    static constexpr int32_t kMaxQueuedMotions = 32;
    // Started motions one channel blends in one update.
    static constexpr int32_t kMaxBlended = 16;

    // One channel's state; reflected, so scripts reach it by the path "queue <n>".
    class t_queue_params : public CBaseObject {
        CV_DECLARE_RTTI()

    public:
        static constexpr uint32_t kFrozenClock = 0x1;  // "cw" bit 0: the channel clock stands still

        t_queue_params();

        uint32_t cw = 0;              // "cw" r: control word
        float t_current = 0.0f;       // "t_current" r: channel clock, seconds
        float playback_rate = 1.0f;   // "playback_rate" rw
        uint32_t num_queued_anims = 0;  // "num_queued_anims" r
        float weight = 1.0f;          // "weight" rw: factor on every motion weight of the channel
        // Per-bone weights (CBoneWeightTable) requested for the channel and the array in use while its
        // strength fades; not owned. Nothing in the mixer sets the request.
        const float* m_weights_request = nullptr;
        const float* m_weights_active = nullptr;
        float m_weights_strength = 0.0f;  // 0..1
    };

    // One queued motion; entries come from the pool shared by all mixers.
    struct t_motion {
        enum EFlags : uint8_t {
            STARTED = 1,
            PENDING = 2,
            ERASE = 4,
            FADING_IN = 8,
            ENDING = 16,
            TIMED_EVENTS = 32,
        };
        uint8_t channel = 0;
        uint8_t flags = 0;
        int32_t repeat_count = 1;
        float blend = 0.0f;  // linear fade factor of the last update
        int32_t cookie = 0;
        float speed = 1.0f;
        CAnimAdaptor* adaptor = nullptr;  // owned from queueing until removal
        float start = 0.0f;               // channel times
        float end = 0.0f;
        float fade_in = 0.0f;             // seconds
        float fade_out = 0.0f;
        t_motion* next = nullptr;
        t_motion* previous = nullptr;
    };

    // What a caller asks for when it queues a motion.
    struct t_motion_params {
        float fade_in = 0.2f;
        float fade_out = 0.2f;
        int32_t repeat_count = 1;
        float unused = 0.0f;
        int32_t cookie = 0;
        float speed = 1.0f;
    };

    // What CAnimAdaptor::OnMotionEvent receives.
    struct t_motion_event {
        static constexpr int32_t kStarted = 0;
        static constexpr int32_t kEnding = 1;
        static constexpr int32_t kRemoved = 2;
        int32_t code = kStarted;
        int32_t channel = 0;
        int32_t cookie = 0;
        CAnimAdaptor* adaptor = nullptr;
    };

    // Channels at their defaults, every channel enabled, an empty queue, no sequencer.
    CMotionMixer();
    // Removes every motion (events, Stop, deletion), with or without a sequencer.
    ~CMotionMixer() override;
    CMotionMixer(const CMotionMixer&) = delete;
    CMotionMixer& operator=(const CMotionMixer&) = delete;

    // Stores the sequencer the adaptors play in → 1.
    int SetSequencer(CMetaAnimSequencer* sequencer);
    CMetaAnimSequencer* GetSequencer() const { return m_sequencer; }
    // Queues the adaptor on the channel (0-7), dropping the channel's pending motions and fading out
    // its running ones over the new fade-in → 1, the mixer owning the adaptor; 0 with an Error when
    // the channel is full or out of range (the caller keeps and deletes the adaptor). Called while
    // the mixer is busy (from an event), it is deferred and answers 1 (0 when already full).
    int Enqueue(int channel, CAnimAdaptor* adaptor, const t_motion_params& params);
    // With a sequencer: removes every motion of every channel; without one nothing happens. Called
    // while the mixer is busy, it is deferred.
    void ClearQueues();
    // Advances the channel clocks by elapsed × rate, starts, weights and removes motions (the first
    // argument is not used). Nothing happens while the queue is empty.
    void Update(float time, float elapsed);
    // The entry's linear fade factor at channel time t (0..1), setting FADING_IN or ENDING.
    float GetBlendFactor(float t, t_motion* entry);

    // "queue" <n> (n in 0..7) → that channel's record (consumed 2); else the base step.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;

    t_queue_params& GetChannel(int channel) { return m_channels[channel]; }
    // The queue in order (the entries of one channel keep their queue order); null when empty.
    const t_motion* GetQueueHead() const { return m_head; }
    // Entries of all mixers handed out by the pool and not freed.
    static int GetLiveEntryCount();

private:
    // A call made while the mixer was busy: an Enqueue, or a ClearQueues (no adaptor).
    struct t_deferred_call {
        int32_t channel = 0;
        CAnimAdaptor* adaptor = nullptr;
        t_motion_params params;
    };
    // Marks the mixer busy for its lifetime; the outermost one runs the deferred calls at its end.
    class CBusyScope {
    public:
        explicit CBusyScope(CMotionMixer& mixer) : m_mixer(mixer) { ++m_mixer.m_busy; }
        ~CBusyScope();
        CBusyScope(const CBusyScope&) = delete;
        CBusyScope& operator=(const CBusyScope&) = delete;

    private:
        CMotionMixer& m_mixer;
    };
    // Enqueue's work on a channel known to exist and have room.
    void EnqueueNow(int channel, CAnimAdaptor* adaptor, const t_motion_params& params);
    // Runs the deferred calls in order (those they defer in turn after them), at most
    // kMaxDeferredCalls; the adaptors of calls beyond that are deleted with an Error.
    void RunDeferredCalls();
    static constexpr int32_t kMaxDeferredCalls = 1024;

    void InsertMotion(int channel, CAnimAdaptor* adaptor, const t_motion_params& params);
    void StartMotion(float time, t_motion* entry, int order);
    // Event 2, Stop when started, deletes the adaptor; the caller unlinks the entry.
    void RemoveMotion(t_motion* entry);
    void UpdateWeightStrengths(float elapsed);
    // Events 1 (ending) and 2 (removed); event 0 is sent by StartMotion.
    static void SendEvent(int32_t code, const t_motion* entry);
    void Unlink(t_motion* entry);
    // Unlinks the entry and gives it back to the pool.
    void Erase(t_motion* entry);
    int IsChannelEnabled(int channel) const;
    // Removes, unlinks and erases every entry.
    void RemoveAll();

    t_queue_params m_channels[kChannels];
    CMetaAnimSequencer* m_sequencer = nullptr;
    // Channel c is enabled when bit (31 - c % 32) of word c / 32 is set.
    uint32_t m_enable_mask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    t_motion* m_head = nullptr;
    t_motion* m_tail = nullptr;
    CSharedNodePool<t_motion> m_pool;
    int32_t m_busy = 0;
    std::vector<t_deferred_call> m_deferred;
};
