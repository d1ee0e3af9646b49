// The look-at and aim texts of characters: what a valid text writes into the
// record, which texts fail, and that a failed parse changes nothing.
#include "cine_fixture.h"

#include "cinematics/characters/aim_params.h"
#include "scene/graph/scene.h"
#include "scene/object/helper_object.h"

#include <memory>
#include <string>

namespace cine_test {
namespace {

// Gives each test one scene object for the texts to name, and one record that keeps its values
// from one Parse to the next, so a test can look for what a later text left alone.
class AimParamsTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        m_crate = AddHelper("crate");
    }
    void TearDown() override
    {
        // The crate is dropped before the base fixture takes its world down.
        Drop(m_crate);
        CineTest::TearDown();
    }
    int Parse(int32_t form, const char* text) { return ParseAimParams(form, text, &m_world->Scene(), &m_state); }

    std::unique_ptr<CHelperObject> m_crate;
    WalkerAimState m_state;
};

TEST_F(AimParamsTest, SixPartLookAtNamesTheObjectWithEvenWeights)
{
    // The parts are the enable number, the quoted object name, the point's x, y and z, and the
    // time: here z is 1.7 and the time 0.5.
    ASSERT_EQ(Parse(AIM_FORM_LOOK_AT, "1, \"crate\", 0, 0, 1.7, 0.5"), 1);
    EXPECT_EQ(m_state.m_enable[AIM_FORM_LOOK_AT], 1);
    EXPECT_EQ(m_state.GetObject(AIM_FORM_LOOK_AT), m_crate.get());
    EXPECT_EQ(m_state.m_point[AIM_FORM_LOOK_AT].z, 1.7f);
    EXPECT_EQ(m_state.m_time[AIM_FORM_LOOK_AT], 0.5f);
    for (float weight : m_state.m_look_weights)
        EXPECT_EQ(weight, 0.33f);
    EXPECT_EQ(m_state.m_enable[AIM_FORM_AIM], 0) << "the aim slot is untouched";
}

TEST_F(AimParamsTest, NinePartsGiveTheWeightsOnlyToTheLookAt)
{
    ASSERT_EQ(Parse(AIM_FORM_LOOK_AT, "2,\"crate\",1,2,3,0.25,0.1,0.2,0.7"), 1);
    EXPECT_EQ(m_state.m_enable[AIM_FORM_LOOK_AT], 2);
    EXPECT_EQ(m_state.m_look_weights[0], 0.1f);
    EXPECT_EQ(m_state.m_look_weights[2], 0.7f);

    // Nine parts are valid for the aim form too, but its last three are dropped: the 9s appear
    // nowhere in the record.
    ASSERT_EQ(Parse(AIM_FORM_AIM, "1,\"crate\",4,5,6,2,9,9,9"), 1);
    EXPECT_EQ(m_state.m_point[AIM_FORM_AIM].x, 4.0f);
    EXPECT_EQ(m_state.m_time[AIM_FORM_AIM], 2.0f);
    EXPECT_EQ(m_state.m_look_weights[0], 0.1f) << "an aim text never writes the look-at weights";

    ASSERT_EQ(Parse(AIM_FORM_LOOK_AT, "1,\"crate\",0,0,0,0,0.5,0.5"), 1);
    EXPECT_EQ(m_state.m_look_weights[0], 0.33f) << "eight parts are not nine: even weights";
}

TEST_F(AimParamsTest, ZeroDisablesWhateverFollows)
{
    ASSERT_EQ(Parse(AIM_FORM_AIM, "1,\"crate\",0,0,0,1"), 1);
    // A zero settles the result before the other parts are checked: "0,garbage" has only two parts
    // and would fail with an enable of 1.
    for (const char* text : {"0", " 0 ", "0,garbage", "0,\"crate\",1,2,3,4"}) {
        // No text here sets 5, so the 0 found afterwards must come from this parse and not from
        // the pass before.
        m_state.m_enable[AIM_FORM_AIM] = 5;
        EXPECT_EQ(Parse(AIM_FORM_AIM, text), 1) << text;
        EXPECT_EQ(m_state.m_enable[AIM_FORM_AIM], 0) << text;
    }
}

TEST_F(AimParamsTest, AMissingObjectIsNoneButTheTextIsValid)
{
    // Split at the inner comma, this text would have seven parts and a name with an open quote. An
    // unknown name clears the object, while the point is still written.
    ASSERT_EQ(Parse(AIM_FORM_AIM, "1,\"nobody, really\",1,2,3,4"), 1) << "a comma inside the quotes does not split";
    EXPECT_EQ(m_state.GetObject(AIM_FORM_AIM), nullptr);
    EXPECT_EQ(m_state.m_point[AIM_FORM_AIM].y, 2.0f);
}

TEST_F(AimParamsTest, InvalidTextsChangeNothing)
{
    ASSERT_EQ(Parse(AIM_FORM_LOOK_AT, "1,\"crate\",1,2,3,4"), 1);
    const std::string long_name = "1,\"" + std::string(256, 'n') + "\",0,0,0,0";
    const std::string longest_name = "1,\"" + std::string(255, 'n') + "\",0,0,0,0";
    EXPECT_EQ(Parse(AIM_FORM_LOOK_AT, longest_name.c_str()), 1) << "255 characters are short enough";
    // The text with the longest name was valid, so it replaced the object with none and x with 0.
    // The known values must be written again before the loop can compare against them.
    ASSERT_EQ(Parse(AIM_FORM_LOOK_AT, "1,\"crate\",1,2,3,4"), 1);
    struct t_case {
        const char* what;
        const char* text;
    };
    const t_case cases[] = {
        {"empty", ""},
        {"enable no integer", "yes,\"crate\",1,2,3,4"},
        {"enable with trailing text", "1x,\"crate\",1,2,3,4"},
        {"five parts", "1,\"crate\",1,2,3"},
        {"name without quotes", "1,crate,1,2,3,4"},
        {"name open quote", "1,\"crate,1,2,3,4"},
        {"number no number", "1,\"crate\",1,two,3,4"},
        {"empty number", "1,\"crate\",1,,3,4"},
        {"infinite number", "1,\"crate\",1,inf,3,4"},
        {"weight no number", "1,\"crate\",1,2,3,4,0.1,x,0.3"},
        {"name of 256", long_name.c_str()},
    };
    for (const t_case& c : cases) {
        EXPECT_EQ(Parse(AIM_FORM_LOOK_AT, c.text), 0) << c.what;
        EXPECT_EQ(m_state.m_enable[AIM_FORM_LOOK_AT], 1) << c.what;
        EXPECT_EQ(m_state.GetObject(AIM_FORM_LOOK_AT), m_crate.get()) << c.what;
        EXPECT_EQ(m_state.m_point[AIM_FORM_LOOK_AT].x, 1.0f) << c.what;
    }
    EXPECT_EQ(Parse(AIM_FORM_LOOK_AT, nullptr), 0);
    // "0" is valid for the aim form, as shown above, so the form number 2 alone makes this fail.
    EXPECT_EQ(Parse(2, "0"), 0) << "unknown form";
    // Without a record to write into, even a valid text returns 0.
    EXPECT_EQ(ParseAimParams(AIM_FORM_AIM, "0", nullptr, nullptr), 0);
}

}  // namespace
}  // namespace cine_test
