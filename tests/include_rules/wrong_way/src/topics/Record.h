#pragma once

// Points upwards on purpose: the include rules must reject it.
#include "ui/Window.h"
