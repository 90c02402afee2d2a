// Shared enumerations, build switches, letter codes and small records of the
// whole system. Enumerators keep their order: files store them by name or value.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/EnumNames.h"

// ---- Build switches and run flags -------------------------------------------

#ifndef ZELK_IS_PROTOTYPER
#define ZELK_IS_PROTOTYPER 1
#endif
#ifndef ZELK_IS_DEVELOPER_MODE
#define ZELK_IS_DEVELOPER_MODE 0
#endif

namespace zelk {

// Every analysis launcher stops after the options dialog.
inline constexpr bool IsPrototyper = ZELK_IS_PROTOTYPER != 0;
// Developer-only controls and technical error texts.
inline constexpr bool IsDeveloperMode = ZELK_IS_DEVELOPER_MODE != 0;
// A developer build: shorter technical messages, and the distance estimators
// may offer to replace invalid distances. Off in this edition.
inline constexpr bool IsDeveloperBuild = false;
// Set once by the analysis dispatch before a Quorix analysis starts.
extern bool IsQuorixRun;

// ---- Enumerations -------------------------------------------------------------

enum TDataFileFormat {
    dfUnknown,
    dfFasta,
    dfZlk,
    dfNexus,
    dfZas,
    dfZts,
    dfNewick,
    dfZdsx,
    dfPhylip,
    dfPir,
    dfNbrf,
    dfMsf,
    dfIg,
    dfClustal,
    dfText,
    dfCsv,
    dfAbi,
    dfXml,
    dfStaden,
    dfGcg,
    dfBlast,
    dfZao,
    dfHtml
};
ZELK_ENUM_NAMES(TDataFileFormat, "dfUnknown", "dfFasta", "dfZlk", "dfNexus", "dfZas", "dfZts",
                "dfNewick", "dfZdsx", "dfPhylip", "dfPir", "dfNbrf", "dfMsf", "dfIg", "dfClustal",
                "dfText", "dfCsv", "dfAbi", "dfXml", "dfStaden", "dfGcg", "dfBlast", "dfZao",
                "dfHtml");

enum TExportType {
    EXInvalid,
    EXnone,
    EXtext,
    EXcsvDisp,
    EXcsvSave,
    EXexcelDisp,
    EXexcelSave,
    EXfasta
};
ZELK_ENUM_NAMES(TExportType, "EXInvalid", "EXnone", "EXtext", "EXcsvDisp", "EXcsvSave",
                "EXexcelDisp", "EXexcelSave", "EXfasta");

enum TOutputFileType {
    ExportExcel,
    ExportCSV,
    ExportText,
    ExportZelk,
    ExportFasta,
    ExportNone,
    ExportInvalid
};
ZELK_ENUM_NAMES(TOutputFileType, "ExportExcel", "ExportCSV", "ExportText", "ExportZelk",
                "ExportFasta", "ExportNone", "ExportInvalid");

enum TExportProcedure { epModelTest, epPatternResults, epUndefined };
ZELK_ENUM_NAMES(TExportProcedure, "epModelTest", "epPatternResults", "epUndefined");

enum TClockType { ctGlobal, ctLocal, ctUnknown };
ZELK_ENUM_NAMES(TClockType, "ctGlobal", "ctLocal", "ctUnknown");

enum TClockLevel { clNoStdErr, clOneStdErr, clTwoStdErr, clThreeStdErr, clUnknown };
ZELK_ENUM_NAMES(TClockLevel, "clNoStdErr", "clOneStdErr", "clTwoStdErr", "clThreeStdErr",
                "clUnknown");

enum TConstraintConsistencyStatus { ccsOk, ccsOverestimated, ccsUnderestimated };
ZELK_ENUM_NAMES(TConstraintConsistencyStatus, "ccsOk", "ccsOverestimated", "ccsUnderestimated");

enum TSearchDirection { sdForward, sdBackward };
ZELK_ENUM_NAMES(TSearchDirection, "sdForward", "sdBackward");

enum TTtProcessStep {
    ttpsLoadTree,
    ttpsLoadSeqData,
    ttpsDoOutgroup,
    ttpsDoCalibrations,
    ttpsDoSettings,
    ttpsLaunchAnalysis,
    ttpsDone
};
ZELK_ENUM_NAMES(TTtProcessStep, "ttpsLoadTree", "ttpsLoadSeqData", "ttpsDoOutgroup",
                "ttpsDoCalibrations", "ttpsDoSettings", "ttpsLaunchAnalysis", "ttpsDone");

enum TValidationMessage { vsError, vsWarning, vsOk };
ZELK_ENUM_NAMES(TValidationMessage, "vsError", "vsWarning", "vsOk");

enum TOtuDataType { DataDist, DataString };
ZELK_ENUM_NAMES(TOtuDataType, "DataDist", "DataString");

enum icsSetType { zlk1stSite, zlk2ndSite, zlk3rdSite, zlkNoncoding };
ZELK_ENUM_NAMES(icsSetType, "zlk1stSite", "zlk2ndSite", "zlk3rdSite", "zlkNoncoding");

enum TIncludeDegeneracy { zlkAllFold, zlkZeroFold, zlkTwoFold, zlkFourFold };
ZELK_ENUM_NAMES(TIncludeDegeneracy, "zlkAllFold", "zlkZeroFold", "zlkTwoFold", "zlkFourFold");

// Per-site attributes: general (0-17), translated amino-acid sites (18-24),
// nucleotide sites (25-31), codon degeneracy (32-34); zlkLast closes the range.
enum TSiteAttrType {
    zlkNone,
    zlkUse,
    zlk0thBase,
    zlk1stBase,
    zlk2ndBase,
    zlk3rdBase,
    zlkGap,
    zlkMissing,
    zlkConst,
    zlkVar,
    zlkParsimInfo,
    zlkSingleton,
    zlkLabelled,
    zlk0Fold,
    zlk2Fold,
    zlk4Fold,
    zlkCoverage,
    zlkCpG,
    zlkAminoConst,
    zlkAminoVar,
    zlkAminoParsimInfo,
    zlkAminoSingleton,
    zlkAminoLabelled,
    zlkAminoGap,
    zlkAminoMissing,
    zlkNucConst,
    zlkNucGap,
    zlkNucMissing,
    zlkNucVar,
    zlkNucParsimInfo,
    zlkNucSingleton,
    zlkNucLabelled,
    zlkCod0Fold,
    zlkCod2Fold,
    zlkCod4Fold,
    zlkLast
};
ZELK_ENUM_NAMES(TSiteAttrType, "zlkNone", "zlkUse", "zlk0thBase", "zlk1stBase", "zlk2ndBase",
                "zlk3rdBase", "zlkGap", "zlkMissing", "zlkConst", "zlkVar", "zlkParsimInfo",
                "zlkSingleton", "zlkLabelled", "zlk0Fold", "zlk2Fold", "zlk4Fold", "zlkCoverage",
                "zlkCpG", "zlkAminoConst", "zlkAminoVar", "zlkAminoParsimInfo", "zlkAminoSingleton",
                "zlkAminoLabelled", "zlkAminoGap", "zlkAminoMissing", "zlkNucConst", "zlkNucGap",
                "zlkNucMissing", "zlkNucVar", "zlkNucParsimInfo", "zlkNucSingleton",
                "zlkNucLabelled", "zlkCod0Fold", "zlkCod2Fold", "zlkCod4Fold", "zlkLast");

// A set of TSiteAttrType values in five bytes: the value with ordinal n is bit
// n mod 8 of byte n div 8 (the layout the data sessions store).
struct TSiteAttr {
    std::array<std::uint8_t, 5> Bytes{};

    constexpr TSiteAttr() = default;
    constexpr TSiteAttr(std::initializer_list<TSiteAttrType> values) {
        for (const TSiteAttrType v : values)
            Include(v);
    }
    constexpr bool Contains(TSiteAttrType v) const {
        return (Bytes[static_cast<std::size_t>(v) / 8] >> (static_cast<unsigned>(v) % 8)) & 1u;
    }
    constexpr void Include(TSiteAttrType v) {
        Bytes[static_cast<std::size_t>(v) / 8] |=
            static_cast<std::uint8_t>(1u << (static_cast<unsigned>(v) % 8));
    }
    constexpr void Exclude(TSiteAttrType v) {
        Bytes[static_cast<std::size_t>(v) / 8] &=
            static_cast<std::uint8_t>(~(1u << (static_cast<unsigned>(v) % 8)));
    }
    friend constexpr bool operator==(const TSiteAttr&, const TSiteAttr&) = default;
};

// The data-subset options; used as a set (TDataSubsetOptions, below).
enum dsoDataSubsetOption {
    dsoUseNuc,
    dsoUseAmino,
    dsoUseCodon,
    dsoCompleteDeletion,
    dsoPairwiseDeletion,
    dsoPartialDeletion,
    dsoUseOnlyLabelledSites,
    dsoUseOnlyUnlabelledSites,
    dsoUseNonCod,
    dsoUse1stPos,
    dsoUse2ndPos,
    dsoUse3rdPos,
    dsoParsimMap,
    dsoNucToTvParsim,
    dsoDistMap,
    dsoNoMap,
    dsoRemoveInvar,
    dsoRemoveUninfoVar,
    dsoRecodeBases
};
ZELK_ENUM_NAMES(dsoDataSubsetOption, "dsoUseNuc", "dsoUseAmino", "dsoUseCodon",
                "dsoCompleteDeletion", "dsoPairwiseDeletion", "dsoPartialDeletion",
                "dsoUseOnlyLabelledSites", "dsoUseOnlyUnlabelledSites", "dsoUseNonCod",
                "dsoUse1stPos", "dsoUse2ndPos", "dsoUse3rdPos", "dsoParsimMap", "dsoNucToTvParsim",
                "dsoDistMap", "dsoNoMap", "dsoRemoveInvar", "dsoRemoveUninfoVar", "dsoRecodeBases");

// A set of data-subset options: the option with ordinal n is bit n.
struct TDataSubsetOptions {
    std::uint32_t Bits = 0;

    constexpr TDataSubsetOptions() = default;
    constexpr TDataSubsetOptions(std::initializer_list<dsoDataSubsetOption> values) {
        for (const dsoDataSubsetOption v : values)
            Include(v);
    }
    constexpr bool Contains(dsoDataSubsetOption v) const {
        return (Bits >> static_cast<unsigned>(v)) & 1u;
    }
    constexpr void Include(dsoDataSubsetOption v) { Bits |= 1u << static_cast<unsigned>(v); }
    constexpr void Exclude(dsoDataSubsetOption v) { Bits &= ~(1u << static_cast<unsigned>(v)); }
    friend constexpr bool operator==(const TDataSubsetOptions&,
                                     const TDataSubsetOptions&) = default;
};

// ---- Letter codes -------------------------------------------------------------

// Nucleotide index: A 0, T/U 1, C 2, G 3, anything else 4.
inline constexpr std::uint8_t NucIndexA = 0, NucIndexT = 1, NucIndexC = 2, NucIndexG = 3,
                              NucIndexOther = 4;
// Amino-acid index: one-letter codes in alphabetical order; anything else 20.
inline constexpr std::string_view AminoIndexLetters = "ACDEFGHIKLMNPQRSTVWY";
inline constexpr std::uint8_t AminoIndexOther = 20;

// Nucleotide bit codes (A 1, T/U 2, C 4, G 8) and their IUPAC unions.
inline constexpr std::uint8_t gdBaseA = 1, gdBaseT = 2, gdBaseW = 3, gdBaseC = 4, gdBaseM = 5,
                              gdBaseY = 6, gdBaseH = 7, gdBaseG = 8, gdBaseR = 9, gdBaseK = 10,
                              gdBaseD = 11, gdBaseS = 12, gdBaseV = 13, gdBaseB = 14, gdBaseN = 255;

// Amino-acid bit codes: one bit per residue in the index order above.
inline constexpr std::uint32_t gdResiA = 0x1, gdResiC = 0x2, gdResiD = 0x4, gdResiE = 0x8,
                               gdResiF = 0x10, gdResiG = 0x20, gdResiH = 0x40, gdResiI = 0x80,
                               gdResiK = 0x100, gdResiL = 0x200, gdResiM = 0x400, gdResiN = 0x800,
                               gdResiP = 0x1000, gdResiQ = 0x2000, gdResiR = 0x4000,
                               gdResiS = 0x8000, gdResiT = 0x10000, gdResiV = 0x20000,
                               gdResiW = 0x40000, gdResiY = 0x80000;
inline constexpr std::uint32_t gdResiB = gdResiD | gdResiN; // 0x804
inline constexpr std::uint32_t gdResiZ = gdResiE | gdResiQ; // 0x2008
inline constexpr std::uint32_t gdResiX = 0x0FFFFFFF;

inline constexpr std::string_view NucleotideLetterSet = "ABCDGHKMRSTUVWY";
inline constexpr std::string_view AminoAcidLetterSet = "ACDEFGHIKLMNPQRSTVWY";

// ---- File names used with external aligners ----------------------------------

inline constexpr std::string_view MuscleExeName = "muscleUnix64.exe";
inline constexpr std::string_view SelectedDataFileName = "SelectedDataFromZELK.txt";
inline constexpr std::string_view SelectedDataFileNameMafft = "SelectedDataFromZELKforMAFFT.txt";
inline constexpr std::string_view MuscleResultFileName = "MuscleResultForSelectedData.txt";
inline constexpr std::string_view MafftResultFileName = "MafftResultsForSelectedData.txt";
inline constexpr std::string_view MuscleRunLogFileName = "MuscleRunLog.txt";

// Data-kind words.
inline constexpr std::string_view DataKindDNA = "DNA";
inline constexpr std::string_view DataKindCDNA = "cDNA";
inline constexpr std::string_view DataKindProtein = "Protein";

// ---- Records --------------------------------------------------------------------

// One hit of a motif search.
struct TSearchResult {
    std::int32_t StartSite = 0; // site where the match begins
    std::int32_t SeqIndex = 0;  // sequence in which it was found
    std::int32_t EndSite = 0;   // site after the match (gaps included)
    std::string Query;          // the searched motif
    std::string MatchedQuery;   // the motif letters as matched
    std::string MatchedSegment; // the matched stretch as stored

    TSearchResult() = default;
    TSearchResult(std::int32_t startSite, std::int32_t seqIndex, std::int32_t endSite,
                  std::string query, std::string matchedQuery, std::string matchedSegment)
        : StartSite(startSite), SeqIndex(seqIndex), EndSite(endSite), Query(std::move(query)),
          MatchedQuery(std::move(matchedQuery)), MatchedSegment(std::move(matchedSegment)) {}
    void Assign(const TSearchResult& source) { *this = source; }
};

// "Ok", "Over Estimated" or "Under Estimated".
std::string ConstraintStatusText(TConstraintConsistencyStatus status);

// Releases a heap block taken with std::malloc and sets the variable to null; a
// null pointer is left alone. The size is accepted for the callers' sake only
// (the C heap does not need it).
template <typename T> void FreeMemAndNil(T*& p, std::int32_t /*size*/ = -1) {
    if (p != nullptr) {
        std::free(static_cast<void*>(p));
        p = nullptr;
    }
}

} // namespace zelk
