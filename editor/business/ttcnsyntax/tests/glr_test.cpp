// The generalized LR engine on small grammars: scanning, positions, parse choice, actions, errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Grammar.h"
#include "Parser.h"
#include "Tables.h"
#include "TreeDump.h"

using namespace glr;
using syntaxtree::cSyntaxTreeNode;
using syntaxtree::Text;

namespace {

struct Engine {
    explicit Engine(const std::string& grammarSource)
        : grammar(Grammar::compile(grammarSource)), tables(grammar), parser(tables) {}
    Grammar grammar;
    ParserTables tables;
    Parser parser;

    // The tree under a fresh root, or "error: <report>".
    std::string parse(const std::string& text) {
        cSyntaxTreeNode* root = cSyntaxTreeNode::create("ROOT");
        std::string error;
        std::string result;
        if (parser.parse(Text::copyOf(text), root, error))
            result = "«" + std::string(root->getText()) + "»\n" + dumpTree(root);
        else
            result = "error: " + error;
        root->deleteNode();
        return result;
    }
};

// A word list with optional trailing parts, enough to observe scanning and positions.
const char* const wordGrammar = R"(
rule1 : KEYWORD_BEGIN rule2 => root
KEYWORD_BEGIN : "begin" => drop
rule2 : rule3* => group join
rule3 : NAME_WORD => join
rule3 : NUMBER_NB => join
rule3 : STRING_STR => join
rule3 : CHAR_DOT => join
rule3 : CHAR_DOTDOT => join
NAME_WORD : <identifier> => leaf word
NUMBER_NB : <number> => leaf nb
STRING_STR : <string> => leaf str
CHAR_DOT : "." => leaf dot
CHAR_DOTDOT : ".." => leaf dotdot
)";

}  // namespace

TEST(GrammarCompiler, NumbersSymbolsDepthFirstByFirstMention) {
    Grammar g = Grammar::compile(R"(
top : a b => root
a : "x" => drop
b : c? => group join
c : a d => node C
d : "y" => leaf D
)");
    std::vector<std::string> names;
    for (const Symbol& s : g.symbols) names.push_back(s.name);
    // start, top, a, b, the group of b, c, d, then the terminals.
    EXPECT_EQ(names, (std::vector<std::string>{"start", "top", "a", "b", "b__4", "c", "d", "\"x\"", "\"y\""}));
    EXPECT_EQ(g.sizes.reductions, 7u);  // top, a, b, c, d, two group rules; the start rule accepts
    EXPECT_EQ(g.sizes.reductionsWithAction, 5u);
}

TEST(GrammarCompiler, FindsSymbolsThatDeriveThemselves) {
    // A symbol that derives itself, with nothing or only empty text beside it, would send a
    // plain LR parser in circles: such grammars are parsed on the graph stack throughout.
    struct Case {
        const char* grammar;
        bool cyclic;
    } cases[] = {
        {"top : a => root\na : b => join\nb : a => join\nb : X => join\nX : \"x\" => drop\n", true},
        {"top : a => root\na : c a d => join\na : X => join\nc : d => join\nd : e? => group join\ne : Y => join\n"
         "X : \"x\" => drop\nY : \"y\" => drop\n",
         true},
        {"top : a => root\na : L a R => join\na : c a => join\na : X => join\nc : Y => join\n"
         "L : \"(\" => drop\nR : \")\" => drop\nX : \"x\" => drop\nY : \"y\" => drop\n",
         false},
        {"top : a => root\na : cs ds => join\ncs : c* => group join\nds : d? => group join\nc : Y => join\n"
         "d : Z => join\nY : \"y\" => drop\nZ : \"z\" => drop\n",
         false},
    };
    for (const Case& c : cases) {
        Grammar g = Grammar::compile(c.grammar);
        EXPECT_EQ(ParserTables(g).cyclic(), c.cyclic) << c.grammar;
    }
    // The derivation that goes round the circle is the same slot again: the shortest one stays.
    Engine e("top : a => root\na : b => node A\nb : a => node B\nb : X => node BX\nX : \"x\" => drop\n");
    EXPECT_EQ(e.parse("x"), "«x»\nA «x» 1\n  BX «x» 1\n");
}

TEST(GrammarCompiler, ReportsErrorsWithLines) {
    struct Case {
        const char* source;
        const char* message;
    } cases[] = {
        {"top : a => root\n", "line 1: 'a' has no production"},
        {"top : \"x\" => root\nother : \"y\" => drop\n", "line 2: 'other' is not reachable from 'top'"},
        {"top : a? b => join\na : \"x\" => drop\nb : \"y\" => drop\n", "line 1: a group must be the whole right-hand side"},
        {"top : \"x\" => leaf\n", "line 1: action 'leaf' needs a node type"},
        {"top : a => group join\na : \"x\" => drop\n", "line 1: group actions need a group as right-hand side"},
        {"top : \"x\" \"y\" => join\n", "line 1: a terminal must stand alone in its production"},
        {"top \"x\" => join\n", "line 1: expected 'nonterminal : symbols => action'"},
    };
    for (const Case& c : cases) {
        try {
            Grammar::compile(c.source);
            ADD_FAILURE() << "accepted: " << c.source;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.source;
        }
    }
}

TEST(Scanner, LongestMatchAndPatternCorners) {
    Engine e(wordGrammar);
    struct Case {
        const char* text;
        const char* tree;
    } cases[] = {
        // A keyword is never an identifier; a longer word that begins with one is.
        {"begin beginx", "«begin beginx»\nword «beginx» 1\n"},
        {"begin 12.", "«begin 12.»\nnb «12» 1\ndot «.» 1\n"},
        {"begin 1..2", "«begin 1..2»\nnb «1» 1\ndotdot «..» 1\nnb «2» 1\n"},
        {"begin 1.5E-3 1e5 2E", "«begin 1.5E-3 1e5 2E»\nnb «1.5E-3» 1\nnb «1» 1\nword «e5» 1\nnb «2» 1\nword «E» 1\n"},
        {"begin \"a\"\"b\" \"c\\\"", "«begin \"a\"\"b\" \"c\\\"»\nstr «\"a\"\"b\"» 1\nstr «\"c\\\"» 1\n"},
        {"begin '01'B '1?*'O 'fF'H", "«begin '01'B '1?*'O 'fF'H»\nstr «'01'B» 1\nstr «'1?*'O» 1\nstr «'fF'H» 1\n"},
        {"begin __LINE__ __FILE__", "«begin __LINE__ __FILE__»\nword «__LINE__» 1\nword «__FILE__» 1\n"},
        // A string may span lines; the lines count.
        {"begin \"a\nb\" c", "«begin \"a\nb\" c»\nstr «\"a\nb\"» 1\nword «c» 2\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(e.parse(c.text), c.tree) << c.text;
}

TEST(Scanner, UnmatchedTextIsASyntaxError) {
    Engine e(wordGrammar);
    EXPECT_EQ(e.parse("begin '01'b"), "error: :1: syntax error after 'begin'\n");  // lower-case b
    EXPECT_EQ(e.parse("begin a _b"), "error: :1: syntax error after 'a'\n");
    EXPECT_EQ(e.parse("begin a \"open"), "error: :1: syntax error after 'a'\n");
    EXPECT_EQ(e.parse("@"), "error: :1: syntax error\n");
}

TEST(Scanner, WhiteSpaceCommentsAndLineDirectives) {
    Engine e(wordGrammar);
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"// c\nbegin a", "«begin a»\nword «a» 2\n"},
        {"begin /* a /* b */ c */ d", "«begin /* a /* b */ c */ d»\nword «d» 1\n"},
        // The text of a node ends with its last child: here the last word.
        {"begin a /* open", "«begin a»\nword «a» 1\n"},
        {"begin a // end", "«begin a»\nword «a» 1\n"},
        {"begin a/b", "error: :1: syntax error after 'a'\n"},
        {"\v\f\r\tbegin\r\n a", "«begin\r\n a»\nword «a» 2\n"},
        // Directives: at the start, right after a token, or right after a plain line end.
        {"# 10 \"x.ttcn\"\nbegin a\n@", "error: x.ttcn:11: syntax error after 'a'\n"},
        {"#line 7\nbegin\n# 20\na", "«begin\n# 20\na»\nword «a» 20\n"},
        {"begin a#5\nb", "«begin a#5\nb»\nword «a» 1\nword «b» 5\n"},
        {"#\t line\t3 \"f\" rest\nbegin a", "«begin a»\nword «a» 3\n"},
        {"begin\n #5\na", "error: :2: syntax error after 'begin'\n"},
        {"begin // c\n#5\na", "error: :2: syntax error after 'begin'\n"},
        {"begin /*\n#5 */ a", "«begin /*\n#5 */ a»\nword «a» 2\n"},
        {"#line x\nbegin", "error: :1: syntax error\n"},
        {"#linex 5\nbegin", "error: :1: syntax error\n"},
        {"begin\n#5 \"f.ttcn\"\n\n@", "error: f.ttcn:6: syntax error after 'begin'\n"},
        // The line count stays at its largest value, whether lines end in white space, in
        // comments or inside a token.
        {"#2147483647\nbegin\n\n\na\n@", "error: :2147483647: syntax error after 'a'\n"},
        {"#2147483646\nbegin // c\n/*\n\n*/ a\n@", "error: :2147483647: syntax error after 'a'\n"},
        {"#2147483646\nbegin \"x\n\ny\" a\n\n@", "error: :2147483647: syntax error after 'a'\n"},
        {"#99999999999\nbegin a\n\n@", "error: :2147483647: syntax error after 'a'\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(e.parse(c.text), c.result) << c.text;
}

TEST(Parser, ErrorReportForms) {
    Engine e(wordGrammar);
    EXPECT_EQ(e.parse(""), "error: :1: syntax error\n");
    EXPECT_EQ(e.parse("  \n "), "error: :2: syntax error\n");
    EXPECT_EQ(e.parse("a"), "error: :1: syntax error\n");
    // The quoted text is the last token taken, whole, even over several lines.
    EXPECT_EQ(e.parse("begin \"x\ny\"\n\n begin"), "error: :4: syntax error after '\"x\ny\"'\n");
}

TEST(Parser, EmptyGroupsLieAtTheNextToken) {
    Engine e(R"(
rule1 : rule2 rule4 => root
rule2 : NAME_A rule3 => node first
rule3 : rule5? => group node opt
rule5 : NAME_B => join
rule4 : rule6 => node last
rule6 : rule7* => group join
rule7 : NAME_A => join
NAME_A : "a" => leaf a
NAME_B : "b" => leaf b
)");
    // A node that ends with an empty group runs on to the next token, over comments and lines;
    // the empty group node itself has an empty text and no token id.
    EXPECT_EQ(e.parse("a /* c */\n a"), "«a /* c */\n a»\nfirst «a /* c */\n » 1\n  a «a» 1\n  opt «»\nlast «a» 2\n  a «a» 2\n");
    // At the end of the text an empty group lies at the end, after the trailing white space.
    EXPECT_EQ(e.parse("a b \n"), "«a b \n»\nfirst «a b» 1\n  a «a» 1\n  opt «b» 1\n    b «b» 1\nlast «» 2\n");
}

TEST(Parser, GreedinessComparesEndsBeforeWhiteSpace) {
    // X: 'a' Y? | 'a'. Without white space after "a" both readings end alike and the one with
    // fewer children wins; with a blank, the empty group ends later and its reading wins.
    Engine e(R"(
rule1 : rule2 => root
rule2 : NAME_A rule3 => node long
rule2 : NAME_A => node short
rule3 : rule4? => group join
rule4 : NAME_B => join
NAME_A : "a" => drop
NAME_B : "b" => leaf b
)");
    EXPECT_EQ(e.parse("a"), "«a»\nshort «a» 1\n");
    EXPECT_EQ(e.parse("a "), "«a »\nlong «a » 1\n");
    EXPECT_EQ(e.parse("a b"), "«a b»\nlong «a b» 1\n  b «b» 1\n");
    EXPECT_EQ(e.parser.unresolvedAmbiguities(), 0u);
}

TEST(Parser, GreedinessPrefersTheLongerEarlierNode) {
    // "x y" as one pair or as two singles: at the first difference (same start, same symbol)
    // the later end wins.
    Engine e(R"(
rule1 : rule2 => root
rule2 : rule3* => group join
rule3 : NAME_X NAME_Y => node pair
rule3 : NAME_X => node single
rule3 : NAME_Y => node single
NAME_X : "x" => drop
NAME_Y : "y" => drop
)");
    EXPECT_EQ(e.parse("x y x"), "«x y x»\npair «x y» 1\nsingle «x» 1\n");
}

TEST(Parser, HeightSettlesWhatGreedinessLeavesOpen) {
    // Two readings of "a" with equal ends and equal child counts: the lower tree wins.
    Engine e(R"(
rule1 : rule2 => root
rule2 : rule3 => node deep
rule2 : NAME_A => node flat
rule3 : NAME_A => node inner
NAME_A : "a" => leaf a
)");
    EXPECT_EQ(e.parse("a"), "«a»\nflat «a» 1\n  a «a» 1\n");
}

TEST(Parser, PlainAndGeneralStretchesHandOver) {
    // Items that leave no choice run on the array stack; a parenthesised "a" has two readings and
    // needs the graph stack until the choice is settled; the right-recursive list is reduced at
    // the end of the text, over every value the array stack holds.
    Engine e(R"grammar(
rule1 : rule2 => root
rule2 : item rule2 => join
rule2 : item => join
item : NAME_B => node b
item : CHAR_LP choice CHAR_RP => node group
choice : rule3 => node deep
choice : NAME_A => node flat
rule3 : NAME_A => node inner
NAME_A : "a" => leaf a
NAME_B : "b" => leaf b
CHAR_LP : "(" => drop
CHAR_RP : ")" => drop
)grammar");
    EXPECT_EQ(e.parse("b b\n( a ) b\n(a)\nb"),
              "«b b\n( a ) b\n(a)\nb»\n"
              "b «b» 1\n  b «b» 1\nb «b» 1\n  b «b» 1\n"
              "group «( a )» 2\n  flat «a» 2\n    a «a» 2\n"
              "b «b» 2\n  b «b» 2\n"
              "group «(a)» 3\n  flat «a» 3\n    a «a» 3\n"
              "b «b» 4\n  b «b» 4\n");
    const ParseStatistics& s = e.parser.statistics();
    EXPECT_GT(s.plainLevels, 0u);
    EXPECT_GT(s.severalHeadLevels, 0u);
    EXPECT_EQ(e.parser.unresolvedAmbiguities(), 0u);

    std::string text;
    for (int i = 0; i < 20000; ++i) text += i % 1000 == 999 ? "(a) " : "b ";
    const std::string tree = e.parse(text);
    EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), 1 + 19980 * 2 + 20 * 3);
}

TEST(Parser, RightRecursiveListsUnderTwoReadings) {
    // Both readings of the list are reduced only at ")", each head gathering a link per item; the
    // choice between them is left to the first reading.
    Engine e(R"grammar(
rule1 : rule2 => root
rule2 : CHAR_LP choice CHAR_RP => join
choice : list => node viaList
choice : other => node viaOther
list : NAME_B list => join
list : NAME_B => join
other : NAME_B other => join
other : NAME_B => join
NAME_B : "b" => leaf b
CHAR_LP : "(" => drop
CHAR_RP : ")" => drop
)grammar");
    EXPECT_EQ(e.parse("(b b\nb)"), "«(b b\nb)»\nviaList «b b\nb» 1\n  b «b» 1\n  b «b» 1\n  b «b» 2\n");
    EXPECT_EQ(e.parser.unresolvedAmbiguities(), 1u);
    std::string text = "(";
    for (int i = 0; i < 20000; ++i) text += "b ";
    const std::string tree = e.parse(text + ")");
    EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), 2 + 20000);
}

TEST(Parser, UnsettledAmbiguityTakesTheFirstReading) {
    Engine e(R"(
rule1 : rule2 => root
rule2 : rule3 => node viaThree
rule2 : rule4 => node viaFour
rule3 : NAME_A => node three
rule4 : NAME_A => node four
NAME_A : "a" => drop
)");
    EXPECT_EQ(e.parse("a"), "«a»\nviaThree «a» 1\n  three «a» 1\n");
    EXPECT_EQ(e.parser.unresolvedAmbiguities(), 1u);
}

TEST(Parser, EmptyNodesAndAmbiguousEmptyGroups) {
    // X* over a nullable X: the empty reading of the group wins over repeating empty items.
    Engine e(R"(
rule1 : NAME_A rule2 NAME_A => root
rule2 : rule3* => group node list
rule3 : rule4 => join
rule4 : rule5? => group node item
rule5 : NAME_B => join
NAME_A : "a" => drop
NAME_B : "b" => leaf b
)");
    EXPECT_EQ(e.parse("a a"), "«a a»\nlist «»\n");
    EXPECT_EQ(e.parse("a b b a"), "«a b b a»\nlist «b b» 1\n  item «b» 1\n    b «b» 1\n  item «b» 1\n    b «b» 1\n");
}

TEST(Parser, NodeActionsJoinAndRootKeepEarlierChildren) {
    Engine e(wordGrammar);
    cSyntaxTreeNode* root = cSyntaxTreeNode::create("ROOT", "old", "7");
    std::string error;
    ASSERT_TRUE(e.parser.parse(Text::copyOf("begin a"), root, error));
    ASSERT_TRUE(e.parser.parse(Text::copyOf("begin b c"), root, error));
    EXPECT_EQ(dumpTree(root, true), "ROOT «begin b c» 7\n  word «a» 1\n  word «b» 1\n  word «c» 1\n");
    // A failed parse leaves the root as it was.
    EXPECT_FALSE(e.parser.parse(Text::copyOf("begin x ?"), root, error));
    EXPECT_EQ(dumpTree(root, true), "ROOT «begin b c» 7\n  word «a» 1\n  word «b» 1\n  word «c» 1\n");
    root->deleteNode();
}

TEST(Parser, LongInputsNeedNoDeepRecursion) {
    // Deep right nesting and long lists, far beyond what a recursive walk could take.
    Engine e(R"g(
rule1 : rule2 => root
rule2 : CHAR_OPEN rule2 CHAR_CLOSE => node nest
rule2 : NAME_A => node leafnode
rule2 : CHAR_OPEN rule3 CHAR_CLOSE => node list
rule3 : rule4* => group join
rule4 : NAME_A => node item
CHAR_OPEN : "(" => drop
CHAR_CLOSE : ")" => drop
NAME_A : "a" => drop
)g");
    const int depth = 200000;
    std::string nested = std::string(depth, '(') + "a" + std::string(depth, ')');
    cSyntaxTreeNode* root = cSyntaxTreeNode::create("ROOT");
    std::string error;
    ASSERT_TRUE(e.parser.parse(Text::copyOf(nested), root, error)) << error;
    int levels = 0;
    for (cSyntaxTreeNode* n = root->firstChild(); n; n = n->firstChild()) ++levels;
    EXPECT_EQ(levels, depth + 1);
    root->deleteNode();

    std::string list = "(";
    for (int i = 0; i < 200000; ++i) list += "a ";
    list += ")";
    root = cSyntaxTreeNode::create("ROOT");
    ASSERT_TRUE(e.parser.parse(Text::copyOf(list), root, error)) << error;
    int items = 0;
    cSyntaxTreeNode* listNode = root->firstChild();
    for (cSyntaxTreeNode* n = listNode->firstChild(); n; n = listNode->nextChild()) ++items;
    EXPECT_EQ(items, 200000);
    root->deleteNode();
}

TEST(Parser, MergesAreSettledOnTheChildrenTheyFinallyHold) {
    // A parameter is an expression, or a template over a choice between a bare list and an
    // expression; expressions and templates end with an optional tail. Over "{}" followed by a
    // blank, the bare list ends before the blank and the expression reading of the choice
    // reaches the next token, so the choice takes the expression: the template is then a
    // wrapper around the very expression that the parameter can hold directly, and the lower
    // direct reading wins. The short template reading over the bare list is found first and
    // beats the direct reading on height; that must not stand once its choice changed.
    Engine e(R"g(
rule1 : CHAR_OPEN rule2 CHAR_CLOSE => root
rule2 : rule3 => node exprParam
rule2 : rule4 => node tmplParam
rule4 : rule5 rule6 => node tmpl
rule6 : rule7? => group join
rule7 : NAME_B => join
rule5 : rule8 => node direct
rule5 : rule3 => node viaExpr
rule3 : rule9 rule10 => node expr
rule10 : rule11? => group join
rule11 : NAME_C => join
rule9 : rule12 => node c1
rule12 : rule13 => node c2
rule13 : rule8 => node c3
rule8 : CHAR_LB CHAR_RB => node list
CHAR_OPEN : "(" => drop
CHAR_CLOSE : ")" => drop
CHAR_LB : "{" => drop
CHAR_RB : "}" => drop
NAME_B : "b" => leaf b
NAME_C : "c" => leaf c
)g");
    EXPECT_EQ(e.parse("({})"), "«({})»\ntmplParam «{}» 1\n  tmpl «{}» 1\n    direct «{}» 1\n      list «{}» 1\n");
    EXPECT_EQ(e.parse("({} )"),
              "«({} )»\nexprParam «{} » 1\n  expr «{} » 1\n    c1 «{}» 1\n      c2 «{}» 1\n        c3 «{}» 1\n"
              "          list «{}» 1\n");
    EXPECT_EQ(e.parser.unresolvedAmbiguities(), 0u);
}

TEST(Parser, ANodeEndsWithTheChildFinallyChosen) {
    // The join above `rule4` is made from the shorter reading first; the longer one (ending with
    // an empty group, so reaching the ";" after the blank) wins later. The node over the join
    // must end where the winner ends, never before its own child.
    Engine e(R"g(
rule1 : rule2 CHAR_SEMI => root
rule2 : NAME_A rule3 => node outer
rule3 : rule4 => join
rule4 : CHAR_OPEN NAME_C CHAR_CLOSE rule5 => node long
rule4 : CHAR_OPEN NAME_C CHAR_CLOSE => node short
rule5 : rule6? => group join
rule6 : NAME_B => join
NAME_A : "a" => drop
NAME_B : "b" => leaf b
NAME_C : "c" => drop
CHAR_OPEN : "(" => drop
CHAR_CLOSE : ")" => drop
CHAR_SEMI : ";" => drop
)g");
    EXPECT_EQ(e.parse("a (c) ;"), "«a (c) ;»\nouter «a (c) » 1\n  long «(c) » 1\n");
    EXPECT_EQ(e.parse("a (c);"), "«a (c);»\nouter «a (c)» 1\n  short «(c)» 1\n");
}
