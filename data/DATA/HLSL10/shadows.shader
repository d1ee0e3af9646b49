// The renderer's shadows effect: its script chooses the effect file.
{
    CUSTOMSHADER "dx_hlsl_shader" "shadows.script"
}
