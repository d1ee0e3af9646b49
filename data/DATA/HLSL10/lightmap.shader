// The renderer's lightmap effect: its script chooses the effect file.
{
    CUSTOMSHADER "dx_hlsl_shader" "lightmap.script"
}
