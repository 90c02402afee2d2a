// The system's utility unit: text, number and file-name helpers, and the
// numeric helpers (matrices, random numbers, special functions, small tests).
#pragma once

#include "ZelkUtils_Math.h"
#include "ZelkUtils_Text.h"
