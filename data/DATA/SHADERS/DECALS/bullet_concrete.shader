// Bullet hole in concrete: the white texture tinted by the texture factor, blended over the surface.
{
    STAGE MTEX BLEND SRCALPHA INVSRCALPHA 1 {
        TOP_USER COLOROP_MODULATE ALPHAOP_MODULATE 0 {
            MAP "DATA\TEXTURES\white.tga"
            COLORARG1 TEXTUREARG_TEXTURE COLORARG2 TEXTUREARG_TEXFACTOR
            ALPHAARG1 TEXTUREARG_TEXTURE ALPHAARG2 TEXTUREARG_TEXFACTOR
        }
        DISABLE_DEPTH_WRITE
        TEXTUREFACTOR 0xC0404040
    }
}
