// A demo vehicle's material (the helicopter, its rocket, the car): plain white, lit, as the props'.
{
    STAGE MTEX BLEND ONE ZERO 1 {
        TOP_USER COLOROP_MODULATE ALPHAOP_MODULATE 0 {
            MAP "DATA\TEXTURES\white.tga"
            COLORARG1 TEXTUREARG_TEXTURE COLORARG2 TEXTUREARG_DIFFUSE
            ALPHAARG1 TEXTUREARG_TEXTURE ALPHAARG2 TEXTUREARG_DIFFUSE
        }
    }
}
