// The built-in aligner's drivers: its options from an analysis' settings, a
// run of the current list, and the query driver aligning pair by pair.
#include <cmath>
#include <limits>

#include "alignment/MD_Align.h"
#include "core/CodeTables.h"
#include "core/MD_Sequences.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

// The options as the settings name them: a case-insensitive look-up.
class TOptionReader {
public:
    explicit TOptionReader(const TAlignerOptions& options) : FOptions(options) {}

    // Walks the options in their own order and takes the first whose trimmed name matches. An
    // absent option gives nullopt while one present but blank gives an empty string, and callers
    // such as GuideTree treat the two differently.
    std::optional<std::string> Text(const std::string& key) const {
        for (const auto& [name, value] : FOptions)
            if (SameText(Trim(name), key))
                return Trim(value);
        return std::nullopt;
    }
    std::string TextOr(const std::string& key) const { return Text(key).value_or(""); }
    // An absent option leaves the target as it was, which is how the current setting survives as
    // the default. A value that does not parse throws before the target is touched.
    void Number(const std::string& key, double& target) const {
        if (const auto text = Text(key)) {
            // NaN marks the failed conversion because no ordinary number can be mistaken for it.
            const double v = StrToFloatWithDefault(*text, std::numeric_limits<double>::quiet_NaN());
            if (std::isnan(v))
                throw Exception(NotANumber(key, *text));
            target = v;
        }
    }
    void Integer(const std::string& key, std::int32_t& target) const {
        if (const auto text = Text(key)) {
            // The smallest 32-bit integer stands for "not a number" here, so that value itself is
            // refused as well.
            const std::int32_t v = StrToIntWithDefault(*text, std::numeric_limits<int32_t>::min());
            if (v == std::numeric_limits<int32_t>::min())
                throw Exception(NotANumber(key, *text));
            target = v;
        }
    }
    // A switch of the option dialogs: "ON" is on.
    void Switch(const std::string& key, bool& target) const {
        // An absent option keeps the target; a present one with text other than "ON" switches it
        // off.
        if (const auto text = Text(key))
            target = SameText(*text, "ON");
    }

private:
    static std::string NotANumber(const std::string& key, const std::string& text) {
        return "The aligner option " + key + " has the value \"" + text +
               "\", which is not a number.";
    }
    // Held by reference: the options must outlive the reader, which ApplyClustalOptions ensures by
    // keeping both within one call.
    const TAlignerOptions& FOptions;
};

// An enumeration value by name, ignoring case and a version in brackets
// ("ClustalW (1.6)"); -1 for none.
int EnumIndex(const std::string& text, std::initializer_list<const char*> names) {
    std::string name = text;
    // The length of the name needs no test of its own before back(), since finding " (" already
    // proves that it is not empty.
    if (const std::size_t open = name.find(" ("); open != std::string::npos && name.back() == ')')
        name = Trim(name.substr(0, open));
    int index = 0;
    // The position in the list is the result, and callers cast it to an enumeration. The names
    // must therefore stand in the order of the enumerators.
    for (const char* n : names) {
        if (SameText(name, n))
            return index;
        ++index;
    }
    return -1;
}

// The 64 letters of a genetic code given as its letters or as its name.
std::string CodeTableOf(const std::string& text) {
    // Text of exactly 64 characters is taken as the code itself, without a look at its letters;
    // text of another length has to be a known table name.
    if (text.size() == 64)
        return text;
    for (int i = 0; i < GetCodeTableCount(); ++i)
        if (SameText(GetCodeTableName(i), text))
            return GetCodeTable(i);
    throw Exception("The genetic code \"" + text + "\" of the aligner options is unknown.");
}

} // namespace

// Works on copies of the settings and the guide tree and stores them only at the end, so a bad
// option value throws with the aligner's settings unchanged. It also installs the completion
// handler, so it has to run before Align.
void TD_Align::ApplyClustalOptions(const TAlignerOptions& options) {
    const TOptionReader read(options);
    // Starts from the component's present settings: an option that is not named keeps what an
    // earlier run or the owner set.
    TAlnSettings s = ClustalW.Settings;
    std::string guideTree = ClustalW.GuideTreeFile;
    const std::string dataType = read.TextOr("DataType");
    const bool coding = SameText(read.TextOr("containsCodingNuc"), "True");
    std::optional<std::string> codeTable;
    // Nucleotides that code for protein are aligned as amino acids. For example, "snNucleotide"
    // with containsCodingNuc "True" comes in here and picks a genetic code, while the same type
    // without that flag takes the DNA branch. Unlike option names, the data type is compared with
    // regard to case.
    if ((dataType != "DNA" && dataType != "snNucleotide") || coding) {
        if (coding && (dataType == "cDNA" || dataType == "snNucleotide"))
            codeTable = CodeTableOf(read.TextOr("GeneticCodeTable"));
        s.IsDNA = false;
        read.Number("ProteinPWGapOpeningPenalty", s.ProteinPWGapOpenPenalty);
        read.Number("ProteinPWGapExtensionPenalty", s.ProteinPWGapExtendPenalty);
        read.Number("ProteinMAGapOpeningPenalty", s.ProteinGapOpenPenalty);
        read.Number("ProteinMAGapExtensionPenalty", s.ProteinGapExtendPenalty);
        // The names follow TProteinMatrix, so "Gonnet" gives index 2, which is
        // TProteinMatrix::gonnet. An unknown name gives -1 and leaves the matrix as it was.
        const int matrix =
            EnumIndex(read.TextOr("ProteinWeightMatrix"), {"blosum", "pam", "gonnet", "identity"});
        if (matrix >= 0)
            s.ProteinMatrix = static_cast<TProteinMatrix>(matrix);
        read.Switch("Residue-specificPenalties", s.ResidueSpecificPenalty);
        read.Switch("HydrophillicPenalties", s.HydrophilicPenalty);
        // The look-up compares whole names, so a key has to be spelled as the settings spell it; a
        // key that differs finds nothing and quietly keeps the old value.
        read.Integer("GapSeperationDistance", s.GapSeparationDistance);
        read.Switch("EndGapSeperation", s.EndGapSeparation);
    } else {
        s.IsDNA = true;
        read.Number("DNAPWGapOpeningPenalty", s.DNAPWGapOpenPenalty);
        read.Number("DNAPWGapExtensionPenalty", s.DNAPWGapExtendPenalty);
        read.Number("DNAMAGapOpeningPenalty", s.DNAGapOpenPenalty);
        read.Number("DNAMAGapExtensionPenalty", s.DNAGapExtendPenalty);
        // The built-in sets name the matrix "DNA Weight Matrix".
        const int matrix =
            EnumIndex(read.Text("DNAWeightMatrix").value_or(read.TextOr("DNA Weight Matrix")),
                      {"iub", "clustalw"});
        if (matrix >= 0)
            s.DNAMatrix = static_cast<TDNAMatrix>(matrix);
        read.Number("TransitionWeightNEdit", s.TransitionWeight);
    }
    read.Switch("UseNegativeMatrix", s.UseNegativeMatrix);
    read.Integer("DelayDivergentCutoff", s.DivergentCutoff);
    // The option says keep and the setting says reset, so the sense is turned round: "0" or
    // "False" sets ResetGaps and other text clears it.
    if (const auto keep = read.Text("KeepPredefinedGaps"))
        s.ResetGaps = *keep == "0" || SameText(*keep, "False");
    // A present but empty value replaces the file name too, so a guide tree from an earlier run
    // can be cleared.
    if (const auto tree = read.Text("GuideTree"))
        guideTree = *tree;

    // Everything read: only now is anything changed.
    const bool translate = codeTable && SeqList && SeqList->IsNuc;
    if (translate) {
        // The list gets its code table back if the translation throws. The aligner's settings are
        // assigned only after this step, so they are still the old ones then.
        const std::string saved = SeqList->CodeTable;
        SeqList->CodeTable = *codeTable;
        try {
            SeqList->Translate();
        } catch (...) {
            SeqList->CodeTable = saved;
            throw;
        }
    }
    ClustalW.Settings = s;
    ClustalW.GuideTreeFile = guideTree;
    // The handler runs after this function has returned, so translate is captured by value. It
    // also captures this, so the driver must still exist when the run ends.
    ClustalW.OnTerminate = [this, translate](TZELKThread&) { ClustalWDone(translate); };
}

// Starts a run of the current list; the result comes back through ClustalWDone. Bad options and a
// list that is too short throw to the caller, whereas errors in handing over the sequences or
// starting the aligner are shown in a message box.
void TD_Align::RunClustalW(const TAlignerOptions& options) {
    if (!SeqList || SeqList->Count() < 2)
        throw Exception("At least two sequences need to be provided for alignment.");
    ApplyClustalOptions(options);
    try {
        // Reporting the usage must not stop an alignment, so its failures are swallowed.
        UsageEventPort().Get()("clustalWAlign", SeqList->IsNuc      ? "dna"
                                                : SeqList->IsCoding ? "codingDna"
                                                                    : "aminoAcid");
    } catch (const std::exception&) {
    }
    try {
        std::vector<std::string> seqs, names;
        for (std::int32_t i = 0; i < SeqList->Count(); ++i) {
            // The data are gathered after ApplyClustalOptions, which may just have translated the
            // list.
            seqs.push_back(SeqList->Items(i).SeqData());
            names.push_back(SeqList->Items(i).SeqName);
        }
        ClustalW.SetSequences(seqs);
        ClustalW.SetNames(names);
        ClustalW.Align();
    } catch (const std::exception& e) {
        FUI.MessageDlg("",
                       std::string("An unexpected error occurred while performing sequence "
                                   "alignment with ClustalW. ") +
                           e.what(),
                       mtWarning, mbOK, 0);
    }
}

// Puts the aligned lines back into the list. A failed run, a missing list or one whose length no
// longer matches the result changes nothing, and the equal counts are what make the indexing below
// valid.
void TD_Align::ClustalWDone(bool codons) {
    const std::vector<std::string>& lines = ClustalW.SeqList();
    if (!ClustalW.Succeeded() || !SeqList ||
        static_cast<std::size_t>(SeqList->Count()) != lines.size())
        return;
    // The aligner writes its lines in the order it was given them.
    for (std::int32_t i = 0; i < SeqList->Count(); ++i) {
        TSequence& seq = SeqList->Items(i);
        const std::string& line = lines[static_cast<std::size_t>(i)];
        // The line goes back to the form that was aligned, residues for a translated sequence and
        // nucleotides otherwise.
        if (seq.IsTranslated)
            seq.AminoSeq = line;
        else
            seq.NucSeq = line;
    }
    // Comes after the loop so that it finds the aligned residues in place.
    if (codons)
        SeqList->Untranslate();
}

std::unique_ptr<TSequenceList> TD_Align::ClustalWPairwiseAlign(const TAlignerOptions& options,
                                                               ILinkAnalysis* analysis,
                                                               const std::string& queryName,
                                                               const std::string& queryData) {
    WriteAlignmentsToFile = false;
    // For each pair the callback runs the whole aligner on the current list and expects the two
    // sequences at positions 0 and 1. An empty result tells AlignPairs that the run failed.
    return AlignPairs(queryName, queryData,
                      [&](std::int32_t i) -> std::optional<std::pair<std::string, std::string>> {
                          // The index counts from 0 and the message from 1.
                          Status(analysis, "ClustalW aligning pair: " + std::to_string(i + 1));
                          RunClustalW(options);
                          // The run completes on the aligner's thread: wait for it, letting
                          // the calls it makes to this thread run meanwhile.
                          ClustalW.WaitForRun();
                          if (!ClustalW.Succeeded())
                              return std::nullopt;
                          return std::make_pair(SeqList->Items(0).SeqData(),
                                                SeqList->Items(1).SeqData());
                      });
}

} // namespace zelk
