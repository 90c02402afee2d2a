// The system's utility unit: text, number and file-name helpers, and the
// numeric helpers (matrices, random numbers, special functions, small tests).
#pragma once

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_Text.h"
