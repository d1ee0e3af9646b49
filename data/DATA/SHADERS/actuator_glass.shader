// Breakable glass panes: the 2 x 2 glass atlas (intact glass top left, cracked quarters) with its
// own colour and transparency, blended over what lies behind, seen from both sides; sight passes
// through (the AI's line of sight and the traces that ask for it count the pass), shots do not.
{
    DONT_BLOCK_LOS
    STAGE MTEX BLEND SRCALPHA INVSRCALPHA 1 {
        TOP_USER COLOROP_MODULATE ALPHAOP_MODULATE 0 {
            MAP "DATA\TEXTURES\FX\glass.tga"
            COLORARG1 TEXTUREARG_TEXTURE COLORARG2 TEXTUREARG_TEXFACTOR
            ALPHAARG1 TEXTUREARG_TEXTURE ALPHAARG2 TEXTUREARG_TEXFACTOR
        }
        DISABLE_DEPTH_WRITE
        DISABLE_LIGHTING
        CULLNONE
        TEXTUREFACTOR 0xFFFFFFFF
    }
}
