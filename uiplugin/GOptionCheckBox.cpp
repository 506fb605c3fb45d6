#include "uiplugin/GOptionCheckBox.h"

#include "uiplugin/GValueFeature.h"
