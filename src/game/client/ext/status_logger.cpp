/*
 * Draws the debug texts of game objects into the 3-D scene, each above its object's world box.
 * While enabled is set, a kind 0 event reaches Draw, which collects the objects, asks each for its
 * text and colour, and has Layout and Wrap break the text into lines. Layout measures through a
 * function it is given, so wrapping does not itself need a device. The script globals bound in the
 * constructor supply the sizes, limits, centre object and radius, and are read afresh at each
 * draw.
 */
#include "game/client/ext/status_logger.h"

#include "core/lists/obj_list.h"
#include "core/server/engine_core.h"
#include "foundation/rtti/factory_object.h"
#include "game/camera/camera.h"
#include "game/game_imports.h"
#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"
#include "render/render_types.h"

#include <algorithm>
#include <cstring>
#include <string>

CRTTI CStatusLogger::ms_rtti("CStatusLogger", sizeof(CStatusLogger), &CGameExtInterface::ms_rtti);

namespace {

constexpr float kLineRaise = 0.35f;
constexpr float kAnchorAbove = 0.5f;
constexpr float kAgentAnchorAbove = 1.5f;

// The width of the text with the render device's 2-D layer, or characters × width without one.
float DeviceTextWidth(CRendDevice* device, float char_width, const char* text)
{
    CGFX2D* gfx = device ? device->GetGFX2D() : nullptr;
    return gfx ? gfx->TextWidth(char_width, text) : char_width * float(std::strlen(text));
}

}  // namespace

CStatusLogger::CStatusLogger(CClientGame* game) : CGameExtInterface(game)
{
    // The flag is static because the member table belongs to the class's shared ms_rtti, while the
    // constructor runs for each logger.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"enabled", 0, CV_MEMBER_OFFSET(enabled), 4, MT_I4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "status_logger");
    // The globals are bound before the configuration script is set below, so they already exist
    // when it runs.
    m_vars[CV_PARAGRAPH_LENGTH].BindInt("paragraph_length", this, 1024);
    m_vars[CV_PARAGRAPH_WIDTH].BindInt("paragraph_width", this, 100);
    m_vars[CV_FONT_HEIGHT].BindInt("font_height", this, 18);
    m_vars[CV_FONT_WIDTH].BindInt("font_width", this, 12);
    m_vars[CV_ROW_SPACING].BindInt("row_spacing", this, 4);
    m_vars[CV_CENTER_OBJECT].BindString("log_center_object_id", this, "player");
    m_vars[CV_RADIUS].BindFloat("radius", this, 100.0f);
    // A missing configuration script leaves the defaults, silently.
    CEngineCore* core = game->GetCore();
    int64_t stamp = 0;
    const std::string path = std::string("DATA\\SCRIPTS\\") + kConfigScript;
    if (core && core->FindFile(path.c_str(), &stamp))
        SetScript(kConfigScript);
    m_node = game->QueueInputEvent(this, 0);
}

CStatusLogger::~CStatusLogger()
{
    if (m_node)
        m_game->RemoveInputEvent(m_node);
    for (CScriptGlobalVar& var : m_vars)
        var.Reset();
}

int32_t CStatusLogger::OnEvent(const t_ext_event* event)
{
    if (enabled && event && event->kind == 0)
        Draw(event->device ? event->device : m_game->GetRenderDevice());
    return 0;
}

void CStatusLogger::Wrap(const std::string& segment, float limit, float char_width, const TextWidthFn& width,
                         std::vector<t_line>* lines)
{
    std::string rest = segment;
    while (!rest.empty()) {
        // With a limit of 100 and 12 per character, "go to the gate" measures 168. The spaces lie
        // at widths 24, 60 and 108, so the cut falls at 60 and gives "go to"; the remaining "the
        // gate" measures 96 and fits. An empty segment gives no line at all.
        if (width(char_width, rest.c_str()) < limit) {
            lines->push_back({rest, 1});
            return;
        }
        // The last space before which the text is still narrower than the limit.
        size_t cut = std::string::npos;
        for (size_t space = rest.find(' '); space != std::string::npos; space = rest.find(' ', space + 1)) {
            if (width(char_width, rest.substr(0, space).c_str()) >= limit)
                break;
            cut = space;
        }
        // With no space, or a first word that already reaches the limit, the whole rest becomes
        // one line wider than the limit.
        if (cut == std::string::npos) {
            lines->push_back({rest, 1});
            return;
        }
        lines->push_back({rest.substr(0, cut), 1});
        // The space is erased along with the text before it, so rest gets shorter even when cut is
        // 0 and the loop ends.
        rest.erase(0, cut + 1);
    }
}

std::vector<CStatusLogger::t_line> CStatusLogger::Layout(const char* text, const TextWidthFn& width)
{
    std::vector<t_line> lines;
    const int32_t length = std::clamp(m_vars[CV_PARAGRAPH_LENGTH].AsInt(), 0, kMaxParagraph);
    std::string copy(text ? text : "");
    if (copy.size() > size_t(length))
        copy.resize(size_t(length));
    // The cut to length can split a backslash-n mark and leave its backslash at the end, which
    // would then be shown. A text that simply ends in a backslash loses it too.
    if (!copy.empty() && copy.back() == '\\')
        copy.pop_back();
    const float limit = float(m_vars[CV_PARAGRAPH_WIDTH].AsInt());
    const float char_width = float(m_vars[CV_FONT_WIDTH].AsInt());
    size_t start = 0;
    for (;;) {
        // The mark is two characters, a backslash and an n, not a newline; hence the step of 2
        // below. Two marks in a row enclose an empty segment, which adds no blank line.
        const size_t mark = copy.find("\\n", start);
        const std::string segment = copy.substr(start, mark == std::string::npos ? std::string::npos : mark - start);
        Wrap(segment, limit, char_width, width, &lines);
        if (mark == std::string::npos)
            break;
        start = mark + 2;
    }
    // Real newline characters are not split on. They stay in the line and raise its row count, so
    // that Draw leaves room for them.
    for (t_line& line : lines)
        line.rows = 1 + int32_t(std::count(line.text.begin(), line.text.end(), '\n'));
    return lines;
}

void CStatusLogger::Draw(CRendDevice* device)
{
    const char* centre_name = m_vars[CV_CENTER_OBJECT].AsString();
    // A missing device, name, object or camera each ends in the early return below, before a
    // record is allocated.
    CGameSimObjectIface* centre = device && centre_name ? m_game->FindGameObject(centre_name) : nullptr;
    CCamera* camera = centre ? m_game->GetCamera() : nullptr;
    CEngineCore* core = m_game->GetCore();
    if (!camera || !core)
        return;
    const Vec3 eye = camera->GetPosition();
    CObjList* found = core->AllocRecord();
    // The query is made on the centre object, but its point is the camera's position. The record
    // taken above must be freed on this exit as well as at the end.
    if (!centre->QuerySphere(eye, m_vars[CV_RADIUS].AsFloat(), found) || !found->GetCount()) {
        core->FreeRecord(found);
        return;
    }
    Matrix44 saved;
    device->GetTransform(TRANSFORM_WORLD, &saved);
    const float line_height = float(m_vars[CV_FONT_HEIGHT].AsInt() + m_vars[CV_ROW_SPACING].AsInt());
    const Matrix44& to_world = camera->GetInvViewMatrix();
    const TextWidthFn width = [device](float char_width, const char* text) {
        return DeviceTextWidth(device, char_width, text);
    };
    for (CBaseObject* object = found->First(); object; object = found->Next()) {
        auto* shown = QueryCoreIface<CGameSimObjectIface>(object);
        std::string text;
        uint32_t rgb = 0;
        if (!shown || !shown->GetDebugText(&text, &rgb) || text.empty())
            continue;
        auto* scene_object = QueryCoreIface<CGameSceneObjectIface>(shown->GetSceneObject());
        Vec3 low, high;
        if (!scene_object || !scene_object->GetCurrentWorldBox(&low, &high))
            continue;
        const float above = shown->GetAgent() ? kAgentAnchorAbove : kAnchorAbove;
        // The middle of the box in x and z, and above its top in y: a top at 2.0 gives 2.5, or 3.5
        // for an object with an agent.
        const Vec3 anchor((low.x + high.x) * 0.5f, high.y + above, (low.z + high.z) * 0.5f);
        // The camera's orientation with the anchor as translation, scaled by 2 in x and y.
        Matrix44 transform = to_world;
        for (int row = 0; row < 3; ++row) {
            transform.m[row * 4 + 0] *= 2.0f;
            transform.m[row * 4 + 1] *= 2.0f;
        }
        const std::vector<t_line> lines = Layout(text.c_str(), width);
        // Stacked upward from the anchor: the last line lowest, the first on top.
        float raised = 0.0f;
        // Each line is raised by its own rows before it is drawn. With a font height of 18 and a
        // spacing of 4, one row is 0.35 * 22 = 7.7, so two single-row lines sit 7.7 and 15.4 above
        // the anchor.
        for (size_t i = lines.size(); i-- > 0;) {
            raised += kLineRaise * line_height * float(lines[i].rows);
            transform.SetTranslation(Vec3(anchor.x, anchor.y + raised, anchor.z));
            device->SetTransform(TRANSFORM_WORLD, transform);
            // The colour is packed as 0xRRGGBB, so 0xFF8000 gives 255, 128, 0. Passing the text
            // through "%s" keeps percent signs in it from being read as formats.
            device->DrawText3D(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF), "%s",
                               lines[i].text.c_str());
        }
    }
    // The loop leaves the last line's transform on the device, so the caller's world transform is
    // put back.
    device->SetTransform(TRANSFORM_WORLD, saved);
    core->FreeRecord(found);
}
