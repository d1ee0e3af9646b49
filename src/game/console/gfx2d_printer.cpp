/*
 * Passes the console's drawing calls on to the 2-D layer it was given, which it neither creates
 * nor deletes. Text is handed over as an argument of a fixed "%s" format, so a percent sign in a
 * console line or a typed command prints as itself.
 */
#include "game/console/gfx2d_printer.h"

#include "foundation/strings/format_args.h"
#include "render/gfx2d/gfx2d.h"

void CGFX2DPrinter::PrintWithShadow(uint32_t colour, uint32_t shadow, float x, float y, float glyph_width,
                                    float glyph_height, const char* format, ...)
{
    // Variable arguments cannot be passed on to another variadic call, so the text is formatted
    // here first. The buffer is well above the 511 characters of a console line.
    char text[2048];
    CV_FORMAT_ARGS(text, format);
    m_gfx->PrintWithShadow(colour, shadow, x, y, glyph_width, glyph_height, "%s", text);
}

float CGFX2DPrinter::TextWidth(float size, const char* text) { return m_gfx->TextWidth(size, text); }

void CGFX2DPrinter::SetResolution(int width, int height) { m_gfx->SetResolution(width, height); }

float CGFX2DPrinter::GetWidth() { return m_gfx->GetWidth(); }

void CGFX2DPrinter::Rect(float x, float y, float width, float height, uint32_t colour)
{
    m_gfx->Rect(x, y, width, height, colour);
}

void CGFX2DPrinter::TexRect(float x, float y, float u0, float v0, float u1, float v1, float width, float height,
                            uint32_t colour)
{
    m_gfx->TexRect(x, y, u0, v0, u1, v1, width, height, colour);
}

void CGFX2DPrinter::BeginTextRendering() { m_gfx->BeginTextRendering(CGFX2D::kDefaultFont); }

void CGFX2DPrinter::EndTextRendering() { m_gfx->EndTextRendering(); }

void CGFX2DPrinter::PrintText(uint32_t colour, float x, float y, float glyph_width, float glyph_height,
                              const char* text)
{
    m_gfx->Print(colour, x, y, glyph_width, glyph_height, "%s", text);
}

void CGFX2DPrinter::PrintWithShadowW(uint32_t colour, uint32_t shadow, float x, float y, float glyph_width,
                                     float glyph_height, const char16_t* text)
{
    // The layer's 16-bit call takes a 16-bit format, hence the u prefix.
    m_gfx->PrintWithShadow2(colour, shadow, x, y, glyph_width, glyph_height, u"%s", text);
}

int CGFX2DPrinter::Commit() { return m_gfx->Commit(); }
