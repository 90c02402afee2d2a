/*
 * Builds six fixed lists of aligner options and writes each as a JSON file. A public generator
 * asks its option-set function for a definition; that function fills a fresh builder row by row,
 * partly through helpers shared between sets, and turns the list into JSON, which goes with a
 * fixed file name to one writing helper. The order of the builder calls is the order of the
 * settings in the list. No set uses the builder of another, so they can be made in any sequence,
 * and an option-set function can be called alone to get a definition without writing a file.
 */
#include "options/GenerateAlignerOptionFiles.h"

#include <limits>
#include <memory>
#include <utility>

#include "core/ZelkVerConsts.h"
#include "options/MAnalysisPrefRows.h"
#include "options/MAnalysisSettings.h"

namespace zelk {

namespace {

using nlohmann::ordered_json;

// The 32-bit limits stand for an open end of a range. A double holds both exactly, so Float takes
// them without rounding: Gap Open runs from -2147483648 to 0.
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();

// Appends the settings of one option set, each built as its row says.
class TOptionSetBuilder {
public:
    // A heading is an entry of the same list, a string setting set up with HeaderValueText; the
    // rows added after it, up to the next heading, belong to it.
    void Heading(const std::string& AName) {
        auto s = std::make_unique<TStringAnalysisSetting>(0);
        s->Setup(AName, HeaderValueText);
        s->SetDisplayName(AName);
        s->SetFlags(true, true);
        FList.push_back(std::move(s));
    }

    // Two decimals, step 0.1.
    void Float(const std::string& AName, const std::string& ADisplayName,
               const std::string& ADescription, const std::string& ALongFlag, double AValue,
               double AMin, double AMax) {
        auto s = std::make_unique<TFloatAnalysisSetting>(1);
        Describe(*s, AName, ADisplayName, ADescription, "", ALongFlag);
        s->SetMin(AMin);
        s->SetMax(AMax);
        s->SetIncrement(0.1);
        s->SetPrecision(2);
        s->SetValue(AValue);
        FList.push_back(std::move(s));
    }

    // The caller gives the step because it differs by row: 256 for the megabytes, which takes 2048
    // to 2304, but 1 for the iterations.
    void Integer(const std::string& AName, const std::string& ADisplayName,
                 const std::string& ADescription, const std::string& AShortFlag,
                 const std::string& ALongFlag, std::int32_t AValue, std::int32_t AMin,
                 std::int32_t AMax, std::int32_t AIncrement) {
        auto s = std::make_unique<TIntegerAnalysisSetting>(1);
        Describe(*s, AName, ADisplayName, ADescription, AShortFlag, ALongFlag);
        s->SetMin(AMin);
        s->SetMax(AMax);
        s->SetIncrement(AIncrement);
        s->SetValue(AValue);
        FList.push_back(std::move(s));
    }

    // The first item chosen; one long flag per item when given (the chosen
    // item's is the row's flag).
    void Pick(const std::string& AName, const std::string& ADisplayName,
              const std::string& ADescription, const std::string& AItems,
              const std::string& ALongFlags = "") {
        auto s = std::make_unique<TPickListAnalysisSetting>(1);
        Describe(*s, AName, ADisplayName, ADescription, "", "");
        // The items go in before the index, which counts from 0 into them. The first item is the
        // default, so the order of AItems matters: "OFF, ON" starts as OFF, "ON, OFF" as ON.
        s->SetPickListString(AItems);
        s->SetItemIndex(0);
        s->SetLongCmdFlagPickList(ALongFlags);
        FList.push_back(std::move(s));
    }

    // The option-definition object: the kind label, the count and the settings.
    ordered_json Definition(const std::string& AKind) const {
        return SettingsDefinitionToJson("MUSCLE Settings", AKind, FList);
    }

private:
    // Fills in what the three option kinds have in common, through their base class. Headings do
    // not come through here; the first argument of SetFlags sets them apart, true for a heading
    // and false for an option.
    static void Describe(TAnalysisSetting& ASetting, const std::string& AName,
                         const std::string& ADisplayName, const std::string& ADescription,
                         const std::string& AShortFlag, const std::string& ALongFlag) {
        ASetting.SetName(AName);
        ASetting.SetDisplayName(ADisplayName);
        ASetting.SetDescription(ADescription);
        ASetting.SetShortCmdFlag(AShortFlag);
        ASetting.SetLongCmdFlag(ALongFlag);
        ASetting.SetFlags(false, true);
    }

    // Owns the settings; a row method gives up its pointer on the push and must not use it
    // afterwards.
    TAnalysisSettingList FList;
};

// The 24 genetic codes as one pick list, without blanks after the commas.
std::string GeneticCodeItems() {
    std::string items;
    for (const std::string& name : GeneticCodeNames()) {
        // The comma goes in front of every name but the first, so names A and B give "A,B" with no
        // comma at either end.
        if (!items.empty())
            items += ',';
        items += name;
    }
    return items;
}

// The three MUSCLE sets differ only in the kind label and two optional rows. DNA takes neither and
// has 10 entries, headings included; amino acids add the hydrophobicity row for 11, and codons add
// the genetic code too for 12.
ordered_json MuscleOptionSet(const std::string& AKind, bool AHydrophobicity, bool AGeneticCode) {
    TOptionSetBuilder b;
    b.Heading("Gap Penalties");
    // Penalties are zero or negative here, so the range ends at 0; the ClustalW sets below count
    // theirs upwards, from 0 to 100.
    b.Float("Gap Open", "Gap Open",
            "A negative number. The penalty for opening a gap (usually higher than the penalty "
            "to extend).",
            "-gapopen", -1.0, Int32Min, 0);
    b.Float("Gap Extend", "Gap Extend", "A negative number. The penalty for extending a gap.",
            "-gapextend", 0.0, Int32Min, 0);
    if (AHydrophobicity)
        b.Float("Hydrophobicity Multiplier", "Hydrophobicity Multiplier",
                "The factor by which gap penalties are multiplied in hydrophobic regions.",
                "-hydrofactor", 1.2, 0, Int32Max);
    b.Heading("Memory/Iterations");
    b.Integer("Max Memory in MB", "Max Memory in MB",
              "The most memory, in megabytes, the alignment may use.", "", "-maxmb", 2048, 256,
              Int32Max, 256);
    b.Integer("Max Iterations", "Max Iterations", "The most refinement iterations to run.", "",
              "-maxiters", 16, 1, Int32Max, 1);
    b.Heading("Advanced Options");
    if (AGeneticCode)
        b.Pick("Genetic Code", "Genetic Code", "The genetic code that translates the codons.",
               GeneticCodeItems());
    // Flags pair with items by position: Neighbor Joining, the third item, goes with the third
    // flag. Adding, removing or moving an item needs the same change in the flag list.
    b.Pick("Cluster Method (Iterations 1,2)", "Cluster Method (Iterations 1,2)",
           "The clustering method of the guide trees in the first two iterations.",
           "UPGMA, UPGMB, Neighbor Joining",
           "-cluster1 upgma, -cluster1 upgmb, -cluster1 neighborjoining");
    b.Pick("Cluster Method (Other Iterations)", "Cluster Method (Other Iterations)",
           "The clustering method of the guide trees in the later iterations.",
           "UPGMA, UPGMB, Neighbor Joining",
           "-cluster2 upgma, -cluster2 upgmb, -cluster2 neighborjoining");
    b.Integer("Min Diag Length (Lambda)", "Min Diag Length (Lambda)",
              "The shortest diagonal the pairwise alignments use.", "-diaglength", "", 24, 0,
              Int32Max, 1);
    return b.Definition(AKind);
}

// The gap penalties of one phase (pairwise or multiple alignment).
void ClustalGapPenalties(TOptionSetBuilder& b, const std::string& AOpenName,
                         const std::string& AExtendName, double AOpen, double AExtend,
                         const std::string& APhase) {
    // Both phases give their rows the same display names, so the setting names passed in, and the
    // heading the caller adds first, tell a pairwise penalty from a multiple one.
    b.Float(AOpenName, "Gap Openening Penalty",
            "The penalty for opening a gap in the " + APhase + ".", "", AOpen, 0, 100);
    b.Float(AExtendName, "Gap Extension Penalty",
            "The penalty for extending a gap in the " + APhase + ".", "", AExtend, 0, 100);
}

// Adds the three rows that close every ClustalW set. The caller passes the items of the
// negative-matrix pick because the default differs: "ON, OFF" for DNA starts as ON, "OFF, ON" for
// proteins as OFF.
void ClustalTail(TOptionSetBuilder& b, const std::string& ANegativeMatrix) {
    b.Pick("UseNegativeMatrix", "Use Negative Matrix",
           "Whether the negative values of the weight matrix are used.", ANegativeMatrix);
    b.Integer("DelayDivergentCutoff", "Delay Divergence Cutoff(%)",
              "Sequences less identical than this percentage to all others are aligned last.", "",
              "", 30, 0, 100, 1);
    b.Pick("KeepPredefinedGaps", "Keep Predefined Gaps",
           "Whether the gaps already in the sequences are kept.", "True, False");
}

// Serves both the amino-acid and the codon set, which share their penalties and defaults; the
// codon set has one more row, the genetic code, and so 16 entries against 15.
ordered_json ClustalProteinOptionSet(bool AGeneticCode) {
    TOptionSetBuilder b;
    b.Heading("Pairwise Alignment");
    ClustalGapPenalties(b, "ProteinPWGapOpeningPenalty", "ProteinPWGapExtensionPenalty", 10.0, 0.2,
                        "pairwise alignments");
    b.Heading("Multiple Alignment");
    ClustalGapPenalties(b, "ProteinMAGapOpeningPenalty", "ProteinMAGapExtensionPenalty", 10.0, 0.2,
                        "multiple alignment");
    b.Heading("Global Options");
    b.Pick("ProteinWeightMatrix", "Protein Weight Matrix",
           "The series of amino-acid weight matrices the alignment uses.",
           "BLOSUM, PAM, Gonnet, Identity");
    b.Pick("Residue-specificPenalties", "Residue-specific Penalties",
           "Whether gap opening penalties depend on the residues around the gap.", "ON, OFF");
    b.Pick("HydrophillicPenalties", "Hydrophilic Penalties",
           "Whether gap opening penalties are lowered in runs of hydrophilic residues.", "ON, OFF");
    b.Integer("GapSeperationDistance", "Gap Separation Distance",
              "Gaps closer than this distance are penalised more.", "", "", 4, 0, 100, 1);
    b.Pick("EndGapSeperation", "End Gap Separation",
           "Whether end gaps count in the gap separation penalty.", "OFF, ON");
    if (AGeneticCode)
        b.Pick("Genetic Code", "Genetic Code Table", "The genetic code that translates the codons.",
               GeneticCodeItems());
    ClustalTail(b, "OFF, ON");
    return b.Definition("DNA");
}

// The path is returned after the write, and an exception from the write passes through, so a
// caller that gets a path knows the write ended without error. Folder and name are joined with a
// plain slash: "out" and "muscle_dna" give "out/muscle_dna.json".
std::string WriteOptionSet(const std::string& AFolder, const std::string& AName,
                           const ordered_json& ADefinition) {
    const std::string path = AFolder + "/" + AName + ".json";
    WriteFileReplacing(path, SettingsDefinitionText(ADefinition));
    return path;
}

} // namespace

ordered_json MuscleDnaOptionSet() {
    return MuscleOptionSet("DNA", false, false);
}

ordered_json MuscleCodonsOptionSet() {
    return MuscleOptionSet("cDNA", true, true);
}

ordered_json MuscleAminoOptionSet() {
    return MuscleOptionSet("Amino Acids", true, false);
}

// Built apart from the protein sets: its penalties are 15.0 and 6.66 against their 10.0 and 0.2,
// and its transition weight has no counterpart there.
ordered_json ClustalDnaOptionSet() {
    TOptionSetBuilder b;
    b.Heading("Pairwise Alignment");
    ClustalGapPenalties(b, "DNAPWGapOpeningPenalty", "DNAPWGapExtensionPenalty", 15.0, 6.66,
                        "pairwise alignments");
    b.Heading("Multiple Alignment");
    ClustalGapPenalties(b, "DNAMAGapOpeningPenalty", "DNAMAGapExtensionPenalty", 15.0, 6.66,
                        "multiple alignment");
    b.Heading("Global Options");
    b.Pick("DNA Weight Matrix", "DNAWeightMatrix",
           "The nucleotide weight matrix the alignment uses.", "IUB, ClustalW (1.6)");
    b.Float("TransitionWeightNEdit", "Transition Weight",
            "The weight of a transition: 0 scores it as a mismatch, 1 as a match.", "", 0.5, 0, 1);
    ClustalTail(b, "ON, OFF");
    return b.Definition("DNA");
}

ordered_json ClustalCodonsOptionSet() {
    return ClustalProteinOptionSet(true);
}

ordered_json ClustalAminoOptionSet() {
    return ClustalProteinOptionSet(false);
}

// In this and the other generators the definition is complete before the writing helper starts, so
// an error while building the set leaves an earlier file untouched.
std::string GenerateMuscleDnaOptionFile(const std::string& folder) {
    return WriteOptionSet(folder, "muscle_dna", MuscleDnaOptionSet());
}

std::string GenerateMuscleCodonsOptionFile(const std::string& folder) {
    return WriteOptionSet(folder, "muscle_codons", MuscleCodonsOptionSet());
}

std::string GenerateMuscleAminoOptionFile(const std::string& folder) {
    return WriteOptionSet(folder, "muscle_amino", MuscleAminoOptionSet());
}

std::string GenerateClustalDnaOptionFile(const std::string& folder) {
    return WriteOptionSet(folder, "clustal_dna", ClustalDnaOptionSet());
}

std::string GenerateClustalCodonsOptionFile(const std::string& folder) {
    return WriteOptionSet(folder, "clustal_codons", ClustalCodonsOptionSet());
}

std::string GenerateClustalAminoOptionFile(const std::string& folder) {
    return WriteOptionSet(folder, "clustal_amino", ClustalAminoOptionSet());
}

} // namespace zelk
