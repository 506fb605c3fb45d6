#include "uiplugin/controls/GOptionCheckBox.h"

#include "uiplugin/features/GValueFeature.h"
