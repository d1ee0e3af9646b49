// Draws a dialog model into its canvas: the face, every control in
// creation order at its pixel place, the focus frame, and an open drop-down
// list over everything else.
#pragma once

class CDialogCanvas;
class CDialogModel;
class CGlyphFont;

// Fills the canvas (sized to the model's client area) with the dialog as it stands.
void PaintDialog(const CDialogModel& model, CGlyphFont& font, CDialogCanvas* canvas);
