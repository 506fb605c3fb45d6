#include "uiplugin/GPlainFeature.h"
