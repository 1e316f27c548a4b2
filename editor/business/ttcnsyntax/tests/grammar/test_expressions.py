"""Expressions: the operator ladder, references and primaries, invocations, and the values and
operations that an operand can be.

Every fragment stands as the value of a module constant on line 1, directly followed by ";", and
the shape is that of what the constant's `synonymval` holds (see shape.py for the notation).
"""
import pytest

from shape import children, expect, fails, find, parse, shape_below, shape_of, table

EXPRESSION = "module M { const integer c := %s; }"


def expression(text):
    return shape_below(EXPRESSION % text, "synonymval")


# The 28 levels over one operand, top down, as the grammar writes them.
LADDER = (["binoptn", "operand1"] * 3 + ["unoptn", "operand1"] + ["binoptn", "operand1"] * 6
          + ["unoptn", "operand1"] + ["binoptn", "operand1"] * 2 + ["unoptn", "operand1"])


def test_one_operand_passes_every_level():
    node = find(parse(EXPRESSION % "x"), "synonymval")
    chain = []
    while children(node):
        (node,) = children(node)
        chain.append((node.type, node.text, node.tokenId))
    assert chain == [(t, "x", "1") for t in LADDER + ["dotOpCall", "fldOrIndexExpr", "var", "nameexpr"]]


@pytest.mark.parametrize("operator, above", [
    ("or", 0), ("xor", 2), ("and", 4), ("==", 8), ("!=", 8), ("<", 10), (">", 10), (">=", 10),
    ("<=", 10), ("<<", 12), (">>", 12), ("<@", 12), ("@>", 12), ("or4b", 14), ("xor4b", 16),
    ("and4b", 18), ("+", 22), ("-", 22), ("&", 22), ("*", 24), ("/", 24), ("mod", 24), ("rem", 24),
])
def test_binary_operators_sit_on_their_level(operator, above):
    # «a OP b»: `above` single-child ladder nodes, then the level's binoptn with its three children.
    node = find(parse(EXPRESSION % ("a %s b" % operator)), "synonymval")
    for _ in range(above + 1):
        (node,) = children(node)
        assert node.text == "a %s b" % operator
    assert node.type == "binoptn"
    assert [(c.type, c.text) for c in children(node)] == [
        ("operand1", "a "), ("binoptr", operator), ("operand2", "b")]


@pytest.mark.parametrize("operator, above", [("not", 6), ("not4b", 20), ("+", 26), ("-", 26)])
def test_unary_operators_sit_on_their_level(operator, above):
    node = find(parse(EXPRESSION % ("%s a" % operator)), "synonymval")
    for _ in range(above + 1):
        (node,) = children(node)
    assert node.type == "unoptn"
    assert [(c.type, c.text) for c in children(node)] == [("unoptr", operator), ("operand1", "a")]


@pytest.mark.parametrize("text, tree", table([
    ('a or b', """
        binoptn «a or b» 1
          operand1 «a » 1
            ladder×26 «a » 1
              dotOpCall «a » 1
                fldOrIndexExpr «a » 1
                  var «a» 1
                    nameexpr «a» 1
          binoptr «or» 1
          operand2 «b» 1
            ladder×26 «b» 1
              dotOpCall «b» 1
                fldOrIndexExpr «b» 1
                  var «b» 1
                    nameexpr «b» 1
    """),
    ('a + b * c', """
        ladder×22 «a + b * c» 1
          binoptn «a + b * c» 1
            operand1 «a » 1
              ladder×4 «a » 1
                dotOpCall «a » 1
                  fldOrIndexExpr «a » 1
                    var «a» 1
                      nameexpr «a» 1
            binoptr «+» 1
            operand2 «b * c» 1
              binoptn «b * c» 1
                operand1 «b » 1
                  ladder×2 «b » 1
                    dotOpCall «b » 1
                      fldOrIndexExpr «b » 1
                        var «b» 1
                          nameexpr «b» 1
                binoptr «*» 1
                operand2 «c» 1
                  ladder×2 «c» 1
                    dotOpCall «c» 1
                      fldOrIndexExpr «c» 1
                        var «c» 1
                          nameexpr «c» 1
    """),
    ('not a == b', """
        ladder×6 «not a == b» 1
          unoptn «not a == b» 1
            unoptr «not» 1
            operand1 «a == b» 1
              binoptn «a == b» 1
                operand1 «a » 1
                  ladder×18 «a » 1
                    dotOpCall «a » 1
                      fldOrIndexExpr «a » 1
                        var «a» 1
                          nameexpr «a» 1
                binoptr «==» 1
                operand2 «b» 1
                  ladder×18 «b» 1
                    dotOpCall «b» 1
                      fldOrIndexExpr «b» 1
                        var «b» 1
                          nameexpr «b» 1
    """),
    ('-1', """
        ladder×26 «-1» 1
          unoptn «-1» 1
            unoptr «-» 1
            operand1 «1» 1
              nbexpr «1» 1
    """),
    ('a - -1', """
        ladder×22 «a - -1» 1
          binoptn «a - -1» 1
            operand1 «a » 1
              ladder×4 «a » 1
                dotOpCall «a » 1
                  fldOrIndexExpr «a » 1
                    var «a» 1
                      nameexpr «a» 1
            binoptr «-» 1
            operand2 «-1» 1
              ladder×2 «-1» 1
                unoptn «-1» 1
                  unoptr «-» 1
                  operand1 «1» 1
                    nbexpr «1» 1
    """),
    ('a == b == c', """
        ladder×8 «a == b == c» 1
          binoptn «a == b == c» 1
            operand1 «a » 1
              ladder×18 «a » 1
                dotOpCall «a » 1
                  fldOrIndexExpr «a » 1
                    var «a» 1
                      nameexpr «a» 1
            binoptr «==» 1
            operand2 «b » 1
              ladder×18 «b » 1
                dotOpCall «b » 1
                  fldOrIndexExpr «b » 1
                    var «b» 1
                      nameexpr «b» 1
            binoptr «==» 1
            operand2 «c» 1
              ladder×18 «c» 1
                dotOpCall «c» 1
                  fldOrIndexExpr «c» 1
                    var «c» 1
                      nameexpr «c» 1
    """),
    ('a +\nb', """
        ladder×22 «a +\\nb» 1
          binoptn «a +\\nb» 1
            operand1 «a » 1
              ladder×4 «a » 1
                dotOpCall «a » 1
                  fldOrIndexExpr «a » 1
                    var «a» 1
                      nameexpr «a» 1
            binoptr «+» 1
            operand2 «b» 2
              ladder×4 «b» 2
                dotOpCall «b» 2
                  fldOrIndexExpr «b» 2
                    var «b» 2
                      nameexpr «b» 2
    """),
    ('a /* c */ + b', """
        ladder×22 «a /* c */ + b» 1
          binoptn «a /* c */ + b» 1
            operand1 «a /* c */ » 1
              ladder×4 «a /* c */ » 1
                dotOpCall «a /* c */ » 1
                  fldOrIndexExpr «a /* c */ » 1
                    var «a» 1
                      nameexpr «a» 1
            binoptr «+» 1
            operand2 «b» 1
              ladder×4 «b» 1
                dotOpCall «b» 1
                  fldOrIndexExpr «b» 1
                    var «b» 1
                      nameexpr «b» 1
    """),
    ('notx', """
        ladder×28 «notx» 1
          dotOpCall «notx» 1
            fldOrIndexExpr «notx» 1
              var «notx» 1
                nameexpr «notx» 1
    """),
    ('not x', """
        ladder×6 «not x» 1
          unoptn «not x» 1
            unoptr «not» 1
            operand1 «x» 1
              ladder×20 «x» 1
                dotOpCall «x» 1
                  fldOrIndexExpr «x» 1
                    var «x» 1
                      nameexpr «x» 1
    """),
    ('not not4b a', """
        ladder×6 «not not4b a» 1
          unoptn «not not4b a» 1
            unoptr «not» 1
            operand1 «not4b a» 1
              ladder×12 «not4b a» 1
                unoptn «not4b a» 1
                  unoptr «not4b» 1
                  operand1 «a» 1
                    ladder×6 «a» 1
                      dotOpCall «a» 1
                        fldOrIndexExpr «a» 1
                          var «a» 1
                            nameexpr «a» 1
    """),
    ('a <@ b @> c >> 1', """
        ladder×12 «a <@ b @> c >> 1» 1
          binoptn «a <@ b @> c >> 1» 1
            operand1 «a » 1
              ladder×14 «a » 1
                dotOpCall «a » 1
                  fldOrIndexExpr «a » 1
                    var «a» 1
                      nameexpr «a» 1
            binoptr «<@» 1
            operand2 «b » 1
              ladder×14 «b » 1
                dotOpCall «b » 1
                  fldOrIndexExpr «b » 1
                    var «b» 1
                      nameexpr «b» 1
            binoptr «@>» 1
            operand2 «c » 1
              ladder×14 «c » 1
                dotOpCall «c » 1
                  fldOrIndexExpr «c » 1
                    var «c» 1
                      nameexpr «c» 1
            binoptr «>>» 1
            operand2 «1» 1
              ladder×14 «1» 1
                nbexpr «1» 1
    """),
]))
def test_operator_ladder(text, tree):
    assert expression(text) == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('x.y.z', """
        ladder×28 «x.y.z» 1
          dotOpCall «x.y.z» 1
            fldOrIndexExpr «x.y.z» 1
              var «x» 1
                nameexpr «x» 1
              fldname «y» 1
              fldname «z» 1
    """),
    ('x[1][2]', """
        ladder×28 «x[1][2]» 1
          dotOpCall «x[1][2]» 1
            fldOrIndexExpr «x[1][2]» 1
              var «x» 1
                nameexpr «x» 1
              funpararrind «1» 1
                ladder×28 «1» 1
                  nbexpr «1» 1
              funpararrind «2» 1
                ladder×28 «2» 1
                  nbexpr «2» 1
    """),
    ('x[i].y[j]', """
        ladder×28 «x[i].y[j]» 1
          dotOpCall «x[i].y[j]» 1
            fldOrIndexExpr «x[i].y[j]» 1
              var «x» 1
                nameexpr «x» 1
              funpararrind «i» 1
                ladder×28 «i» 1
                  dotOpCall «i» 1
                    fldOrIndexExpr «i» 1
                      var «i» 1
                        nameexpr «i» 1
              fldname «y» 1
              funpararrind «j» 1
                ladder×28 «j» 1
                  dotOpCall «j» 1
                    fldOrIndexExpr «j» 1
                      var «j» 1
                        nameexpr «j» 1
    """),
    ('f(1).x', """
        ladder×28 «f(1).x» 1
          dotOpCall «f(1).x» 1
            fldOrIndexExpr «f(1).x» 1
              var «f(1)» 1
                funcexpr «f(1)» 1
                  funOrArray «f» 1
                    fldOrIndexExpr «f» 1
                      var «f» 1
                        nameexpr «f» 1
                  funpararrinds «1» 1
                    funpararrind «1» 1
                      ladder×28 «1» 1
                        nbexpr «1» 1
              fldname «x» 1
    """),
    ('f(1)[0]', """
        ladder×28 «f(1)[0]» 1
          dotOpCall «f(1)[0]» 1
            fldOrIndexExpr «f(1)[0]» 1
              var «f(1)» 1
                funcexpr «f(1)» 1
                  funOrArray «f» 1
                    fldOrIndexExpr «f» 1
                      var «f» 1
                        nameexpr «f» 1
                  funpararrinds «1» 1
                    funpararrind «1» 1
                      ladder×28 «1» 1
                        nbexpr «1» 1
              funpararrind «0» 1
                ladder×28 «0» 1
                  nbexpr «0» 1
    """),
    ('m.f(1)', """
        ladder×28 «m.f(1)» 1
          dotOpCall «m.f(1)» 1
            fldOrIndexExpr «m.f(1)» 1
              var «m.f(1)» 1
                funcexpr «m.f(1)» 1
                  funOrArray «m.f» 1
                    fldOrIndexExpr «m.f» 1
                      var «m» 1
                        nameexpr «m» 1
                      fldname «f» 1
                  funpararrinds «1» 1
                    funpararrind «1» 1
                      ladder×28 «1» 1
                        nbexpr «1» 1
    """),
    ('x.running', """
        ladder×28 «x.running» 1
          dotOpCall «x.running» 1
            fldOrIndexExpr «x» 1
              var «x» 1
                nameexpr «x» 1
            dotOp «running» 1
    """),
    ('(x)', """
        ladder×28 «(x)» 1
          ladder×28 «x» 1
            dotOpCall «x» 1
              fldOrIndexExpr «x» 1
                var «x» 1
                  nameexpr «x» 1
    """),
]))
def test_references_and_primaries(text, tree):
    assert expression(text) == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('universal charstring', """
        typeOrSignature «universal charstring » 1
          fldOrIndexExpr «universal charstring » 1
            var «universal charstring» 1
              nameexpr «universal charstring» 1
    """),
    ('char', """
        typeOrSignature «char » 1
          fldOrIndexExpr «char » 1
            var «char» 1
              nameexpr «char» 1
    """),
    ('MyType(1, 2)', """
        typeOrSignature «MyType(1, 2)» 1
          fldOrIndexExpr «MyType» 1
            var «MyType» 1
              nameexpr «MyType» 1
          typeParList «1, 2» 1
            ladder×28 «1» 1
              nbexpr «1» 1
            ladder×28 «2» 1
              nbexpr «2» 1
    """),
    ('MyType (1, 2)', """
        typeOrSignature «MyType (1, 2)» 1
          fldOrIndexExpr «MyType » 1
            var «MyType» 1
              nameexpr «MyType» 1
          typeParList «1, 2» 1
            ladder×28 «1» 1
              nbexpr «1» 1
            ladder×28 «2» 1
              nbexpr «2» 1
    """),
    ('MyMod.MyType', """
        typeOrSignature «MyMod.MyType » 1
          fldOrIndexExpr «MyMod.MyType» 1
            var «MyMod» 1
              nameexpr «MyMod» 1
            fldname «MyType» 1
    """),
]))
def test_type_references(text, tree):
    # The type of a template definition.
    assert shape_of("module M { template %s t := 1; }" % text, "typeOrSignature") == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('int2char(x)', """
        funcexpr «int2char(x)» 1
          funOrArray «int2char» 1
          funpararrinds «x» 1
            funpararrind «x» 1
              ladder×28 «x» 1
                dotOpCall «x» 1
                  fldOrIndexExpr «x» 1
                    var «x» 1
                      nameexpr «x» 1
    """),
    ('rnd()', """
        funcexpr «rnd()» 1
          funOrArray «rnd» 1
          funpararrinds «»
    """),
    ('execute(tc)', """
        funcexpr «execute(tc)» 1
          funOrArray «execute» 1
            preDefFunctionId «execute» 1
          funpararrinds «tc» 1
            funpararrind «tc» 1
              ladder×28 «tc» 1
                dotOpCall «tc» 1
                  fldOrIndexExpr «tc» 1
                    var «tc» 1
                      nameexpr «tc» 1
    """),
    ('f()', """
        funcexpr «f()» 1
          funOrArray «f» 1
            fldOrIndexExpr «f» 1
              var «f» 1
                nameexpr «f» 1
          funpararrinds «»
    """),
    ('m.f(1)', """
        funcexpr «m.f(1)» 1
          funOrArray «m.f» 1
            fldOrIndexExpr «m.f» 1
              var «m» 1
                nameexpr «m» 1
              fldname «f» 1
          funpararrinds «1» 1
            funpararrind «1» 1
              ladder×28 «1» 1
                nbexpr «1» 1
    """),
    ('f(a, -, b)', """
        funcexpr «f(a, -, b)» 1
          funOrArray «f» 1
            fldOrIndexExpr «f» 1
              var «f» 1
                nameexpr «f» 1
          funpararrinds «a, -, b» 1
            funpararrind «a» 1
              ladder×28 «a» 1
                dotOpCall «a» 1
                  fldOrIndexExpr «a» 1
                    var «a» 1
                      nameexpr «a» 1
            funpararrind «-» 1
            funpararrind «b» 1
              ladder×28 «b» 1
                dotOpCall «b» 1
                  fldOrIndexExpr «b» 1
                    var «b» 1
                      nameexpr «b» 1
    """),
    ('f(,)', """
        funcexpr «f(,)» 1
          funOrArray «f» 1
            fldOrIndexExpr «f» 1
              var «f» 1
                nameexpr «f» 1
          funpararrinds «,» 1
            funpararrind «» 1
            funpararrind «» 1
    """),
    ('f(a,)', """
        funcexpr «f(a,)» 1
          funOrArray «f» 1
            fldOrIndexExpr «f» 1
              var «f» 1
                nameexpr «f» 1
          funpararrinds «a,» 1
            funpararrind «a» 1
              ladder×28 «a» 1
                dotOpCall «a» 1
                  fldOrIndexExpr «a» 1
                    var «a» 1
                      nameexpr «a» 1
            funpararrind «» 1
    """),
    ('f([1][2])', """
        funcexpr «f([1][2])» 1
          funOrArray «f» 1
            fldOrIndexExpr «f» 1
              var «f» 1
                nameexpr «f» 1
          funpararrinds «[1][2]» 1
            funpararrind «[1][2]» 1
              inlineArrayBounds «1» 1
                ladder×28 «1» 1
                  nbexpr «1» 1
              inlineArrayBounds «2» 1
                ladder×28 «2» 1
                  nbexpr «2» 1
    """),
    ('f(T : 5)', """
        funcexpr «f(T : 5)» 1
          funOrArray «f» 1
            fldOrIndexExpr «f» 1
              var «f» 1
                nameexpr «f» 1
          funpararrinds «T : 5» 1
            funpararrind «T : 5» 1
              templateActualPar «T : 5» 1
                typeOrSignature «T » 1
                  fldOrIndexExpr «T » 1
                    var «T» 1
                      nameexpr «T» 1
                templateBody «5» 1
                  templateConstr «5» 1
                    constraints «5» 1
                      constraint «5» 1
                        operand1 «5» 1
                          ladder×28 «5» 1
                            nbexpr «5» 1
    """),
    ('f({a := 1})', """
        funcexpr «f({a := 1})» 1
          funOrArray «f» 1
            fldOrIndexExpr «f» 1
              var «f» 1
                nameexpr «f» 1
          funpararrinds «{a := 1}» 1
            funpararrind «{a := 1}» 1
              templateActualPar «{a := 1}» 1
                templateBody «{a := 1}» 1
                  templateConstr «{a := 1}» 1
                    fieldExpressionList «a := 1» 1
                      fieldExpressionSpec «a := 1» 1
                        structOrParRef «a » 1
                          nameexpr «a» 1
                        templateBody «1» 1
                          templateConstr «1» 1
                            constraints «1» 1
                              constraint «1» 1
                                operand1 «1» 1
                                  ladder×28 «1» 1
                                    nbexpr «1» 1
    """),
    ('f({a := 1} )', """
        funcexpr «f({a := 1} )» 1
          funOrArray «f» 1
            fldOrIndexExpr «f» 1
              var «f» 1
                nameexpr «f» 1
          funpararrinds «{a := 1} » 1
            funpararrind «{a := 1} » 1
              ladder×25 «{a := 1} » 1
                ladder×3 «{a := 1}» 1
                  fieldExpressionList «a := 1» 1
                    fieldExpressionSpec «a := 1» 1
                      structOrParRef «a » 1
                        nameexpr «a» 1
                      ladder×28 «1» 1
                        nbexpr «1» 1
    """),
    ('f((1))', """
        funcexpr «f((1))» 1
          funOrArray «f» 1
            fldOrIndexExpr «f» 1
              var «f» 1
                nameexpr «f» 1
          funpararrinds «(1)» 1
            funpararrind «(1)» 1
              templateActualPar «(1)» 1
                templateBody «(1)» 1
                  templateConstr «1» 1
                    constraints «1» 1
                      constraint «1» 1
                        operand1 «1» 1
                          ladder×28 «1» 1
                            nbexpr «1» 1
    """),
    ('f((1) )', """
        funcexpr «f((1) )» 1
          funOrArray «f» 1
            fldOrIndexExpr «f» 1
              var «f» 1
                nameexpr «f» 1
          funpararrinds «(1) » 1
            funpararrind «(1) » 1
              ladder×25 «(1) » 1
                ladder×3 «(1)» 1
                  ladder×28 «1» 1
                    nbexpr «1» 1
    """),
    ('f(x )', """
        funcexpr «f(x )» 1
          funOrArray «f» 1
            fldOrIndexExpr «f» 1
              var «f» 1
                nameexpr «f» 1
          funpararrinds «x » 1
            funpararrind «x » 1
              ladder×28 «x » 1
                dotOpCall «x » 1
                  fldOrIndexExpr «x » 1
                    var «x» 1
                      nameexpr «x» 1
    """),
    ('int2charx(1)', """
        funcexpr «int2charx(1)» 1
          funOrArray «int2charx» 1
            fldOrIndexExpr «int2charx» 1
              var «int2charx» 1
                nameexpr «int2charx» 1
          funpararrinds «1» 1
            funpararrind «1» 1
              ladder×28 «1» 1
                nbexpr «1» 1
    """),
]))
def test_invocations(text, tree):
    # What the head `var` of the primary reference holds.
    assert shape_below(EXPRESSION % text, "var") == expect(tree)


PREDEFINED = ("int2char char2int int2unichar unichar2int bit2int hex2int oct2int str2int str2float "
              "int2bit int2hex int2oct int2str bit2str hex2str oct2str str2oct bit2hex hex2oct bit2oct "
              "hex2bit oct2hex oct2bit int2float float2int oct2char char2oct sizeof lengthof ispresent "
              "ischosen regexp rnd substr sizeoftype replace").split()


@pytest.mark.parametrize("name", PREDEFINED + ["execute"])
def test_predefined_function_names(name):
    called = find(parse(EXPRESSION % ("%s(x)" % name)), "funOrArray")
    inside = [(c.type, c.text) for c in children(called)]
    assert (called.text, inside) == (name, [("preDefFunctionId", "execute")] if name == "execute" else [])
    # They are keywords: never a name, while a longer word is one.
    assert fails(EXPRESSION % name) == ":1: syntax error after '%s'\n" % name
    assert find(parse(EXPRESSION % (name + "x")), "nameexpr").text == name + "x"


@pytest.mark.parametrize("text, tree", table([
    ('1.5E-3', """
        ladder×28 «1.5E-3» 1
          nbexpr «1.5E-3» 1
    """),
    ('char(0 0 1 65)', """
        ladder×28 «char(0 0 1 65)» 1
          unicodeChar «0 0 1 65» 1
            nbexpr «0» 1
            nbexpr «0» 1
            nbexpr «1» 1
            nbexpr «65» 1
    """),
    ('?', """
        ladder×28 «?» 1
          anyValue «?» 1
    """),
    ('*', """
        ladder×28 «*» 1
          anyOrOmit «*» 1
    """),
    ('x * *', """
        ladder×24 «x * *» 1
          binoptn «x * *» 1
            operand1 «x » 1
              ladder×2 «x » 1
                dotOpCall «x » 1
                  fldOrIndexExpr «x » 1
                    var «x» 1
                      nameexpr «x» 1
            binoptr «*» 1
            operand2 «*» 1
              ladder×2 «*» 1
                anyOrOmit «*» 1
    """),
    ('"a""b"', """
        ladder×28 «"a""b"» 1
          string «"a""b"» 1
    """),
    ("'0101'B", """
        ladder×28 «'0101'B» 1
          string «'0101'B» 1
    """),
    ('{ a := 1, b := - }', """
        ladder×28 «{ a := 1, b := - }» 1
          fieldExpressionList «a := 1, b := -» 1
            fieldExpressionSpec «a := 1» 1
              structOrParRef «a » 1
                nameexpr «a» 1
              ladder×28 «1» 1
                nbexpr «1» 1
            fieldExpressionSpec «b := -» 1
              structOrParRef «b » 1
                nameexpr «b» 1
              notUsedSymbol «-» 1
    """),
    ('{ [0] := x, f(1) := - }', """
        ladder×28 «{ [0] := x, f(1) := - }» 1
          fieldExpressionList «[0] := x, f(1) := -» 1
            fieldExpressionSpec «[0] := x» 1
              inlineArrayBounds «0» 1
                ladder×28 «0» 1
                  nbexpr «0» 1
              ladder×28 «x» 1
                dotOpCall «x» 1
                  fldOrIndexExpr «x» 1
                    var «x» 1
                      nameexpr «x» 1
            fieldExpressionSpec «f(1) := -» 1
              structOrParRef «f(1)» 1
                nameexpr «f» 1
                typeParList «1» 1
                  ladder×28 «1» 1
                    nbexpr «1» 1
              notUsedSymbol «-» 1
    """),
    ('{ 1, -, 3 }', """
        ladder×28 «{ 1, -, 3 }» 1
          cmplxval «1, -, 3 » 1
            cmplxpart «1» 1
              ladder×28 «1» 1
                nbexpr «1» 1
            cmplxpart «-» 1
              notUsedSymbol «-» 1
            cmplxpart «3 » 1
              ladder×25 «3 » 1
                ladder×3 «3» 1
                  nbexpr «3» 1
    """),
    ('{}', """
        ladder×28 «{}» 1
          cmplxval «»
    """),
    ('any timer.running', """
        ladder×28 «any timer.running» 1
          dotOpCall «any timer.running» 1
            anyTimer «timer» 1
            dotOp «running» 1
    """),
    ('all component.read', """
        ladder×28 «all component.read» 1
          dotOpCall «all component.read» 1
            allComponent «component» 1
            dotOp «read» 1
    """),
    ('any component.alive', """
        ladder×28 «any component.alive» 1
          dotOpCall «any component.alive» 1
            anyComponent «component» 1
            dotOp «alive» 1
    """),
    ('T.create("n") alive', """
        ladder×28 «T.create("n") alive» 1
          dotOpCall «T.create("n") alive» 1
            fldOrIndexExpr «T» 1
              var «T» 1
                nameexpr «T» 1
            dotOp «create» 1
            ladder×28 «"n"» 1
              string «"n"» 1
            alive «alive» 1
    """),
    ('T.create alive', """
        ladder×28 «T.create alive» 1
          dotOpCall «T.create alive» 1
            fldOrIndexExpr «T» 1
              var «T» 1
                nameexpr «T» 1
            dotOp «create» 1
            alive «alive» 1
    """),
    ('T.create', """
        ladder×28 «T.create» 1
          dotOpCall «T.create» 1
            fldOrIndexExpr «T» 1
              var «T» 1
                nameexpr «T» 1
            dotOp «create» 1
    """),
    ('c.alive', """
        ladder×28 «c.alive» 1
          dotOpCall «c.alive» 1
            fldOrIndexExpr «c» 1
              var «c» 1
                nameexpr «c» 1
            dotOp «alive» 1
    """),
    ('system', """
        ladder×28 «system» 1
          system «system» 1
    """),
    ('execute(tc(), 5.0)', """
        ladder×28 «execute(tc(), 5.0)» 1
          testCaseInvocExp «(tc(), 5.0)» 1
            testcaseId «tc» 1
              fldOrIndexExpr «tc» 1
                var «tc» 1
                  nameexpr «tc» 1
            timeout «5.0» 1
              ladder×28 «5.0» 1
                nbexpr «5.0» 1
    """),
    ('execute(tc(1, 2))', """
        ladder×28 «execute(tc(1, 2))» 1
          testCaseInvocExp «(tc(1, 2))» 1
            testcaseId «tc» 1
              fldOrIndexExpr «tc» 1
                var «tc» 1
                  nameexpr «tc» 1
            testCaseParams «1, 2» 1
              templateActualPar «1» 1
                templateBody «1» 1
                  templateConstr «1» 1
                    constraints «1» 1
                      constraint «1» 1
                        operand1 «1» 1
                          ladder×28 «1» 1
                            nbexpr «1» 1
              templateActualPar «2» 1
                templateBody «2» 1
                  templateConstr «2» 1
                    constraints «2» 1
                      constraint «2» 1
                        operand1 «2» 1
                          ladder×28 «2» 1
                            nbexpr «2» 1
    """),
    ('execute(m.tc())', """
        ladder×28 «execute(m.tc())» 1
          testCaseInvocExp «(m.tc())» 1
            testcaseId «m.tc» 1
              fldOrIndexExpr «m.tc» 1
                var «m» 1
                  nameexpr «m» 1
                fldname «tc» 1
    """),
    ('match(x, t)', """
        ladder×28 «match(x, t)» 1
          matchOp «x, t» 1
            ladder×28 «x» 1
              dotOpCall «x» 1
                fldOrIndexExpr «x» 1
                  var «x» 1
                    nameexpr «x» 1
            templateActualPar «t» 1
              templateBody «t» 1
                templateConstr «t» 1
                  constraints «t» 1
                    constraint «t» 1
                      operand1 «t» 1
                        ladder×28 «t» 1
                          dotOpCall «t» 1
                            fldOrIndexExpr «t» 1
                              var «t» 1
                                nameexpr «t» 1
    """),
    ('valueof(t)', """
        ladder×28 «valueof(t)» 1
          valueOfOp «t» 1
            templateActualPar «t» 1
              templateBody «t» 1
                templateConstr «t» 1
                  constraints «t» 1
                    constraint «t» 1
                      operand1 «t» 1
                        ladder×28 «t» 1
                          dotOpCall «t» 1
                            fldOrIndexExpr «t» 1
                              var «t» 1
                                nameexpr «t» 1
    """),
    ('activate(a(1))', """
        ladder×28 «activate(a(1))» 1
          activOpExp «(a(1))» 1
            altstepCalExp «a(1)» 1
              funcexpr «a(1)» 1
                funOrArray «a» 1
                  fldOrIndexExpr «a» 1
                    var «a» 1
                      nameexpr «a» 1
                funpararrinds «1» 1
                  funpararrind «1» 1
                    ladder×28 «1» 1
                      nbexpr «1» 1
    """),
]))
def test_values_and_operations(text, tree):
    assert expression(text) == expect(tree)


@pytest.mark.parametrize("text, after", [
    # One operator per unary level, one comparison per relational level.
    ("a < b < c", "b"),
    ("not not a", "not"),
    ("- -1", "-"),
    ("a +", "+"),
    # Operator words are keywords; a longer word is an identifier, not an operator.
    ("a mod2", "a"),
    # At most one field before an invocation, one parameter list after it.
    ("x.y.z(1)", "z"),
    ("a.b.f(1)", "f"),
    ("f(1)(2)", ")"),
    ("f(1).g(2)", "g"),
    # Keywords that are operands only in their own forms.
    ("char", "char"),
    ("system.running", "system"),
    ("int2char", "int2char"),
    ("any port.running", "any"),
    ("all timer.running", "all"),
    # At most one dot operation, after all the suffixes.
    ("x.y.running.z", "running"),
    ("x.create.alive", "create"),
    ("T.create(1, 2)", "1"),
    # Four numbers without commas in a quadruple.
    ("char(0, 0, 1, 65)", "0"),
    # Field-value lists hold assignments with a value, value lists hold values.
    ("{ a := 1, 2 }", ","),
    ("{ a := }", ":="),
    ("x[]", "["),
    ("match(x)", "x"),
    ("valueof(t, u)", "t"),
    ("activate(a)", "a"),
])
def test_expression_syntax_errors(text, after):
    assert fails(EXPRESSION % text) == ":1: syntax error after '%s'\n" % after
