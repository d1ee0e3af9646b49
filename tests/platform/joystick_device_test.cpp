/*
 * Checks how raw SDL joystick values become the engine's ranges, first through the two conversion
 * functions and then through a whole device. The last test sets values on a virtual SDL controller
 * through its own handle, polls a CJoystickDevice and reads its state, which must fall back to
 * zero once the controller goes.
 */
#include "platform/input/joystick_device.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/sdl/sdl_system.h"

TEST(JoystickDevice, AxisScaleCoversMinusToPlusThousand)
{
    const int16_t in[] = {-32768, -32767, -16384, -17, 0, 16, 16384, 32767};
    // Values round to the nearest whole unit: 16 * 1000 / 32768 is 0.49 and gives 0, while -17
    // gives -0.52 and so -1. Both ends reach the full 1000.
    const int32_t out[] = {-1000, -1000, -500, -1, 0, 0, 500, 1000};
    for (size_t i = 0; i < sizeof(in) / sizeof(in[0]); ++i)
        EXPECT_EQ(ScaleJoystickAxis(in[i]), out[i]) << in[i];
}

TEST(JoystickDevice, HatsBecomePointOfViewAngles)
{
    // Angles are hundredths of a degree clockwise from up; all bits set means centred, since 0 is
    // already up.
    EXPECT_EQ(HatToPov(SDL_HAT_CENTERED), 0xFFFFFFFFu);
    EXPECT_EQ(HatToPov(SDL_HAT_UP), 0u);
    EXPECT_EQ(HatToPov(SDL_HAT_RIGHTUP), 4500u);
    EXPECT_EQ(HatToPov(SDL_HAT_DOWN), 18000u);
    EXPECT_EQ(HatToPov(SDL_HAT_LEFTUP), 31500u);
}

TEST(JoystickDevice, WithoutAControllerEveryQueryAnswersZero)
{
    ASSERT_EQ(InitSdlSubsystems(SDL_INIT_JOYSTICK), 1);
    if (SDL_NumJoysticks() > 0)
        GTEST_SKIP() << "a controller is attached";
    CJoystickDevice joystick;
    EXPECT_EQ(joystick.Open(), 0);
    EXPECT_FALSE(joystick.HasDevice());
    EXPECT_EQ(joystick.Poll(), 0);
    EXPECT_EQ(joystick.GetButtonCount(), 0);
    EXPECT_EQ(joystick.GetState().axes[JOY_AXIS_X], 0);
}

TEST(JoystickDevice, VirtualControllerReadsInTheEngineRanges)
{
    ASSERT_EQ(InitSdlSubsystems(SDL_INIT_JOYSTICK), 1);
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 12, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    ASSERT_NE(handle, nullptr);
    const int16_t values[8] = {32767, -32768, 0, 16384, -16384, 100, 32767, -32768};
    for (int i = 0; i < 8; ++i)
        SDL_JoystickSetVirtualAxis(handle, i, values[i]);
    SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_RIGHT);
    SDL_JoystickSetVirtualButton(handle, 3, SDL_PRESSED);

    CJoystickDevice joystick;
    ASSERT_EQ(joystick.Open(), 1);
    // Of the eight axes the first six become axes and the last two sliders.
    EXPECT_EQ(joystick.GetAxisCount(), 6);
    EXPECT_EQ(joystick.GetSliderCount(), 2);
    EXPECT_EQ(joystick.GetPovCount(), 1);
    EXPECT_EQ(joystick.GetButtonCount(), 12);
    ASSERT_EQ(joystick.Poll(), 1);
    const t_joystick_state& state = joystick.GetState();
    const int32_t expected[6] = {1000, -1000, 0, 500, -500, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(state.axes[i], expected[i]) << "axis " << i;
    EXPECT_EQ(state.sliders[0], 1000);
    EXPECT_EQ(state.sliders[1], -1000);
    EXPECT_EQ(state.pov[0], 9000u);
    EXPECT_EQ(state.pov[1], 0xFFFFFFFFu);
    EXPECT_EQ(state.buttons[3], 0x80);
    EXPECT_EQ(state.buttons[2], 0);

    SDL_JoystickClose(handle);
    SDL_JoystickDetachVirtual(index);
    // Axis X read 1000 before; the failed poll clears it, so a lost controller cannot leave a
    // stick pushed.
    EXPECT_EQ(joystick.Poll(), 0);
    EXPECT_EQ(joystick.GetState().axes[JOY_AXIS_X], 0);
}
