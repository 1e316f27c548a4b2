// Syntax checker benchmark: parses TTCN-3 files with the tree built and prints speed, peak
// memory and the size of the tree.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Parser.h"

const glr::ParserTables& parser_tables_ttcn();

namespace {

std::size_t countNodes(syntaxtree::cSyntaxTreeNode* root) {
    std::size_t count = 0;
    std::vector<syntaxtree::cSyntaxTreeNode*> stack{root};
    while (!stack.empty()) {
        auto* node = stack.back();
        stack.pop_back();
        ++count;
        for (auto* c = node->firstChild(); c; c = node->nextChild()) stack.push_back(c);
    }
    return count;
}

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ttcn_bench <file.ttcn> [repetitions]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 1;
    glr::Parser parser(parser_tables_ttcn());
    const long before = peakKiB();
    double best = 1e9;
    std::size_t nodes = 0;
    for (int i = 0; i < repetitions; ++i) {
        auto* root = syntaxtree::cSyntaxTreeNode::create("ROOT");
        std::string error;
        auto start = std::chrono::steady_clock::now();
        bool ok = parser.parse(syntaxtree::Text::copyOf(text), root, error);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            std::fprintf(stderr, "%s", error.c_str());
            return 1;
        }
        best = std::min(best, seconds);
        nodes = countNodes(root);
        root->deleteNode();
    }
    const auto& s = parser.statistics();
    std::printf("%s: %.2f MB in %.3f s = %.2f MB/s; %zu nodes; peak memory %.1f MB (%.1f MB over the start)\n", argv[1],
                static_cast<double>(text.size()) / 1e6, best, static_cast<double>(text.size()) / 1e6 / best, nodes,
                static_cast<double>(peakKiB()) / 1024.0, static_cast<double>(peakKiB() - before) / 1024.0);
    auto u = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
    std::printf("  tokens %llu: %.1f%% on the array stack, %.1f%% with several stack heads (at most %llu)\n", u(s.tokens),
                100.0 * double(s.plainLevels) / double(s.tokens), 100.0 * double(s.severalHeadLevels) / double(s.tokens),
                u(s.maxHeads));
    std::printf("  reductions %llu on the array stack, %llu on the graph stack; merges %llu, ambiguities %llu\n",
                u(s.plainReductions), u(s.reductions), u(s.merges), u(s.ambiguities));
}
