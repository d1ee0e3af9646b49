// The AI soundscape's Update with 512 listeners and 512 transient emitters scattered over a
// level of 1000 × 50 × 1000 m (hearing distances 10-40 m): pairs from the sort-and-sweep box
// pruning against the brute-force pairing of the same boxes, in the same run.
#include "game/soundscape/ai_soundscape.h"

#include "foundation/math/matrix44.h"
#include "sound/system/sound_shader.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kListeners = 512;
constexpr int kEmitters = 511;  // the most one update accepts with "max_emitters" 512

// A listener's owner: a scene object with no flags.
class CBenchOwner : public CBaseObject, public CGameSceneObjectIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface<CGameSceneObjectIface>(this, crc, code);
    }
    const Matrix44& GetWorldMatrix() override { return m_matrix; }
    CAIMaterial* GetAIMaterial() override { return nullptr; }
    int RayTest(const Vec3&, const Vec3&, CAIMaterial**) override { return 0; }
    CEntity* GetEntity() override { return nullptr; }
    CEntity* SetEntity(CEntityDef*) override { return nullptr; }
    uint32_t GetFlags() override { return 0; }
    void SetFlags(uint32_t) override {}
    int IsStatic() override { return 0; }
    void SetName(const char*) override {}
    const char* GetSecondName() override { return ""; }
    void SetPosition(const Vec3&) override {}
    int Init() override { return 1; }
    int AttachScript(const char*) override { return 0; }
    CGameSimObjectIface* GetGameObject() override { return nullptr; }
    void BindGameObject(CGameSimObjectIface*) override {}
    int IsGeometryNode() override { return 0; }
    void SwitchOn(int) override {}
    int IsAnimatedModel() override { return 0; }
    void SetAnimationTime(float) override {}
    void ReleaseLinks() override {}
    // GetWorldMatrix hands out a reference to this member, so the matrix has to live as long as
    // the owner and cannot become a local of that method.
    Matrix44 m_matrix;
};

// A listener that stays where it was placed. Its callback only increments a counter, so handing
// over a sound adds next to nothing to the measured update.
class CBenchListener : public CAIListenerIface {
public:
    CBenchListener(CBaseObject* owner, const Vec3& at) : m_owner(owner), m_at(at) {}
    Vec3 GetListenerPosition() override { return m_at; }
    CBaseObject* GetListenerOwner() override { return m_owner; }
    void OnHearSound(const t_hearable_sound&) override { ++m_heard; }
    CBaseObject* m_owner;
    Vec3 m_at;
    int m_heard = 0;
};

// The data both benchmarks share. shaders and emitters run in parallel: index i in each describes
// the same emitter, so they must keep equal lengths.
struct t_level {
    CBenchOwner owner;
    std::vector<std::unique_ptr<CBenchListener>> listeners;
    std::vector<CSoundSystem::t_sound_shader> shaders;
    std::vector<Vec3> emitters;
};

// Builds the level on the first call and returns the same one afterwards, so both pairings work on
// identical positions and distances.
t_level& Level()
{
    static t_level level = [] {
        t_level made;
        std::mt19937 random(512);
        // The three distributions draw from one seeded generator, so an added, dropped or
        // reordered draw changes the values that follow it, and with them the pair count.
        std::uniform_real_distribution<float> ground(0.0f, 1000.0f), height(0.0f, 50.0f), reach(10.0f, 40.0f);
        for (int i = 0; i < kListeners; ++i)
            made.listeners.push_back(
                std::make_unique<CBenchListener>(&made.owner, Vec3(ground(random), height(random), ground(random))));
        // Sized once up front: RunUpdate passes addresses of these elements to the soundscape, and
        // growing the vector later could move them.
        made.shaders.resize(kEmitters);
        for (int i = 0; i < kEmitters; ++i) {
            made.shaders[size_t(i)].ai_min_dist = 5.0f;
            // At least 10 m, so the far distance stays beyond the near one of 5 m.
            made.shaders[size_t(i)].ai_max_dist = reach(random);
            made.shaders[size_t(i)].ai_loudness_at_min = 3.0f;
            made.shaders[size_t(i)].ai_loudness_at_max = 0.5f;
            made.emitters.push_back(Vec3(ground(random), height(random), ground(random)));
        }
        return made;
    }();
    return level;
}

// Each run starts with a new soundscape and registers the listeners once, outside the timed loop.
// With 512 listeners and 511 emitters there are 261,632 possible pairs per update.
void RunUpdate(benchmark::State& state, int brute_force)
{
    t_level& level = Level();
    CAISoundscape soundscape(nullptr, nullptr);
    soundscape.SetBruteForcePairing(brute_force);
    for (auto& listener : level.listeners)
        soundscape.AddListener(listener.get());
    float time = 0.0f;
    for (auto _ : state) {
        // Emitters are transient, so every iteration adds them again. Their cost is inside the
        // timing and equal for both pairings, which draws the ratio of the two towards 1.
        for (int i = 0; i < kEmitters; ++i)
            soundscape.AddEmitter(level.emitters[size_t(i)], &level.shaders[size_t(i)], nullptr);
        // The clock moves before the call: the first update gets 0.1, the second 0.2.
        soundscape.Update(time += 0.1f);
    }
    // Read once after the loop as a plain value, not divided by time or iterations.
    state.counters["pairs"] = double(soundscape.GetPairs().size());
    state.counters["heard"] = double(soundscape.GetHandedOut());
    // The listeners outlive this local soundscape and are registered again with the next run's.
    for (auto& listener : level.listeners)
        soundscape.RemoveListener(listener.get());
}

void BM_SoundscapeUpdateSortAndSweep(benchmark::State& state) { RunUpdate(state, 0); }
void BM_SoundscapeUpdateBruteForce(benchmark::State& state) { RunUpdate(state, 1); }

BENCHMARK(BM_SoundscapeUpdateSortAndSweep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoundscapeUpdateBruteForce)->Unit(benchmark::kMicrosecond);

}  // namespace
