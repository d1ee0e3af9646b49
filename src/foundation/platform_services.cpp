/*
 * Holds the installed platform services and falls back to a headless object that records requests
 * and answers from preset data.
 */
#include "foundation/platform_services.h"

#include "foundation/kernel/debug_output.h"

#include <algorithm>

CPlatformWindow* g_main_window = nullptr;

namespace {
IPlatformServices* g_platform_services = nullptr;
}

CHeadlessPlatformServices& GetHeadlessPlatformServices()
{
    static CHeadlessPlatformServices headless;
    return headless;
}

IPlatformServices& GetPlatformServices()
{
    return g_platform_services ? *g_platform_services : GetHeadlessPlatformServices();
}

void SetPlatformServices(IPlatformServices* services)
{
    // Just the pointer is kept, so the object must outlive its use here; null brings the headless
    // services back.
    g_platform_services = services;
}

int CHeadlessPlatformServices::MessageBox(CPlatformWindow*, const char* text, EMessageBoxKind kind)
{
    m_shown.emplace_back(text ? text : "");
    DebugPrintf("[message box] %s\n", text ? text : "");
    if (kind == MESSAGE_BOX_INFO)
        return 1;
    // A listed text is answered before the script is consulted, so it uses up no scripted answer.
    if (text && std::find(m_yes_texts.begin(), m_yes_texts.end(), text) != m_yes_texts.end())
        return 1;
    if (!m_scripted_answers.empty()) {
        int answer = m_scripted_answers.front();
        m_scripted_answers.erase(m_scripted_answers.begin());
        return answer;
    }
    return m_default_answer;
}

void CHeadlessPlatformServices::ClipCursor(const t_platform_rect* rect)
{
    m_cursor_clipped = rect != nullptr;
    // Releasing the cursor keeps the last rectangle; m_cursor_clipped tells whether it applies.
    if (rect)
        m_clip_rect = *rect;
}
