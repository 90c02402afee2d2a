/*
 * Sets up and runs a maximum-likelihood analysis: it takes or builds a starting tree, gives it
 * branch lengths and has the likelihood tree fit lengths and model parameters. InitTree is the
 * plain record of topology and lengths; MLTree is the engine built from it, which reads Seqs and
 * Model in place, so both must outlive it or be rebound. Without a supplied tree, Initialize has
 * to run first; the fitting calls then build MLTree on demand through ReadyMLTree. Fitted lengths
 * stay in MLTree until GetTreeData copies them out. The model list and swap buffers at the top are
 * plain containers with value semantics.
 */
#include "likelihood/MLTreeAnalyzer.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <string_view>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "likelihood/MLModels.h"
#include "parsimony/MPTree.h"
#include "trees/MMinEvolution.h"
#include "trees/MNeighborJoining.h"
#include "trees/MTreeData.h"

namespace zelk {

// The time as a day count with a fraction, on the scale where 1970-01-01 is day 25569; noon of
// that day gives 25569.5. It follows the system clock without a time zone shift.
double NowAsDays() {
    using namespace std::chrono;
    const double seconds =
        duration<double>(system_clock::now().time_since_epoch()).count(); // since 1970-01-01
    return 25569.0 + seconds / 86400.0;
}

// Stops at the first character that counts as data. For nucleotides the partly ambiguous codes
// such as R or Y count, in either case, but N does not, so an alignment of only N and gaps holds
// no data.
bool AnySiteHoldsData(std::span<const std::string> seqs, bool protein) {
    auto holds = [protein](char c) {
        if (protein)
            return AminoStateCode(c) >= 0;
        return std::string_view("ACGTURYMKWSBVDH").find(UpperChar(c)) != std::string_view::npos;
    };
    return std::any_of(seqs.begin(), seqs.end(), [&](const std::string& seq) {
        return std::any_of(seq.begin(), seq.end(), holds);
    });
}

std::string NoSiteWithDataMessage(bool protein) {
    return std::string("No site of the data holds ") +
           (protein ? "an amino acid" : "a nucleotide") +
           ": every site is a gap or missing data in every sequence.";
}

namespace {

// The analyzer's progress callback as a model's report.
TModelProgress ModelReport(const TProgressFunc& onProgress) {
    // An empty callback must give an empty report: a lambda around it would look callable and
    // throw when called.
    if (!onProgress)
        return {};
    // The callback is captured by copy, so the report may outlive the argument. Its answer is
    // dropped here, so a stop request does not reach the model by this path.
    return [onProgress](std::int32_t percent, const std::string& status) {
        onProgress(percent, status);
    };
}

} // namespace

// ---- TModelList ----

TModelList::TModelList(const TModelList& source) {
    // Each entry is cloned, so changing a result in one list never shows in the other.
    for (const auto& item : source.FItems)
        FItems.push_back(std::make_unique<TModelInfo>(*item));
}

TModelList& TModelList::operator=(const TModelList& source) {
    if (this != &source) {
        // The clone is built before anything is replaced; if an allocation throws, the list keeps
        // its old entries.
        TModelList copy(source);
        FItems = std::move(copy.FItems);
    }
    return *this;
}

const TModelInfo& TModelList::GetModelInfo(std::int32_t index) const {
    if (index < 0 || index >= Count())
        throw Exception("There is no model result " + std::to_string(index) + "; the list holds " +
                        std::to_string(Count()) + ".");
    return *FItems[static_cast<std::size_t>(index)];
}

TModelInfo& TModelList::GetModelInfo(std::int32_t index) {
    // Casting const away is allowed because this overload runs on a non-const list; it shares the
    // range check of the const one.
    return const_cast<TModelInfo&>(std::as_const(*this).GetModelInfo(index));
}

void TModelList::SetModelInfo(std::int32_t index, const TModelInfo& info) {
    // Overwrites the entry in place, so references to it stay valid and show the new values.
    GetModelInfo(index) = info;
}

TModelInfo& TModelList::Add(const TModelInfo& info) {
    // Entries live on the heap and the vector holds only pointers, so the returned reference
    // survives later growth of the list.
    FItems.push_back(std::make_unique<TModelInfo>(info));
    return *FItems.back();
}

TModelInfo& TModelList::Insert(std::int32_t index, const TModelInfo& info) {
    // Unlike a lookup, an index equal to Count() is accepted and appends: with 3 entries, 0 to 3
    // are valid.
    if (index < 0 || index > Count())
        throw Exception("A model result cannot go at " + std::to_string(index) +
                        "; the list holds " + std::to_string(Count()) + ".");
    const auto at = FItems.begin() + index;
    return **FItems.insert(at, std::make_unique<TModelInfo>(info));
}

// ---- TSwapData ----

TSwapData::TSwapData(std::int32_t size)
    : NodeIds(static_cast<std::size_t>(size) + 1, 0), BLens(static_cast<std::size_t>(size) + 1, 0),
      SEs(static_cast<std::size_t>(size) + 1, 0), Size(size) {}

// Each array has one entry more than Size, so indices 0..Size are valid. Growing keeps the old
// values and fills with zeros; shrinking drops the tail.
void TSwapData::SetSize(std::int32_t n) {
    if (n == Size)
        return;
    const auto entries = static_cast<std::size_t>(n) + 1;
    NodeIds.resize(entries, 0);
    BLens.resize(entries, 0);
    SEs.resize(entries, 0);
    Size = n;
}

// ---- TMLTreeAnalyzer ----

TMLTreeAnalyzer::TMLTreeAnalyzer(std::vector<std::string> seqs, std::unique_ptr<TTreeData> initTree,
                                 std::unique_ptr<TGammaRateVariationModel> model,
                                 TMLAnalyzerSettings settings)
    : FSettings(std::move(settings)), FNoOfThreadsToUse(FSettings.ProcessorCount) {
    // The checks run on the parameters before they are moved into the members; the messages and
    // comparisons below still need seqs and initTree intact.
    if (!model)
        throw Exception("The maximum-likelihood analysis needs a substitution model.");
    if (seqs.size() < 3)
        throw Exception("The maximum-likelihood analysis needs at least 3 sequences; " +
                        std::to_string(seqs.size()) + " given.");
    for (std::size_t i = 1; i < seqs.size(); ++i)
        if (seqs[i].size() != seqs[0].size())
            throw Exception("The sequences are not aligned: sequence " + std::to_string(i + 1) +
                            " has " + std::to_string(seqs[i].size()) + " sites, sequence 1 has " +
                            std::to_string(seqs[0].size()) + ".");
    if (const bool protein = model->DataType == TSeqDataType::Protein;
        !AnySiteHoldsData(seqs, protein))
        throw Exception(NoSiteWithDataMessage(protein));
    if (initTree && initTree->NoOfOTUs() != static_cast<std::int32_t>(seqs.size()))
        throw Exception("The initial tree has " + std::to_string(initTree->NoOfOTUs()) +
                        " taxa but there are " + std::to_string(seqs.size()) + " sequences.");
    Seqs = std::move(seqs);
    Model = std::move(model);
    InitTree = std::move(initTree);
    if (InitTree) {
        // A supplied tree keeps its topology and lengths, but its support values are reset, since
        // they do not come from this analysis.
        InitTree->SetisBLen(true);
        ClearSupports(*InitTree);
        FIsUserSuppliedTree = true;
    }
    if (FSettings.NoOfThreads)
        SetNoOfThreads(*FSettings.NoOfThreads);
    // One zero per sequence stands for "no sampling time", which keeps the array at the length the
    // clock code expects.
    if (FSettings.SamplingTimes.empty())
        FSettings.SamplingTimes.assign(Seqs.size(), 0.0L);
    StartTime = EndTime = NowAsDays();
    // Without a given seed one is drawn, masked to 31 bits so that it is not negative.
    // SetRandomSeed also stores it in the settings, where the seed in use can be read back.
    SetRandomSeed(FSettings.RandomSeed.value_or(
        static_cast<std::int32_t>(std::random_device{}() & 0x7FFFFFFF)));
}

TMLTreeAnalyzer::~TMLTreeAnalyzer() = default;

void TMLTreeAnalyzer::ClearSupports(TTreeData& tree) const {
    // A rooted binary tree of N taxa has 2N-2 nodes besides the root, each with one branch: 5 taxa
    // give slots 0..7.
    for (std::int32_t j = 0; j < 2 * tree.NoOfOTUs() - 2; ++j)
        tree.SetStats(j, 0.0);
}

void TMLTreeAnalyzer::SetNoOfThreads(std::int32_t n) {
    FSettings.NoOfThreads = n;
    FNoOfThreadsToUse = n;
    // The settings keep the number asked for; only the working number is capped. Asking for 16
    // with 4 processors stores 16 and uses 4. A processor count below 1 means unknown and sets no
    // cap.
    if (const std::int32_t processors = FSettings.ProcessorCount; processors >= 1 && processors < n)
        FNoOfThreadsToUse = processors;
    if (MLTree)
        MLTree->NoOfThreads = TreeThreadCount();
}

void TMLTreeAnalyzer::SetBLenFilter(long double filter) {
    FSettings.BLenFilter = filter;
}

std::int32_t TMLTreeAnalyzer::TreeThreadCount() const {
    // A number below 1 falls back to 2, the same default the likelihood tree uses.
    return FNoOfThreadsToUse >= 1 ? FNoOfThreadsToUse : 2;
}

void TMLTreeAnalyzer::SetSearchLevel(std::int32_t level) {
    FSettings.SearchLevel = level;
}

void TMLTreeAnalyzer::SetMaxIter(std::int32_t n) {
    FSettings.MaxIter = n;
    // The model takes the limit at once; a likelihood tree gets its own from the settings when it
    // is built here.
    if (Model)
        Model->MaxIter = n;
}

void TMLTreeAnalyzer::SetDeltaL(long double x) {
    FSettings.DeltaL = x;
    if (Model)
        Model->Precision = x;
}

void TMLTreeAnalyzer::SetRandomSeed(std::int32_t seed) {
    FSettings.RandomSeed = seed;
    // Restarts the generator, so the random draws that follow repeat for the same seed.
    zelk::SetRandomSeed(FRandom, seed);
}

void TMLTreeAnalyzer::SetClock(bool isGlobalClock, std::int32_t globalClockLevel) {
    FSettings.IsGlobalClock = isGlobalClock;
    FSettings.GlobalClockLevel = globalClockLevel;
}

void TMLTreeAnalyzer::SetSamplingTimes(std::vector<long double> times) {
    FSettings.SamplingTimes = std::move(times);
}

std::int32_t TMLTreeAnalyzer::GetNoOfSites() const {
    return Seqs.empty() ? 0 : static_cast<std::int32_t>(Seqs[0].size());
}

long double TMLTreeAnalyzer::GetLogLikelihood() const {
    // Gives 0 until both a tree record and its likelihood tree exist, so 0 here means "not
    // computed" rather than a fitted value.
    return InitTree && MLTree ? MLTree->LogLikelihood : 0.0L;
}

// Takes ownership only on success: after false or an exception the caller still holds the tree,
// and this analyzer is unchanged.
bool TMLTreeAnalyzer::SetInitTree(std::unique_ptr<TTreeData>& tree) {
    if (!tree || tree->NoOfOTUs() != GetNoOfSeqs())
        return false;
    if (!tree->IsWellFormed())
        throw Exception("The initial tree's node pairs do not form one binary tree.");
    InitTree = std::move(tree);
    ClearSupports(*InitTree);
    InitTree->SetisBLen(true);
    // A tree with practically no length carries topology only, so starting lengths are estimated
    // for it. That step may also create MLTree.
    if (InitTree->SBL() < 1e-12)
        MakeInitialBLens();
    if (MLTree)
        MLTree->SetTreeData(*InitTree);
    return true;
}

void TMLTreeAnalyzer::GetTreeData(TTreeData& tree) const {
    if (MLTree)
        MLTree->GetTreeData(tree);
}

// Builds the starting topology in InitTree. Methods 0, 1, 2 and 4 work from pairwise distances; 3
// searches by parsimony and returns before any distance is computed. MLTree is not created here.
void TMLTreeAnalyzer::Initialize(std::int32_t initTreeMethod) {
    if (OnProgress)
        OnProgress(0, "Computing initial parameter values");
    const std::int32_t n = GetNoOfSeqs();
    if (!InitTree)
        InitTree = std::make_unique<TTreeData>(n, true, false, false);
    const bool hasWeights = !Model->SiteWeight.empty();
    if (initTreeMethod == 3) {
        // Maximum parsimony.
        const bool dna = Model->DataType == TSeqDataType::DNA;
        TMPTree mp(Seqs, dna ? 8 : 32, FRandom);
        mp.SearchMethod = TSearchMethod::SPR;
        mp.SetNoOfReps(1);
        mp.SearchLevel = 5;
        mp.SetMaxNoOfTrees(1);
        mp.OnCheckCancel = OnProgress;
        mp.Status = "Searching initial MP tree";
        if (hasWeights)
            mp.SetSiteWeights(
                std::vector<std::int32_t>(Model->SiteWeight.begin(), Model->SiteWeight.end()));
        mp.SearchMPTree();
        InitTree->SetisBLen(true);
        mp.GetTreeData(*InitTree, 0);
        return;
    }
    const long double coverage = Model->AverageCoverage(Seqs);
    const std::int32_t usable = Model->CountCoveredSites(Seqs);
    // A simple stand-alone model supplies the distances, and the likelihoods compared in method 4,
    // so the analysis's own model parameters are not fitted in this step.
    std::unique_ptr<TGammaRateVariationModel> start;
    if (Model->NoOfStates == 4)
        start = std::make_unique<THKYModel>(false, 4, 0.0L);
    else
        start = std::make_unique<TPoissonModel>(false, false, 4, 0.0L);
    start->OnProgress = ModelReport(OnProgress);
    start->MinCoverage = Model->MinCoverage;
    start->SetParamsFromSeqs(Seqs);
    start->NoOfThreads = TreeThreadCount();
    start->SiteWeight = Model->SiteWeight;
    if (OnProgress)
        OnProgress(0, "Making initial tree");
    TSquareMatrix d = NewSquareMatrix(n);
    // Model-based distances are used only with both high coverage and enough sites; otherwise the
    // simpler ones are. For example, 1200 usable sites at coverage 0.97 take ComputeDistMatrix,
    // while 900 sites take ComputePDistMatrix whatever the coverage.
    const bool complete = coverage >= 0.95L && usable >= 1000
                              ? start->ComputeDistMatrix(Seqs, d, false)
                              : start->ComputePDistMatrix(Seqs, d);
    // False means some pairs got no distance; the gaps must be filled because the tree builders
    // read the whole matrix.
    if (!complete)
        FillMissingDistances(d, n);
    switch (initTreeMethod) {
    case 0:
        MakeNJTree(*InitTree, d);
        break;
    case 1:
        MakeLambdaNJTree(*InitTree, d);
        break;
    case 2:
        MakeMETree(*InitTree, d);
        break;
    case 4:
        // The usable sites decide: 2000 or more take neighbour joining, fewer than 500 the lambda
        // variant, and 500 to 1999 try both.
        if (usable >= 2000) {
            MakeNJTree(*InitTree, d);
        } else if (usable < 500) {
            MakeLambdaNJTree(*InitTree, d);
        } else {
            // Both, and the better log likelihood; a tie keeps neighbour joining.
            TTreeData nj(n, true, false, false);
            MakeNJTree(nj, d);
            TMLTree ml(Seqs, nj, *start, FSettings.ProcessorCount);
            ml.NoOfThreads = TreeThreadCount();
            ml.Initialize(false);
            ml.OptimizeBlens();
            const long double l1 = ml.LogLikelihood;
            ml.GetTreeData(nj);
            TTreeData lambda(n, true, false, false);
            MakeLambdaNJTree(lambda, d);
            // The same engine is reused for the second topology. Loading it invalidates the first
            // one's state, hence the new Initialize before the lengths are fitted; l1 and the
            // fitted first tree were saved above.
            ml.SetTreeData(lambda);
            ml.Initialize(false);
            ml.OptimizeBlens();
            const long double l2 = ml.LogLikelihood;
            ml.GetTreeData(lambda);
            *InitTree = l2 > l1 ? lambda : nj;
        }
        break;
    default:
        break; // no tree is built
    }
}

// Tries two sets of lengths on the fixed topology, parsimony and least squares, and keeps the one
// with the higher log likelihood. Lengths already in InitTree are overwritten. On return InitTree
// and MLTree hold the same lengths and MLTree is initialized.
void TMLTreeAnalyzer::MakeInitialBLens() {
    if (!InitTree)
        return;
    FNoOfClocks = 0;
    TTreeData& tree = *InitTree;
    tree.SetisBLen(true);
    TMPTree mp(Seqs, Model->NoOfStates, FRandom);
    mp.ComputeBLens(tree);
    if (!MLTree) {
        MLTree = std::make_unique<TMLTree>(Seqs, tree, *Model, FSettings.ProcessorCount);
        MLTree->NoOfThreads = TreeThreadCount();
        MLTree->deltaL = FSettings.DeltaL;
        MLTree->MaxIter = FSettings.MaxIter;
    } else {
        MLTree->SetTreeData(tree);
    }
    MLTree->Initialize(true);
    const long double parsimonyL = MLTree->LogLikelihood;
    // A copy is needed because the least-squares step overwrites the lengths in the same record.
    const std::vector<double> parsimony = tree.BLens();
    const std::int32_t n = GetNoOfSeqs();
    TSquareMatrix d = NewSquareMatrix(n);
    // Comes after the first Initialize, since MLTree works on this same Model and the distances
    // should use the parameters reached there.
    if (!Model->ComputeDistMatrix(Seqs, d, true))
        FillMissingDistances(d, n);
    OLSBranchLengths(tree, d);
    // Least squares can give negative lengths, which have no meaning as branch lengths; -0.003
    // becomes 0.
    for (std::int32_t j = 0; j < 2 * n - 2; ++j)
        if (tree.GetBLen(j) < 0.0)
            tree.SetBLen(j, 0.0);
    MLTree->SetTreeData(tree);
    MLTree->Initialize(true);
    // With -5230 from parsimony and -5236 from least squares the parsimony lengths return; a tie
    // keeps least squares. The tree is initialized again after the restore, because its matrices,
    // model fit and log likelihood still belong to the rejected lengths.
    if (MLTree->LogLikelihood < parsimonyL) {
        for (std::int32_t j = 0; j < 2 * n - 2; ++j)
            tree.SetBLen(j, parsimony[static_cast<std::size_t>(j)]);
        MLTree->SetTreeData(tree);
        MLTree->Initialize(true);
    }
}

void TMLTreeAnalyzer::CreateMLTree() {
    if (!InitTree)
        return;
    MakeInitialBLens();
    if (!MLTree) {
        MLTree = std::make_unique<TMLTree>(Seqs, *InitTree, *Model, FSettings.ProcessorCount);
        MLTree->NoOfThreads = TreeThreadCount();
        MLTree->deltaL = FSettings.DeltaL;
        MLTree->MaxIter = FSettings.MaxIter;
    }
    MLTree->Initialize(true);
}

TMLTree* TMLTreeAnalyzer::ReadyMLTree() {
    // Builds the engine only on first use, which also replaces InitTree's lengths with estimated
    // ones. Without InitTree the result is null even if an engine exists.
    if (InitTree && !MLTree)
        CreateMLTree();
    return InitTree ? MLTree.get() : nullptr;
}

// False means only that the callback asked to stop; having no tree to fit counts as finished and
// gives true.
bool TMLTreeAnalyzer::Optimize() {
    if (!ReadyMLTree())
        return true;
    MLTree->NoOfThreads = TreeThreadCount();
    FNoOfClocks = 0;
    return MLTree->Optimize(OnProgress, OptimizeMessage);
}

void TMLTreeAnalyzer::OptimizeQuietly() {
    if (!ReadyMLTree())
        return;
    // Fits the branch lengths alone, without progress reports. The clock count and the stored
    // non-clock tree and model are then cleared, as they belong to the state before this fit.
    MLTree->OptimizeBlens();
    FNoOfClocks = 0;
    NonClockTree.reset();
    NonClockModel.reset();
}

void TMLTreeAnalyzer::OptimizeModelParameters() {
    if (ReadyMLTree())
        MLTree->OptimizeModelParameters();
}

// Makes this analyzer an independent copy of source. OnProgress, StartTime and EndTime stay its
// own.
void TMLTreeAnalyzer::Assign(const TMLTreeAnalyzer& source) {
    if (&source == this)
        return;
    // Every copy is made first, so a failure leaves this analyzer as it was.
    auto copyModel = [](const TGammaRateVariationModel* m) {
        std::unique_ptr<TGammaRateVariationModel> copy;
        // A null source model is valid and copies to null; only a model that exists but yields no
        // copy is an error.
        if (m != nullptr && !(copy = CopySubstitutionModel(m)))
            throw Exception("The substitution model of the analysis cannot be copied.");
        return copy;
    };
    std::unique_ptr<TTreeData> initTree =
        source.InitTree ? CopyTreeData(*source.InitTree) : nullptr;
    auto model = copyModel(source.Model.get());
    std::unique_ptr<TTreeData> nonClockTree =
        source.NonClockTree ? CopyTreeData(*source.NonClockTree) : nullptr;
    auto nonClockModel = copyModel(source.NonClockModel.get());
    std::vector<std::string> seqs = source.Seqs;
    std::unique_ptr<TMLTree> mlTree;
    if (source.MLTree && model) {
        TTreeData record(source.GetNoOfSeqs(), true, true, false);
        source.MLTree->GetTreeData(record);
        // A tree can only be constructed from a record, so it starts on the source's data; its
        // Assign then copies the full state along with private sequences and model, which ends the
        // dependence on source.
        mlTree =
            std::make_unique<TMLTree>(source.Seqs, record, *source.Model, FSettings.ProcessorCount);
        mlTree->Assign(*source.MLTree);
    }
    SeqNames = source.SeqNames;
    OptimizeMessage = source.OptimizeMessage;
    MLTree.reset(); // reads the old sequences and model
    Seqs = std::move(seqs);
    Model = std::move(model);
    InitTree = std::move(initTree);
    MLTree = std::move(mlTree);
    // Points the tree at this analyzer's Seqs and Model, equal to the private copies it held until
    // now, which are freed. Later changes to Model thus reach the tree.
    if (MLTree)
        MLTree->Rebind(Seqs, *Model);
    ModelList = source.ModelList;
    NonClockTree = std::move(nonClockTree);
    NonClockModel = std::move(nonClockModel);
    // The source's settings, but the processor count stays this machine's and
    // empty sampling times keep this analyzer's.
    TMLAnalyzerSettings settings = source.FSettings;
    settings.ProcessorCount = FSettings.ProcessorCount;
    if (settings.SamplingTimes.empty())
        settings.SamplingTimes = std::move(FSettings.SamplingTimes);
    FSettings = std::move(settings);
    FNoOfThreadsToUse = source.FNoOfThreadsToUse;
    FNoOfClocks = source.FNoOfClocks;
    FIsUserSuppliedTree = source.FIsUserSuppliedTree;
    IsBootstrapped = source.IsBootstrapped;
    // Copies the generator's current state, not just the seed, so both analyzers draw the same
    // numbers from here on.
    FRandom = source.FRandom;
}

// ---- Forwarded queries ----

bool TMLTreeAnalyzer::GetRateCategoryProbs(std::int32_t site, std::span<long double> probs) {
    // The site queries need partials that are current in both directions: a log-likelihood
    // computation, then ComputeLUpAll.
    return MLTree && MLTree->GetRateCategoryProbs(site, probs);
}

std::int32_t TMLTreeAnalyzer::GetMostLikelyRateCategory(std::int32_t site) {
    // The 0 given without a tree is also a real category index, so callers that must tell them
    // apart have to check for a tree first.
    return MLTree ? MLTree->GetMostLikelyRateCategory(site) : 0;
}

long double TMLTreeAnalyzer::GetSiteRate(std::int32_t site) {
    return MLTree ? MLTree->GetSiteRate(site) : 0.0L;
}

bool TMLTreeAnalyzer::GetAncStateProbs(std::int32_t nodeIndex, std::int32_t site,
                                       std::span<TAncStateRec> states) {
    return MLTree && MLTree->GetAncStateProbs(nodeIndex, site, states);
}

void TMLTreeAnalyzer::ComputeLUpAll() {
    // Works from the child partials, so those must have been computed for the present lengths and
    // parameters before.
    if (MLTree)
        MLTree->ComputeLUpAll();
}

long double TMLTreeAnalyzer::GetRate(std::int32_t index) const {
    // Reads the model directly, so it needs no tree; the index is passed on unchecked.
    return Model ? Model->GetRate(index) : 0.0L;
}

} // namespace zelk
