// The renderer's img_process effect: its script chooses the effect file.
{
    CUSTOMSHADER "dx_hlsl_shader" "img_process.script"
}
