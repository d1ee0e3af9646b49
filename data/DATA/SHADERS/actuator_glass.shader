// Breakable glass panes: the 2 x 2 glass atlas (intact glass top left, cracked quarters), blended
// over what lies behind, seen from both sides; sight passes through (the AI's line of sight and
// the traces that ask for it count the pass), shots do not.
{
    DONT_BLOCK_LOS
    STAGE MTEX BLEND SRCALPHA INVSRCALPHA 1 {
        TOP_MUL 0 { MAP "DATA\TEXTURES\FX\glass.tga" }
        DISABLE_DEPTH_WRITE
        CULLNONE
        DISABLE_LIGHTING
    }
}
