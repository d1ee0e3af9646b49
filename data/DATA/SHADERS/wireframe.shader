// Debug lines: the white texture drawn as a wireframe, unlit.
{
    STAGE MTEX BLEND ONE ZERO 1 {
        TOP_MUL 0 { MAP "DATA\TEXTURES\white.tga" }
        WIREFRAME DISABLE_LIGHTING
    }
}
