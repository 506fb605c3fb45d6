#pragma once
#include <cstdint>

class GCustomMediaSize;
class GMedia;
class MPersistentObject;

// A medium for a custom paper size, at the given resolutions and
// orientation, with the printable area the configuration's page geometry
// margins (1/10000 inch) leave. Each answers a new medium, the caller's, or
// null when the size, the margins or a setting it reads is missing.
[[nodiscard]] GMedia* MakeMediaFromCustomSize(const GCustomMediaSize* size, const MPersistentObject* configuration,
    uint16_t xResolution, uint16_t yResolution, int32_t orientation);
// The orientation is the settings' value under key 265.
[[nodiscard]] GMedia* MakeMediaFromCustomSizeAt(const GCustomMediaSize* size, const MPersistentObject* settings,
    const MPersistentObject* configuration, uint16_t xResolution, uint16_t yResolution);
// The resolutions are the settings' values under keys 323 and 324 inside key
// 249, the orientation its value under key 265.
[[nodiscard]] GMedia* MakeMediaFromCustomSizeForSettings(
    const GCustomMediaSize* size, const MPersistentObject* settings, const MPersistentObject* configuration);
