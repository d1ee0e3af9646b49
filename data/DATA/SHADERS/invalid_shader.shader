// The stand-by shader of one that cannot be loaded: one pass over the white texture.
{
    STAGE MTEX BLEND ONE ZERO 1 {
        TOP_MUL 0 { MAP "DATA\TEXTURES\white.tga" }
    }
}
