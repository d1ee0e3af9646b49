// Ropes drawn by the rope actuators: the white texture tinted hemp brown by the texture factor,
// seen from both sides (a thin tube may be entered by the camera).
{
    STAGE MTEX BLEND ONE ZERO 1 {
        TOP_USER COLOROP_MODULATE ALPHAOP_MODULATE 0 {
            MAP "DATA\TEXTURES\white.tga"
            COLORARG1 TEXTUREARG_TEXTURE COLORARG2 TEXTUREARG_TEXFACTOR
            ALPHAARG1 TEXTUREARG_TEXTURE ALPHAARG2 TEXTUREARG_TEXFACTOR
        }
        CULLNONE
        TEXTUREFACTOR 0xFF8C6A3E
    }
}
