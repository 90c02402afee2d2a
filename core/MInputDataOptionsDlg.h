// The data-type question asked when a data file does not declare its kind: a
// data type and the missing, identical and gap symbols. The record is plain;
// ShowModal lets the installed window factory ask the user, who fills it.
#pragma once

#include "core/KeywordConsts.h"
#include "core/ZelkUI.h"

namespace zelk {

class TInputDataOptionsDlg {
public:
    TSnTokenCode DataType() const { return FDataType; }
    char MissingSym() const { return FMissingSym; }
    char IdenticalSym() const { return FIdenticalSym; }
    char GapSym() const { return FGapSym; }
    void SetAnswers(TSnTokenCode dataType, char missing, char identical, char gap) {
        FDataType = dataType;
        FMissingSym = missing;
        FIdenticalSym = identical;
        FGapSym = gap;
    }
    TModalResult ShowModal();

private:
    TSnTokenCode FDataType = snNoToken;
    char FMissingSym = '?';
    char FIdenticalSym = '.';
    char FGapSym = '-';
};

} // namespace zelk
