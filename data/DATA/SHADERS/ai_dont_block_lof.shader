// Surfaces the AI sees or shoots through: marked, drawn as the white texture.
{
    DONT_BLOCK_LOF
    STAGE MTEX BLEND ONE ZERO 1 {
        TOP_MUL 0 { MAP "DATA\TEXTURES\white.tga" }
    }
}
