/*
 * Chooses the device combination and display mode for windowed and full-screen presentation from
 * what the enumeration found. Both picks share one search, FindCombo, and differ in the ranking
 * function they hand it and in whose desktop mode they compare against. The winner is copied into
 * its half of the settings by FillHalf, as pointers that stay valid only as long as the
 * enumeration's adapters. A pick that finds nothing leaves the settings untouched.
 */
#include "render/framework/dx_settings.h"

#include <algorithm>

namespace {

bool DeviceAllowed(const t_dx_device_info& device, bool require_hal, bool require_ref)
{
    // With neither requirement every device type passes; with both, none does, since no device is
    // HAL and REF at once.
    return !(require_hal && device.device_type != D3DDEVTYPE_HAL) &&
           !(require_ref && device.device_type != D3DDEVTYPE_REF);
}

// Among the adapter's sorted modes of the format: the desktop's size and rate at once, else the
// last mode of the desktop's width, else the first mode of the format.
D3DDISPLAYMODE PickDisplayMode(const t_dx_adapter_info& adapter, D3DFORMAT format, const D3DDISPLAYMODE& desktop)
{
    const D3DDISPLAYMODE* same_width = nullptr;
    const D3DDISPLAYMODE* first = nullptr;
    for (int i = 0; i < adapter.modes.GetSize(); ++i) {
        const D3DDISPLAYMODE& mode = adapter.modes[i];
        if (mode.Format != format)
            continue;
        if (mode.Width == desktop.Width && mode.Height == desktop.Height && mode.RefreshRate == desktop.RefreshRate)
            return mode;
        // Later matches overwrite earlier ones, so the last wins. For a 1920x1080 desktop at 60 Hz
        // and the modes 1920x1080 at 50 Hz and 1920x1200 at 60 Hz, in that order, the result is
        // 1920x1200.
        if (mode.Width == desktop.Width)
            same_width = &mode;
        if (!first)
            first = &mode;
    }
    // With no mode of the format at all, the desktop mode is returned as it is, even though its
    // format may differ from the one asked for.
    return same_width ? *same_width : first ? *first : desktop;
}

// A combination of the enumeration with the desktop mode its search compared it with.
struct t_choice {
    // The three pointers are borrowed from the enumeration. A null combo means that nothing has
    // been found, and the searches test for that.
    t_dx_adapter_info* adapter = nullptr;
    t_dx_device_info* device = nullptr;
    t_dx_device_combo* combo = nullptr;
    D3DDISPLAYMODE desktop = {};
};

// Fills the half with the choice and the display mode, and the first of each of the combination's
// lists, as both picks take them (the interval is the caller's).
void FillHalf(const CDXEnumeration& enumeration, const t_choice& choice, const D3DDISPLAYMODE& mode,
              t_dx_settings_half* half)
{
    // The choice must have a combination; both picks return before this call when the search came
    // back empty.
    const t_dx_device_combo& combo = *choice.combo;
    half->adapter = choice.adapter;
    half->device = choice.device;
    half->combo = choice.combo;
    half->display_mode = mode;
    // The first listed format is taken only when depth is in use and the list is not empty, so an
    // empty list is never indexed.
    half->depth_format = enumeration.uses_depth_buffer && combo.depth_formats.GetSize() ? combo.depth_formats[0]
                                                                                         : D3DFMT_UNKNOWN;
    half->multisample = combo.multisample_types.GetSize() ? combo.multisample_types[0] : D3DMULTISAMPLE_NONE;
    half->multisample_quality = 0;
    half->vertex_processing = combo.vertex_processing.GetSize() ? combo.vertex_processing[0] : VP_SOFTWARE;
}

// TAKE records the candidate and keeps looking for a better one; TAKE_AND_STOP marks a match that
// nothing later can beat.
enum ETake { TAKE_NOT, TAKE, TAKE_AND_STOP };

// Goes over the allowed combinations in enumeration order with the primary adapter's desktop
// mode (or each adapter's own); `rank` (best so far, candidate) decides whether a candidate
// replaces the best and whether the search ends with it.
template <class Rank>
t_choice FindCombo(const CDXEnumeration& enumeration, bool require_hal, bool require_ref, bool adapter_desktops,
                   Rank rank)
{
    t_choice best;
    D3DDISPLAYMODE primary = {};
    // Without a way to ask for the desktop mode, or when the primary's cannot be read, the result
    // is an empty choice. With adapter_desktops the primary is not asked at all.
    if (!enumeration.desktop_mode || (!adapter_desktops && FAILED(enumeration.desktop_mode(0, &primary))))
        return best;
    for (int a = 0; a < enumeration.adapters.GetSize(); ++a) {
        t_choice candidate;
        candidate.adapter = enumeration.adapters[a];
        candidate.desktop = primary;
        // An adapter whose desktop mode cannot be read is skipped, and the search goes on with the
        // next.
        if (adapter_desktops && FAILED(enumeration.desktop_mode(candidate.adapter->adapter, &candidate.desktop)))
            continue;
        for (int d = 0; d < candidate.adapter->devices.GetSize(); ++d) {
            candidate.device = candidate.adapter->devices[d];
            if (!DeviceAllowed(*candidate.device, require_hal, require_ref))
                continue;
            for (int c = 0; c < candidate.device->combos.GetSize(); ++c) {
                candidate.combo = candidate.device->combos[c];
                const ETake take = rank(best, candidate);
                if (take != TAKE_NOT)
                    best = candidate;
                if (take == TAKE_AND_STOP)
                    return best;
            }
        }
    }
    return best;
}

} // namespace

bool PickWindowedMode(const CDXEnumeration& enumeration, bool require_hal, bool require_ref, t_dx_settings* settings)
{
    const t_choice best =
        FindCombo(enumeration, require_hal, require_ref, false, [](const t_choice& best, const t_choice& candidate) {
            const t_dx_device_combo& combo = *candidate.combo;
            // A window shares the desktop's display format, so combinations for another adapter
            // format are out.
            if (!combo.windowed || combo.adapter_format != candidate.desktop.Format)
                return TAKE_NOT;
            const bool hal = candidate.device->device_type == D3DDEVTYPE_HAL;
            if (hal && combo.back_buffer_format == combo.adapter_format)
                return TAKE_AND_STOP;
            // Short of a perfect match, the first candidate is kept until a HAL one replaces a
            // non-HAL one. On an X8R8G8B8 desktop, a REF combination is taken first, a HAL one
            // with an A8R8G8B8 back buffer replaces it, and a HAL one with an X8R8G8B8 back buffer
            // ends the search.
            return !best.combo || (best.device->device_type != D3DDEVTYPE_HAL && hal) ? TAKE : TAKE_NOT;
        });
    if (!best.combo)
        return false;
    t_dx_settings_half& half = settings->windowed_half;
    FillHalf(enumeration, best, best.desktop, &half);
    half.present_interval =
        best.combo->present_intervals.GetSize() ? best.combo->present_intervals[0] : D3DPRESENT_INTERVAL_DEFAULT;
    settings->windowed = true;
    return true;
}

bool PickFullscreenMode(const CDXEnumeration& enumeration, bool require_hal, bool require_ref,
                        t_dx_settings* settings)
{
    const t_choice best =
        FindCombo(enumeration, require_hal, require_ref, true, [](const t_choice& best, const t_choice& candidate) {
            const t_dx_device_combo& combo = *candidate.combo;
            if (combo.windowed)
                return TAKE_NOT;
            const bool hal = candidate.device->device_type == D3DDEVTYPE_HAL;
            const bool on_desktop = combo.adapter_format == candidate.desktop.Format;
            if (hal && on_desktop && combo.back_buffer_format == combo.adapter_format)
                return TAKE_AND_STOP;
            // False while there is no best yet; the ranking below then takes the candidate through
            // its first test, which also guards best.device against null.
            const bool best_on_desktop = best.combo && best.combo->adapter_format == best.desktop.Format;
            // A HAL candidate in the desktop's format also replaces a best in another format: with
            // an X8R8G8B8 desktop, a HAL R5G6B5 combination gives way to a later HAL X8R8G8B8 one.
            return !best.combo || (best.device->device_type != D3DDEVTYPE_HAL && hal) ||
                           (hal && on_desktop && !best_on_desktop)
                       ? TAKE
                       : TAKE_NOT;
        });
    if (!best.combo)
        return false;
    t_dx_settings_half& half = settings->fullscreen_half;
    FillHalf(enumeration, best, PickDisplayMode(*best.adapter, best.combo->adapter_format, best.desktop), &half);
    half.present_interval = D3DPRESENT_INTERVAL_DEFAULT;
    settings->windowed = false;
    return true;
}

HRESULT PickStartSettings(const CDXEnumeration& enumeration, t_dx_settings* settings)
{
    // Both picks run whatever the other finds, so that the half not used at the start is ready for
    // a later switch.
    const bool fullscreen = PickFullscreenMode(enumeration, false, false, settings);
    const bool windowed = PickWindowedMode(enumeration, false, false, settings);
    if (!fullscreen && !windowed)
        return kDXAppErrorNoCompatibleDevices;
    // Windowed wins when both were found; full screen is the start only when no windowed
    // combination exists.
    settings->windowed = windowed;
    return S_OK;
}

int PickAntialiasing(int requested, HRESULT check, DWORD levels, D3DMULTISAMPLE_TYPE* type, DWORD* quality)
{
    // On 0 the outputs keep the caller's values. The test for zero levels also keeps levels - 1
    // below from wrapping round. Valid qualities run from 0 to levels - 1: with 4 levels, a
    // request of 5 becomes 3 and a request of 2 stays 2.
    if (requested < 0 || check != D3D_OK || levels == 0)
        return 0;
    *type = D3DMULTISAMPLE_NONMASKABLE;
    *quality = std::min(DWORD(requested), levels - 1);
    return 1;
}
