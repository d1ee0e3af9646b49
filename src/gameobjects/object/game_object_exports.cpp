// The script functions every game object exports. Handlers always report
// the call as handled: failures show in the result and the log.
#include "gameobjects/object/game_object.h"

#include "core/server/engine_core.h"
#include "gameobjects/object/game_object_scene_exports.h"
#include "render/rend_device.h"

#include "foundation/geometry/bounding_types.h"
#include "foundation/kernel/debug_output.h"
#include "game/base/game_base.h"
#include "scene/object/scene_object.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <iterator>

namespace {

// The cast is unchecked. It holds because these handlers are registered from
// CGameObject::RegisterGameObjectExports, so the object they receive is a CGameObject.
CGameObject* Self(CScriptObject* object) { return static_cast<CGameObject*>(object); }

// The world matrix's column of the component functions ("Pos" the translation, 3); index 0-2.
int ComponentOf(CScriptObject* object, t_script_params* params, const char* name, int column, CScriptValue* result)
{
    // Zero is set first and stays the answer for a parameter of the wrong type or an index outside
    // 0 to 2. A script cannot tell that from a real zero component.
    result->value.f = 0.0f;
    if (!ScriptParamIs(object, params, 0, SV_INT, name))
        return 1;
    const int32_t i = params->values[0].value.i;
    if (i < 0 || i > 2)
        return 1;
    const Vec3 v = Self(object)->GetWorldMatrix().GetColumn(column);
    // For example Pos(1) comes here with column 3 and i = 1 and returns the y of the world
    // translation.
    result->value.f = i == 0 ? v.x : i == 1 ? v.y : v.z;
    return 1;
}

int ExportTHIS(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.handle = object;
    return 1;
}

int ExportPlayVSound(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* name = params->values[0].value.s;
    // A null name gives 0 without reaching PlayVSound.
    result->value.i = name && Self(object)->PlayVSound(name) ? 1 : 0;
    return 1;
}

int ExportRTTI(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.i = Self(object)->RTTI();
    return 1;
}

int ExportGameRTTI(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.i = Self(object)->GameRTTI();
    return 1;
}

int ExportGetClassId(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.s = Self(object)->GetClassId();
    return 1;
}

int ExportFindGameObject(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // The lookup yields the interface, while scripts work with object handles, so GetObject
    // converts it. An unknown id gives a null handle.
    CGameSimObjectIface* found = Self(object)->FindGameObjectById(params->values[0].value.s);
    result->value.handle = found ? found->GetObject() : nullptr;
    return 1;
}

int ExportExecuteScriptFunction(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = Self(object)->ExecuteScriptFunction(params->values[0].value.s, params->values[1].value.s);
    return 1;
}

int ExportClassifyWhichSide(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // The handle may point to an object of another class. The cast then gives null and
    // ClassifyWhichSide answers 0, the same value as for an object lying on the plane.
    auto* other = dynamic_cast<CGameObject*>(static_cast<CBaseObject*>(params->values[0].value.handle));
    result->value.i = Self(object)->ClassifyWhichSide(other, params->values[1].value.i);
    return 1;
}

// Calls a function by name in another object, along one of two routes: the id "game" reaches the
// game's exported functions, any other id reaches the script functions of the game object found
// under it. The result says only whether the call was made; what the called function answers is
// dropped.
int ExportRPCCall(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameObject* self = Self(object);
    result->value.i = 0;
    const float now = self->GetCurrentTime();
    // The export is registered as variadic, so count and types have to be checked here before the
    // values are read. A null id is refused, while a null function name becomes "" below and goes
    // through the ordinary lookup.
    if (params->count < 2 || params->values[0].type != SV_STRING || params->values[1].type != SV_STRING ||
        !params->values[0].value.s) {
        self->Error("%.3f: \"%s\": S_RPC_Call(): param(0) must be STRING(object_id), param(1) must be STRING(func_id)",
                    double(now), self->GetName());
        return 1;
    }
    const char* id = params->values[0].value.s;
    const char* function = params->values[1].value.s ? params->values[1].value.s : "";
    CGameBase* game = self->GetGameBase();
    // The word "game" is taken before the object lookup, so a game object with that id cannot be
    // reached through this function.
    if (std::strcmp(id, "game") == 0) {
        const t_script_export* record = game ? game->GetExportedFuncHandle(function) : nullptr;
        if (!record) {
            self->Error("%.3f: \"%s\" : S_RPC_Call(): no func \"%s\" in object \"%s\"", double(now), self->GetName(),
                        function, id);
            return 1;
        }
        CScriptValue answer;
        // The full parameter list is passed on, the id and function name still in front; the 2
        // matches those two leading entries. The script route below passes the same number.
        game->ExecExportedFunc(record, params, &answer, 2);
        result->value.i = 1;
        return 1;
    }
    CGameSimObjectIface* target = self->FindGameObjectById(id);
    // An object that exists but has no script object is reported as not found too.
    CScriptObject* script = target ? target->GetScriptObject() : nullptr;
    if (!script) {
        self->Error("%.3f: \"%s\": S_RPC_Call(): object \"%s\" not found", double(now), self->GetName(), id);
        return 1;
    }
    // This looks for a function in the target's script, not for an exported one as on the game
    // route.
    CScriptBlock* block = script->GetScriptFuncHandle(function);
    if (!block) {
        self->Error("%.3f: \"%s\" : S_RPC_Call(): no func \"%s\" in obj \"%s\"", double(now), self->GetName(), function,
                    script->GetName());
        return 1;
    }
    script->PExecScriptFunc2(block, script, params->values, params->count, 2);
    // Set whatever the script function did: 1 means that it was found and started from here.
    result->value.i = 1;
    return 1;
}

// A relative path without ".." (where the screenshot key writes) → 1.
int IsScreenshotPathSafe(const char* path)
{
    // Both kinds of leading slash are refused, which rules out rooted paths. A colon is refused
    // anywhere in the text, which rules out drive prefixes such as "C:".
    if (!path || !*path || path[0] == '/' || path[0] == '\\' || std::strchr(path, ':'))
        return 0;
    const char* part = path;
    while (*part) {
        // The path is cut at either kind of slash and each part is compared as a whole. "a/../b"
        // is refused at its second part, while "a..b/c" passes because its first part is four
        // characters long.
        const size_t length = std::strcspn(part, "/\\");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return 0;
        part += length;
        // Steps over the separator, but not over the closing zero, so the loop ends there.
        if (*part)
            ++part;
    }
    return 1;
}

int ExportSaveScreenshot(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameObject* self = Self(object);
    const char* path = params->values[0].value.s;
    result->value.i = 0;
    // The check comes before the device is touched and also refuses a null path, so SaveScreenshot
    // gets a real string.
    if (!IsScreenshotPathSafe(path)) {
        self->TimedError("SaveScreenshot: \"%s\" is not a relative path inside the working folder; nothing saved",
                         path ? path : "");
        return 1;
    }
    // Without a game or a render device the result is 0 and nothing is logged here, unlike the
    // refused path above.
    CRendDevice* device = self->GetGameBase() ? self->GetGameBase()->GetRenderDevice() : nullptr;
    result->value.i = device && device->SaveScreenshot(path, 0, 0) ? 1 : 0;
    return 1;
}

// The counterpart of ExportRPCCall for interfaces known by number: it finds the interface, then
// its exported function, then runs it with the full parameter list. Again 1 means that the call
// was made, and the function's own answer is dropped.
int ExportCallExtInterface(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameObject* self = Self(object);
    result->value.i = 0;
    // Wrong parameters end the call with 0 and no log line; only a failed lookup is reported.
    if (params->count < 2 || params->values[0].type != SV_INT || params->values[1].type != SV_STRING)
        return 1;
    // Script integers are signed. The conversion keeps the bits, so an id with the top bit set
    // arrives as a negative number and still comes out right.
    const uint32_t id = uint32_t(params->values[0].value.i);
    const char* function = params->values[1].value.s ? params->values[1].value.s : "";
    // A missing game, an unknown id and an interface that is not a script object all end as null
    // and share the error below.
    auto* target = dynamic_cast<CScriptObject*>(self->GetGameBase() ? self->GetGameBase()->GetExtInterface(id) : nullptr);
    if (!target) {
        self->Error("call to undefined interface 0x%08X", id);
        return 1;
    }
    const t_script_export* record = target->GetExportedFuncHandle(function);
    if (!record) {
        self->Error("call to undefined interface function (0x%08X)::\"%s\"", id, function);
        return 1;
    }
    CScriptValue answer;
    target->ExecExportedFunc(record, params, &answer, 2);
    result->value.i = 1;
    return 1;
}

int ExportExecuteScript(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* file = params->values[0].value.s;
    const char* block = params->values[1].value.s;
    // RunScriptFile is called on the script object itself and its result handed back. It is not
    // called when the file or block name is null.
    result->value.i = file && block ? object->RunScriptFile(file, block) : 0;
    return 1;
}

int ExportPrecache(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameObject* self = Self(object);
    const char* name = params->values[0].value.s;
    CEngineCore* core = self->GetCore();
    // A missing core or a null name counts as a failed precache and reaches the error below, so
    // the script sees 0 and the log names the resource.
    result->value.i =
        core && name ? core->Precache(name, params->values[1].value.i, params->values[2].value.i) : 0;
    if (!result->value.i)
        self->Error("%.3f: \"%s\": Error precaching resource \"%s\"", double(self->GetCurrentTime()), self->GetName(),
                    name ? name : "");
    return 1;
}

int ExportSetLinkInfo(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // Parameter 0 is the link's name and parameters 1 to 12 are the matrix, passed on in the order
    // the script gives them. The bound of 12 must agree with the twelve SV_FLOAT entries in the
    // registration, since nothing is checked here.
    float matrix[12];
    for (int i = 0; i < 12; ++i)
        matrix[i] = params->values[1 + i].value.f;
    CGameBase* game = Self(object)->GetGameBase();
    // No game or a null name gives 0.
    result->value.i = game && params->values[0].value.s ? game->SetLinkInfo(params->values[0].value.s, matrix) : 0;
    return 1;
}

int ExportLSTR(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // The result is null without a game. The const is cast away only to fit the value's pointer
    // field; the text must not be written through it or freed.
    CGameBase* game = Self(object)->GetGameBase();
    // An opaque text handle: the string table keeps the text.
    result->value.p = game ? const_cast<char16_t*>(game->GetLocalizedString(params->values[0].value.s)) : nullptr;
    return 1;
}

int ExportPos(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    return ComponentOf(object, params, "Pos", 3, result);
}

// Columns 0, 1 and 2 of the world matrix are the right, up and forward axes, the same layout that
// MatrixFromDir writes.
int ExportDir(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    return ComponentOf(object, params, "Dir", 2, result);
}

int ExportRight(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    return ComponentOf(object, params, "Right", 0, result);
}

int ExportUp(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    return ComponentOf(object, params, "Up", 1, result);
}

int ExportSetDbgVerboseLevel(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    if (CGameBase* game = Self(object)->GetGameBase())
        game->SetDbgVerboseLevel(params->values[0].value.i);
    // The answer is 1 even when there is no game and no level was set.
    result->value.i = 1;
    return 1;
}

int ExportGetDbgVerboseLevel(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    CGameBase* game = Self(object)->GetGameBase();
    // 0 can mean level 0 or no game.
    result->value.i = game ? game->GetDbgVerboseLevel() : 0;
    return 1;
}

int ExportGetRefTargetId(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* name = GameObjectRefTargetName(Self(object), Self(object)->GetSceneObj(), params->values[0].value.i,
                                               "S_GetRefTargetId");
    // Null becomes "", so a script can compare the result as a string when there is no such
    // target.
    result->value.s = name ? name : "";
    return 1;
}

int ExportEstimatedVelocityMag(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    // Gives 0 until two velocity samples were taken since the last reset.
    result->value.f = Self(object)->EstimatedVelocityMag();
    return 1;
}

// Distance from a point (parameters 0 to 2) to the surface of the world box of the object named by
// parameter 3. A point inside the box or on its surface gives 0.
int ExportPointOBBDist(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const Vec3 point(params->values[0].value.f, params->values[1].value.f, params->values[2].value.f);
    const char* id = params->values[3].value.s;
    CSceneObject* other = Self(object)->FindSceneObject(id);
    if (!other) {
        Self(object)->TimedError("S_PointOBBDist(): object \"%s\" not found", id ? id : "");
        // A real distance is never negative, so -1 marks a missing object.
        result->value.f = -1.0f;
        return 1;
    }
    ObbRecord box;
    other->GetWorldOBB(&box);
    const Vec3 centre = box.Centre();
    // Measured from the box centre, the offset can be split along the box's own axes, each handled
    // as a separate one-dimensional distance.
    const Vec3 offset(point.x - centre.x, point.y - centre.y, point.z - centre.z);
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // The box reaches equally far to both sides of its centre, so the absolute value covers
        // both faces of an axis. The axes must have unit length for this to be a distance.
        const float along = std::fabs(Vec3Dot(offset, box.Axis(i)));
        const float outside = along - box.Extent(i);
        // Only the part beyond the face counts; a negative value would turn positive when squared.
        // With extents 1, 1, 1 and an offset of 4, 5, 0 along the axes, the parts are 3, 4 and -1,
        // the sum is 9 + 16 = 25 and the result 5.
        if (outside > 0.0f)
            sum += outside * outside;
    }
    result->value.f = std::sqrt(sum);
    return 1;
}

int ExportPointPointDist(CScriptObject*, t_script_params* params, CScriptValue* result)
{
    // Values 0 to 2 are the first point and 3 to 5 the second: (0, 0, 0) and (3, 4, 0) give 5.
    const CScriptValue* v = params->values;
    const Vec3 d(v[0].value.f - v[3].value.f, v[1].value.f - v[4].value.f, v[2].value.f - v[5].value.f);
    result->value.f = Vec3Length(d);
    return 1;
}

int ExportInputActionBegin(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // Meant to be polled: a script repeats the call with the same action until it returns 1, and
    // the call after that starts a new wait.
    result->value.i = Self(object)->InputActionBegin(params->values[0].value.i);
    return 1;
}

// Finds both objects of a reference-link function → 1; 0 with the function's Log line.
int RefLinkObjects(CGameObject* self, t_script_params* params, CSceneObject** source, CSceneObject** target)
{
    const char* source_id = params->values[0].value.s;
    const char* target_id = params->values[1].value.s;
    *source = self->FindSceneObject(source_id);
    *target = self->FindSceneObject(target_id);
    // Both lookups are done by now, but the source is tested first, so when both are missing only
    // the source is logged. On a 0 return one of the two outputs may still be set.
    if (!*source) {
        self->TimedLog("CreateRefLink(): cannot find source-obj \"%s\"", source_id ? source_id : "");
        return 0;
    }
    if (!*target) {
        self->TimedLog("CreateRefLink(): cannot find target-obj \"%s\"", target_id ? target_id : "");
        return 0;
    }
    return 1;
}

int ExportCreateRefLink(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CSceneObject* source = nullptr;
    CSceneObject* target = nullptr;
    // The link is added on the source and points to the target, so swapping the two ids makes a
    // different link. AddRefTarget runs only when both objects exist; its result goes to the
    // script.
    result->value.i = RefLinkObjects(Self(object), params, &source, &target)
                          ? source->AddRefTarget(target, nullptr, nullptr)
                          : 0;
    return 1;
}

int ExportDeleteRefLink(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CSceneObject* source = nullptr;
    CSceneObject* target = nullptr;
    // The ids must come in the same order as for CreateRefLink, because the link is removed from
    // the source's side.
    result->value.i = RefLinkObjects(Self(object), params, &source, &target)
                          ? source->RemoveRefTarget(target, nullptr, nullptr)
                          : 0;
    return 1;
}

int ExportDbgBreakpoint(CScriptObject*, t_script_params*, CScriptValue* result)
{
    // Only a debugger catches the trap; without one the call does nothing.
    if (IsDebuggerAttached())
        std::raise(SIGTRAP);
    // The script gets 1 whether or not a debugger was there.
    result->value.i = 1;
    return 1;
}

int ExportRegAutoLoadRes(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = 0;
    // Registered as variadic, so a call with any number of parameters arrives here. Exactly three
    // strings are accepted, and the types are read only after the count has matched.
    if (params->count != 3 || params->values[0].type != SV_STRING || params->values[1].type != SV_STRING ||
        params->values[2].type != SV_STRING) {
        Self(object)->TimedLog("Invalid params");
        return 1;
    }
    result->value.i =
        Self(object)->RegAutoLoadRes(params->values[0].value.s, params->values[1].value.s, params->values[2].value.s);
    return 1;
}

}  // namespace

// Each entry gives the script name, the handler, the result type, the parameter types and an end
// marker. The result type must match the value field the handler writes, such as SV_FLOAT with
// value.f. Many handlers of SV_PARAMS_FIXED entries read parameters by index without a check, so
// the listed types must cover each index they use.
void CGameObject::RegisterGameObjectExports()
{
    RegisterExportFunc("THIS", ExportTHIS, SV_HANDLE, SV_PARAMS_FIXED);
    RegisterExportFunc("PlayVSound", ExportPlayVSound, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("RTTI", ExportRTTI, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("GameRTTI", ExportGameRTTI, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("GetClassId", ExportGetClassId, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("FindGameObject", ExportFindGameObject, SV_HANDLE, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("ExecuteScriptFunction", ExportExecuteScriptFunction, SV_BOOL, SV_STRING, SV_STRING,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("SaveScreenshot", ExportSaveScreenshot, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("ClassifyWhichSide", ExportClassifyWhichSide, SV_INT, SV_HANDLE, SV_INT, SV_PARAMS_FIXED);
    // Variadic entries list no parameter types, so their handlers check count and types
    // themselves.
    RegisterExportFunc("RPC_Call", ExportRPCCall, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("CallExtInterface", ExportCallExtInterface, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("Pos", ExportPos, SV_FLOAT, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("Dir", ExportDir, SV_FLOAT, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("Right", ExportRight, SV_FLOAT, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("Up", ExportUp, SV_FLOAT, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("SetTMById", ExportSetTMById, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("ExecuteScript", ExportExecuteScript, SV_BOOL, SV_STRING, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("SetDbgVerboseLevel", ExportSetDbgVerboseLevel, SV_BOOL, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("GetDbgVerboseLevel", ExportGetDbgVerboseLevel, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("Precache", ExportPrecache, SV_BOOL, SV_STRING, SV_INT, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("GetRefTargetId", ExportGetRefTargetId, SV_STRING, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("GetTaggedRefTargetId", ExportGetTaggedRefTargetId, SV_STRING, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("EstimatedVelocityMag", ExportEstimatedVelocityMag, SV_FLOAT, SV_PARAMS_FIXED);
    // One name and twelve floats, read by index in ExportSetLinkInfo; change both together.
    RegisterExportFunc("SetLinkInfo", ExportSetLinkInfo, SV_BOOL, SV_STRING, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT,
                       SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_PARAMS_FIXED);
    // The point comes first, so the object id is parameter 3 in the handler.
    RegisterExportFunc("PointOBBDist", ExportPointOBBDist, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_STRING,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("PointPointDist", ExportPointPointDist, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT,
                       SV_FLOAT, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc("InputActionBegin", ExportInputActionBegin, SV_BOOL, SV_INT, SV_PARAMS_FIXED);
    // The text goes out as a handle, not as SV_STRING, because it is char16_t text that the script
    // only passes along.
    RegisterExportFunc("LSTR", ExportLSTR, SV_HANDLE, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("LockNavigationNode", ExportLockNavigationNode, SV_BOOL, SV_STRING, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("GetPosById", ExportGetPosById, SV_FLOAT, SV_STRING, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("GetDirById", ExportGetDirById, SV_FLOAT, SV_STRING, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("GetObjectRefTargetId", ExportGetObjectRefTargetId, SV_STRING, SV_STRING, SV_INT,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("GetObjectTaggedRefTargetId", ExportGetObjectTaggedRefTargetId, SV_STRING, SV_STRING,
                       SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("GetObjectNumRefTargets", ExportGetObjectNumRefTargets, SV_INT, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("CreateRefLink", ExportCreateRefLink, SV_BOOL, SV_STRING, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("DeleteRefLink", ExportDeleteRefLink, SV_BOOL, SV_STRING, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("DbgBreakpoint", ExportDbgBreakpoint, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("RegAutoLoadRes", ExportRegAutoLoadRes, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("TestVirtualGameClass", ExportTestVirtualGameClass, SV_BOOL, SV_HANDLE, SV_STRING,
                       SV_PARAMS_FIXED);
}
