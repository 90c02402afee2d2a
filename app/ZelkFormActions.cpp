#include "app/ZelkFormActions.h"

namespace zelk {

namespace {

constexpr TZelkActionDef analysisActions[] = {
    {"PairwiseDistanceAction", "Compute Pairwise Distances...", "Compute pairwise distances.", ""},
    {"OverallMeanDistanceAction", "Compute Overall Mean Distance...",
     "Compute an overall mean distance.", ""},
    {"WithinMeanDistanceAction", "Compute Within Group Mean Distance",
     "Compute the within group mean distance.", ""},
    {"BetweenMeanAction", "Compute Between Group Mean Distance...",
     "Compute the between group mean distance.", ""},
    {"NetMeanAction", "Compute Net Between Group Mean Distances",
     "Compute the net between group mean distances.", ""},
    {"MeanDiversityWithinAction", "Compute Mean Diversity Within Subpopulations",
     "Compute the mean diversity within subpopulations.", ""},
    {"MeanDiversityEntireAction", "Compute Mean Diversity in Entire Population",
     "Compute the mean diversity for a whole population.", ""},
    {"MeanDiversityInterPopAction", "Compute Mean Interpopulation Diversity",
     "Compute the diversity across different populations.", ""},
    {"CoefficientOfDifferentiationAction", "Compute Coefficient of Differentiation",
     "Compute the coefficient of differentiation.", ""},
    {"ConstructMLTreeAction", "Construct/Test Maximum Likelihood Tree...",
     "Construct and test a maximum likelihood tree.", ""},
    {"ConstructNJTreeAction", "Construct/Test Neighbor-Joining Tree...",
     "Construct and test a neighbor-joining tree.", ""},
    {"ConstructMETreeAction", "Construct/Test Minimum-Evolution Tree...",
     "Construct and test a minimum-evolution tree.", ""},
    {"ConstructUPGMATreeAction", "Construct/Test UPGMA Tree...", "Construct and test a UPGMA tree.",
     ""},
    {"ConstructMPTreeAction", "Construct/Test Maximum ParsimonyTree(s)",
     "Construct and test a maximum parsimony tree.", ""},
    {"AnalyzeTreeMLAction", "Analyze User Tree by Maximum Likelihood",
     "Analyze a user tree by maximum likelihood.", ""},
    {"AnalyzeTreeLSAction", "Analyze User Tree by Least Squares",
     "Analyze a user tree by least squares.", ""},
    {"AnalyzeTreeMPAction", "Analyze User Tree by Parsimony", "Analyze a user tree by parsimony.",
     ""},
    {"AncestralSeqsMLAction", "Infer Ancestral Sequences (ML)...", "Infer ancestral sequences.",
     ""},
    {"AncestralSeqsMPAction", "Infer Ancestral Sequences (Parsimony)", "Infer ancestral sequences.",
     ""},
    {"PredictLivingSequenceAction", "&Predict Living Sequence",
     "Predict living sequence using the ML framework", ""},
    {"FindBestDNAAction", "Find Best DNA/Protein Models (ML)...",
     "Find the best DNA or Protein models.", ""},
    {"DisparityIndexAction", "Disparity Index Test of Pattern Heterogenity",
     "Perform a disparity index test.", ""},
    {"SubstitutionMatrixAction", "Estimate Substitution Matrix (ML)...",
     "Estimate a substitution matrix.", ""},
    {"TransitionBiasAction", "Estimate Transition/Transversion Bias (ML)...",
     "Estimate a transition or transversion bias.", ""},
    {"MCLMatrixAction", "Compute MCL Substitution Matrix", "Compute a MCL substitution matrix.",
     ""},
    {"MCLBiasAction", "Compute MCL Transition/Transversion Bias",
     "Compute a MCL transition or transversion bias.", ""},
    {"PatternDisparityAction", "Compute Pattern Disparity Index",
     "Compute a pattern disparity index.", ""},
    {"CompositionDistanceAction", "Compute Composition Distances", "Compute composition distances.",
     ""},
    {"EstimateSelectionForEachCodonAction", "Estimate Selection for each Codon (HyPhy)",
     "Estimate a selection for each codon.", ""},
    {"CodonZTestAction", "Codon-based Z-test of Selection", "Perform a codon-based Z-test.", ""},
    {"CodonFisherTestAction", "Codon-based Fisher's Exact Test of Selection",
     "Perform Fisher's test of selection.", ""},
    {"TajimaNeutralityTestAction", "Tajima's Test of Neutrality",
     "Perform Tajima's test of neutrality.", ""},
    {"GammaParameterMLAction", "Estimate Gamma Parameter for Site Rates (ML)...",
     "Estimate a gamma parameter for site rates,", ""},
    {"PositionByPositionRatesMLAction", "Estimate Position-by-Position Rates (ML)...",
     "Perform an estimate of position-by-position rates.", ""},
    {"TajimaRateTestAction", "Tajima's Relative Rate Test", "Perform Tajima's relative rate test.",
     ""},
    {"MolecularClockTestAction", "Test Molecular Clock (ML)", "Test a molecular clock.", ""},
    {"ComputeTimetreeMLAction", "Compute Timetree (RelTime-ML)", "Compute a timetree.", ""},
    {"ComputeTimetreeLSAction", "Compute Timetree (Reltime-&OLS)",
     "Compute a timetree using OLS branch lengths for the Reltime method", ""},
};

// The six aligner actions are in no menu and have no caption of their own;
// they carry the caption of the alignment-menu item of the same aligner and
// data kind.
constexpr TZelkActionDef otherActions[] = {
    {"BuildAlignmentAction", "Edit/&Build Alignment",
     "Edit or build a multiple sequence alignment.", ""},
    {"EditSequencerAction", "Edit/&View Sequencer Files (Trace)...",
     "Edit or view a sequencer file.", ""},
    {"OpenAlignmentAction", "&Open Saved Alignment Session...", "Open a previously saved session.",
     ""},
    {"ShowBrowserAction", "Show &Web Browser", "Open a web browser.", ""},
    {"QueryDatabankAction", "&Query Databanks", "Query the databanks.", ""},
    {"BLASTAction", "Do &BLAST Search", "Perform a BLAST search.", ""},
    {"OpenFileAction", "Open a File/Session...", "Open a file or session.", ""},
    {"ExploreDataAction", "Explore Active Data", "Explore active data.", ""},
    {"ExportDataAction", "Export Data...", "Export the data.", ""},
    {"SaveDataAction", "Save Data Session to File...", "Save this data session to a file.", ""},
    {"SelectGeneticCodeAction", "Select Genetic Code Table...", "Select a genetic code table.", ""},
    {"SelectGeneDomainAction", "Select Genes and Domains...", "Select specific genes and domains.",
     ""},
    {"SelectTaxaGroupAction", "Select Taxa and Groups...", "Select specific taxa and groups.", ""},
    {"DiagnoseMutationAction", "Diagnose Mutation(s)", "Diagnose one or more mutations.", ""},
    {"ZELKBrowserAction", "Show ZELK web browser", "Open the ZELK web browser.", ""},
    {"OpenTreeSessionAction", "Open Tree Session", "Open a tree session.", ""},
    {"EditTreeAction", "Edit/Draw Tree (Manually)", "Edit or draw a tree manually.", ""},
    {"DisplayNewickTreeAction", "Display Newick Trees", "Display the Newick trees.", ""},
    {"CodonUsageAction", "Compute Codon Usage Bias", "Compute a codon usage bias.", ""},
    {"AminoAcidCompAction", "Compute Amino Acid Composition",
     "Compute the composition of amino acids.", ""},
    {"NucleotideCompAction", "Compute Nucleotide Composition",
     "Compute the composition of a nucleotide.", ""},
    {"ZelkCCOnlineManualAction", "ZELK-&CC Online Manual",
     "View the online documentation for ZELK-CC and ZELK-Proto", ""},
    {"OnlineManualAction", "ZELK-&GUI Online Manual", "Open the online manual.", ""},
    {"ZELKWebsiteAction", "ZELK website", "Go to the ZELK webpage.", ""},
    {"TimetreeWebsiteAction", "Time Tree website", "Go to the Time Tree webpage.", ""},
    {"AlignDnaMuscleAction", "Muscle Nuc Alignment", "Align dna sequence data using MUSCLE", ""},
    {"AlignCodonsMuscleAction", "Muscle Codon Alignment", "Align by codons using MUSCLE", ""},
    {"AlignProteinMuscleAction", "Muscle Protein Alignment", "Align protein data using MUSCLE", ""},
    {"AlignDnaClustalAction", "Clustal Nuc Alignment", "Align dna using ClustalW", ""},
    {"AlignCodonsClustalAction", "Clustal Codon Alignment", "Align by codons using ClustalW", ""},
    {"AlignProteinClustalAction", "Clustal Protein Alignment", "Align protein data using ClustalW",
     ""},
    {"CloseDataAction", "Close Data", "Close the currently active data", "Ctrl+W"},
};

constexpr const char* alignItems[] = {
    "BuildAlignmentAction", "EditSequencerAction", nullptr,      "OpenAlignmentAction", nullptr,
    "ShowBrowserAction",    "QueryDatabankAction", "BLASTAction"};
constexpr const char* dataItems[] = {
    "OpenFileAction",          "ExploreDataAction",      nullptr,
    "ExportDataAction",        "SaveDataAction",         nullptr,
    "SelectGeneticCodeAction", "SelectGeneDomainAction", "SelectTaxaGroupAction"};
constexpr const char* modelsItems[] = {"FindBestDNAAction",
                                       "DisparityIndexAction",
                                       nullptr,
                                       "SubstitutionMatrixAction",
                                       "TransitionBiasAction",
                                       nullptr,
                                       "MCLMatrixAction",
                                       "MCLBiasAction",
                                       nullptr,
                                       "PatternDisparityAction",
                                       "CompositionDistanceAction",
                                       nullptr,
                                       "AminoAcidCompAction",
                                       "NucleotideCompAction",
                                       "CodonUsageAction"};
constexpr const char* distanceItems[] = {
    "PairwiseDistanceAction",   "OverallMeanDistanceAction", nullptr,
    "WithinMeanDistanceAction", "BetweenMeanAction",         "NetMeanAction"};
constexpr const char* diversityItems[] = {"MeanDiversityWithinAction", "MeanDiversityEntireAction",
                                          "MeanDiversityInterPopAction",
                                          "CoefficientOfDifferentiationAction"};
constexpr const char* phylogenyItems[] = {"ConstructMLTreeAction",
                                          "ConstructNJTreeAction",
                                          "ConstructMETreeAction",
                                          nullptr,
                                          "ConstructUPGMATreeAction",
                                          "ConstructMPTreeAction",
                                          nullptr,
                                          "OpenTreeSessionAction"};
constexpr const char* userTreeItems[] = {"AnalyzeTreeMLAction",
                                         "AnalyzeTreeLSAction",
                                         "AnalyzeTreeMPAction",
                                         nullptr,
                                         "EditTreeAction",
                                         "DisplayNewickTreeAction",
                                         nullptr,
                                         "OpenTreeSessionAction"};
constexpr const char* ancestorsItems[] = {"AncestralSeqsMLAction", "AncestralSeqsMPAction",
                                          "PredictLivingSequenceAction"};
constexpr const char* selectionItems[] = {"EstimateSelectionForEachCodonAction",
                                          nullptr,
                                          "CodonZTestAction",
                                          "CodonFisherTestAction",
                                          nullptr,
                                          "TajimaNeutralityTestAction"};
constexpr const char* ratesItems[] = {"GammaParameterMLAction", "PositionByPositionRatesMLAction"};
constexpr const char* clocksItems[] = {"TajimaRateTestAction", "MolecularClockTestAction",
                                       "ComputeTimetreeMLAction", "ComputeTimetreeLSAction"};
constexpr const char* diagnoseItems[] = {"DiagnoseMutationAction"};
constexpr const char* helpDocsItems[] = {"ZelkCCOnlineManualAction", "OnlineManualAction"};

constexpr TZelkMenuDef actionMenus[] = {
    {"AlignPopupMenu", alignItems},         {"DataPopupMenu", dataItems},
    {"ModelsPopupMenu", modelsItems},       {"DistancePopupMenu", distanceItems},
    {"DiversityPopupMenu", diversityItems}, {"PhylogenyPopupMenu", phylogenyItems},
    {"UserTreePopupMenu", userTreeItems},   {"AncestorsPopupMenu", ancestorsItems},
    {"SelectionPopupMenu", selectionItems}, {"RatesPopupMenu", ratesItems},
    {"ClocksPopupMenu", clocksItems},       {"DiagnosePopupMenu", diagnoseItems},
    {"HelpDocsPopupMenu", helpDocsItems},
};

constexpr TZelkTopButtonDef topButtons[] = {
    {"AlignMenuBtn", "&Align", "AlignProtoPopupMenu", "AlignPopupMenu", "Align"},
    {"DataMenuBtn", "Da&ta", "DataPopupMenu", "DataPopupMenu", "Data"},
    {"ModelsMenuBtn", "&Models", "ModelsPopupMenu", "ModelsPopupMenu", "Models"},
    {"DistanceMenuBtn", "&Distance", "DistancePopupMenu", "DistancePopupMenu", "Distance"},
    {"DiversityMenuBtn", "Di&versity", "DiversityPopupMenu", "DiversityPopupMenu", "Diversity"},
    {"PhylogenyMenuBtn", "&Phylogeny", "PhylogenyPopupMenu", "PhylogenyPopupMenu", "Phylogeny"},
    {"UserTreeMenuBtn", "&User Tree", "UserTreePopupMenu", "UserTreePopupMenu", "User Tree"},
    {"AncestorsMenuBtn", "A&ncestors", "AncestorsPopupMenu", "AncestorsPopupMenu", "Ancestors"},
    {"SelectionMenuBtn", "&Selection", "SelectionPopupMenu", "SelectionPopupMenu", "Selection"},
    {"RatesMenuBtn", "&Rates", "RatesPopupMenu", "RatesPopupMenu", "Rates"},
    {"ClocksMenuBtn", "&Clocks", "ClocksPopupMenu", "ClocksPopupMenu", "Clocks"},
    {"DiagnoseMenuBtn", "Diagnose", "DiagnosePopupMenu", "DiagnosePopupMenu", "Diagnose"},
};

constexpr const char* preferenceCaptions[] = {
    "Main Form: Don't ask for confirmation that I want to exit.",
    "Main Form: Remember to reuse currently active data.",
    "Alignment Explorer: Do not prompt to use currently selected genetic code.",
    "Text Editor: Do not display a warning when closing the text editor with open files.",
    "Global: Allow ZELK to collect anonymous usage data.",
};

} // namespace

std::span<const TZelkActionDef> AnalysisActionDefs() {
    return analysisActions;
}

std::span<const TZelkActionDef> OtherActionDefs() {
    return otherActions;
}

std::span<const TZelkMenuDef> ActionMenuDefs() {
    return actionMenus;
}

std::span<const TZelkTopButtonDef> TopButtonDefs() {
    return topButtons;
}

std::span<const char* const> PreferenceCaptions() {
    return preferenceCaptions;
}

} // namespace zelk
