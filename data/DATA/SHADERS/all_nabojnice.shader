// Spent cartridge shells, all drawn in one mesh: the white texture tinted brass by the texture
// factor, lit.
{
    STAGE MTEX BLEND ONE ZERO 1 {
        TOP_USER COLOROP_MODULATE ALPHAOP_MODULATE 0 {
            MAP "DATA\TEXTURES\white.tga"
            COLORARG1 TEXTUREARG_TEXTURE COLORARG2 TEXTUREARG_TEXFACTOR
            ALPHAARG1 TEXTUREARG_TEXTURE ALPHAARG2 TEXTUREARG_TEXFACTOR
        }
        TEXTUREFACTOR 0xFFC8A040
    }
}
