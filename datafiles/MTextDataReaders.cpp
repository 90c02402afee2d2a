/*
 * Reads text data files along two roads. The first pair of functions runs a reader under a
 * progress window, hands the finished reader to the store functions and reports the outcome as
 * true or false, with the message already shown. The second pair returns a sequence list owned by
 * the caller and lets exceptions pass through. Where a reader object is used, the order is fixed:
 * open, read the header, fill in the given format if the header declared none, then read the data.
 */
#include <memory>

#include "core/KeywordConsts.h"
#include "core/MD_Sequences.h"
#include "core/MDataWindows.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "datafiles/MFastaFile.h"
#include "datafiles/MLexDist.h"
#include "datafiles/MLexSeq.h"
#include "datafiles/MOpenDataFile.h"
#include "datafiles/MReaderProgress.h"
#include "datafiles/MStoreActiveData.h"

namespace zelk {

namespace {

// The readers with the values the caller was given (the header or the
// data-type question) applied when the file's header declared no format.
class TGivenLexSeq final : public TLexSeq {
public:
    using TLexSeq::TLexSeq;
    // Overwrites whatever the header pass left in these fields, so callers test FormatSeen()
    // first. The values are stored as they come; CheckSymbolsForDataType is not run on them here.
    void UseGiven(TSnTokenCode dataType, TSnTokenCode dataFormat, char missing, char identical,
                  char gap) {
        FDataType = dataType;
        FDataFormat = dataFormat;
        FMissingSym = missing;
        FIdenticalSym = identical;
        FIndelSym = gap;
    }
};

class TGivenLexDist final : public TLexDist {
public:
    using TLexDist::TLexDist;
    void UseGiven(TSnTokenCode dataType, TSnTokenCode dataFormat) {
        FDataType = dataType;
        FDataFormat = dataFormat;
    }
};

void SetUpReadProgress(TRuntimeProgress& progress, const std::string& fileName) {
    progress.SetCaption(ZelkShortVersion() + ": Reading Input Data File");
    progress.AddRunStatusInfo("Data file", fileName);
    progress.AddRunStatusInfo("Status", "Reading header");
}

void OpenLexer(TTokenizer& lex, const std::string& fileName) {
    lex.LoadProgramKeywords();
    lex.OpenFile(fileName);
    lex.SetProgressBar();
    lex.SetStopButton();
    lex.SetStatusLabel();
}

// The failure road of a text reader: the editor at the error (unless the
// fault is the program's own), then the message.
template <class TLex>
bool ReadFailed(std::unique_ptr<TLex>& lex, TRuntimeProgress& progress, const std::string& fileName,
                const Exception& e) {
    // HC_Unexpected_Error is what LoadProgramKeywords raises for a keyword list it cannot restore.
    // The data file is not to blame then, so the editor stays shut.
    const bool inText = e.HelpContext() != HC_Unexpected_Error;
    // The place must be copied out before the reset below destroys the reader. A null lex means
    // its construction threw, and the place is then 0, 0.
    const std::int32_t line = lex ? lex->ErrorLine() : 0;
    const std::int32_t column = lex ? lex->ErrorColumn() : 0;
    // The reader owns the input stream, so destroying it lets go of the file before the editor
    // opens it.
    lex.reset();
    progress.Hide();
    if (inText)
        OpenFileInEditorAt(fileName, line, column);
    ShowErrorMessage(e);
    return false;
}

} // namespace

// True only when the data was also stored. Failures of reading are turned into a message and false
// by ReadFailed, so a caller need not show anything more.
bool ReadTextSeqDataFile(const std::string& fileName, bool useGiven, TSnTokenCode dataType,
                         TSnTokenCode dataFormat, char missing, char identical, char gap,
                         bool withViews) {
    // Window, callbacks and reader are declared in this order because each is built on the one
    // before; destruction runs in reverse. The reader stands outside the try block so that the
    // handlers can still ask it for the error place.
    TRuntimeProgress progress;
    TProgressReaderCallbacks callbacks(progress);
    std::unique_ptr<TGivenLexSeq> lex;
    try {
        lex = std::make_unique<TGivenLexSeq>(callbacks);
        SetUpReadProgress(progress, fileName);
        progress.ShowAnalysisOptions();
        if constexpr (!IsPrototyper)
            progress.Show();
        progress.ProcessMessages();
        OpenLexer(*lex, fileName);
        lex->ReadHeader();
        // A Format command in the file wins over the values of the caller. They can only be
        // applied here, after the header has shown whether it has one and before the data is read.
        if (!lex->FormatSeen() && useGiven)
            lex->UseGiven(dataType, dataFormat, missing, identical, gap);
        progress.UpdateRunStatusInfo("Status", "Reading sequence data");
        lex->ReadData();
        progress.UpdateRunStatusInfo("Status", "Storing information");
        // A store that failed has shown why; the read fails with it.
        const bool stored = StoreTextSeqData(*lex, progress, withViews);
        progress.Hide();
        return stored;
    } catch (const Exception& e) {
        return ReadFailed(lex, progress, fileName, e);
    } catch (const std::exception& e) {
        return ReadFailed(lex, progress, fileName, Exception(e.what()));
    }
}

// Follows the same steps as ReadTextSeqDataFile, but a given format consists of the type and the
// format code alone, with no symbols.
bool ReadTextDistDataFile(const std::string& fileName, bool useGiven, TSnTokenCode dataType,
                          TSnTokenCode dataFormat) {
    TRuntimeProgress progress;
    TProgressReaderCallbacks callbacks(progress);
    std::unique_ptr<TGivenLexDist> lex;
    try {
        lex = std::make_unique<TGivenLexDist>(callbacks);
        SetUpReadProgress(progress, fileName);
        if constexpr (!IsPrototyper)
            progress.Show();
        OpenLexer(*lex, fileName);
        lex->ReadHeader();
        if (!lex->FormatSeen() && useGiven)
            lex->UseGiven(dataType, dataFormat);
        progress.UpdateRunStatusInfo("Status", "Reading distance matrix");
        lex->ReadData();
        progress.UpdateRunStatusInfo("Status", "Data read");
        progress.UpdateRunStatusInfo("Status", "Storing information");
        const bool stored = StoreTextDistData(*lex, progress);
        progress.Hide();
        return stored;
    } catch (const Exception& e) {
        return ReadFailed(lex, progress, fileName, e);
    } catch (const std::exception& e) {
        return ReadFailed(lex, progress, fileName, Exception(e.what()));
    }
}

// ---- Sequences for a caller that keeps them ---------------------------------------

namespace {

// The data-type decision for a sequence list: nucleotide or protein data only.
std::unique_ptr<TDataFileInfo> SequenceDataFileInfo(const std::string& fileName) {
    std::unique_ptr<TDataFileInfo> info = GetDataFileInfo(fileName);
    const TSnTokenCode type = info->DataType();
    // snCoding passes as an answer about the data. The callers hand it on as snNucleotide and keep
    // the coding part in the list's IsCoding flag.
    if (type != snNucleotide && type != snProtein && type != snCoding)
        throw Exception(NotSequenceDataMessage);
    return info;
}

// The data goes into NucSeq for protein sequences too; the list's IsNuc flag tells them apart.
std::unique_ptr<TSequence> SequenceOf(std::string name, std::string data) {
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = std::move(name);
    seq->NucSeq = std::move(data);
    return seq;
}

} // namespace

std::unique_ptr<TSequenceList> ReadTextSeqDataAsList(const std::string& fileName) {
    const std::unique_ptr<TDataFileInfo> info = SequenceDataFileInfo(fileName);
    // The reader's questions (declared counts) are asked as on the data road;
    // the window stays hidden.
    TRuntimeProgress progress;
    TProgressReaderCallbacks callbacks(progress);
    TGivenLexSeq lex(callbacks);
    OpenLexer(lex, fileName);
    lex.ReadHeader();
    if (!lex.FormatSeen())
        lex.UseGiven(info->DataType() == snCoding ? snNucleotide : info->DataType(),
                     info->DataFormat(), info->MissingSymbol(), info->IdenticalSymbol(),
                     info->GapSymbol());
    lex.ReadData();
    auto list = std::make_unique<TSequenceList>();
    list->Title = lex.Title();
    list->IsNuc = lex.DataType() == snNucleotide;
    // Coding when a domain is, or when the user answered coding data.
    bool coding = info->DataType() == snCoding;
    for (std::int32_t k = 0; k < lex.NoOfDomains(); ++k)
        coding = coding || lex.AllDomainInfo()->Items(k)->IsCoding;
    // Coding is kept for nucleotide data only: a protein list stays non-coding even if one of its
    // domains is marked as coding.
    list->IsCoding = list->IsNuc && coding;
    const auto sites = static_cast<std::size_t>(lex.NoOfSites());
    for (std::int32_t i = 0; i < lex.NoOfOtus(); ++i) {
        // The length is passed explicitly, so exactly NoOfSites() bytes are copied without looking
        // for a terminator. The pointer from GetSequence lives until the end of this statement,
        // which is long enough for the copy.
        auto seq = SequenceOf(lex.OtuName(i), std::string(lex.GetSequence(i).get(), sites));
        seq->GpName = lex.OtuGroup(i);
        list->Add(std::move(seq));
    }
    return list;
}

std::unique_ptr<TSequenceList> ReadFastaDataAsList(const std::string& fileName) {
    const std::unique_ptr<TDataFileInfo> info = SequenceDataFileInfo(fileName);
    TFastaSymbols symbols;
    symbols.DataType = info->DataType() == snCoding ? snNucleotide : info->DataType();
    symbols.Missing = info->MissingSymbol();
    symbols.Identical = info->IdenticalSymbol();
    symbols.Gap = info->GapSymbol();
    std::int32_t errorLine = 0;
    TRuntimeProgress progress;
    TProgressReaderCallbacks callbacks(progress);
    const std::unique_ptr<std::istream> in = OpenInputFile(fileName, ifText);
    const TFastaAlignment alignment = ReadFastaAlignment(*in, symbols, errorLine, callbacks);
    auto list = std::make_unique<TSequenceList>();
    list->Title = "fasta file";
    // SequenceDataFileInfo lets three types through, so whatever is not protein is nucleotide
    // here, coding data included.
    list->IsNuc = info->DataType() != snProtein;
    list->IsCoding = info->DataType() == snCoding;
    for (std::size_t i = 0; i < alignment.Names.size(); ++i)
        list->Add(SequenceOf(alignment.Names[i], std::string(alignment.Sequence(i))));
    return list;
}

} // namespace zelk
