// Late ownership lives in core, where the windows that take analyses over
// can name it; this header keeps the option model's include working.
#pragma once

#include "core/MLateOwned.h"
