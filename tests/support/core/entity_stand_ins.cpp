// The stand-ins' bodies, built once for every program that uses them.
#include "support/core/entity_stand_ins.h"

#include <cstdlib>

namespace entity_stand_ins {

std::vector<std::string>& EntityJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// Text that does not fit the buffer or cannot be formatted becomes "?", so the journal entry is
// still made.
std::string ValuesText(const CScriptValue* values, int32_t count)
{
    char text[2048];
    return FormatScriptValues(values, count, text, sizeof(text)) ? text : "?";
}

CEntity* CStandInEntity::Clone(CBaseObject* new_owner)
{
    auto* clone = new CStandInEntity(GetDef(), new_owner);
    clone->CopyFrom(*this);
    return clone;
}

// The answer is whatever the caller put into m_script_ok. The result parameter is left untouched,
// so a caller must not expect a value from a function call.
int CStandInEntity::ExecScriptFunc(const char* function, const CScriptValue* params, int32_t count, CScriptValue*)
{
    EntityJournal().push_back(std::string("func ") + function + "(" + ValuesText(params, count) + ")");
    return m_script_ok;
}

int CStandInEntity::ExecScriptBlock(const char* text, CScriptValue* result)
{
    // The entry is made before the outcome is decided, so a failing block is recorded as well. On
    // failure the result is not written.
    EntityJournal().push_back(std::string("block ") + text);
    if (!std::strcmp(text, "fail"))
        return 0;
    result->type = SV_INT;
    // Text that does not start with a number reads as 0 and so counts as false.
    result->value.i = std::atoi(text);
    return 1;
}

// The return value tells whether the condition could be evaluated, and truth carries the outcome;
// truth is not written when the return value is 0.
int CStandInEntity::EvalCondition(const char* text, const CScriptValue* params, int32_t count, int32_t* truth)
{
    EntityJournal().push_back(std::string("cond ") + text);
    int32_t index = 0;
    if (!std::strcmp(text, "true") || !std::strcmp(text, "false")) {
        *truth = !std::strcmp(text, "true");
        return 1;
    }
    // The index is checked against count before the parameter is read, and only int and bool
    // parameters have a truth here. With parameters (0, 5), "$input[1]" is true and "$input[2]"
    // cannot be evaluated.
    if (std::sscanf(text, "$input[%d]", &index) == 1 && index >= 0 && index < count &&
        (params[index].type == SV_INT || params[index].type == SV_BOOL)) {
        *truth = params[index].value.i != 0;
        return 1;
    }
    return 0;
}

// An entity without an owner, or whose owner gives no scene name, still gets a printable name.
const char* CStandInEntity::GetName()
{
    const char* name = GetOwner() ? GetOwner()->GetSceneObjectName() : nullptr;
    return name ? name : "plain owner";
}

const char* CStandInEntity::GetScriptName() { return "stand_in.script"; }

void* CStandInGameObject::QueryInterface(uint32_t crc, uint32_t code)
{
    return AnswerCoreIface<CGameObjectIface>(this, crc, code);
}

int CStandInGameObject::GetVelocities(Vec3*, float*, Vec3*, float*) { return 0; }

// The list is not examined, only named in the message; m_valid alone decides the answer.
int CStandInGameObject::CheckCmdList(CCmdList* list, CBaseObject* log)
{
    if (!m_valid)
        log->Error("command list \"%s\" refused", list->GetName());
    return m_valid;
}

CStandInSceneObject::CStandInSceneObject(const char* name) : m_name(name) { m_world.SetIdentity(); }

CStandInSceneObject::~CStandInSceneObject() = default;

void* CStandInSceneObject::QueryInterface(uint32_t crc, uint32_t code)
{
    return AnswerCoreIface<CSceneObjectIface>(this, crc, code);
}

const char* CStandInSceneObject::GetSceneObjectName() const { return m_name.c_str(); }
CBaseObject* CStandInSceneObject::GetBoundGameObject() const { return m_game_object; }
const CObjReferenceable* CStandInSceneObject::GetSceneObjectRef() const { return &m_ref; }
const Matrix44& CStandInSceneObject::GetWorldMatrix() { return m_world; }
CAIMaterial* CStandInSceneObject::GetAIMaterial() { return nullptr; }
int CStandInSceneObject::RayTest(const Vec3&, const Vec3&, CAIMaterial**) { return 0; }
CEntity* CStandInSceneObject::GetEntity() { return m_entity.get(); }

// The new entity is built before the old one is destroyed, and pointers taken earlier from
// GetEntity or Entity are invalid afterwards. A null definition just removes the entity.
CEntity* CStandInSceneObject::SetEntity(CEntityDef* def)
{
    m_entity = def ? std::make_unique<CStandInEntity>(def, this) : nullptr;
    return m_entity.get();
}

// The stored tag decides the type handed back. An unknown path or a value tuple without room for
// one item fails, leaving the value as it was.
bool CStandInSceneObject::ReadCVar(const CNTuple& path, CNTuple& value)
{
    auto found = m_values.find(PathText(path));
    if (found == m_values.end() || value.GetSize() < 1)
        return false;
    const t_value& stored = found->second;
    switch (stored.tag) {
    case CNTuple::TAG_FLOAT: value.SetFloat(0, stored.f); break;
    case CNTuple::TAG_STRING: value.SetString(0, stored.s.c_str()); break;
    case CNTuple::TAG_BOOL: value.SetBool(0, stored.i); break;
    default: value.SetInt(0, stored.i); break;
    }
    return true;
}

bool CStandInSceneObject::WriteCVar(const CNTuple& path, CNTuple& value)
{
    t_value stored;
    // Both string tags are stored as one, so ReadCVar has a single string case to handle.
    stored.tag = value.GetSize() >= 1 ? value.GetItem(0)->tag : CNTuple::TAG_EMPTY;
    if (stored.tag == CNTuple::TAG_OWNED_STRING)
        stored.tag = CNTuple::TAG_STRING;
    // The first getter that accepts the item fills its field and ends the chain. If none does, or
    // the object is not writable, nothing is stored.
    if (!m_writable || (!value.GetFloat(0, &stored.f) && !value.GetString(0, &stored.s) &&
                        !value.GetBool(0, &stored.i)))
        return false;
    // Keeps an int form for IntValue even when the item does not read as an int. The limit lies
    // just under the int range, so the conversion is always defined: 3.7 becomes 3, while 3e9 and
    // a NaN become 0.
    if (!value.GetInt(0, &stored.i))
        stored.i = std::fabs(stored.f) < 2e9f ? int32_t(stored.f) : 0;
    m_values[PathText(path)] = stored;
    return true;
}

// Numbers and words are written without quotes and other arguments as "?", so path a.b with 3 and
// x is recorded as "call a.b(3, x)". The result is set to true even when m_call_ok makes the call
// itself report failure.
bool CStandInSceneObject::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    std::string text = "call " + PathText(path) + "(";
    for (int32_t i = 0; i < args.GetSize(); ++i) {
        int32_t number = 0;
        std::string word;
        text += i ? ", " : "";
        text += args.GetInt(i, &number) ? std::to_string(number) : args.GetString(i, &word) ? word : "?";
    }
    EntityJournal().push_back(text + ")");
    if (result.GetSize() >= 1)
        result.SetBool(0, 1);
    return m_call_ok;
}

// A stored -999 looks the same as a missing path, so tests should avoid that value.
int32_t CStandInSceneObject::IntValue(const std::string& path) const
{
    auto found = m_values.find(path);
    return found == m_values.end() ? -999 : found->second.i;
}

// The three setters write straight into the map and bypass m_writable, so values can be prepared
// on an object that refuses WriteCVar.
void CStandInSceneObject::SetInt(const std::string& path, int32_t value)
{
    m_values[path] = t_value{CNTuple::TAG_INT, value, 0.0f, ""};
}

void CStandInSceneObject::SetText(const std::string& path, const std::string& text)
{
    m_values[path] = t_value{CNTuple::TAG_STRING, 0, 0.0f, text};
}

void CStandInSceneObject::SetFloat(const std::string& path, float value)
{
    m_values[path] = t_value{CNTuple::TAG_FLOAT, 0, value, ""};
}

// This text is the key of m_values, so a path given to the setters or IntValue must use the same
// dots to meet what ReadCVar and WriteCVar use.
std::string CStandInSceneObject::PathText(const CNTuple& path)
{
    std::string text;
    for (int32_t i = 0; i < path.GetSize(); ++i) {
        std::string element;
        path.GetString(i, &element);
        text += (i ? "." : "") + element;
    }
    return text;
}

CStandInScene::CStandInScene()
{
    // The core's factory is used when a core exists; otherwise the router is built directly.
    // m_router owns it either way.
    CFactoryObject* router = g_EngineCore ? g_EngineCore->CreateObject(CEntityEventRouter::kFactoryName) : nullptr;
    m_router.reset(router ? dynamic_cast<CEntityEventRouter*>(router) : new CEntityEventRouter);
}

CStandInScene::~CStandInScene() = default;

void* CStandInScene::QueryInterface(uint32_t crc, uint32_t code) { return AnswerCoreIface<CSceneIface>(this, crc, code); }
int CStandInScene::Read(CIStream*, int32_t, int32_t) { return 0; }
void CStandInScene::PrepareForSave() {}
int CStandInScene::Write(COStream*, int32_t, int32_t, int32_t) { return 0; }
CSndListenerQuery* CStandInScene::GetVisitorContext() { return nullptr; }

CBaseObject* CStandInScene::FindObjectByName(const char* name)
{
    // A null name is sorted out first, because a map lookup would build a string from it.
    auto found = name ? m_objects.find(name) : m_objects.end();
    return found == m_objects.end() ? nullptr : found->second;
}

// The new object is neither named nor owned by the scene until it is passed to AddNewObject.
CBaseObject* CStandInScene::CreateObject(const char* factory_name)
{
    return std::strcmp(factory_name, "CStandInSceneObject") ? nullptr : new CStandInSceneObject;
}

// Takes ownership, and the cast requires an object of the class CreateObject makes. A repeated
// name redirects the lookup to the newer object, while the older one stays alive in m_owned.
void CStandInScene::AddNewObject(CBaseObject* object, const char* name)
{
    static_cast<CStandInSceneObject*>(object)->m_name = name;
    m_objects[name] = object;
    m_owned.emplace_back(static_cast<CStandInSceneObject*>(object));
}

// m_ref was built from the object's CBaseObject pointer, so the handle must be read back as that
// type.
CBaseObject* CStandInScene::GetSceneObject() { return static_cast<CBaseObject*>(m_scene_object.Get()); }
CEntityEventRouter* CStandInScene::GetEntityRouter() { return m_router.get(); }
// The scene keeps a plain pointer and the name of this moment: the object must outlive its
// lookups, and a later rename is not noticed.
void CStandInScene::Add(CStandInSceneObject& object) { m_objects[object.m_name] = &object; }

void CStandInScene::SetSceneObject(CStandInSceneObject* object)
{
    m_scene_object = object ? CObjRef(object->m_ref) : CObjRef();
}

CStandInGame::CStandInGame() = default;
CStandInGame::~CStandInGame() = default;

void* CStandInGame::QueryInterface(uint32_t crc, uint32_t code) { return AnswerCoreIface<CGameIface>(this, crc, code); }
void CStandInGame::ColoredPrintf(uint32_t, const char*, ...) {}
float CStandInGame::GetGameTime() { return m_time; }
// This clock is separate from the game time: Advance moves only m_time, and a caller sets m_clock
// directly.
float CStandInGame::GetTime() { return m_clock; }
int CStandInGame::IsSimulationRunning() { return m_running; }

// While m_refuse is set the event never enters the queue and the caller sees a failed schedule.
int CStandInGame::ScheduleGameEvent(float time, int32_t kind, CEventTarget* target, const void* payload, uint32_t flags)
{
    return !m_refuse && m_queue.Post(time, kind, target, payload, flags);
}

CBaseObject* CStandInGame::GetUIMgr() { return nullptr; }
int CStandInGame::WantsFrameChecks() { return m_frame_checks; }

void CStandInGame::Advance(float time)
{
    // The time is set before the queue runs, so a handler that asks for the game time sees the new
    // value.
    m_time = time;
    m_queue.Update(time);
}

std::unique_ptr<CEntityDef> ReadDef(const char* name, const std::string& body)
{
    CSourceMem source;
    source.SetData(body.data(), body.size());
    CIStream stream;
    stream.OpenSource("test.edef", &source, &g_TextLexer, 0);
    auto def = std::make_unique<CEntityDef>();
    if (!def->ReadBody(&stream, "test.edef"))
        return nullptr;
    def->SetName(name);
    return def;
}

// The length is passed explicitly because binarized output can contain zero bytes. ReadBytes takes
// the result back when given the same form.
std::string WrittenBytes(int binary, const std::function<void(COStream*)>& write)
{
    COStreamMem out;
    out.SetMode(binary, &g_TextLexer);
    write(&out);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

int ReadBytes(const std::string& bytes, int binary, const std::function<int(CIStream*)>& read)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    // The cast gives both branches of the conditional one common type. The lexer and the form must
    // match how the bytes were written.
    stream.OpenSource("block", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    return read(&stream);
}

}  // namespace entity_stand_ins
