#include "MOpenDataFile.h"

#include "ZelkUtils_NV.h"

bool ReadTextSeqDataFile(const std::string&, bool, TSnTokenCode, TSnTokenCode, char, char, char,
                         bool) {
    ShowErrorMessage(Exception("Opening sequence data files is not available yet."));
    return false;
}

bool ReadTextDistDataFile(const std::string&, bool, TSnTokenCode, TSnTokenCode) {
    ShowErrorMessage(Exception("Opening distance data files is not available yet."));
    return false;
}
