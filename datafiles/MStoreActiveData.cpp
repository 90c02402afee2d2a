#include "MStoreActiveData.h"
