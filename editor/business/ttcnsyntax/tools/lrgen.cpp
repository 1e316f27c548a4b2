// Grammar compiler: reads a grammar source, checks it, prints its sizes and, given an output
// file, writes its parser tables as C++ source defining `const glr::ParserTables& <name>()`.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Grammar.h"
#include "Tables.h"

namespace {

void writeTables(const glr::ParserTables& tables, std::ostream& out, const std::string& name, const std::string& source) {
    std::vector<std::uint32_t> words;
    std::string strings;
    tables.serialize(words, strings);
    out << "// Parser tables compiled from " << source << " by lrgen. Generated: do not edit.\n"
        << "#include \"Tables.h\"\n\nnamespace {\n\nconst std::uint32_t words[] = {";
    for (std::size_t i = 0; i < words.size(); ++i) out << (i % 12 ? " " : "\n    ") << words[i] << ",";
    out << "\n};\n\nconst char strings[] =";
    for (std::size_t i = 0; i < strings.size(); i += 100) {
        out << "\n    \"";
        for (char c : strings.substr(i, 100)) {
            if (c == '"' || c == '\\') out << '\\' << c;
            else if (c >= 32 && c < 127 && c != '?') out << c;
            else out << "\\" << std::oct << ((c >> 6) & 3) << ((c >> 3) & 7) << (c & 7) << std::dec;
        }
        out << "\"";
    }
    if (strings.empty()) out << " \"\"";
    out << ";\n\n}  // namespace\n\nconst glr::ParserTables& " << name << "() {\n"
        << "    static const glr::ParserTables tables(words, sizeof words / sizeof words[0], strings, sizeof strings - 1);\n"
        << "    return tables;\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::cerr << "usage: lrgen <grammar> [<output.cpp> <function name>]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "lrgen: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        glr::Grammar grammar = glr::Grammar::compile(text.str());
        const auto& s = grammar.sizes;
        std::printf("%u symbols (%u nonterminals, %u groups, start, %u string-terminal entries, %u pattern-terminal entries), "
                    "%u reductions, %u states, %u reductions with an action, %u node types\n",
                    s.symbols, s.nonterminals, s.groups, s.literalEntries, s.patternEntries, s.reductions, s.states,
                    s.reductionsWithAction, s.nodeTypes);
        if (argc == 4) {
            glr::ParserTables tables(grammar);
            std::ofstream out(argv[2], std::ios::binary);
            std::string sourceName = argv[1];
            sourceName = sourceName.substr(sourceName.find_last_of('/') + 1);
            writeTables(tables, out, argv[3], sourceName);
            if (!out) {
                std::cerr << "lrgen: cannot write " << argv[2] << "\n";
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << argv[1] << ": " << e.what() << "\n";
        return 1;
    }
}
