/*
 * Keeps the motions of all eight channels in one doubly linked list and turns channel clock times
 * into starts, weights, events and removals. Queueing drops the channel's pending entries,
 * rewrites the end and fade times of running ones and links a new pending entry, which a later
 * Update starts and blends. An entry goes in two steps: RemoveMotion settles the adaptor and the
 * channel count, then Erase unlinks and frees the entry. Adaptor events can call back into the
 * mixer, so they are sent with m_busy raised and such calls wait in m_deferred.
 */
#include "anim/motion_mixer.h"

#include "anim/anim_adaptor.h"
#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/link_lists.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

CRTTI CMotionMixer::ms_rtti("CMotionMixer", sizeof(CMotionMixer), &CBaseObject::ms_rtti);
CRTTI CMotionMixer::t_queue_params::ms_rtti("t_queue_params", sizeof(CMotionMixer::t_queue_params),
                                            &CBaseObject::ms_rtti);

int RegisterMotionMixer(CEngineCore* core)
{
    return RegisterCoreFactory(core, "motion_mixer", [] { return new CMotionMixer; });
}

namespace {

// The initialiser runs for its side effect during static initialisation; nothing reads the
// constant.
[[maybe_unused]] const int g_motion_mixer_registered = AddCoreLink(RegisterMotionMixer);

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// The smoothstep of a linear fade factor: motions ease in and out, and a falling and a rising
// curve over the same span sum to 1.
float EaseWeight(float blend) { return 3.0f * blend * blend - 2.0f * blend * blend * blend; }

// The channel of a path item: an integer, or a text of decimal digits.
int PathChannel(const CNTuple& path, int32_t item)
{
    int32_t value = -1;
    // An integer item is returned without a range check, so the caller has to test it.
    if (path.GetInt(item, &value))
        return value;
    const char* text = nullptr;
    if (!path.GetString(item, &text) || !text || !*text)
        return -1;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    // The whole text must parse: "7" gives 7, while "8", "-1" and "7a" give -1.
    return *end == '\0' && parsed >= 0 && parsed < CMotionMixer::kChannels ? int(parsed) : -1;
}

} // namespace

CMotionMixer::t_queue_params::t_queue_params()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"cw", 0, CV_MEMBER_OFFSET(cw), 4, MT_U, MF_READ, nullptr},
        {"t_current", 0, CV_MEMBER_OFFSET(t_current), 4, MT_T4, MF_READ, nullptr},
        {"playback_rate", 0, CV_MEMBER_OFFSET(playback_rate), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"num_queued_anims", 0, CV_MEMBER_OFFSET(num_queued_anims), 4, MT_U, MF_READ, nullptr},
        {"weight", 0, CV_MEMBER_OFFSET(weight), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    // The count must equal the number of rows above. The bone-weight fields have no row, so this
    // table does not expose them.
    AttachMemberTableOnce(attached, this, ms_rtti, members, 5, "kernel/core3d/animation/motionmixer/motion_mixer");
}

CMotionMixer::CMotionMixer() = default;

CMotionMixer::~CMotionMixer()
{
    // Without a sequencer ClearQueues keeps the queue; the adaptors are owned here, so they go too.
    // Calls the removal events make are not run on a mixer that is going away.
    ++m_busy;
    RemoveAll();
    // Enqueue answered 1 for these calls, so their adaptors belong to the mixer; a deferred clear
    // holds null, which delete accepts.
    for (const t_deferred_call& call : m_deferred)
        delete call.adaptor;
}

CMotionMixer::CBusyScope::~CBusyScope()
{
    // The calls run before the count drops, so whatever their events request still finds the mixer
    // busy and is appended to the same list instead of recursing.
    if (m_mixer.m_busy == 1 && !m_mixer.m_deferred.empty())
        m_mixer.RunDeferredCalls();
    --m_mixer.m_busy;
}

void CMotionMixer::RunDeferredCalls()
{
    // Still busy: what these calls defer is appended and run in its turn.
    size_t i = 0;
    for (; i < m_deferred.size() && i < size_t(kMaxDeferredCalls); ++i) {
        // A copy, because events sent while the call runs can push onto m_deferred and reallocate
        // it.
        const t_deferred_call call = m_deferred[i];
        if (!call.adaptor) {
            // The sequencer is tested when the clear runs, since it may have been set or reset
            // after the call was deferred.
            if (m_sequencer)
                RemoveAll();
        } else if (m_channels[call.channel].num_queued_anims + 1 >= uint32_t(kMaxQueuedMotions)) {
            // There was room when the call was deferred, but earlier calls in the list may have
            // used it: with 30 entries, the first of two deferred motions makes 31 and the second
            // is refused. The caller has already been told 1, so the adaptor is deleted here.
            Error("%s: queue#%d full !", "CMotionMixer", call.channel);
            delete call.adaptor;
        } else {
            EnqueueNow(call.channel, call.adaptor, call.params);
        }
    }
    // A motion whose events queue another motion each time would keep the loop above running for
    // ever; the cap ends it.
    if (i < m_deferred.size()) {
        Error("%s: more than %d calls from motion events; the rest are dropped", "CMotionMixer", kMaxDeferredCalls);
        for (; i < m_deferred.size(); ++i)
            delete m_deferred[i].adaptor;
    }
    m_deferred.clear();
}

int CMotionMixer::GetLiveEntryCount()
{
    const CNodePool<t_motion>* pool = CSharedNodePool<t_motion>::Get();
    return pool ? pool->GetLiveCount() : 0;
}

int CMotionMixer::SetSequencer(CMetaAnimSequencer* sequencer)
{
    m_sequencer = sequencer;
    return 1;
}

int CMotionMixer::IsChannelEnabled(int channel) const
{
    // Channel 0 is bit 31 of the first word and channel 7 is bit 24.
    return (m_enable_mask[channel / 32] >> (31 - channel % 32)) & 1u;
}

void CMotionMixer::SendEvent(int32_t code, const t_motion* entry)
{
    if (!entry->adaptor)
        return;
    const t_motion_event event{code, entry->channel, entry->cookie, entry->adaptor};
    entry->adaptor->OnMotionEvent(&event);
}

int CMotionMixer::Enqueue(int channel, CAnimAdaptor* adaptor, const t_motion_params& params)
{
    if (channel < 0 || channel >= kChannels) {
        Error("%s: no queue#%d", "CMotionMixer", channel);
        return 0;
    }
    // Pending motions count too, although EnqueueNow would drop them: a channel with 31 entries
    // refuses the call.
    if (m_channels[channel].num_queued_anims + 1 >= uint32_t(kMaxQueuedMotions)) {
        Error("%s: queue#%d full !", "CMotionMixer", channel);
        return 0;
    }
    if (m_busy) {
        // Ownership passes now, but num_queued_anims does not include the motion until the call is
        // run.
        m_deferred.push_back({channel, adaptor, params});
        return 1;
    }
    CBusyScope busy(*this);
    EnqueueNow(channel, adaptor, params);
    return 1;
}

void CMotionMixer::EnqueueNow(int channel, CAnimAdaptor* adaptor, const t_motion_params& params)
{
    const float now = m_channels[channel].t_current;
    // Pending motions of the channel are dropped.
    for (t_motion* entry = m_head; entry;) {
        t_motion* next = entry->next;
        if (entry->channel == channel && !(entry->flags & t_motion::STARTED)) {
            // The motion never started, so its adaptor gets event 2 but no Stop.
            RemoveMotion(entry);
            Erase(entry);
        }
        entry = next;
    }
    // Running ones fade out over the new fade-in, from the weight their own fade-in reached.
    const float cut = params.fade_in;
    for (t_motion* entry = m_head; entry; entry = entry->next) {
        if (entry->channel != channel || (entry->flags & t_motion::ENDING))
            continue;
        if (entry->flags & t_motion::FADING_IN) {
            // The fade-out is stretched so that its line passes through the present weight and
            // reaches 0 at now + cut. With reached 0.5 and cut 0.2, fade_out is 0.4 and end is now
            // + 0.2, so the factor at now is 1 - 0.2 / 0.4 = 0.5 and nothing jumps. The small
            // constant avoids a division by zero when the fade-in has only begun.
            const float reached = Clamp01((now - entry->start) / entry->fade_in);
            entry->end = now + cut;
            entry->fade_out = cut + cut * (1.0f - reached) / (reached + 0.00001f);
            // A hugely negative fade-in keeps GetBlendFactor out of its fade-in branch, which it
            // tests first.
            entry->fade_in = -1e9f;
        } else {
            entry->end = now + cut;
            entry->fade_out = cut;
        }
        entry->flags |= t_motion::ENDING;
        SendEvent(t_motion_event::kEnding, entry);
    }
    InsertMotion(channel, adaptor, params);
}

void CMotionMixer::InsertMotion(int channel, CAnimAdaptor* adaptor, const t_motion_params& params)
{
    t_queue_params& queue = m_channels[channel];
    const float total = adaptor->GetDuration() * float(params.repeat_count);
    float fade_in = params.fade_in, fade_out = params.fade_out;
    // Fades that do not fit are cut to a quarter of the length each: a 0.3 s motion with two 0.2 s
    // fades gets 0.075 s for both, leaving half of it at full weight.
    if (fade_in + fade_out > total)
        fade_in = fade_out = total * 0.25f;
    t_motion* entry = m_pool->Alloc();
    entry->channel = uint8_t(channel);
    entry->flags = t_motion::PENDING;
    if (adaptor->GetOnTimeCount() != 0 && adaptor->GetPeriod() > 0.0f)
        entry->flags |= t_motion::TIMED_EVENTS;
    entry->repeat_count = params.repeat_count;
    entry->blend = 0.0f;
    entry->cookie = params.cookie;
    entry->speed = params.speed;
    entry->adaptor = adaptor;
    // Starting at the present clock makes the motion due at the next Update of an enabled channel
    // whose clock does not run backwards.
    entry->start = queue.t_current;
    entry->end = queue.t_current + total;
    entry->fade_in = fade_in;
    entry->fade_out = fade_out;
    ++queue.num_queued_anims;

    // After the channel's last entry, else at the head.
    t_motion* after = m_tail;
    while (after && after->channel != channel)
        after = after->previous;
    entry->previous = after;
    entry->next = after ? after->next : m_head;
    if (entry->next)
        entry->next->previous = entry;
    else
        m_tail = entry;
    if (after)
        after->next = entry;
    else
        m_head = entry;
}

void CMotionMixer::StartMotion(float time, t_motion* entry, int order)
{
    // The second argument is distinct per channel and position: channel 2 with order 3 gives 67.
    // Order stays below 32, so the channels' ranges do not overlap.
    entry->adaptor->Start(time, entry->channel * 32 + order);
    entry->adaptor->SetSpeed(entry->speed);
    entry->flags |= t_motion::STARTED;
    entry->adaptor->m_queue_entry = entry;
    SendEvent(t_motion_event::kStarted, entry);
}

void CMotionMixer::RemoveMotion(t_motion* entry)
{
    if (CAnimAdaptor* adaptor = entry->adaptor) {
        adaptor->m_queue_entry = nullptr;
        // The event goes out before Stop and the deletion, so the handler still receives a live
        // adaptor, though its m_queue_entry is already null.
        SendEvent(t_motion_event::kRemoved, entry);
        if (entry->flags & t_motion::STARTED)
            adaptor->Stop();
        delete adaptor;
        entry->adaptor = nullptr;
    }
    entry->flags &= uint8_t(~t_motion::STARTED);
    t_queue_params& queue = m_channels[entry->channel];
    CV_ASSERT(queue.num_queued_anims > 0);
    --queue.num_queued_anims;
}

// Each conditional picks the link to rewrite: the neighbour's pointer, or the list's head or tail
// when there is no neighbour.
void CMotionMixer::Unlink(t_motion* entry)
{
    (entry->previous ? entry->previous->next : m_head) = entry->next;
    (entry->next ? entry->next->previous : m_tail) = entry->previous;
    entry->next = entry->previous = nullptr;
}

void CMotionMixer::Erase(t_motion* entry)
{
    Unlink(entry);
    m_pool->Free(entry);
}

void CMotionMixer::RemoveAll()
{
    // Callers hold m_busy, so a motion queued from a removal event is deferred and cannot refill
    // the list during the loop.
    while (m_head) {
        t_motion* entry = m_head;
        RemoveMotion(entry);
        Erase(entry);
    }
}

void CMotionMixer::ClearQueues()
{
    if (!m_sequencer)
        return;
    if (m_busy) {
        // A default record has a null adaptor, which RunDeferredCalls takes as a clear.
        m_deferred.push_back({});
        return;
    }
    CBusyScope busy(*this);
    RemoveAll();
}

float CMotionMixer::GetBlendFactor(float t, t_motion* entry)
{
    // The upper bound is raised to start because std::clamp needs ordered bounds.
    t = std::clamp(t, entry->start, std::max(entry->start, entry->end));
    entry->flags &= uint8_t(~(t_motion::FADING_IN | t_motion::ENDING));
    float w = 1.0f;
    // Fade-in wins where the two fades overlap. For start 0, end 2 and fades of 0.2, t = 0.05
    // gives 0.25 and t = 1.95 gives 1 - 0.15 / 0.2 = 0.25. A zero fade_in never enters this
    // branch, so it is not divided by.
    if (t < entry->start + entry->fade_in) {
        entry->flags |= t_motion::FADING_IN;
        w = (t - entry->start) / entry->fade_in;
    } else if (t > entry->end - entry->fade_out) {
        entry->flags |= t_motion::ENDING;
        w = 1.0f - (t - (entry->end - entry->fade_out)) / entry->fade_out;
    }
    return Clamp01(w);
}

void CMotionMixer::UpdateWeightStrengths(float elapsed)
{
    for (t_queue_params& queue : m_channels) {
        // Five per second is a full fade in 0.2 s, measured in plain elapsed time, whatever the
        // channel's rate or frozen clock.
        const float step = elapsed * 5.0f;
        if (queue.m_weights_request) {
            // A requested array is taken up only when none is active; the old one stays in use
            // while its strength falls and is let go at 0.
            if (!queue.m_weights_active)
                queue.m_weights_active = queue.m_weights_request;
            queue.m_weights_strength = std::min(1.0f, queue.m_weights_strength + step);
        } else if (queue.m_weights_active) {
            queue.m_weights_strength = std::max(0.0f, queue.m_weights_strength - step);
            if (queue.m_weights_strength <= 0.0f)
                queue.m_weights_active = nullptr;
        }
    }
}

void CMotionMixer::Update(float, float elapsed)
{
    static CPerfMonitor s_update("CMotionMixer_Update", "AI");
    if (!m_head)
        return;
    CPerfSample sample(s_update);
    // Declared after the sample, so it is destroyed first and the deferred calls are included in
    // the measured time.
    CBusyScope busy(*this);
    UpdateWeightStrengths(elapsed);
    float old_time[kChannels], new_time[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        t_queue_params& queue = m_channels[c];
        old_time[c] = new_time[c] = queue.t_current;
        // A disabled channel is also skipped below, whereas a frozen one still gets its weights,
        // at an unchanged time.
        if (!IsChannelEnabled(c) || (queue.cw & t_queue_params::kFrozenClock))
            continue;
        new_time[c] = old_time[c] + elapsed * queue.playback_rate;
        queue.t_current = new_time[c];
    }

    // The working lists stay on the stack: at most kMaxQueuedMotions entries a channel.
    t_motion* listed[kChannels][kMaxQueuedMotions];
    int counts[kChannels] = {};
    for (t_motion* entry = m_head; entry; entry = entry->next) {
        const int c = entry->channel;
        if (!IsChannelEnabled(c))
            continue;
        const float t = new_time[c];
        if ((entry->flags & t_motion::PENDING) && entry->start <= t) {
            entry->flags &= uint8_t(~t_motion::PENDING);
            StartMotion(t, entry, counts[c]);
            entry->blend = 0.0f;
        }
        // A motion can start and end in one step: one of 0.1 s under a 0.15 s step gets events 0
        // and 2 and no weight. The entry stays linked until the last loop.
        if ((entry->flags & t_motion::STARTED) && entry->end <= t) {
            RemoveMotion(entry);
            entry->flags |= t_motion::ERASE;
        } else if (counts[c] < kMaxQueuedMotions) {
            listed[c][counts[c]++] = entry;
        } else {
            Error("MAX_QUEUED_MOTIONS overflow");
        }
    }

    for (int c = 0; c < kChannels; ++c) {
        const t_queue_params& queue = m_channels[c];
        int blended = 0;
        // Only started motions count towards the limit; those beyond it get no weight, timed
        // events or commands in this update.
        for (int i = 0; i < counts[c] && blended < kMaxBlended; ++i) {
            t_motion* entry = listed[c][i];
            if (!(entry->flags & t_motion::STARTED))
                continue;
            ++blended;
            CAnimAdaptor* adaptor = entry->adaptor;
            // Times relative to the motion's start. A motion queued since the last update has the
            // old clock as its start, so its first window begins at 0.
            const float local_old = old_time[c] - entry->start;
            const float local_new = new_time[c] - entry->start;
            if (entry->flags & t_motion::TIMED_EVENTS)
                adaptor->FireOnTime(local_new, local_old);
            // GetBlendFactor clears and recomputes the flag, so the old state is kept to send
            // event 1 only when the flag turns on.
            const bool was_ending = entry->flags & t_motion::ENDING;
            entry->blend = GetBlendFactor(new_time[c], entry);
            if (!was_ending && (entry->flags & t_motion::ENDING))
                SendEvent(t_motion_event::kEnding, entry);
            // The stored blend stays linear; easing applies only to what the adaptor gets. A blend
            // of 0.25 becomes 0.15625 before the channel weight.
            adaptor->SetWeight(EaseWeight(entry->blend) * queue.weight);
            adaptor->SetBoneWeights(queue.m_weights_active);
            adaptor->SetBoneWeightStrength(queue.m_weights_strength);
            adaptor->FireCommands(local_old, local_new);
        }
    }

    for (t_motion* entry = m_head; entry;) {
        t_motion* next = entry->next;
        if (entry->flags & t_motion::ERASE)
            Erase(entry);
        entry = next;
    }
}

CBaseObject* CMotionMixer::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    *consumed = 0;
    const char* word = nullptr;
    if (path.GetSize() >= 2 && path.GetString(0, &word) && word && strcasecmp(word, "queue") == 0) {
        const int channel = PathChannel(path, 1);
        if (channel >= 0 && channel < kChannels) {
            *consumed = 2;
            return &m_channels[channel];
        }
    }
    return CBaseObject::GetSubObject(path, consumed);
}
