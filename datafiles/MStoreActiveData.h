// Setting up the active data after a read: the stores that turn what a reader
// returned into the active sequence or distance data set, its view state and
// (when wanted) the windows that go with it. A store answers whether the data
// set was built; after a failure, which it shows, nothing of the new data is
// left behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/KeywordConsts.h"
#include "core/MD_InputDistData.h"
#include "core/MDataWindows.h"
#include "core/MOtuInfo.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/MVS_DistDataExplorer.h"
#include "core/MainWindowState.h"
#include "core/TActiveData.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

class TLexDist;
class TLexMutations;
class TLexSeq;
class TDataFileInfo;
struct TFastaAlignment;
class TNexusFile;
class TSequenceList;

// Data of a kind other than nucleotide or protein, given as sequence data.
inline constexpr const char* NotSequenceDataMessage =
    "ZELK cannot hold this data as sequence data: the data type must be nucleotide or protein.";

// Builds D_InputSeqData from the text-format sequence reader, with its view
// state and, when wanted, its windows.
bool StoreTextSeqData(TLexSeq& lex, TRuntimeProgress& progress, bool withViews);

// Builds D_InputSeqData from a FASTA read: names and aligned sequences (each
// of noOfSites characters); the data type and symbols come from the info.
bool StoreFastaSeqData(const TDataFileInfo& info, std::int32_t noOfTaxa, std::int32_t noOfSites,
                       const std::vector<std::string>& names,
                       const std::vector<std::string>& sequences, TRuntimeProgress& progress,
                       bool withViews);
// The same from the FASTA parser's alignment, whose blocks the data set takes
// over.
bool StoreFastaSeqData(const TDataFileInfo& info, TFastaAlignment alignment,
                       TRuntimeProgress& progress, bool withViews);
// Builds D_InputSeqData from the parsed NEXUS file's current CHARACTERS block;
// the data set keeps the file.
bool StoreNexusSeqData(std::shared_ptr<TNexusFile> file, TRuntimeProgress& progress,
                       bool withViews);
// Builds D_InputSeqData from an alignment session, always with its windows.
// The sequences are copied; the session's code table is used without asking.
bool StoreAlignSessionData(const std::string& fileName, std::int32_t noOfSeqs,
                           std::int32_t noOfSites, bool isNucleotide, const TSequenceList& seqs,
                           const std::string& codeTableName, const std::string& codeTable,
                           TRuntimeProgress& progress);
// Mutation data have no data set to go to yet: nothing is stored.
void StoreMutationData(TLexMutations& lex, TRuntimeProgress& progress);
// Builds D_InputDistData from the distance reader, always with its windows.
bool StoreTextDistData(TLexDist& lex, TRuntimeProgress& progress);

// The distance store over any reader with the distance reader's hand-over:
// NoOfOtus, OtuName(i), OtuGroup(i), GetDistance(i, j), FileName, Title,
// Description.
template <class TDistSource>
bool StoreDistDataFrom(const TDistSource& lex, TRuntimeProgress& progress) {
    ActiveData().CloseDistData();
    try {
        progress.UpdateRunStatusInfo("Status", "Setting up taxa/group names");
        const std::int32_t n = lex.NoOfOtus();
        auto otus = std::make_unique<TAllOtuInfo>();
        otus->SetNoOfOtus(n);
        std::vector<std::vector<double>> rows(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) {
            auto otu = std::make_unique<TOtuInfo>();
            otu->Id = i;
            otu->Name = lex.OtuName(i);
            otu->GpName = lex.OtuGroup(i);
            otu->IsUsed = true;
            auto& row = rows[static_cast<std::size_t>(i)];
            row.resize(static_cast<std::size_t>(n));
            for (std::int32_t j = 0; j < n; ++j)
                row[static_cast<std::size_t>(j)] = lex.GetDistance(i, j);
            otu->Data = row.data();
            otus->SetOtu(i, std::move(otu));
        }
        TaxaGpsDlg = DataWindowFactory().CreateTaxaGpsDlg();
        progress.UpdateRunStatusInfo("Current", "Organizing distance information");
        VS_DistDataExplorer = std::make_unique<TVS_DistDataExplorer>();
        D_InputDistData = std::make_unique<TD_InputDistdata>();
        V_DistDataExplorer = DataWindowFactory().CreateDistDataExplorer();
        D_InputDistData->SetNoOfOtus(n);
        D_InputDistData->SetOtuInfos(std::move(otus), std::move(rows));
        VS_DistDataExplorer->UpdateOtuCount();
        D_InputDistData->SetupOtuList();
        TaxaGpsDlg->TakeNewData();
        V_DistDataExplorer->TakeNewData();
        MainWindowState().UpdateActiveDataInfo(lex.FileName(), lex.Title(), lex.Description(),
                                               snDistance);
        return true;
    } catch (const std::exception& e) {
        const auto* ex = dynamic_cast<const Exception*>(&e);
        ShowErrorMessage(ex ? *ex : Exception(e.what()));
    }
    ActiveData().CloseDistData();
    MainWindowState().UpdateActiveDataInfo("", "", "", snDistance);
    return false;
}

// ---- Pieces shared by the sequence stores -------------------------------------------

class TAllDomainInfo;
class TAllSiteDomainMark;

// One domain named "Data" over all sites, and the site marks pointing to it.
void BuildSingleDomain(std::int32_t noOfSites, std::unique_ptr<TAllSiteDomainMark>& marks,
                       std::unique_ptr<TAllDomainInfo>& domains);

// The coding question of nucleotide data: on Yes the first site's domain
// becomes coding with codon start 0; any other answer leaves it as it was.
void AskCodingQuestion(TAllSiteDomainMark& marks);

// What the genetic-code step decided.
struct TGeneticCodeChoice {
    bool IsCoding = false;
    std::string CodeTableName;
    std::string CodeTable; // 64 letters; empty when no coding domain is left
};

// The genetic-code step for nucleotide data with a coding domain. With a
// header table name that is found nothing is shown; an unknown one is told
// (plain message) and the dialog asked instead. When the dialog is not
// confirmed and clearOnCancel holds, the data become non-coding and every
// domain loses its coding flag (the first site's domain gets codon start -1).
// Data that are not nucleotide data with a coding domain are non-coding.
TGeneticCodeChoice ChooseGeneticCode(bool isNuc, TAllSiteDomainMark& marks, TAllDomainInfo& domains,
                                     const std::string& headerTableName, bool clearOnCancel);

} // namespace zelk
