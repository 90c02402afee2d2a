/*
 * Constant tables describe the window's commands, menus and top buttons, and four accessors hand
 * them out as read-only views. The tables refer to each other by text alone: a button row names
 * its menus, a menu row points to an item list, and an item names an action found either in the
 * command table here or in the analysis catalogue. The compiler checks none of these names, so a
 * rename has to be made in each table that uses the string. Nothing here changes at run time, and
 * row order is the order callers see.
 */
#include "app/ZelkFormActions.h"

namespace zelk {

namespace {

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

// Reached through the Align button's drop-down arrow, not its click. The two nullptr entries split
// the six commands into groups of two, one and three.
constexpr const char* alignItems[] = {
    "BuildAlignmentAction", "EditSequencerAction", nullptr,      "OpenAlignmentAction", nullptr,
    "ShowBrowserAction",    "QueryDatabankAction", "BLASTAction"};
// All seven names are rows of otherActions, so this menu needs nothing from the analysis
// catalogue.
constexpr const char* dataItems[] = {
    "OpenFileAction",          "ExploreDataAction",      nullptr,
    "ExportDataAction",        "SaveDataAction",         nullptr,
    "SelectGeneticCodeAction", "SelectGeneDomainAction", "SelectTaxaGroupAction"};
// Mixes two sources: the last three names are rows of otherActions, while the eight before them
// are absent there and have to be found in the analysis catalogue. A lookup through only one of
// the two would miss part of this menu.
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
// None of these five names is in otherActions; they resolve through the analysis catalogue.
constexpr const char* distanceItems[] = {
    "PairwiseDistanceAction",   "OverallMeanDistanceAction", nullptr,
    "WithinMeanDistanceAction", "BetweenMeanAction",         "NetMeanAction"};
// Without a nullptr entry the four items form one unbroken group.
constexpr const char* diversityItems[] = {"MeanDiversityWithinAction", "MeanDiversityEntireAction",
                                          "MeanDiversityInterPopAction",
                                          "CoefficientOfDifferentiationAction"};
// OpenTreeSessionAction also ends userTreeItems. With one QAction per name, both menus show the
// same object, so disabling or hiding it in one place does so in the other.
constexpr const char* phylogenyItems[] = {"ConstructMLTreeAction",
                                          "ConstructNJTreeAction",
                                          "ConstructMETreeAction",
                                          nullptr,
                                          "ConstructUPGMATreeAction",
                                          "ConstructMPTreeAction",
                                          nullptr,
                                          "OpenTreeSessionAction"};
// The first three names come from the analysis catalogue and the remaining three from
// otherActions.
constexpr const char* userTreeItems[] = {"AnalyzeTreeMLAction",
                                         "AnalyzeTreeLSAction",
                                         "AnalyzeTreeMPAction",
                                         nullptr,
                                         "EditTreeAction",
                                         "DisplayNewickTreeAction",
                                         nullptr,
                                         "OpenTreeSessionAction"};
// All three names are absent from otherActions and rely on the analysis catalogue.
constexpr const char* ancestorsItems[] = {"AncestralSeqsMLAction", "AncestralSeqsMPAction",
                                          "PredictLivingSequenceAction"};
// Separators set the middle pair of codon tests apart from the single items before and after it.
constexpr const char* selectionItems[] = {"EstimateSelectionForEachCodonAction",
                                          nullptr,
                                          "CodonZTestAction",
                                          "CodonFisherTestAction",
                                          nullptr,
                                          "TajimaNeutralityTestAction"};
// Both entries are catalogue analyses, so renaming one there means changing the string here too.
constexpr const char* ratesItems[] = {"GammaParameterMLAction", "PositionByPositionRatesMLAction"};
// Four catalogue analyses, shown in this order without separators.
constexpr const char* clocksItems[] = {"TajimaRateTestAction", "MolecularClockTestAction",
                                       "ComputeTimetreeMLAction", "ComputeTimetreeLSAction"};
// A list of one keeps the Diagnose button on the same path as the others, which expect a menu
// name.
constexpr const char* diagnoseItems[] = {"DiagnoseMutationAction"};
// No row of topButtons names the menu built from this list.
constexpr const char* helpDocsItems[] = {"ZelkCCOnlineManualAction", "OnlineManualAction"};

// Each array converts to a span that stores its address and length. The length, not a nullptr,
// marks the end of a list: alignItems has 8 entries, 2 of them separators, and a loop stopping at
// the first nullptr would show only 2 commands. The item arrays must keep static storage, since
// these rows only point at them.
constexpr TZelkMenuDef actionMenus[] = {
    {"AlignPopupMenu", alignItems},         {"DataPopupMenu", dataItems},
    {"ModelsPopupMenu", modelsItems},       {"DistancePopupMenu", distanceItems},
    {"DiversityPopupMenu", diversityItems}, {"PhylogenyPopupMenu", phylogenyItems},
    {"UserTreePopupMenu", userTreeItems},   {"AncestorsPopupMenu", ancestorsItems},
    {"SelectionPopupMenu", selectionItems}, {"RatesPopupMenu", ratesItems},
    {"ClocksPopupMenu", clocksItems},       {"DiagnosePopupMenu", diagnoseItems},
    {"HelpDocsPopupMenu", helpDocsItems},
};

// Click and drop-down menus match in every row but Align, whose click menu, AlignProtoPopupMenu,
// has no row in actionMenus and cannot be found by searching that table. The ampersand marks the
// Alt key letter, and the letters must stay distinct: Distance has D, so Data uses T and Diversity
// uses V; Diagnose has none. The fifth column repeats the caption without the ampersand, so a
// changed caption needs both edited.
constexpr TZelkTopButtonDef topButtons[] = {
    {"AlignMenuBtn", "&Align", "AlignProtoPopupMenu", "AlignPopupMenu", "Align",
     arNotDistanceOrTree},
    {"DataMenuBtn", "Da&ta", "DataPopupMenu", "DataPopupMenu", "Data", arUntouched},
    {"ModelsMenuBtn", "&Models", "ModelsPopupMenu", "ModelsPopupMenu", "Models",
     arNotDistanceOrTree},
    {"DistanceMenuBtn", "&Distance", "DistancePopupMenu", "DistancePopupMenu", "Distance",
     arNotDistanceOrTree},
    {"DiversityMenuBtn", "Di&versity", "DiversityPopupMenu", "DiversityPopupMenu", "Diversity",
     arNotDistanceOrTree},
    {"PhylogenyMenuBtn", "&Phylogeny", "PhylogenyPopupMenu", "PhylogenyPopupMenu", "Phylogeny",
     arNotTree},
    {"UserTreeMenuBtn", "&User Tree", "UserTreePopupMenu", "UserTreePopupMenu", "User Tree",
     arNotTree},
    {"AncestorsMenuBtn", "A&ncestors", "AncestorsPopupMenu", "AncestorsPopupMenu", "Ancestors",
     arNotDistanceOrTree},
    {"SelectionMenuBtn", "&Selection", "SelectionPopupMenu", "SelectionPopupMenu", "Selection",
     arNotDistanceOrTree},
    {"RatesMenuBtn", "&Rates", "RatesPopupMenu", "RatesPopupMenu", "Rates", arNotDistanceOrTree},
    {"ClocksMenuBtn", "&Clocks", "ClocksPopupMenu", "ClocksPopupMenu", "Clocks", arNotDistance},
    {"DiagnoseMenuBtn", "Diagnose", "DiagnosePopupMenu", "DiagnosePopupMenu", "Diagnose",
     arUntouched},
};

// Because the text doubles as a settings key, rewording a caption also changes the key, and a
// value stored under the old wording no longer matches. Position matters too for a caller that
// picks a caption by index.
constexpr const char* preferenceCaptions[] = {
    "Main Form: Don't ask for confirmation that I want to exit.",
    "Main Form: Remember to reuse currently active data.",
    "Alignment Explorer: Do not prompt to use currently selected genetic code.",
    "Text Editor: Do not display a warning when closing the text editor with open files.",
    "Global: Allow ZELK to collect anonymous usage data.",
};

} // namespace

// Only the CloseDataAction row has a shortcut. The others hold an empty string, not a null
// pointer, so callers test for emptiness.
std::span<const TZelkActionDef> OtherActionDefs() {
    return otherActions;
}

// The returned span and the item spans inside it view static arrays, so they stay valid for the
// whole run and nobody frees them.
std::span<const TZelkMenuDef> ActionMenuDefs() {
    return actionMenus;
}

// The span takes its size from the array, so a new row reaches callers without a count to update.
std::span<const TZelkTopButtonDef> TopButtonDefs() {
    return topButtons;
}

// The array is constant-initialized, so this can be called even while other static objects are
// being constructed.
std::span<const char* const> PreferenceCaptions() {
    return preferenceCaptions;
}

} // namespace zelk
