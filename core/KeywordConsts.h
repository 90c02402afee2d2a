// The keywords of the text data format: their token codes and keyword texts.
// Some codes double as the system's data-type codes (snNucleotide, snProtein,
// snDistance, snTree, snCoding).
#pragma once

#include <cstddef>
#include <string>

#include "core/EnumNames.h"

namespace zelk {

enum TSnTokenCode {
    snNoToken,
    snDataType,
    snNucleotide,
    snProtein,
    snDistance,
    snGenotypeFreq,
    snMicrosatellites,
    snAlleleFreq,
    snRestrictionSite,
    snRFLP,
    snRAPD,
    snMutation,
    snTree,
    snDataFormat,
    snContinuous,
    snBlockwise,
    snLowerMatrix,
    snUpperMatrix,
    snColumn,
    snLinear,
    snDomainType,
    snExon,
    snIntron,
    snDomainEnd,
    snCoding,
    snNoncoding,
    snNOtus,
    snNSites,
    snNLoci,
    snNAlleles,
    snNTrees,
    snCodonStart,
    snIndel,
    snMissing,
    snIdentical,
    snDomainName,
    snGeneName,
    snCodeTableName,
    snLocusName,
    snMark,
    snBLenName,
    snConfidenceName,
    snPValueName,
    snStdErrName,
    snNodeFreqName,
    snOtuFreq,
    snCodingDna
};
ZELK_ENUM_NAMES(TSnTokenCode, "snNoToken", "snDataType", "snNucleotide", "snProtein", "snDistance",
                "snGenotypeFreq", "snMicrosatellites", "snAlleleFreq", "snRestrictionSite",
                "snRFLP", "snRAPD", "snMutation", "snTree", "snDataFormat", "snContinuous",
                "snBlockwise", "snLowerMatrix", "snUpperMatrix", "snColumn", "snLinear",
                "snDomainType", "snExon", "snIntron", "snDomainEnd", "snCoding", "snNoncoding",
                "snNOtus", "snNSites", "snNLoci", "snNAlleles", "snNTrees", "snCodonStart",
                "snIndel", "snMissing", "snIdentical", "snDomainName", "snGeneName",
                "snCodeTableName", "snLocusName", "snMark", "snBLenName", "snConfidenceName",
                "snPValueName", "snStdErrName", "snNodeFreqName", "snOtuFreq", "snCodingDna");

// The keyword text of a token ("RFLP", "num_otus", ...); an empty text for a
// value outside the enumeration.
std::string TokenCodeToKeyword(TSnTokenCode token);

// The relative name of the keyword list file in the private folder.
inline constexpr const char* KeywordListFileName = "Private/Ini/MKeywords.ini";
// A keyword list longer than this is no keyword list (the built-in one is a few KiB).
inline constexpr std::size_t MaxKeywordListBytes = std::size_t{1} << 20;

} // namespace zelk
