// The RelTime analyzer as a process of its own, for timing beside R's ape
// on the same file (bench/reltime_vs_ape.sh) and for ape to check its
// timetrees (tools/reltime/check_with_ape.R):
//   reltime_cli heights TREE.nwk   relative times of the first tree; prints
//                                  the number of nodes and the root height
//   reltime_cli ages TREE.nwk      the same, then one line per internal node,
//                                  "age <taxon A> <taxon B> <height>" (the
//                                  node is the MRCA of A and B), and the
//                                  timetree as "newick <text>"
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "divtime/MRelTimeAnalyzer.h"
#include "trees/MTreeList.h"

using namespace zelk;

namespace {

// The timetree with 17 significant digits (each length the ancestor's height
// less the node's), so that ape reads the heights back unrounded.
std::string FullNewick(const TRelTimeAnalyzer& analyzer, const std::vector<std::string>& names) {
    std::string text;
    char buffer[40];
    auto closeNode = [&](const TRelTimeSimpleTreeNode* v) {
        if (v->Ancestor != nullptr) {
            std::snprintf(buffer, sizeof buffer, ":%.17Lg", v->Ancestor->Height - v->Height);
            text += buffer;
        }
    };
    // Depth-first without recursion; stage 0: open the node and write its
    // first descendant, 1: the second, 2: close it.
    std::vector<std::pair<const TRelTimeSimpleTreeNode*, int>> stack{{analyzer.Root(), 0}};
    while (!stack.empty()) {
        const auto [v, stage] = stack.back();
        if (v->IsOtu) {
            text += names[static_cast<std::size_t>(v->Index)];
            closeNode(v);
            stack.pop_back();
        } else if (stage == 0) {
            text += '(';
            stack.back().second = 1;
            stack.emplace_back(v->Des1, 0);
        } else if (stage == 1) {
            text += ',';
            stack.back().second = 2;
            stack.emplace_back(v->Des2, 0);
        } else {
            text += ')';
            closeNode(v);
            stack.pop_back();
        }
    }
    return text + ";";
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "heights" && mode != "ages") {
        std::fprintf(stderr, "usage: reltime_cli heights|ages TREE.nwk\n");
        return 2;
    }
    TTreeList list;
    if (!list.ImportFromNewickFile(argv[2])) {
        std::fprintf(stderr, "%s\n", list.NewickError().Message().c_str());
        return 1;
    }
    TRelTimeAnalyzer analyzer;
    auto result = analyzer.ComputeRelativeTimes(list.Items(0));
    if (result == nullptr) {
        std::fprintf(stderr, "no relative times\n");
        return 1;
    }
    std::printf("%d nodes, root height %.17Lg\n", analyzer.NoOfNodes(), analyzer.Root()->Height);
    if (mode == "ages") {
        const std::int32_t n = analyzer.NoOfOTUs();
        for (std::int32_t i = n; i < analyzer.NoOfNodes(); ++i) {
            std::int32_t a = 0, b = 0;
            analyzer.FindNodeTaxa(i, a, b);
            std::printf("age %s %s %.17Lg\n", list.OTUNames[static_cast<std::size_t>(a)].c_str(),
                        list.OTUNames[static_cast<std::size_t>(b)].c_str(),
                        analyzer.GetNode(i)->Height);
        }
        std::printf("newick %s\n", FullNewick(analyzer, list.OTUNames).c_str());
    }
    return 0;
}
