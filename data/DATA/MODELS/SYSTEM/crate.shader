// The stand-by model's material (a model node whose model did not load shows it): flat magenta,
// unlit.
{
    STAGE MTEX BLEND ONE ZERO 1 {
        TOP_USER COLOROP_MODULATE ALPHAOP_MODULATE 0 {
            MAP "DATA\TEXTURES\white.tga"
            COLORARG1 TEXTUREARG_TEXTURE COLORARG2 TEXTUREARG_TEXFACTOR
            ALPHAARG1 TEXTUREARG_TEXTURE ALPHAARG2 TEXTUREARG_TEXFACTOR
        }
        DISABLE_LIGHTING
        TEXTUREFACTOR 0xFFFF00FF
    }
}
