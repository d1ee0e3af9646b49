// The particle emitters: the shared particle pool and lists, the emitter
// record read by its offsets (also against the demo's definition), the
// emission domains, particle creation, the step (timing, death, integration,
// cell animation, emission, boxes), the end of an emitter and the builder's
// error reports; records with bad values neither crash nor spread NaN.
#include "core/dde_fixture.h"

#include "core/dde/dde_layout.h"
#include "core/dde/dde_typedef.h"
#include "foundation/io/byte_order.h"
#include "foundation/object/base_object.h"
#include "foundation/util/int_hash.h"
#include "geometry/particles/particle_emitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace geometry_test {
namespace {

// The tests drive particle emitters by hand: a definition is filled in or read from record bytes,
// an emitter is made from it with its emission domain, and Advance, Step or Burst then works on a
// particle list at times the test picks. List nodes come from one shared pool that lives as long
// as some ParticlePool object does, so such an object must exist before a list is filled. Random
// draws are pinned by equal minimum and maximum, or checked against bounds over many rounds. Bad
// input must end in a null result, an error line or a removed particle, not in NaN positions or
// boxes.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Matrix44 Identity()
{
    Matrix44 m;
    m.SetIdentity();
    return m;
}

// A point emitter of one burst of nothing, every draw range collapsed, stepping every time.
EmitterDef QuietDef()
{
    EmitterDef def;
    def.domain_type = EMITTER_DOMAIN_POINT;
    def.emission_mode = 1;
    def.emit_count = 0;
    def.max_particles = 100;
    // Far above the speeds used here, so the speed limit has no effect until a test sets its own.
    def.max_speed = 1000.0f;
    // Longer than the time span of the tests, so particles die of age only where a test shortens
    // the life.
    def.life_min = def.life_max = 100.0f;
    // An end size of 2 means half a size of 1, which is the margin the box checks expect around a
    // particle.
    def.size_end_min = def.size_end_max = 2.0f;
    def.update_rate = 0.0f;
    return def;
}

// With the default birth time of 0, the time passed to a step is also the particle's age.
Particle Moving(const Vec3& velocity, float life = 100.0f, float birth = 0.0f)
{
    Particle p;
    p.velocity = velocity;
    p.life = life;
    p.birth_time = birth;
    p.size_end = 2.0f;
    return p;
}

// The list of a slot with the pool reference every system holds.
class EmitterTest : public testing::Test {
protected:
    // Domain and emitter are built from the same definition, so a test must finish its changes to
    // the definition before calling this.
    CParticleEmitter Make(const EmitterDef& def) { return CParticleEmitter(def, CreateEmissionDomain(def)); }
    // Valid only while the list has at least one particle.
    Particle& First() { return m_list.Head()->particle; }

    // Declared before the list, so it is destroyed after it and the list's nodes still have a pool
    // to go back to.
    ParticlePool m_pool;
    ParticleList m_list;
    Matrix44 m_identity = Identity();
};

TEST(ParticlePoolTest, FirstReferenceMakesThePoolAndTheLastFreesIt)
{
    // Holds only if no pool object of another test is still alive, since the pool is shared by the
    // whole process.
    ASSERT_EQ(ParticlePool::Get(), nullptr);
    {
        ParticlePool first;
        CNodePool<t_particle_node>* pool = ParticlePool::Get();
        ASSERT_NE(pool, nullptr);
        {
            ParticlePool second;
            // A second reference shares the existing pool and does not make a new one; the inner
            // block then shows that dropping it leaves the pool in place.
            EXPECT_EQ(ParticlePool::Get(), pool);
        }
        EXPECT_EQ(ParticlePool::Get(), pool);
    }
    EXPECT_EQ(ParticlePool::Get(), nullptr);
    // After the last reference has gone, a new one must be able to start the pool again.
    ParticlePool later;
    EXPECT_NE(ParticlePool::Get(), nullptr);
}

TEST_F(EmitterTest, ListRemovesAtTheCursorAndReusesTheLastReleasedRecord)
{
    // The birth times 1, 2 and 3 serve as labels, telling the nodes apart after the list is
    // relinked.
    for (int i = 1; i <= 3; ++i)
        m_list.Add(Moving(Vec3(), 1.0f, float(i)));
    m_list.Rewind();
    m_list.Advance();
    t_particle_node* middle = m_list.Cursor();
    // Removal moves the cursor on to the next node, here the one labelled 3. A loop that removes
    // while walking must therefore not advance as well, or it skips a particle.
    m_list.RemoveAtCursor();
    ASSERT_EQ(m_list.Count(), 2);
    EXPECT_EQ(m_list.Cursor()->particle.birth_time, 3.0f);
    // With the middle gone, head and tail must point at each other in both directions.
    EXPECT_EQ(m_list.Head()->next, m_list.Tail());
    EXPECT_EQ(m_list.Tail()->prev, m_list.Head());

    Particle* again = m_list.Add(Moving(Vec3(), 1.0f, 4.0f));
    // The pool hands out the node released last: the new particle has the old middle node's
    // address, although its place is now at the tail.
    EXPECT_EQ(again, &middle->particle);
    EXPECT_EQ(m_list.Tail()->particle.birth_time, 4.0f);

    m_list.Rewind();
    // The cursor stands on the head, so the list must also move its head pointer and clear the new
    // head's back link.
    m_list.RemoveAtCursor();  // the head
    EXPECT_EQ(m_list.Head()->particle.birth_time, 3.0f);
    EXPECT_EQ(m_list.Head()->prev, nullptr);
    m_list.Clear();
    EXPECT_TRUE(m_list.IsEmpty());
    EXPECT_EQ(m_list.Head(), nullptr);
    // The live count belongs to the shared pool, so a node that Clear failed to give back would
    // show up here.
    EXPECT_EQ(ParticlePool::Get()->GetLiveCount(), 0);
}

// ---- the record ----

TEST(EmitterDefTest, ReadsEveryFieldAtItsOffset)
{
    // The record starts as zeros, so a field read from the wrong offset gives 0 or a scrambled
    // value instead of the expected one.
    std::vector<uint8_t> record(kEmitterDefSize, 0);
    StoreU32(&record[0], 2);                // domain_type
    StoreF32(&record[20], 3.5f);            // sphere_radius
    StoreF32(&record[56], -1.0f);           // range_max.z
    // From this field on, the offsets used are four above the design offsets given in brackets.
    record[72] = 1;                         // first_col (design offset 68)
    record[75] = 3;                         // last_row (71)
    // The order is the low 16 bits taken as a signed number: 0xFFFF reads as -1, and the 1 in the
    // upper half has no effect.
    StoreU32(&record[160], 0x0001FFFFu);    // render_order (156)
    StoreU16(&record[184], 0x0120);         // flags (180)
    // 186 is no multiple of four, so the reader has to assemble or copy the bytes and cannot
    // assume an aligned float.
    StoreF32(&record[186], 2.0f);           // duration (182), an odd offset
    StoreU16(&record[202], 4);              // emit_count (198)
    StoreU16(&record[204], 10);             // max_particles (200)
    StoreF32(&record[214], 10.0f);          // update_rate (210)

    EmitterDef def;
    ASSERT_EQ(ReadEmitterDef(record.data(), int32_t(record.size()), &def), 1);
    EXPECT_EQ(def.domain_type, 2);
    EXPECT_EQ(def.sphere_radius, 3.5f);
    EXPECT_EQ(def.range_max.z, -1.0f);
    EXPECT_EQ(def.first_col, 1);
    EXPECT_EQ(def.last_row, 3);
    EXPECT_EQ(def.GetOrder(), -1);
    EXPECT_EQ(def.flags, 0x120);
    EXPECT_EQ(def.duration, 2.0f);
    EXPECT_EQ(def.emit_count, 4);
    EXPECT_EQ(def.max_particles, 10);
    EXPECT_EQ(def.update_rate, 10.0f);
    EXPECT_TRUE(def.texture.IsEmpty());

    // A written definition reads back; a record one byte short reads nothing.
    def.acceleration = Vec3(0.0f, -9.81f, 0.5f);
    def.color_end = 0x80FF0000u;
    std::vector<uint8_t> written(kEmitterDefSize, 0);
    WriteEmitterDef(def, written.data());
    EmitterDef back;
    ASSERT_EQ(ReadEmitterDef(written.data(), kEmitterDefSize, &back), 1);
    EXPECT_EQ(back.acceleration.y, -9.81f);
    EXPECT_EQ(back.color_end, 0x80FF0000u);
    EXPECT_EQ(back.flags, 0x120);
    EmitterDef untouched;
    // The size is checked before anything is stored, so the target keeps its default update rate
    // of 0.
    EXPECT_EQ(ReadEmitterDef(written.data(), kEmitterDefSize - 1, &untouched), 0);
    EXPECT_EQ(untouched.update_rate, 0.0f);
}

// The demo's definition lays the record out as the reader expects, defaults and texture included.
class EmitterDefinitionTest : public dde_test::DDETest {};

TEST_F(EmitterDefinitionTest, DemoDefinitionMatchesTheReader)
{
    // If the file cannot be opened, the text stays empty and the assertion below stops the test
    // with a readable reason.
    std::ifstream in(std::string(CORVANE_DEMO_DIR) + "/DATA/DDE/engine.dde", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << "the demo stages DATA/DDE/engine.dde";
    ASSERT_EQ(LoadAndLink(text.str()), 1) << TakeMessages();
    CDDE_TypeDef* type = Template("EmitterDef");
    ASSERT_NE(type, nullptr);
    const CDDE_Layout* layout = type->m_layout.get();
    ASSERT_NE(layout, nullptr);
    // Ties the definition's size to the reader's constant, so a field added on one side alone
    // fails here.
    EXPECT_EQ(layout->GetSize(), kEmitterDefSize);
    // The samples lie on both sides of the texture field and run to the end: update_rate at 214
    // takes four bytes and closes the record at 218.
    const struct {
        const char* name;
        int offset;
    } fields[] = {{"range_max_z", 56}, {"texture", kEmitterDefTextureOffset}, {"frame_mode", 68}, {"last_row", 75},
                  {"flags", 184},      {"duration", 186},                   {"max_particles", 204},
                  {"update_rate", 214}};
    for (const auto& f : fields) {
        const CDDE_Layout::t_field* field = layout->FindField(f.name);
        // Fatal, because the next line dereferences the field.
        ASSERT_NE(field, nullptr) << f.name;
        EXPECT_EQ(field->offset, f.offset) << f.name;
    }

    std::vector<uint8_t> record(size_t(layout->GetSize()));
    // Fills in the definition's defaults, which the checks below expect. The instance has to be
    // ended with DestroyInstance before the vector goes, since the vector frees nothing but its
    // own bytes.
    layout->InitInstance(record.data());
    DDESetString(record.data() + kEmitterDefTextureOffset, "DATA\\TEXTURES\\spark.tga");
    EmitterDef def;
    ASSERT_EQ(ReadEmitterDef(record.data(), layout->GetSize(), &def), 1);
    // The texture is a string in the record and is fetched by a call of its own after the plain
    // fields.
    def.texture = ReadEmitterTexture(record.data());
    EXPECT_STREQ(def.texture.GetText(), "DATA\\TEXTURES\\spark.tga");
    EXPECT_EQ(def.cone_axis, 1);
    EXPECT_EQ(def.color_start, 0xFFFFFFFFu);
    EXPECT_EQ(def.src_blend, 4);
    EXPECT_EQ(def.dst_blend, 5);
    EXPECT_EQ(def.emit_count, 10);
    EXPECT_EQ(def.max_particles, 100);
    EXPECT_EQ(def.fade_out, 0.8f);
    EXPECT_EQ(def.update_rate, 30.0f);
    layout->DestroyInstance(record.data());
}

// ---- domains and creation ----

TEST(EmissionDomainTest, SamplesLieInTheirDomains)
{
    // One definition is reused for three domains, so each must keep its kind from the moment it
    // was created, although domain_type changes afterwards.
    EmitterDef def;
    def.box_size = Vec3(2.0f, 4.0f, 6.0f);
    def.sphere_radius = 2.0f;
    def.domain_type = EMITTER_DOMAIN_BOX;
    auto box = CreateEmissionDomain(def);
    def.domain_type = EMITTER_DOMAIN_SPHERE;
    auto sphere = CreateEmissionDomain(def);
    def.domain_type = EMITTER_DOMAIN_POINT;
    auto point = CreateEmissionDomain(def);
    ASSERT_TRUE(box && sphere && point);
    EXPECT_EQ(box->Kind(), EmissionDomain::KIND_BOX);
    EXPECT_EQ(sphere->Kind(), EmissionDomain::KIND_SPHERE);
    EXPECT_EQ(point->Kind(), EmissionDomain::KIND_POINT);
    def.domain_type = 3;
    EXPECT_EQ(CreateEmissionDomain(def), nullptr);

    // The samples are random, so each bound is checked over many draws.
    for (int i = 0; i < 200; ++i) {
        Vec3 p, d;
        // Box: the upper half of x, all of y, the centre plane of z.
        box->Sample(Vec3(0.5f, 0.0f, 0.5f), Vec3(1.0f, 1.0f, 0.5f), &p, &d);
        // A fraction f along an axis maps to (f - 0.5) * size: 0.5 to 1 of size 2 gives 0 to 1, 0
        // to 1 of size 4 gives -2 to 2, and a fixed 0.5 gives 0.
        EXPECT_TRUE(p.x >= 0.0f && p.x <= 1.0f) << p.x;
        EXPECT_TRUE(p.y >= -2.0f && p.y <= 2.0f) << p.y;
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_EQ(d.y, 1.0f);
        // Sphere: on the surface, the direction the unit point.
        sphere->Sample(Vec3(0.0f, 0.0f, 0.5f), Vec3(0.0f, 0.0f, 1.0f), &p, &d);
        EXPECT_NEAR(Vec3Length(p), 2.0f, 1e-4f);
        EXPECT_NEAR(d.x * 2.0f, p.x, 1e-4f);
        // The z range starts at 0.5 and the radius is 2, so a point stays at least 0.5 * 2 = 1
        // away from the y axis; the small allowance covers rounding.
        EXPECT_GE(std::hypot(p.x, p.z), 1.0f - 1e-5f);
        // Point: (j, j, j) with j below 0.05.
        point->Sample(Vec3(), Vec3(), &p, &d);
        EXPECT_TRUE(p.x >= 0.0f && p.x < 0.05f && p.x == p.y && p.y == p.z);
    }
}

TEST_F(EmitterTest, NewParticleTakesTheTransformOffsetColoursAndRotation)
{
    EmitterDef def = QuietDef();
    def.offset = Vec3(1.0f, 0.0f, 0.0f);
    // Equal minimum and maximum take the chance out of the draw, so the results can be checked
    // exactly.
    def.speed_min = def.speed_max = 2.0f;
    def.rot_min = def.rot_max = 90.0f;
    def.spin_min = def.spin_max = 180.0f;
    def.color_start = 0x11223344u;
    def.alpha_start = 1.0f;
    def.color_end = 0xFF223344u;
    def.alpha_end = 0.0f;
    def.life_min = def.life_max = 3.0f;
    CParticleEmitter emitter = Make(def);
    // A quarter turn about z, then a move to (10, 0, 0).
    Matrix44 m = Identity();
    // The translation sits in element 3 and the upper rows turn (x, y) into (-y, x), so a point
    // ends at (10 - y, x).
    m.m[0] = 0.0f, m.m[1] = -1.0f, m.m[4] = 1.0f, m.m[5] = 0.0f, m.m[3] = 10.0f;

    Particle p = emitter.CreateParticle(Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), 7.0f, m);
    EXPECT_NEAR(p.position.x, 9.0f, 1e-6f);  // M (0,1,0) = (9,0,0), plus R (1,0,0) = (0,1,0)
    EXPECT_NEAR(p.position.y, 1.0f, 1e-6f);
    // A velocity is turned but not moved: the translation of 10 must not show up here.
    EXPECT_NEAR(p.velocity.x, -2.0f, 1e-6f);  // R (0,1,0) * 2
    EXPECT_EQ(p.birth_time, 7.0f);
    EXPECT_EQ(p.life, 3.0f);
    EXPECT_NEAR(p.rot_start, 1.5707964f, 1e-6f);
    // The spin is the whole turn over the life, not a rate: 90 + 180 = 270 degrees. Multiplied by
    // the life of 3 it would be 630.
    EXPECT_NEAR(p.rot_end, 3.0f * 1.5707964f, 1e-5f);
    // The alpha value replaces the top byte and leaves the colour bytes alone: 1.0 turns 0x11 into
    // 0xFF, and 0.0 turns 0xFF into 0x00.
    EXPECT_EQ(p.color_start, 0xFF223344u);
    EXPECT_EQ(p.color_end, 0x00223344u);
}

TEST_F(EmitterTest, DirectionModes)
{
    EmitterDef def = QuietDef();
    def.speed_min = def.speed_max = 1.0f;
    def.cone_angle = 10.0f;
    // A unit vector within 10 degrees of the axis has a component along it of at least this
    // cosine, about 0.985.
    const float cos10 = std::cos(10.0f * 3.1415927f / 180.0f);
    for (int i = 0; i < 100; ++i) {
        def.dir_mode = 2;
        // Axis 2 is z, while the domain's direction passed in is y, so a result near z shows that
        // the cone replaces the domain's direction.
        def.cone_axis = 2;
        Particle cone = Make(def).CreateParticle(Vec3(), Vec3(0.0f, 1.0f, 0.0f), 0.0f, m_identity);
        EXPECT_GE(cone.velocity.z, cos10 - 1e-5f);
        EXPECT_NEAR(Vec3Length(cone.velocity), 1.0f, 1e-5f);
        def.dir_mode = 1;
        Particle random = Make(def).CreateParticle(Vec3(), Vec3(0.0f, 1.0f, 0.0f), 0.0f, m_identity);
        // A random direction can be anything, so only its length can be checked: the speed of 1.
        EXPECT_NEAR(Vec3Length(random.velocity), 1.0f, 1e-5f);
        // An axis or a mode out of range takes the domain's direction.
        for (int mode_axis : {7, -1}) {
            def.dir_mode = 2;
            def.cone_axis = mode_axis;
            EXPECT_EQ(Make(def).CreateParticle(Vec3(), Vec3(0.0f, 1.0f, 0.0f), 0.0f, m_identity).velocity.y, 1.0f);
            def.dir_mode = mode_axis;
            EXPECT_EQ(Make(def).CreateParticle(Vec3(), Vec3(0.0f, 1.0f, 0.0f), 0.0f, m_identity).velocity.y, 1.0f);
        }
    }
}

TEST_F(EmitterTest, RandomCellStaysInTheGridAndOtherModesTakeTheFirst)
{
    EmitterDef def = QuietDef();
    // First and last are both included, so columns 1 to 3 make three and rows 0 to 1 make two.
    def.first_col = 1, def.last_col = 3;  // 3 columns
    def.first_row = 0, def.last_row = 1;  // 2 rows
    def.frame_mode = 1;
    for (int i = 0; i < 100; ++i) {
        Particle p = Make(def).CreateParticle(Vec3(), Vec3(), 0.0f, m_identity);
        EXPECT_EQ(p.cell_scale_u, 1.0f / 3.0f);
        EXPECT_EQ(p.cell_scale_v, 0.5f);
        // The offset is the column number times the scale: columns 1 to 3 give 1/3 to 1, and rows
        // 0 and 1 give 0 or 0.5.
        EXPECT_TRUE(p.cell_offset_u >= 1.0f / 3.0f && p.cell_offset_u <= 1.0f) << p.cell_offset_u;
        EXPECT_TRUE(p.cell_offset_v == 0.0f || p.cell_offset_v == 0.5f);
    }
    // Mode 5 is unknown and has to behave like mode 0: the first cell of the range, whose column 1
    // gives the offset 1/3.
    for (int mode : {0, 5}) {
        def.frame_mode = mode;
        Particle p = Make(def).CreateParticle(Vec3(), Vec3(), 0.0f, m_identity);
        EXPECT_EQ(p.cell_offset_u, 1.0f / 3.0f);
        EXPECT_EQ(p.cell_offset_v, 0.0f);
        EXPECT_EQ(p.cell, 0);
    }
}

// ---- the step ----

TEST_F(EmitterTest, StepsAtTheUpdateRateWithTheirOwnTime)
{
    EmitterDef def = QuietDef();
    def.update_rate = 10.0f;
    CParticleEmitter emitter = Make(def);
    m_list.Add(Moving(Vec3(1.0f, 0.0f, 0.0f)));
    // Frames of 0.05 s: the first steps at once (dt 0), then every second frame with dt 0.1;
    // after a pause the step takes 0.2 s.
    const struct {
        float now;
        float x;
        float last_step;
    } frames[] = {{0.0f, 0.0f, 0.0f},  {0.05f, 0.0f, 0.0f}, {0.1f, 0.1f, 0.1f},
                  {0.15f, 0.1f, 0.1f}, {0.2f, 0.2f, 0.2f},  {0.7f, 0.4f, 0.7f}};
    // At one unit per second, x is the sum of the step lengths. At 0.7 the gap since the last step
    // is 0.5 s but only 0.2 s is applied, so x goes from 0.2 to 0.4. The step time still moves to
    // 0.7, so the rest of the gap is not made up later.
    for (const auto& f : frames) {
        t_particle_box box;
        emitter.Advance(f.now, 0.0f, m_identity, m_list, &box);
        EXPECT_NEAR(First().position.x, f.x, 1e-6f) << f.now;
        EXPECT_EQ(emitter.GetLastStepTime(), f.last_step) << f.now;
        // Skipped or not, the system box holds the particle ± half its size at death.
        EXPECT_NEAR(box.min.x, First().position.x - 1.0f, 1e-6f) << f.now;
        EXPECT_NEAR(box.max.y, 1.0f, 1e-6f) << f.now;
    }
}

TEST_F(EmitterTest, UpdateRateOfZeroOrBelowStepsEveryFrame)
{
    // NaN compares false with everything, so it needs the same result as a rate of zero and must
    // not stop the emitter from stepping.
    for (float rate : {0.0f, -5.0f, kNaN}) {
        EmitterDef def = QuietDef();
        def.update_rate = rate;
        CParticleEmitter emitter = Make(def);
        // The times lie only 0.01 s apart, so a leftover interval longer than that would show as a
        // skipped step.
        for (float now : {1.0f, 1.01f, 1.02f}) {
            t_particle_box box;
            emitter.Advance(now, 0.0f, m_identity, m_list, &box);
            EXPECT_EQ(emitter.GetLastStepTime(), now) << rate;
        }
    }
}

TEST_F(EmitterTest, DeathComesPastTheLifeOrAtOnceForNoLife)
{
    const struct {
        uint16_t flags;
        float life;
        float age;
        bool alive;
    } cases[] = {
        {0, 1.0f, 1.0f, true},     {0, 1.0f, 1.01f, false},
        {EMITTER_LONG_LIFE, 1.0f, 1.5f, true}, {EMITTER_LONG_LIFE, 1.0f, 1.51f, false},
        {0, 0.0f, 0.0f, false},    {0, -1.0f, 0.0f, false}, {0, kNaN, 0.0f, false},
    };
    // The comparison is strict: at an age equal to the limit the particle lives. The flag
    // stretches the limit to 1.5 times the life, so 1.5 survives and 1.51 does not. A life of
    // zero, below zero or NaN ends at the first step.
    for (const auto& c : cases) {
        EmitterDef def = QuietDef();
        def.flags = c.flags;
        CParticleEmitter emitter = Make(def);
        m_list.Add(Moving(Vec3(), c.life, 0.0f));
        // A step length of 0 keeps motion out of the test; the time alone decides the age.
        EXPECT_EQ(emitter.Step(c.age, 0.0f, 1, 0.0f, m_identity, m_list), 1);
        EXPECT_EQ(m_list.Count(), c.alive ? 1 : 0) << c.flags << " life " << c.life << " age " << c.age;
        // The particle left over from this case would otherwise be counted in the next one.
        m_list.Clear();
    }
}

TEST_F(EmitterTest, VelocityTakesAccelerationSpeedLimitAndDragPerStep)
{
    EmitterDef def = QuietDef();
    def.drag = 0.1f;
    CParticleEmitter emitter = Make(def);
    m_list.Add(Moving(Vec3(10.0f, 0.0f, 0.0f)));
    // Drag takes 10% at every step whatever its length.
    emitter.Step(0.1f, 0.05f, 0, 0.0f, m_identity, m_list);
    EXPECT_NEAR(First().velocity.x, 9.0f, 1e-5f);
    // The particle moves with its velocity from before the drag: 10 * 0.05 = 0.5, where the
    // reduced velocity would give 0.45.
    EXPECT_NEAR(First().position.x, 0.5f, 1e-6f);
    emitter.Step(0.3f, 0.2f, 0, 0.0f, m_identity, m_list);
    // This step is four times as long as the first, yet the drag is again one tenth: 9 * 0.9 =
    // 8.1.
    EXPECT_NEAR(First().velocity.x, 8.1f, 1e-5f);

    EmitterDef limited = QuietDef();
    limited.max_speed = 5.0f;
    // Over a step of 0.4 s this adds -4 to the y velocity, which brings the speed to exactly 5
    // after the first step and to about 8.5, before limiting, in the second.
    limited.acceleration = Vec3(0.0f, -10.0f, 0.0f);
    CParticleEmitter capped = Make(limited);
    // The particle left from the drag part is reused with a new velocity; its position no longer
    // matters.
    First().velocity = Vec3(3.0f, 0.0f, 0.0f);
    capped.Step(0.4f, 0.4f, 0, 0.0f, m_identity, m_list);  // (3, -4): speed 5, at the limit
    EXPECT_NEAR(First().velocity.x, 3.0f, 1e-5f);
    EXPECT_NEAR(First().velocity.y, -4.0f, 1e-5f);
    capped.Step(0.8f, 0.4f, 0, 0.0f, m_identity, m_list);  // (3, -8) held to speed 5
    EXPECT_NEAR(Vec3Length(First().velocity), 5.0f, 1e-5f);
}

TEST_F(EmitterTest, CellsAnimateOverTheGridAndHoldTheLastWithTheFlag)
{
    EmitterDef def = QuietDef();
    def.last_col = 3;  // 4 columns
    def.last_row = 1;  // 2 rows
    def.frame_rate = 8.0f;
    CParticleEmitter running = Make(def);
    m_list.Add(Moving(Vec3()));
    running.Step(0.5f, 0.0f, 1, 0.0f, m_identity, m_list);
    // 0.5 s at 8 frames per second is frame 4. With four columns that is column 0 of row 1, hence
    // the offsets 0 and 0.5.
    EXPECT_EQ(First().cell, 4);
    EXPECT_EQ(First().cell_offset_u, 0.0f);
    EXPECT_EQ(First().cell_offset_v, 0.5f);
    EXPECT_EQ(First().cell_scale_u, 0.25f);
    EXPECT_EQ(First().cell_scale_v, 0.5f);
    // Past the last cell the row keeps growing.
    running.Step(1.25f, 0.0f, 1, 0.0f, m_identity, m_list);
    // 1.25 s gives frame 10. The cell wraps over the 8 cells to 2 and the column is 10 mod 4 = 2,
    // but the row is 10 / 4 = 2 without wrapping, so the v offset is 2 * 0.5 = 1.
    EXPECT_EQ(First().cell, 2);
    EXPECT_EQ(First().cell_offset_u, 0.5f);
    EXPECT_EQ(First().cell_offset_v, 1.0f);

    def.flags = EMITTER_HOLD_LAST;
    CParticleEmitter holding = Make(def);
    // 0.875 s lands exactly on frame 7, the last. The other ages would give frames 10 and 400 and
    // are held at 7, column 3 of row 1.
    for (float age : {0.875f, 1.25f, 50.0f}) {
        holding.Step(age, 0.0f, 1, 0.0f, m_identity, m_list);
        EXPECT_EQ(First().cell, 7) << age;
        EXPECT_EQ(First().cell_offset_u, 0.75f) << age;
        EXPECT_EQ(First().cell_offset_v, 0.5f) << age;
    }
}

TEST_F(EmitterTest, BurstStopsPastTheLimitSoAFullListReachesLimitPlusOne)
{
    EmitterDef def = QuietDef();
    def.max_particles = 10;
    def.emit_count = 4;
    CParticleEmitter emitter = Make(def);
    for (int i = 0; i < 9; ++i)
        m_list.Add(Moving(Vec3()));
    emitter.Burst(1.0f, m_identity, m_list);
    // The count is compared before each particle is added, and a count equal to the limit still
    // passes: 9 becomes 10, then 11, and the last two of the four are dropped.
    EXPECT_EQ(m_list.Count(), 11);
    EXPECT_EQ(emitter.HasEmitted(), 1);
}

TEST_F(EmitterTest, ContinuousEmitterEndsWithItsDurationWhileParticlesLive)
{
    EmitterDef def = QuietDef();
    def.emission_mode = 0;
    def.duration = 2.0f;
    def.emit_period = 0.55f;  // clear of the frame times' rounding
    def.emit_count = 1;
    CParticleEmitter emitter = Make(def);
    // A start other than zero shows that the duration is measured from the start time and not from
    // time zero.
    const float start = 10.0f;
    std::vector<float> emitted_at;
    for (int frame = 0; frame <= 30; ++frame) {
        const float now = start + float(frame) * 0.1f;
        const int before = m_list.Count();
        t_particle_box box;
        emitter.Advance(now, start, m_identity, m_list, &box);
        // Comparing counts detects an emission because no particle dies in these three seconds.
        if (m_list.Count() > before)
            emitted_at.push_back(now - start);
        // The end is strictly past the duration and does not wait for the particles, which live on
        // for the rest of their 100 seconds.
        EXPECT_EQ(emitter.IsFinished(now, start, m_list), now - start > 2.0f) << now;
    }
    // The frames are 0.1 s apart, so a period of 0.55 s is met on every sixth frame: 0, 0.6, 1.2
    // and 1.8. The next would fall at 2.4, past the duration.
    ASSERT_EQ(emitted_at.size(), 4u);
    EXPECT_NEAR(emitted_at.back(), 1.8f, 1e-4f);
    EXPECT_EQ(m_list.Count(), 4);  // finished, its particles still alive
}

TEST_F(EmitterTest, SingleBurstEndsWhenItsParticlesHaveDied)
{
    EmitterDef def = QuietDef();
    def.emit_count = 3;
    def.life_min = def.life_max = 1.0f;
    CParticleEmitter emitter = Make(def);
    // The list is empty here too, but before the first burst that must not count as finished.
    EXPECT_EQ(emitter.IsFinished(5.0f, 5.0f, m_list), 0);
    t_particle_box box;
    emitter.Advance(5.0f, 5.0f, m_identity, m_list, &box);
    EXPECT_EQ(m_list.Count(), 3);
    emitter.Advance(5.5f, 5.0f, m_identity, m_list, &box);
    EXPECT_EQ(m_list.Count(), 3);  // one burst only
    EXPECT_EQ(emitter.IsFinished(5.5f, 5.0f, m_list), 0);
    // The particles are now 1.2 s old, past their life of 1.
    emitter.Advance(6.2f, 5.0f, m_identity, m_list, &box);
    EXPECT_EQ(m_list.Count(), 0);
    // A single burst is over once it has been emitted and the list is empty again; the 5.5 s check
    // shows that living particles hold the end back.
    EXPECT_EQ(emitter.IsFinished(6.2f, 5.0f, m_list), 1);

    // Restart lets it burst again.
    emitter.Restart();
    emitter.Advance(6.3f, 5.0f, m_identity, m_list, &box);
    EXPECT_EQ(m_list.Count(), 3);
}

TEST_F(EmitterTest, ModelDomainWithoutObjectBurstsNothing)
{
    EmitterDef def = QuietDef();
    def.domain_type = EMITTER_DOMAIN_MODEL;
    def.emit_count = 3;
    CParticleEmitter emitter = Make(def);
    EXPECT_EQ(emitter.GetDomain()->Attach(nullptr), 0);
    emitter.Burst(1.0f, m_identity, m_list);
    EXPECT_EQ(m_list.Count(), 0);
    // A burst that made no particle does not count as emitted.
    EXPECT_EQ(emitter.HasEmitted(), 0);
}

TEST_F(EmitterTest, NonFiniteValuesNeverReachTheListOrTheBox)
{
    // A NaN offset puts the particle nowhere: it is not added. A NaN speed moves it nowhere at its
    // first step: it is removed then. A particle already at NaN is removed.
    EmitterDef def = QuietDef();
    def.emission_mode = 2;
    def.emit_count = 2;
    def.offset = Vec3(kNaN, 0.0f, 0.0f);
    CParticleEmitter nowhere = Make(def);
    t_particle_box box;
    nowhere.Advance(1.0f, 0.0f, m_identity, m_list, &box);
    EXPECT_EQ(m_list.Count(), 0);

    def.offset = Vec3();
    def.speed_min = def.speed_max = kNaN;
    // Long enough to keep the second Advance, 0.1 s later, from emitting again, which would refill
    // the list that is expected to be empty.
    def.emit_period = 10.0f;
    CParticleEmitter drifting = Make(def);
    drifting.Advance(20.0f, 0.0f, m_identity, m_list, &box);
    EXPECT_EQ(m_list.Count(), 2);
    // The particle is added with a finite position and spoiled through the returned pointer, so
    // that a NaN position is in the list when the next step runs.
    m_list.Add(Moving(Vec3()))->position = Vec3(0.0f, kNaN, 0.0f);
    t_particle_box next;
    drifting.Advance(20.1f, 0.0f, m_identity, m_list, &next);
    EXPECT_EQ(m_list.Count(), 0);
    // The removed particles must not have touched either box, including the one filled on the
    // frame they were emitted.
    for (const t_particle_box* b : {&box, &next}) {
        EXPECT_TRUE(std::isfinite(b->min.x) && std::isfinite(b->max.y) && std::isfinite(b->max.z));
    }
}

// ---- building ----

// Records every Error line.
class CErrorLog : public CBaseObject {
public:
    void Error(const char* format, ...) override
    {
        char line[512];
        va_list args;
        va_start(args, format);
        // The size bounds the write: a line longer than the buffer is cut off and still ends in a
        // null character.
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        m_lines.emplace_back(line);
    }
    std::vector<std::string> m_lines;
};

TEST(EmitterBuildTest, ReportsShortRecordsZeroDurationsAndUnsupportedDomains)
{
    ParticlePool pool;
    ParticleList list;
    std::vector<uint8_t> record(kEmitterDefSize, 0);
    CErrorLog log;
    // No record at all gives no emitter and no error line, unlike a record that is there but too
    // short.
    EXPECT_EQ(BuildParticleEmitter(log, 0, nullptr, 0, "fx", "muzzle"), nullptr);
    EXPECT_TRUE(log.m_lines.empty());

    // Four bytes short of 218 gives the 214 in the expected message.
    EXPECT_EQ(BuildParticleEmitter(log, 1, record.data(), kEmitterDefSize - 4, "fx", "muzzle"), nullptr);
    ASSERT_EQ(log.m_lines.size(), 1u);
    EXPECT_EQ(log.m_lines[0], "Particle system \"fx\"::emitter#1(muzzle): emitter record of 214 bytes, 218 expected");

    // All zero: a continuous point emitter without duration.
    log.m_lines.clear();
    // The missing name must come out as empty brackets in the message. The zero duration is
    // reported, but the emitter is still built.
    auto zero = BuildParticleEmitter(log, 2, record.data(), kEmitterDefSize, "fx", nullptr);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->HasZeroDuration(), 1);
    ASSERT_EQ(log.m_lines.size(), 1u);
    EXPECT_EQ(log.m_lines[0], "Particle system \"fx\"::emitter#2(): continous emitter with zero life time");

    EmitterDef def = QuietDef();
    def.domain_type = 3;
    def.src_blend = 4;
    def.dst_blend = 5;
    WriteEmitterDef(def, record.data());
    log.m_lines.clear();
    auto unsupported = BuildParticleEmitter(log, 3, record.data(), kEmitterDefSize, "fx", "muzzle");
    // An unsupported domain does not fail the build; the caller gets an emitter whose domain is
    // null.
    ASSERT_NE(unsupported, nullptr);
    EXPECT_EQ(unsupported->GetDomain(), nullptr);
    ASSERT_EQ(log.m_lines.size(), 1u);
    EXPECT_EQ(log.m_lines[0], "Particle system \"fx\"::emitter#3(muzzle): emitter domain type not supported");
    // Without domain it neither steps nor ends.
    list.Add(Moving(Vec3()));
    t_particle_box box;
    unsupported->Advance(1.0f, 0.0f, Identity(), list, &box);
    // -1 is the step time of an emitter that has not stepped yet.
    EXPECT_EQ(unsupported->GetLastStepTime(), -1.0f);
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(unsupported->IsFinished(100.0f, 0.0f, list), 0);

    // The batch key mixes the blend factors and the texture handle.
    unsupported->SetTexture(7);
    // The hashes of 4, 5 and 7 are joined by exclusive or, so the order in which the three are
    // mixed makes no difference.
    EXPECT_EQ(unsupported->GetBatchKey(), WangHash32(4) ^ WangHash32(5) ^ WangHash32(7));
}

}  // namespace
}  // namespace geometry_test
