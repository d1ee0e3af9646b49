// The renderer's shading effect: its script chooses the effect file.
{
    CUSTOMSHADER "dx_hlsl_shader" "shading.script"
}
