#include "engine/host/HostFontMetrics.h"

#include "engine/foundation/MClassRegistration.h"

namespace {

const MClassRegistrationOf<kv::platform::HostFontMetrics> kHostFontMetricsRegistration("HostFontMetrics");

}  // namespace

template class MPersistentClass<kv::platform::HostFontMetrics, GFontMetrics, ClassID::HostFontMetrics>;
