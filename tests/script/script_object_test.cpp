// The export table of script objects.
#include "script_fixture.h"

namespace script_test {
namespace {

int Fire(CScriptObject*, t_script_params*, CScriptValue* result)
{
    result->value.i = 1;
    return 1;
}

int Other(CScriptObject*, t_script_params*, CScriptValue*) { return 1; }

TEST_F(ScriptTest, ExportsAreRegisteredOnceByExactName)
{
    CScriptObject object;
    EXPECT_EQ(object.RegisterExportFunc("Fire", Fire, SV_BOOL, SV_INT, SV_FLOAT, SV_PARAMS_FIXED), 1);
    EXPECT_EQ(object.RegisterExportFunc("Print", Other, SV_BOOL, SV_STRING, SV_PARAMS_VARIADIC), 1);
    EXPECT_EQ(object.RegisterExportFunc("Fire", Other, SV_INT, SV_PARAMS_FIXED), 1);
    EXPECT_EQ(TakeMessages(), "Redefinition of script exported function \"Fire\"\n");

    const int32_t* params = nullptr;
    int32_t count = 0, result = 0, variadic = -1;
    const t_script_export* fire = object.GetExportedFuncHandle2("Fire", &params, &count, &result, &variadic);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->handler, &Fire);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(params[0], SV_INT);
    EXPECT_EQ(params[1], SV_FLOAT);
    EXPECT_EQ(result, SV_BOOL);
    EXPECT_EQ(variadic, 0);
    ASSERT_NE(object.GetExportedFuncHandle2("Print", &params, &count, &result, &variadic), nullptr);
    EXPECT_EQ(variadic, 1);
    EXPECT_EQ(object.GetExportedFuncHandle("fire"), nullptr);
    EXPECT_STREQ(object.GetRTTI()->GetName(), "CScriptObject");
}

TEST_F(ScriptTest, ScriptValuesOwnOnlyCustomValues)
{
    CCustTypeVector vector;
    vector.x = 2.0f;
    CScriptValue copy(&vector, 1);
    ASSERT_EQ(copy.type, SV_CUSTOM);
    ASSERT_NE(copy.value.custom, &vector);
    EXPECT_EQ(static_cast<CCustTypeVector*>(copy.value.custom)->x, 2.0f);
    CScriptValue handle(&vector, 0);
    EXPECT_EQ(handle.type, SV_HANDLE);
    EXPECT_EQ(handle.value.handle, &vector);
    EXPECT_EQ(CScriptValue().type, SV_NONE);
}

}  // namespace
}  // namespace script_test
