// The renderer's system effect: its script chooses the effect file.
{
    CUSTOMSHADER "dx_hlsl_shader" "system.script"
}
