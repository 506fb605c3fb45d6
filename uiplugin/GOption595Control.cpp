#include "uiplugin/GOption595Control.h"

#include "uiplugin/GValueFeature.h"
