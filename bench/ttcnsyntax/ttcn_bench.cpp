// Syntax checker benchmark: parses one TTCN-3 file several times in this process, the tree built
// each time, and prints the time of the first parse (fresh memory), the best time of the others,
// the peak memory of the process, the memory still resident once the last tree is dropped while
// a node of another document stays alive, the size of the tree and how the parser went about it.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

long residentKiB() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ttcn_bench <file.ttcn> [parses]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    const int parses = std::max(1, argc > 2 ? std::atoi(argv[2]) : 1);
    glr::Parser parser(parser_tables_ttcn());
    // The root of another document, open in the editor all along.
    auto* other = syntaxtree::cSyntaxTreeNode::create("OTHER");
    double first = 0, warm = 1e9;
    std::size_t nodes = 0;
    for (int i = 0; i < parses; ++i) {
        auto* root = syntaxtree::cSyntaxTreeNode::create("ROOT");
        std::string error;
        auto start = std::chrono::steady_clock::now();
        bool ok = parser.parse(syntaxtree::Text::copyOf(text), root, error);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            std::fprintf(stderr, "%s", error.c_str());
            return 1;
        }
        if (i == 0)
            first = seconds;
        else
            warm = std::min(warm, seconds);
        nodes = countNodes(root);
        root->deleteNode();
    }
    const long resident = residentKiB();
    other->deleteNode();
    const auto& s = parser.statistics();
    auto u = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
    // One line of key=value pairs, for run_bench.py.
    std::printf("bytes=%zu first=%.6f warm=%.6f peak_kib=%ld resident_kib=%ld nodes=%zu tokens=%llu plain_tokens=%llu several_heads=%llu "
                "max_heads=%llu plain_reductions=%llu graph_reductions=%llu merges=%llu\n",
                text.size(), first, parses > 1 ? warm : first, peakKiB(), resident, nodes, u(s.tokens), u(s.plainLevels),
                u(s.severalHeadLevels), u(s.maxHeads), u(s.plainReductions), u(s.reductions), u(s.merges));
}
