// Ropes drawn by the rope actuators: the generated hemp texture (bands of two browns that the
// tube's texture coordinates wind round the rope), not lit (a tube's second vectors are as long
// as its radius), seen from both sides (a thin tube may be entered by the camera).
{
    STAGE MTEX BLEND ONE ZERO 1 {
        TOP_USER COLOROP_MODULATE ALPHAOP_MODULATE 0 {
            MAP "DATA\TEXTURES\ACTUATORS\rope.tga"
            COLORARG1 TEXTUREARG_TEXTURE COLORARG2 TEXTUREARG_TEXFACTOR
            ALPHAARG1 TEXTUREARG_TEXTURE ALPHAARG2 TEXTUREARG_TEXFACTOR
        }
        CULLNONE
        TEXTUREFACTOR 0xFFFFFFFF
    }
}
