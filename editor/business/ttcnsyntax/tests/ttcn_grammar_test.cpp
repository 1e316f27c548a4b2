// The compiled TTCN-3 grammar: sizes, symbol numbers and the vocabulary of node types.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "Parser.h"
#include "Tables.h"

const glr::ParserTables& parser_tables_ttcn();

namespace {

const char* const nodeTypes[] = {
    "action",
    "activOpExp",
    "alive",
    "all",
    "allComponent",
    "allPort",
    "allRef",
    "allRefKind",
    "allTimer",
    "allWithExcepts",
    "altBody",
    "altConstruct",
    "altStatement",
    "altstepCalExp",
    "altstepDecl",
    "altstepId",
    "anyComponent",
    "anyOrOmit",
    "anyPort",
    "anyTimer",
    "anyValue",
    "asgnstmt",
    "assignmentList",
    "attrib",
    "baseTemplate",
    "binoptn",
    "binoptr",
    "callBody",
    "callBodyGuard",
    "callBodyStmt",
    "chcetype",
    "cmplxpart",
    "cmplxval",
    "cmpnddecl",
    "cmpndstmt",
    "cnstrntop",
    "comKind",
    "comOp",
    "comParam",
    "componentDefList",
    "componentRef",
    "componentType",
    "comStmt",
    "cond",
    "connecOpStmt",
    "connectionSpec",
    "constraint",
    "constraints",
    "controlPart",
    "deactivateStmt",
    "declarationStatement",
    "defOrFieldRefList",
    "derivedDef",
    "dfltvalue",
    "direction",
    "DoneOrkilledStmt",
    "dotOp",
    "dotOpCall",
    "doWhileStmt",
    "else",
    "elsepart",
    "embeddedTypeDef",
    "enumType",
    "exceptedId",
    "exceptsDef",
    "exprstmt",
    "extActionStmt",
    "extCompType",
    "extConstDecl",
    "extConstId",
    "extFunctionDecl",
    "extFunctionId",
    "fieldExpressionList",
    "fieldExpressionSpec",
    "fieldOption",
    "flddef",
    "fldname",
    "fldOrIndexExpr",
    "fldtype",
    "forincr",
    "forinit",
    "forstmt",
    "forstop",
    "fpar",
    "fpardecl",
    "fromClause",
    "funCallExp",
    "funcexpr",
    "functionDecl",
    "funOrArray",
    "funpararrind",
    "funpararrinds",
    "globalModuleId",
    "gnrtrname",
    "gnrtrparam",
    "gnrtrtype",
    "gotoStmt",
    "groupDecl",
    "groupId",
    "guardOp",
    "ifpresent",
    "ifstmt",
    "importDecl",
    "importElement",
    "inlineArrayBounds",
    "interleavedConstruct",
    "interleavedGuardElement",
    "killTCStmt",
    "labelId",
    "labelStatmt",
    "langageSpec",
    "listInPort",
    "literaldecl",
    "literalname",
    "literalsdecl",
    "literalValue",
    "logStatmt",
    "loopAction",
    "matchOp",
    "moduleId",
    "modulePar",
    "moduleParDecl",
    "moduleParId",
    "moduleParList",
    "nameexpr",
    "nbexpr",
    "noBlock",
    "notUsedSymbol",
    "operand1",
    "operand2",
    "opname",
    "override",
    "paramname",
    "paramSpec",
    "paramtype",
    "paramway",
    "permutationMatch",
    "port",
    "portContainList",
    "portDecl",
    "portElement",
    "portId",
    "portRef",
    "portType",
    "preDefFunctionId",
    "recursive",
    "redirect",
    "repeatStmt",
    "retdecl",
    "returnStmt",
    "runsOnSpec",
    "selectCase",
    "selectCaseStmt",
    "senderSpec",
    "setType",
    "signature",
    "signatureDecl",
    "signatureId",
    "singleTemplateVariableDecl",
    "singleWithAttrib",
    "sizeconstr",
    "snglsynonymdecl",
    "snglvardecl",
    "stmtkwd",
    "string",
    "structOrParRef",
    "structtype",
    "synonymdecl",
    "synonymname",
    "synonymval",
    "syntypedecl",
    "syntypename",
    "system",
    "systemSpec",
    "templateActualPar",
    "templateActualParList",
    "templateBody",
    "templateConstr",
    "templateDecl",
    "templateId",
    "templateOption",
    "templateRefWithParList",
    "templateVariableDecl",
    "testCaseDecl",
    "testcaseId",
    "testCaseInvocExp",
    "testCaseParams",
    "thenpart",
    "timeout",
    "timer",
    "timerdecl",
    "timername",
    "timerval",
    "toClause",
    "type",
    "typedecl",
    "typeList",
    "typename",
    "typeOrSignature",
    "typeParList",
    "unicodeChar",
    "unoptn",
    "unoptr",
    "value",
    "valueOfOp",
    "valueParId",
    "var",
    "vardecl",
    "variableEntry",
    "variableList",
    "varname",
    "verdictStmt",
    "whileStmt",
    "withExcepts",
    "withStatement",
};

// The size of the tree of a text that must parse with every choice settled: its nodes, and the
// depth of its deepest node.
struct TreeShape {
    std::size_t nodes = 0, deepest = 0;
};

TreeShape shapeOf(glr::Parser& parser, const std::string& text) {
    auto* root = syntaxtree::cSyntaxTreeNode::create("ROOT");
    std::string error;
    EXPECT_TRUE(parser.parse(syntaxtree::Text::copyOf(text), root, error)) << error;
    EXPECT_EQ(parser.unresolvedAmbiguities(), 0u);
    TreeShape shape;
    std::vector<std::pair<syntaxtree::cSyntaxTreeNode*, std::size_t>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [node, level] = stack.back();
        stack.pop_back();
        ++shape.nodes;
        shape.deepest = std::max(shape.deepest, level);
        for (auto* c = node->firstChild(); c; c = node->nextChild()) stack.emplace_back(c, level + 1);
    }
    root->deleteNode();
    return shape;
}

}  // namespace

TEST(TtcnGrammar, Sizes) {
    const glr::GrammarSizes& s = parser_tables_ttcn().sizes();
    EXPECT_EQ(s.symbols, 1586u);
    EXPECT_EQ(s.nonterminals, 1145u);
    EXPECT_EQ(s.groups, 219u);
    EXPECT_EQ(s.literalEntries, 197u);
    EXPECT_EQ(s.patternEntries, 24u);
    EXPECT_EQ(s.reductions, 1810u);
    EXPECT_EQ(s.states, 2322u);
    EXPECT_EQ(s.reductionsWithAction, 1371u);
    // 184 distinct texts and three patterns reach the scanner.
    EXPECT_EQ(parser_tables_ttcn().terminalCount(), 187u);
}

TEST(TtcnGrammar, SymbolNumbersFollowTheFirstProductions) {
    const glr::ParserTables& t = parser_tables_ttcn();
    EXPECT_EQ(t.symbolName(1), "rule1");
    EXPECT_EQ(t.symbolName(2), "KEYWORD_MODULE");
    EXPECT_EQ(t.symbolName(3), "rule2");
    EXPECT_EQ(t.symbolName(4), "rule3");
}

TEST(TtcnGrammar, NodeTypes) {
    const glr::ParserTables& t = parser_tables_ttcn();
    std::set<std::string> expected(std::begin(nodeTypes), std::end(nodeTypes));
    std::set<std::string> actual;
    for (std::uint32_t i = 0; i < t.nodeTypeCount(); ++i) actual.insert(std::string(t.nodeType(static_cast<std::int32_t>(i))));
    EXPECT_EQ(expected.size(), 215u);
    EXPECT_EQ(actual, expected);
}

TEST(TtcnGrammar, CorpusParsesWithoutUnsettledAmbiguity) {
    // Every choice between readings in real modules is settled by greediness or height; none is
    // left to taking the first reading.
    glr::Parser parser(parser_tables_ttcn());
    int modules = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TTCN_CORPUS_DIR)) {
        if (entry.path().extension() != ".ttcn") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto* root = syntaxtree::cSyntaxTreeNode::create("ROOT");
        std::string error;
        EXPECT_TRUE(parser.parse(syntaxtree::Text::copyOf(text.str()), root, error)) << entry.path() << ": " << error;
        EXPECT_EQ(parser.unresolvedAmbiguities(), 0u) << entry.path();
        root->deleteNode();
        ++modules;
    }
    EXPECT_GE(modules, 3);
}

TEST(TtcnGrammar, EmptyDerivationsOfOneGroupAreSettled) {
    // Constructs with two empty derivations, or two readings of one text, that the choice
    // between parses settles without falling back on the first reading.
    const char* const texts[] = {
        "module M { signature S(); }",                                 // () of an optional list
        "module M { type component E {} }",                            // with or without definitions
        "module M { function f() { var integer x; timer t; } }",      // with or without bounds
        "module M { template R t := {}; }",                            // field list or value list
        "module M { control { execute(tc()); execute(tc(), 1.0) } }",  // execution or invocation
        "module M { const integer c := f((1), {a := 1} ); }",          // template or expression
    };
    glr::Parser parser(parser_tables_ttcn());
    for (const char* text : texts) {
        auto* root = syntaxtree::cSyntaxTreeNode::create("ROOT");
        std::string error;
        EXPECT_TRUE(parser.parse(syntaxtree::Text::copyOf(text), root, error)) << text << ": " << error;
        EXPECT_EQ(parser.unresolvedAmbiguities(), 0u) << text;
        root->deleteNode();
    }
}

TEST(TtcnGrammar, DeeplyNestedConstructsParseWithTheSameTreeAtEveryDepth) {
    // Calls and braces keep two readings (template or expression) open over their whole text;
    // parentheses and blocks do not. Every level of nesting adds the same nodes, the choice between
    // the readings is settled at every level, and the innermost value sits as deep as the nesting.
    struct Kind {
        const char* name;
        const char* opening;
        const char* closing;
        const char* before;
        const char* after;
    } kinds[] = {
        {"calls", "f(", ")", "module M { const integer c := ", "; }"},
        {"braces", "{", "}", "module M { template R t := ", "; }"},
        {"parentheses", "(", ")", "module M { const integer c := ", "; }"},
        {"blocks", "if (c) { ", "} ", "module M { function f() { ", " } }"},
    };
    glr::Parser parser(parser_tables_ttcn());
    auto shape = [&](const Kind& kind, int depth) {
        std::string text = kind.before;
        for (int i = 0; i < depth; ++i) text += kind.opening;
        if (kind.name != std::string("blocks")) text += "1";
        for (int i = 0; i < depth; ++i) text += kind.closing;
        const TreeShape tree = shapeOf(parser, text + kind.after);
        return std::pair{tree.nodes, tree.deepest};
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const auto [nodes1, deepest1] = shape(kind, 1000);
        const auto [nodes2, deepest2] = shape(kind, 2000);
        const auto [nodes3, deepest3] = shape(kind, 3000);
        EXPECT_EQ(nodes3 - nodes2, nodes2 - nodes1) << kind.name;
        EXPECT_EQ(deepest3 - deepest2, deepest2 - deepest1) << kind.name;
        EXPECT_GE(deepest2 - deepest1, 1000u) << kind.name;
    }
}

TEST(TtcnGrammar, LongListsKeepingTwoReadingsOpen) {
    // A record template's fields and a list of values are read both as template and as
    // expression until the closing brace: one choice over the whole list, settled once. The
    // statements of a block keep two stacks apart to its end, the list of statements being
    // compared again after each one.
    glr::Parser parser(parser_tables_ttcn());
    auto nodesOf = [&](const std::string& text) { return shapeOf(parser, text).nodes; };
    auto fields = [](int count) {
        std::string text = "module M { template R t := { f0 := 0";
        for (int i = 1; i < count; ++i) text += ", f" + std::to_string(i) + " := " + std::to_string(i);
        return text + " }; }";
    };
    auto values = [](int count) {
        std::string text = "module M { template R t := { 0";
        for (int i = 1; i < count; ++i) text += ", " + std::to_string(i);
        return text + " }; }";
    };
    auto statements = [](int count) {
        std::string text = "module M { function f() {";
        for (int i = 0; i < count; ++i) text += " x := f(" + std::to_string(i) + ");";
        return text + " } }";
    };
    for (auto make : {+fields, +values, +statements}) {
        const std::size_t n1 = nodesOf(make(1000)), n2 = nodesOf(make(2000)), n3 = nodesOf(make(3000));
        EXPECT_EQ(n3 - n2, n2 - n1);
        EXPECT_GE(n2 - n1, 1000u * 3);
    }
}
