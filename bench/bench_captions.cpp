// The model-selection caption of protein models (twenty states, 380 rates a
// model): the table made from the fitted models, the template loaded, filled
// and generated. The time per byte of caption stays flat as the models grow
// from 7 to 224 (linear in the text); 56 is the protein model count.
//
// Templates made of nothing but tags, of 10^4 to 10^6 bytes: distinct value
// tags, a flood of stray braces, passages nested inside each other and
// distinct tags each opened by a stray brace. Load,
// values and generation take time linear in the template's size (the
// bytes_per_second counter stays flat as the size grows tenfold).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/ZelkVerConsts.h"
#include "launch/MLResultTables.h"
#include "results/MLegendGenerator.h"

namespace zelk {
namespace {

// The built-in files in a private folder of the run's own.
void PreparePrivateFolder() {
    static const bool prepared = [] {
        char folder[] = "/tmp/zelk-bench-captions-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            std::abort();
        ::setenv("XDG_CONFIG_HOME", folder, 1);
        RegisterBuiltInResources();
        return true;
    }();
    (void)prepared;
}

std::vector<TModelInfo> ProteinModels(int count) {
    std::vector<TModelInfo> models(static_cast<std::size_t>(count));
    for (int m = 0; m < count; ++m) {
        TModelInfo& model = models[static_cast<std::size_t>(m)];
        model.ModelName = "Model" + std::to_string(m) + (m % 2 ? "+G" : "+G+I");
        model.NoOfParams = 100 + m;
        model.BIC = 20000.0 + 13.7 * m;
        model.AICc = 19000.0 + 11.3 * m;
        model.LnL = -9400.123 - 5.5 * m;
        model.Gamma = 0.5 + 0.01 * m;
        model.Invar = 0.1;
        for (int i = 0; i < 20; ++i) {
            model.Freq[static_cast<std::size_t>(i)] = 0.05;
            for (int j = 0; j < 20; ++j)
                model.Matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                    i == j ? 0.0 : 0.0025 + 0.00001 * (i * 20 + j);
        }
    }
    return models;
}

void ModelSelectionCaption(benchmark::State& state) {
    PreparePrivateFolder();
    std::vector<TModelInfo> models = ProteinModels(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        SortModelsByBIC(models);
        TLegendGenerator generator;
        if (!generator.LoadTemplate("Model_Test_Template.htm"))
            std::abort();
        generator.AssignValue("NoOfSeqs", "50");
        generator.AssignValue("NoOfBLenPara", "97");
        generator.AssignValue("NoOfSites", "400");
        generator.AssignValue("NoOfGammaCat", "5");
        generator.AssignValue("TreeUsedString", "A tree topology was computed automatically.");
        generator.AssignValue("MatrixTable", ModelSelectionTableHtml(models, false));
        const std::string caption = generator.GenerateLegend();
        bytes = caption.size();
        benchmark::DoNotOptimize(caption.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["caption_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(ModelSelectionCaption)
    ->Arg(7)
    ->Arg(14)
    ->Arg(28)
    ->Arg(56)
    ->Arg(112)
    ->Arg(224)
    ->Unit(benchmark::kMillisecond);

enum TTagKind { tkValues, tkBraces, tkNested, tkStrayTags };

// About size bytes of one kind of tag.
std::string TagTemplate(TTagKind kind, std::size_t size) {
    std::string text;
    switch (kind) {
    case tkValues:
        for (int i = 0; text.size() < size; ++i)
            text += "{TLegendGenerator.V" + std::to_string(i) + "} ";
        break;
    case tkBraces:
        text.assign(size, '{');
        break;
    case tkStrayTags: // distinct tags each opened by a stray brace: "{{.a0} {{.a1} ..."
        for (int i = 0; text.size() < size; ++i)
            text += "{{.a" + std::to_string(i) + "} ";
        break;
    case tkNested: {
        const std::string open = "<{if TLegendGenerator.K = x}";
        const std::string close = "{endif}>";
        const std::size_t depth = size / (open.size() + close.size());
        for (std::size_t i = 0; i < depth; ++i)
            text += open;
        for (std::size_t i = 0; i < depth; ++i)
            text += close;
        break;
    }
    }
    return text + "\n";
}

void TagsCaption(benchmark::State& state) {
    PreparePrivateFolder();
    const auto kind = static_cast<TTagKind>(state.range(0));
    const auto size = static_cast<std::size_t>(state.range(1));
    const std::string text = TagTemplate(kind, size);
    std::ofstream(GetPrivateFile("Private/Templates/bench_tags.htm", false),
                  std::ios::binary | std::ios::trunc)
        << text;
    for (auto _ : state) {
        TLegendGenerator generator;
        if (!generator.LoadTemplate("bench_tags.htm"))
            std::abort();
        generator.AssignValue("V7", "seven");
        generator.AssignValue("K", "y");
        const std::string caption = generator.GenerateLegend();
        benchmark::DoNotOptimize(caption.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetLabel(kind == tkValues   ? "value tags"
                   : kind == tkBraces ? "stray braces"
                   : kind == tkNested ? "nested"
                                      : "stray-brace tags");
}
BENCHMARK(TagsCaption)
    ->ArgsProduct({{tkValues, tkBraces, tkNested, tkStrayTags}, {10'000, 100'000, 1'000'000}})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelk
