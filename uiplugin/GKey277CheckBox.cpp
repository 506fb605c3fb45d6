#include "uiplugin/GKey277CheckBox.h"

#include "uiplugin/GValueFeature.h"
