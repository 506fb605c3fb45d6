#include "uiplugin/features/GPlainFeature.h"
