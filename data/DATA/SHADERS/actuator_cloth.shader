// Cloth sheets hanging in doorways: the generated weave texture (a dark red checker), not lit, seen
// from both sides (the sheet is one layer of triangles).
{
    STAGE MTEX BLEND ONE ZERO 1 {
        TOP_USER COLOROP_MODULATE ALPHAOP_MODULATE 0 {
            MAP "DATA\TEXTURES\ACTUATORS\cloth.tga"
            COLORARG1 TEXTUREARG_TEXTURE COLORARG2 TEXTUREARG_TEXFACTOR
            ALPHAARG1 TEXTUREARG_TEXTURE ALPHAARG2 TEXTUREARG_TEXFACTOR
        }
        CULLNONE
        TEXTUREFACTOR 0xFFFFFFFF
    }
}
