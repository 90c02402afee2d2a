/*
 * Turns what the different readers return into the active sequence data set through one common
 * routine. Each public sequence store fills a TSeqStoreInput with plain values and callbacks, and
 * StoreSeqData pulls the taxa through them one by one, checks them, settles domains and genetic
 * code, and only then installs the result in the global D_InputSeqData with its view state and
 * windows. The callbacks refer to the caller's reader or lists, which must stay alive until
 * StoreSeqData returns. Distance data take the separate template in the header.
 */
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "core/MD_InputSeqData.h"
#include "core/MD_Sequences.h"
#include "core/MDomainInfo.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/TActiveData.h"
#include "core/TResidueTable.h"
#include "core/ZelkUtils_Text.h"
#include "datafiles/MDataFileInfo.h"
#include "datafiles/MFastaFile.h"
#include "datafiles/MLexDist.h"
#include "datafiles/MLexSeq.h"
#include "datafiles/MStoreActiveData.h"
#include "datafiles/NexusFile.h"

namespace zelk {

namespace {

// How a store decides whether nucleotide data are protein-coding.
enum TCodingMode {
    cmAsk,        // ask the question
    cmNoQuestion, // take the marks as they are (coding only by a domain's flag)
    cmSetCoding,  // the source says coding: set without asking
};

// What a sequence store reads of its source, taxon by taxon.
struct TSeqStoreInput {
    std::string FileName;
    TSnTokenCode DataType = snNoToken;
    // The text-format store leaves this false, so snCoding from that reader is refused with
    // NotSequenceDataMessage; the FASTA and NEXUS stores set it.
    bool AcceptCodingType = false; // snCoding counts as nucleotide
    std::int32_t NoOfTaxa = 0;
    std::int32_t NoOfSites = 0;
    std::function<void(std::int32_t i, TOtuInfo& otu)> FillTaxon; // names and groups
    std::function<std::unique_ptr<char[]>(std::int32_t i)> TakeSequence;
    // Optional: a taxon's sequence inside a block shared by many (null for a
    // taxon TakeSequence hands over), and those blocks, taken once at the end.
    std::function<char*(std::int32_t i)> SequenceInSharedBlock;
    std::function<std::vector<std::unique_ptr<char[]>>()> TakeSharedBlocks;
    // Site marks and domains of the source; null: one "Data" domain.
    std::function<void(std::unique_ptr<TAllSiteDomainMark>&, std::unique_ptr<TAllDomainInfo>&)>
        TakeDomains;
    TCodingMode Coding = cmAsk;
    std::string HeaderTableName; // tried before the dialog
    // When false, cancelling the genetic-code dialog leaves the domains coding.
    bool ClearOnCancel = true;
    bool UseGivenCode = false; // no dialog: the source's code table
    std::string GivenTableName, GivenTable;
    char GapSym = '-', MissSym = '?', IdenSym = '.';
    // The reader refused every byte this store would (the letters of
    // TResidueTable and these symbols), so the rows need no second look.
    bool ResiduesChecked = false;
    // When true and no windows are wanted, the view state object is created but not initialized.
    bool InitializeViewStateOnlyWithViews = false;
    std::string Title, Description;
};

// A copy of a text as a zero-terminated block of exactly sites characters.
std::unique_ptr<char[]> CopyBlock(const std::string& text, std::int32_t sites) {
    // The length has to match exactly because later steps read NoOfSites characters from the row
    // without looking at its real length; a 98-letter text for 100 sites is refused here.
    if (static_cast<std::int32_t>(text.size()) != sites)
        throw Exception("A sequence of " + std::to_string(text.size()) +
                        " sites does not fit the " + std::to_string(sites) +
                        " sites of the alignment.");
    auto block = std::make_unique<char[]>(static_cast<std::size_t>(sites) + 1);
    std::memcpy(block.get(), text.data(), text.size());
    block[static_cast<std::size_t>(sites)] = '\0';
    return block;
}

// Names are compared without regard to case, so "Human" and "HUMAN" count as the same name. The
// set grows with each call and must be the same one for all taxa of a data set.
void CheckStoredName(const std::string& name, std::unordered_set<std::string>& seen) {
    if (Trim(name).empty())
        throw Exception("A sequence has no name; every sequence needs its own name.");
    if (HasControlCharacter(name))
        throw Exception("The name of a sequence holds a control character.");
    if (!seen.insert(LowerCase(name)).second)
        throw Exception("The name '" + name +
                        "' is given to more than one sequence; every sequence needs its own name.");
}

void CheckStoredResidues(const TResidueTable& residues, const std::string& name, const char* row,
                         std::int32_t sites) {
    const std::string_view sequence(row, static_cast<std::size_t>(sites));
    // FindInvalid gives an index from 0 while the message counts sites from 1, so index 4 is
    // reported as site 5.
    if (const std::size_t at = residues.FindInvalid(sequence); at != TResidueTable::npos)
        throw Exception(InvalidResidueMessage(residues.DataType(), sequence[at]) + " at site " +
                        std::to_string(at + 1) + " of sequence " + name + ".");
}

void ShowStoreError(const std::exception& e) {
    // Failures of the standard library, such as running out of memory, are wrapped, since the
    // message function takes an Exception.
    const auto* ex = dynamic_cast<const Exception*>(&e);
    ShowErrorMessage(ex ? *ex : Exception(e.what()));
}

// The data set is built in an object of its own and installed only at the
// end: the pending events the progress lets run, and the questions asked on
// the way, may close or replace the active data without touching it.
bool StoreSeqData(const TSeqStoreInput& in, TRuntimeProgress& progress, bool withViews) {
    // The old data set goes before anything is checked, so a failed store leaves no active
    // sequence data rather than the previous set.
    ActiveData().CloseSeqData();
    try {
        const bool isNuc =
            in.DataType == snNucleotide || (in.AcceptCodingType && in.DataType == snCoding);
        const bool isAmino = in.DataType == snProtein;
        if (!isNuc && !isAmino)
            throw Exception(NotSequenceDataMessage);
        auto data = std::make_unique<TD_InputSeqData>();
        data->DataFileName = in.FileName;

        progress.UpdateRunStatusInfo("Status", "Setting up Sequence/group names");
        const std::int32_t n = in.NoOfTaxa;
        // Also guards the percentage below against a division by zero.
        if (n < 1 || in.NoOfSites < 1)
            throw Exception("The file holds no sequences.");
        auto otus = std::make_unique<TAllOtuInfo>();
        otus->SetNoOfOtus(n);
        progress.SetPosition(0);
        // What every reader's data must be, whichever reader it came from:
        // residues of the data type, names without control characters and
        // no name given twice.
        const TResidueTable residues(isNuc ? snNucleotide : snProtein, in.GapSym, in.MissSym);
        std::unordered_set<std::string> names;
        for (std::int32_t i = 0; i < n; ++i) {
            auto otu = std::make_unique<TOtuInfo>();
            otu->Id = i;
            // Runs before the name check, which needs the name this callback fills in.
            in.FillTaxon(i, *otu);
            otu->IsUsed = true;
            CheckStoredName(otu->Name, names);
            // A shared row is only pointed to here, and its block is adopted after the loop; a row
            // of its own is handed to the data set at once. The residue check below reads
            // otu->Data on both paths.
            if (char* shared = in.SequenceInSharedBlock ? in.SequenceInSharedBlock(i) : nullptr)
                otu->Data = shared;
            else
                data->AdoptSequenceData(*otu, in.TakeSequence(i));
            if (!in.ResiduesChecked)
                CheckStoredResidues(residues, otu->Name, static_cast<const char*>(otu->Data),
                                    in.NoOfSites);
            otus->SetOtu(i, std::move(otu));
            // The product is formed in 64 bits because a 32-bit one would overflow above 21474836
            // taxa. Three taxa give 33, 66 and 100.
            progress.SetPosition(static_cast<int>((static_cast<std::int64_t>(i) + 1) * 100 / n));
            progress.ProcessMessages();
        }

        // Until this point the source still owns the shared blocks, so a failure in the loop
        // leaves them with it. Moving the owning pointers does not move the characters, so the row
        // pointers set above stay valid.
        if (in.TakeSharedBlocks)
            for (std::unique_ptr<char[]>& block : in.TakeSharedBlocks())
                data->AdoptSharedSequenceBlock(std::move(block));

        progress.UpdateRunStatusInfo("Status", "Setting up genes/domains information");
        std::unique_ptr<TAllSiteDomainMark> marks;
        std::unique_ptr<TAllDomainInfo> domains;
        if (in.TakeDomains)
            in.TakeDomains(marks, domains);
        else
            BuildSingleDomain(in.NoOfSites, marks, domains);
        if (!marks || !domains)
            throw Exception("The genes and domains of the data could not be set up.");

        // Protein data get neither the question nor the flag. With cmNoQuestion the marks stay as
        // the source delivered them.
        if (isNuc && in.Coding == cmAsk)
            AskCodingQuestion(*marks);
        else if (isNuc && in.Coding == cmSetCoding && marks->NoOfSites() > 0 && marks->Items(0)) {
            // Only the domain of the first site is flagged; with the single "Data" domain that
            // covers every site.
            marks->Items(0)->IsCoding = true;
            marks->Items(0)->CodonStart = 0;
        }

        progress.UpdateRunStatusInfo("Status", "Organizing sequence information");
        progress.ProcessMessages();

        data->IsNuc = isNuc;
        data->IsAmino = isAmino;
        if (in.UseGivenCode) {
            // Both conditions count, so protein data stay non-coding even if a domain carries the
            // flag.
            data->IsCoding = isNuc && marks->HasCodingDomain();
            if (marks->HasCodingDomain()) {
                data->CodeTableName = in.GivenTableName;
                data->SetCodeTable(in.GivenTable);
            }
        } else {
            // May show a dialog and clear coding flags, so it has to run while marks and domains
            // are still held here, before they are moved into the data set.
            const TGeneticCodeChoice code =
                ChooseGeneticCode(isNuc, *marks, *domains, in.HeaderTableName, in.ClearOnCancel);
            data->IsCoding = code.IsCoding;
            // The marks are looked at again because a cancelled dialog may have left no coding
            // domain, and then no code table is set.
            if (marks->HasCodingDomain()) {
                data->CodeTableName = code.CodeTableName;
                data->SetCodeTable(code.CodeTable);
            }
        }

        data->GapSym = in.GapSym;
        data->MissSym = in.MissSym;
        data->IdenSym = in.IdenSym;
        data->NoOfTaxa = n;
        data->NoOfSites = in.NoOfSites;
        // From here on the local pointers are empty; n and isNuc are the values that may still be
        // used below.
        data->OtuInfos = std::move(otus);
        data->DomainMarks = std::move(marks);
        data->SetAllDomainInfo(std::move(domains));
        // Comes after every symbol, count and list has been set, so that it finds the data set
        // complete.
        data->Initialize();

        // Installed with its view state and windows, no event run in between.
        ActiveData().CloseSeqData();
        // The close just above is not a repeat of the one at the start: an event or question in
        // between may have installed another data set, which has to go first.
        D_InputSeqData = std::move(data);
        VS_SeqDataExplorer = std::make_unique<TVS_SeqDataExplorer>();
        if (withViews) {
            // All three windows are created before the first of them is told to take the data, and
            // the data set and its view state are already in place by then.
            TaxaGpsDlg = DataWindowFactory().CreateTaxaGpsDlg();
            GeneDomainDlg = DataWindowFactory().CreateGeneDomainDlg();
            V_SeqDataExplorer = DataWindowFactory().CreateSeqDataExplorer();
            TaxaGpsDlg->TakeNewData();
            GeneDomainDlg->TakeNewData();
            V_SeqDataExplorer->TakeNewData();
        }
        // Text-format data without windows skip this; FASTA and NEXUS data without windows still
        // run it.
        if (withViews || !in.InitializeViewStateOnlyWithViews)
            VS_SeqDataExplorer->Initialize();
        // Cleared after the windows and the view state have run, so a change they flag on the way
        // is wiped as well.
        D_InputSeqData->DomainMarks->IsDirty = false;
        // The kind recorded is nucleotide or protein; data that arrived as snCoding are recorded
        // as snNucleotide.
        MainWindowState().UpdateActiveDataInfo(in.FileName, in.Title, in.Description,
                                               isNuc ? snNucleotide : snProtein);
        return true;
    } catch (const std::exception& e) {
        ShowStoreError(e);
    }
    // Reached only after a failure. It also removes a data set that was already installed when
    // creating a window or the view state failed.
    ActiveData().CloseSeqData();
    return false;
}

} // namespace

// The header only declares TLexDist by name, so the template is instantiated here, where the full
// class is included.
bool StoreTextDistData(TLexDist& lex, TRuntimeProgress& progress) {
    return StoreDistDataFrom(lex, progress);
}

// Hands the text reader's results over by callback. Rows come from the reader's shared block where
// it has one for the taxon, and otherwise singly through TakeSequence, so the reader gives up its
// data and should not be asked for the sequences afterwards.
bool StoreTextSeqData(TLexSeq& lex, TRuntimeProgress& progress, bool withViews) {
    TSeqStoreInput in;
    in.FileName = lex.FileName();
    in.DataType = lex.DataType();
    in.NoOfTaxa = lex.NoOfOtus();
    in.NoOfSites = lex.NoOfSites();
    in.FillTaxon = [&lex](std::int32_t i, TOtuInfo& otu) {
        otu.Name = lex.OtuName(i);
        otu.GpName = lex.OtuGroup(i);
        otu.SpName = lex.OtuSpecies(i);
        otu.PopName = lex.OtuPopulation(i);
        otu.IsOutgroupMember = lex.IsOtuOutgroup(i);
    };
    in.TakeSequence = [&lex](std::int32_t i) { return lex.TakeSequence(i); };
    in.SequenceInSharedBlock = [&lex](std::int32_t i) { return lex.SequenceInSharedBlock(i); };
    in.TakeSharedBlocks = [&lex] {
        std::vector<std::unique_ptr<char[]>> blocks;
        blocks.push_back(lex.TakeSharedBlock());
        return blocks;
    };
    in.TakeDomains = [&lex](std::unique_ptr<TAllSiteDomainMark>& marks,
                            std::unique_ptr<TAllDomainInfo>& domains) {
        // The marks have to be built before they are taken, and both are taken while the reader
        // still holds the domain list.
        lex.BuildSiteDomainMarks();
        marks = lex.TakeAllSiteDomainMark();
        domains = lex.TakeAllDomainInfo();
    };
    // Only data whose kind the header left open, with at most one domain.
    const bool ask = !lex.FormatSeen() && lex.NoOfDomains() < 2;
    in.Coding = ask ? cmAsk : cmNoQuestion;
    in.HeaderTableName = lex.CodeTable();
    // When the header did declare a format, cancelling the genetic-code dialog does not turn its
    // coding domains into non-coding ones.
    in.ClearOnCancel = !lex.FormatSeen();
    in.GapSym = lex.IndelSym();
    in.MissSym = lex.MissingSym();
    in.IdenSym = lex.IdenticalSym();
    in.ResiduesChecked = true; // TLexSeq::IsValidSymbol, identical symbols resolved
    in.InitializeViewStateOnlyWithViews = true;
    in.Title = lex.Title();
    in.Description = lex.Description();
    return StoreSeqData(in, progress, withViews);
}

// This overload copies each row and leaves ResiduesChecked false, so every residue is checked
// while storing. A list shorter than noOfTaxa makes at() throw, which StoreSeqData catches and
// shows.
bool StoreFastaSeqData(const TDataFileInfo& info, std::int32_t noOfTaxa, std::int32_t noOfSites,
                       const std::vector<std::string>& names,
                       const std::vector<std::string>& sequences, TRuntimeProgress& progress,
                       bool withViews) {
    TSeqStoreInput in;
    in.FileName = info.FileName();
    in.DataType = info.DataType();
    in.AcceptCodingType = true;
    in.NoOfTaxa = noOfTaxa;
    in.NoOfSites = noOfSites;
    in.FillTaxon = [&names](std::int32_t i, TOtuInfo& otu) {
        otu.Name = names.at(static_cast<std::size_t>(i));
    };
    in.TakeSequence = [&sequences, noOfSites](std::int32_t i) {
        return CopyBlock(sequences.at(static_cast<std::size_t>(i)), noOfSites);
    };
    in.Coding = cmAsk;
    in.GapSym = info.GapSymbol();
    in.MissSym = info.MissingSymbol();
    in.IdenSym = info.IdenticalSymbol();
    in.Title = "fasta file";
    return StoreSeqData(in, progress, withViews);
}

bool StoreFastaSeqData(const TDataFileInfo& info, TFastaAlignment alignment,
                       TRuntimeProgress& progress, bool withViews) {
    // Stays valid throughout the store because only the blocks are moved out of the alignment, not
    // the names.
    const std::vector<std::string>& names = alignment.Names;
    const std::int32_t noOfSites = alignment.NoOfSites;
    if (alignment.Sequences.size() != names.size())
        throw Exception("The FASTA names and sequences do not match.");
    TSeqStoreInput in;
    in.FileName = info.FileName();
    in.DataType = info.DataType();
    in.AcceptCodingType = true;
    in.NoOfTaxa = static_cast<std::int32_t>(names.size());
    in.NoOfSites = noOfSites;
    in.FillTaxon = [&names](std::int32_t i, TOtuInfo& otu) {
        otu.Name = names.at(static_cast<std::size_t>(i));
    };
    // Every sequence lies in one of the alignment's blocks.
    in.SequenceInSharedBlock = [&alignment](std::int32_t i) {
        // No TakeSequence is given here, so each pointer must be non-null; a null would lead to a
        // call of an empty function and end the store with an error.
        return alignment.Sequences.at(static_cast<std::size_t>(i));
    };
    // Called once, after all row pointers have been read; the data set owns the blocks from then
    // on.
    in.TakeSharedBlocks = [&alignment] { return std::move(alignment.Blocks); };
    in.Coding = cmAsk;
    in.GapSym = info.GapSymbol();
    in.MissSym = info.MissingSymbol();
    in.IdenSym = info.IdenticalSymbol();
    in.ResiduesChecked = true; // ReadFastaAlignment's classes, identical symbols resolved
    in.Title = "fasta file";
    return StoreSeqData(in, progress, withViews);
}

// Copies the sequences out of the current CHARACTERS block. Coding data still bring up the
// genetic-code dialog, as no header table name is passed, and cancelling it makes them non-coding.
bool StoreNexusSeqData(std::shared_ptr<TNexusFile> file, TRuntimeProgress& progress,
                       bool withViews) {
    const TCharactersBlock& block = file->CharactersBlock(file->CurrentCharactersBlock());
    TSeqStoreInput in;
    in.FileName = file->FileName();
    in.DataType = block.DataType();
    in.AcceptCodingType = true;
    in.NoOfTaxa = block.NTax();
    in.NoOfSites = block.NumSites();
    in.FillTaxon = [&block](std::int32_t i, TOtuInfo& otu) {
        otu.Name = block.Labels().at(static_cast<std::size_t>(i));
        // Normalized before the common name check, so two labels that become equal only through
        // this step are refused as duplicates.
        NormalizeName(otu.Name);
    };
    in.TakeSequence = [&block](std::int32_t i) {
        return CopyBlock(block.Sequences().at(static_cast<std::size_t>(i)), block.NumSites());
    };
    // The block says whether the data are coding; nothing is asked.
    in.Coding = block.ContainsCodingNuc() ? cmSetCoding : cmNoQuestion;
    in.GapSym = block.GapSymbol();
    in.MissSym = block.MissingSymbol();
    in.IdenSym = block.IdenticalSymbol();
    in.Title = "NEXUS file";
    in.Description = block.Title();
    if (!StoreSeqData(in, progress, withViews))
        return false;
    // Attached only after success, when D_InputSeqData is the set just built. Until then the local
    // pointer keeps the block alive that the callbacks refer to.
    D_InputSeqData->SetNexusFile(std::move(file));
    return true;
}

// Stores without any question: the coding flag comes from the list and the table from the session.
// Each sequence must be exactly noOfSites long, or CopyBlock stops the store.
bool StoreAlignSessionData(const std::string& fileName, std::int32_t noOfSeqs,
                           std::int32_t noOfSites, bool isNucleotide, const TSequenceList& seqs,
                           const std::string& codeTableName, const std::string& codeTable,
                           TRuntimeProgress& progress) {
    TSeqStoreInput in;
    in.FileName = fileName;
    in.DataType = isNucleotide ? snNucleotide : snProtein;
    in.NoOfTaxa = noOfSeqs;
    in.NoOfSites = noOfSites;
    in.FillTaxon = [&seqs](std::int32_t i, TOtuInfo& otu) { otu.Name = seqs.Items(i).SeqName; };
    // Copies: the data set owns its blocks and does not depend on the list.
    in.TakeSequence = [&seqs, noOfSites](std::int32_t i) {
        return CopyBlock(seqs.Items(i).SeqData(), noOfSites);
    };
    in.Coding = seqs.IsCoding ? cmSetCoding : cmNoQuestion;
    // Bypasses the genetic-code dialog; the two strings below are used only if a coding domain
    // exists.
    in.UseGivenCode = true;
    in.GivenTableName = codeTableName;
    in.GivenTable = codeTable;
    in.Title = "fasta file";
    return StoreSeqData(in, progress, true);
}

} // namespace zelk
