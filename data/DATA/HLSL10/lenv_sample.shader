// The light-environment samples' effect: its script chooses the effect file.
{
    CUSTOMSHADER "dx_hlsl_shader" "lenv_sample.script"
}
