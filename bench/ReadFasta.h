// The FASTA road of the benchmarks: a nucleotide file read into the active
// data as ParseFastaFile reads it once the data type is answered.
#pragma once

#include <cstdint>
#include <string>

#include "core/MD_InputSeqData.h"
#include "core/MRuntimeProgressDlg.h"
#include "datafiles/MDataFileInfo.h"
#include "datafiles/MFastaFile.h"

namespace zelk {

inline bool ReadFastaIntoActiveData(const std::string& path) {
    TDataFileInfo info(path);
    info.SetDataType(snNucleotide);
    info.SetMissingSymbol('?');
    info.SetIdenticalSymbol('.');
    info.SetGapSymbol('-');
    TRuntimeProgress progress;
    std::int32_t line = 0;
    return ParseFastaFile(info, line, progress, false) && D_InputSeqData;
}

} // namespace zelk
