// The model test of the analyzer: every candidate model of a fixed list
// fitted on one topology, and the description and scores of a fitted model.
#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLModelTestScheduler.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLNucModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MNeighborJoining.h"
#include "trees/MTreeData.h"

namespace zelk {

// What a fitted candidate leaves for the candidates after it (empty lengths,
// a shape of 0 or a negative share: none).
struct TCandidateStart {
    std::vector<long double> Blens; // by node index
    long double Gamma = 0;
    long double Invar = -1;
    // The model whose exchangeabilities are taken (not owned), and the copy
    // of a fitted model that its record owns.
    const TGammaRateVariationModel* Model = nullptr;
    std::unique_ptr<TGammaRateVariationModel> Fitted;
};

// A row of the list: its name and the maker of its variants' models.
using TMakeModel = std::function<std::unique_ptr<TGammaRateVariationModel>(
    bool useInvar, bool useFreq, std::int32_t rates)>;
struct TCandidateRow {
    const char* Name;
    TMakeModel Make;
};

// One variant of a row: its suffix, its constructor arguments, its share of
// the progress, and the earlier variant of the same row it starts from (-1:
// none).
struct TCandidateVariant {
    const char* Suffix;
    bool Invar;
    bool Freq;
    bool Gamma;
    std::int32_t Weight;
    std::int32_t From;
};

// One candidate of the list: its row and variant, the candidates it starts
// from (list indices, -1: none), and once fitted its record.
struct TCandidateJob {
    const TCandidateRow* Row = nullptr;
    const TCandidateVariant* Variant = nullptr;
    std::int32_t Before = -1; // the first row's fit of the same variant
    std::int32_t From = -1;   // the variant of its own row it extends
    TCandidateStart Fitted;
    TModelInfo Info;
    std::unique_ptr<TTreeData> InitTree; // with the candidate's initial lengths
};

namespace {

template <typename T> TMakeModel Nucleotide() {
    return [](bool useInvar, bool, std::int32_t rates) {
        return std::make_unique<T>(useInvar, rates, 0.0L);
    };
}

template <typename T> TMakeModel Protein() {
    return [](bool useInvar, bool useFreq, std::int32_t rates) {
        return std::make_unique<T>(useInvar, useFreq, rates, 0.0L);
    };
}

const std::vector<TCandidateRow>& NucleotideRows() {
    static const std::vector<TCandidateRow> rows = {
        {"GTR", Nucleotide<TGTRModel>()}, {"TN93", Nucleotide<TTN93Model>()},
        {"HKY", Nucleotide<THKYModel>()}, {"T92", Nucleotide<TT3Model>()},
        {"K2", Nucleotide<TK2Model>()},   {"JC", Nucleotide<TJCModel>()}};
    return rows;
}

const std::vector<TCandidateRow>& ProteinRows() {
    static const std::vector<TCandidateRow> rows = {
        {"Dayhoff", Protein<TDayhoffModel>()}, {"JTT", Protein<TJTTModel>()},
        {"WAG", Protein<TWAGModel>()},         {"LG", Protein<TLGModel>()},
        {"mtREV24", Protein<TmtREV24Model>()}, {"cpREV", Protein<TcpREVModel>()},
        {"rtREV", Protein<TrtREVModel>()}};
    return rows;
}

constexpr TCandidateVariant NucleotideVariants[] = {{"", false, false, false, 4, -1},
                                                    {"+I", true, false, false, 4, 0},
                                                    {"+G", false, false, true, 4, 0},
                                                    {"+G+I", true, false, true, 4, 2}};

constexpr TCandidateVariant ProteinVariants[] = {
    {"", false, false, false, 0, -1},  {"+I", true, false, false, 1, 0},
    {"+G", false, false, true, 3, 0},  {"+G+I", true, false, true, 3, 2},
    {"+F", false, true, false, 0, 0},  {"+F+I", true, true, false, 1, 1},
    {"+F+G", false, true, true, 3, 2}, {"+F+G+I", true, true, true, 3, 3}};

// The fitted exchangeabilities of one model given to another of its class.
void TakeExchangeabilities(const TGammaRateVariationModel& from, TGammaRateVariationModel& to) {
    if (const auto* gtr = dynamic_cast<const TGTRModel*>(&from)) {
        if (auto* g = dynamic_cast<TGTRModel*>(&to))
            g->SetRates(gtr->RateAG, gtr->RateTC, gtr->RateAT, gtr->RateAC, gtr->RateTG,
                        gtr->RateCG);
    } else if (const auto* tn = dynamic_cast<const TTN93Model*>(&from)) {
        if (auto* t = dynamic_cast<TTN93Model*>(&to))
            t->SetKappas(tn->Kappa1, tn->Kappa2);
    } else if (const auto* hky = dynamic_cast<const THKYModel*>(&from)) {
        if (auto* h = dynamic_cast<THKYModel*>(&to))
            h->SetKappa(hky->Kappa);
    }
}

// Every node's branch length by node slot (0 for the spare slot).
std::vector<long double> NodeLengths(const TMLTree& tree) {
    std::vector<long double> blens;
    for (const auto& x : tree.Node)
        blens.push_back(x ? x->blen : 0.0L);
    return blens;
}

// The starts offered to candidate v, best first on a tie: branch lengths,
// shape and invariant share from the same variant of an earlier row (the
// closest fit of the same kind), filled in from the variant of this row it
// extends; and everything from that variant alone (a gamma fit without
// invariant sites is the point of share 0 of the variant that adds them, often
// at its maximum). Exchangeabilities come from the variant of this row.
std::vector<TCandidateStart> StartsOf(const TCandidateVariant& v, const TCandidateStart* before,
                                      const TCandidateStart* from) {
    std::vector<TCandidateStart> starts;
    auto offer = [&](std::initializer_list<const TCandidateStart*> sources) {
        TCandidateStart start;
        if (from != nullptr)
            start.Model = from->Model;
        for (const TCandidateStart* s : sources) {
            if (s == nullptr)
                continue;
            if (start.Blens.empty())
                start.Blens = s->Blens;
            if (v.Gamma && start.Gamma <= 0)
                start.Gamma = s->Gamma;
            if (v.Invar && start.Invar < 0)
                start.Invar = s->Invar;
        }
        if (v.Invar && start.Invar < 0 && from != nullptr)
            start.Invar = 0;
        if (!start.Blens.empty())
            starts.push_back(std::move(start));
    };
    if (before != nullptr)
        offer({before, from});
    if (from != nullptr)
        offer({from});
    return starts;
}

} // namespace

void TMLTreeAnalyzer::TestNucModels() {
    RunModelTest(false);
}

void TMLTreeAnalyzer::TestProteinModels() {
    RunModelTest(true);
}

void TMLTreeAnalyzer::BuildTestTree(bool protein) {
    const std::int32_t n = GetNoOfSeqs();
    std::unique_ptr<TGammaRateVariationModel> start;
    if (protein)
        start = std::make_unique<TJTTModel>(false, false, 1, 0.0L);
    else
        start = std::make_unique<TTN93Model>(false, 1, 0.0L);
    TSquareMatrix d = NewSquareMatrix(n);
    if (!start->ComputePDistMatrix(Seqs, d))
        FillMissingDistances(d, n);
    auto tree = std::make_unique<TTreeData>(n, true, false, false);
    MakeNJTree(*tree, d);
    InitTree = std::move(tree);
}

TCandidateStart TMLTreeAnalyzer::FitCandidate(std::span<const TCandidateStart> starts,
                                              const TProgressFunc& stop, TModelInfo& info) {
    Model->SetParamsFromSeqs(Seqs);
    MakeInitialBLens();
    MLTree = std::make_unique<TMLTree>(Seqs, *InitTree, *Model, FSettings.ProcessorCount);
    MLTree->NoOfThreads = FSettings.ProcessorCount >= 1 ? FSettings.ProcessorCount : 2;
    MLTree->deltaL = FSettings.DeltaL;
    MLTree->MaxIter = FSettings.MaxIter;
    MLTree->Initialize(true);
    // A Stop before the fit's steps ends it there (the test then ends
    // without this candidate).
    if (StopAsked(stop))
        return {};
    if (StartFrom(starts) && !MLTree->OptimizeModelParameters(stop))
        return {};
    MLTree->Optimize(stop, "");
    GetModelInfo(info);
    TCandidateStart fitted;
    fitted.Blens = NodeLengths(*MLTree);
    if (Model->NoOfRates > 1)
        fitted.Gamma = Model->Gamma;
    if (Model->UseInvar)
        fitted.Invar = Model->Invar;
    fitted.Fitted = CopySubstitutionModel(Model.get());
    fitted.Model = fitted.Fitted.get();
    MLTree.reset();
    return fitted;
}

bool TMLTreeAnalyzer::StartFrom(std::span<const TCandidateStart> starts) {
    // The candidate's own start, kept unless another begins higher.
    long double bestL = MLTree->LogLikelihood;
    const std::vector<long double> own = NodeLengths(*MLTree);
    const std::unique_ptr<TGammaRateVariationModel> ownModel = CopySubstitutionModel(Model.get());
    if (!ownModel)
        return false;
    auto apply = [&](const TCandidateStart* start) {
        Model->Assign(*ownModel);
        const std::vector<long double>& blens = start != nullptr ? start->Blens : own;
        if (start != nullptr) {
            if (start->Model != nullptr)
                TakeExchangeabilities(*start->Model, *Model);
            if (start->Gamma > 0 && Model->NoOfRates > 1 && !Model->FixedGamma)
                Model->SetGamma(start->Gamma);
            if (start->Invar >= 0 && Model->UseInvar)
                Model->Invar = start->Invar;
        }
        for (std::size_t i = 0; i < blens.size(); ++i)
            if (MLTree->Node[i])
                MLTree->Node[i]->blen = blens[i];
        MLTree->UpdateProbMatrices();
        MLTree->LogLikelihood = MLTree->ComputeLogLikelihood();
    };
    const TCandidateStart* best = nullptr;
    const TCandidateStart* applied = nullptr;
    bool tried = false;
    for (const TCandidateStart& start : starts) {
        if (start.Blens.size() != MLTree->Node.size())
            continue;
        apply(&start);
        applied = &start;
        tried = true;
        if (MLTree->LogLikelihood > bestL || (best == nullptr && MLTree->LogLikelihood >= bestL)) {
            bestL = MLTree->LogLikelihood;
            best = &start;
        }
    }
    if (tried && best != applied)
        apply(best);
    return best != nullptr;
}

void TMLTreeAnalyzer::FitJob(TCandidateJob& job, std::span<const TCandidateJob> jobs,
                             std::int32_t treeThreads, const TProgressFunc& stop,
                             const std::function<std::int32_t()>& reshare) {
    const TCandidateVariant& v = *job.Variant;
    auto fittedOf = [&](std::int32_t k) -> const TCandidateStart* {
        if (k < 0)
            return nullptr;
        const TCandidateStart& s = jobs[static_cast<std::size_t>(k)].Fitted;
        return s.Blens.empty() ? nullptr : &s;
    };
    // A worker of its own: its sequences, initial tree, model and likelihood
    // tree, so candidates can be fitted side by side.
    TMLAnalyzerSettings workerSettings;
    workerSettings.ProcessorCount = treeThreads;
    workerSettings.NoOfRates = FSettings.NoOfRates;
    workerSettings.MaxIter = FSettings.MaxIter;
    workerSettings.DeltaL = FSettings.DeltaL;
    TMLTreeAnalyzer worker(Seqs, std::make_unique<TTreeData>(*InitTree),
                           job.Row->Make(v.Invar, v.Freq, v.Gamma ? FSettings.NoOfRates : 1),
                           std::move(workerSettings));
    // Between the fit's rounds its tree takes the processors it has now (the
    // pool made at once, so the threads given up are gone before they count
    // elsewhere).
    TProgressFunc fitStop;
    if (stop || reshare)
        fitStop = [&](std::int32_t percent, const std::string& text) {
            // The questions between a round's steps only ask for Stop: the
            // share changes at the rounds' reports alone.
            if (reshare && worker.MLTree && !IsStopQuestion(percent, text)) {
                const std::int32_t threads = reshare();
                if (threads != worker.MLTree->NoOfThreads) {
                    worker.MLTree->NoOfThreads = threads;
                    worker.MLTree->Pool();
                }
            }
            return stop && stop(percent, text);
        };
    job.Fitted = worker.FitCandidate(StartsOf(v, fittedOf(job.Before), fittedOf(job.From)), fitStop,
                                     job.Info);
    job.InitTree = std::move(worker.InitTree);
}

void TMLTreeAnalyzer::RunModelTest(bool protein) {
    ModelList.Clear();
    std::unique_ptr<TGammaRateVariationModel> savedModel = std::move(Model);
    std::unique_ptr<TMLTree> savedTree = std::move(MLTree);
    const bool hadInitTree = InitTree != nullptr;
    // Put back on every path, also when a candidate or the last report raises.
    auto finish = [&] {
        std::exception_ptr reportError;
        if (OnProgress) {
            try {
                OnProgress(100, "Finishing test");
            } catch (...) {
                reportError = std::current_exception();
            }
        }
        if (!hadInitTree)
            InitTree.reset();
        MLTree.reset();
        Model = std::move(savedModel);
        MLTree = std::move(savedTree);
        return reportError;
    };
    try {
        if (!hadInitTree)
            BuildTestTree(protein);
        const auto& rows = protein ? ProteinRows() : NucleotideRows();
        const std::span<const TCandidateVariant> variants =
            protein ? std::span<const TCandidateVariant>(ProteinVariants)
                    : std::span<const TCandidateVariant>(NucleotideVariants);
        // The candidates in list order. Each starts from the first row's fit of
        // its variant and from the variant of its own row it extends, so the
        // rows after the first can be fitted side by side, and every candidate
        // has the same starts whatever the thread count.
        std::vector<TCandidateJob> jobs;
        const auto count = static_cast<std::int32_t>(variants.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::int32_t i = 0; i < count; ++i) {
                TCandidateJob& job = jobs.emplace_back();
                job.Row = &rows[r];
                job.Variant = &variants[static_cast<std::size_t>(i)];
                const auto base = static_cast<std::int32_t>(r) * count;
                job.Before = r > 0 ? i : -1;
                job.From = job.Variant->From >= 0 ? base + job.Variant->From : -1;
            }
        RunCandidateJobs(jobs, hadInitTree);
    } catch (...) {
        finish();
        throw;
    }
    if (const std::exception_ptr e = finish())
        std::rethrow_exception(e);
}

void TMLTreeAnalyzer::RunCandidateJobs(std::vector<TCandidateJob>& jobs, bool keepInitTree) {
    // The candidates' fits by their worker analyzers, recorded into ModelList.
    struct TCandidateFits final : IModelTestFits {
        TCandidateFits(TMLTreeAnalyzer& analyzer, std::vector<TCandidateJob>& jobs)
            : Analyzer(analyzer), Jobs(jobs) {}
        void Fit(std::size_t k, std::int32_t threads, const TProgressFunc& stop,
                 const std::function<std::int32_t()>& reshare) override {
            Analyzer.FitJob(Jobs[k], Jobs, threads, stop, reshare);
        }
        void Record(std::size_t k) override {
            Analyzer.ModelList.Add(Jobs[k].Info);
            Last = &Jobs[k];
        }
        TMLTreeAnalyzer& Analyzer;
        std::vector<TCandidateJob>& Jobs;
        TCandidateJob* Last = nullptr;
    };
    std::vector<TModelTestJob> schedule;
    schedule.reserve(jobs.size());
    for (const TCandidateJob& job : jobs) {
        TModelTestJob& s = schedule.emplace_back();
        s.Status = std::string("Testing ") + job.Row->Name + job.Variant->Suffix + " model";
        s.Weight = job.Variant->Weight;
        for (const std::int32_t k : {job.Before, job.From})
            if (k >= 0)
                s.Needs.push_back(k);
    }
    TCandidateFits fits(*this, jobs);
    std::exception_ptr error;
    try {
        RunModelTestJobs(schedule, fits,
                         FSettings.ProcessorCount >= 1 ? FSettings.ProcessorCount : 2, OnProgress);
    } catch (...) {
        error = std::current_exception();
    }
    if (keepInitTree && fits.Last != nullptr && fits.Last->InitTree)
        InitTree = std::move(fits.Last->InitTree);
    if (error)
        std::rethrow_exception(error);
}

void TMLTreeAnalyzer::GetModelInfo(TModelInfo& info) const {
    if (!Model)
        throw Exception("The analysis has no substitution model to describe.");
    Model->GetInfo(&info);
    info.LnL = static_cast<double>(GetLogLikelihood());
    const std::int64_t n = GetNoOfSeqs();
    std::int64_t branches = 2 * n - 3;
    if (FNoOfClocks > 0)
        branches = std::min(branches, n - 2 + FNoOfClocks);
    std::int64_t k = branches + info.NoOfParams;
    if (Model->NoOfRates > 1)
        ++k;
    if (Model->UseInvar)
        ++k;
    if (const auto* protein = dynamic_cast<const TProteinMatrixModel*>(Model.get());
        protein != nullptr && protein->UseFreq)
        k += 19;
    const std::int64_t N = Model->NoOfObservations;
    // The correction's numerator and denominator as 64-bit integers.
    const std::int64_t numerator = 2 * k * (k + 1);
    const std::int64_t denominator = N - k - 1;
    info.AICc = -2.0 * info.LnL + 2.0 * static_cast<double>(k) +
                static_cast<double>(numerator) / static_cast<double>(denominator);
    info.BIC =
        static_cast<double>(-2.0L * static_cast<long double>(info.LnL) +
                            static_cast<long double>(k) * std::log(static_cast<long double>(N)));
    info.NoOfParams = static_cast<std::int32_t>(k);
    const std::size_t q = info.DataType == "DNA" ? 4 : info.DataType == "Protein" ? 20 : 0;
    if (q == 0)
        return;
    long double sum = 0;
    for (std::size_t i = 0; i < q; ++i)
        for (std::size_t j = 0; j < q; ++j)
            if (i != j)
                sum += info.Matrix[i][j];
    if (!(sum > 0))
        return;
    for (std::size_t i = 0; i < q; ++i) {
        long double row = 0;
        for (std::size_t j = 0; j < q; ++j) {
            info.Matrix[i][j] = static_cast<double>(info.Matrix[i][j] / sum);
            if (i != j)
                row += info.Matrix[i][j];
        }
        info.Matrix[i][i] = static_cast<double>(-row);
    }
}

} // namespace zelk
