#include "uiplugin/controls/GOption595Control.h"

#include "uiplugin/features/GValueFeature.h"
