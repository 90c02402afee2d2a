/*
 * Turns the options of an analysis into a likelihood model in two steps: the option packs are read
 * into a plain choice record, then the engine builds the model from that record and the sequences.
 * The first step also writes the gamma category count back to the analysis, so building a model
 * changes it.
 */
#include "options/MSubstitutionModelFactory.h"

#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/MLGammaModel.h"
#include "options/MAnalysisInfo.h"

namespace zelk {

TMLModelChoice SubstitutionModelChoice(TAnalysisInfo& analysis) {
    TMLModelChoice choice;
    choice.Threads = analysis.MyNumThreadsToUse;
    // Without a distance pack the analysis' category count keeps its value, and
    // CreateSubstitutionModel shows no status.
    if (!analysis.MyDistPack) {
        choice.HasOptions = false;
        return choice;
    }
    const TDistPack& pack = *analysis.MyDistPack;
    analysis.MyNoOfGammaCat = pack.HasDistType(gdGamma) ? pack.NoOfGammaCategories() : 1;
    choice.Model = pack.DistModel();
    choice.Invar = pack.HasDistType(gdInvar);
    choice.Rates = analysis.MyNoOfGammaCat;
    choice.ModelTest = analysis.MyTreePack && analysis.MyTreePack->HasTreeType(ttModelTest);
    choice.Nucleotide = pack.HasDistType(gdOneNuc);
    return choice;
}

std::unique_ptr<TGammaRateVariationModel> CreateSubstitutionModel(TAnalysisInfo& analysis,
                                                                  bool showStatus) {
    const TMLModelChoice choice = SubstitutionModelChoice(analysis);
    if (showStatus && choice.HasOptions) {
        if (TRuntimeProgress* progress = analysis.Progress())
            SynchronizeCall([progress] {
                progress->UpdateRunStatusInfo("Status", "Setting model parameters");
            });
    }
    return MakeSubstitutionModel(choice, analysis.MySeqStrings);
}

} // namespace zelk
