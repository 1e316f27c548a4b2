"""Templates: template actual parameters, template bodies and their constraints, matching
mechanisms, permutations, length restrictions and "ifpresent".

A template body stands as the body of a template definition on line 1, directly followed by ";"
unless the fragment ends with a blank; a template actual parameter stands as the argument of a
log statement. See shape.py for the notation.
"""
import pytest

from shape import expect, fails, shape_below, shape_of, table

BODY = "module M { template T t := %s; }"
ACTUAL = "module M { function f() { log(%s); } }"


# A brace or parenthesis form is both a template and an expression (a field or value list, a
# parenthesised expression). Directly before the next token the smaller template tree results;
# with a blank or comment after the closing mark, the expression reading ends later and results.
@pytest.mark.parametrize("text, tree", table([
    ('(1, 2) ifpresent', """
        templateBody «(1, 2) ifpresent» 1
          templateConstr «1» 1
            constraints «1» 1
              constraint «1» 1
                operand1 «1» 1
                  ladder×28 «1» 1
                    nbexpr «1» 1
          templateConstr «2» 1
            constraints «2» 1
              constraint «2» 1
                operand1 «2» 1
                  ladder×28 «2» 1
                    nbexpr «2» 1
          ifpresent «ifpresent» 1
    """),
    ('(1)', """
        templateBody «(1)» 1
          templateConstr «1» 1
            constraints «1» 1
              constraint «1» 1
                operand1 «1» 1
                  ladder×28 «1» 1
                    nbexpr «1» 1
    """),
    ('(1) ', """
        templateBody «(1) » 1
          templateConstr «(1) » 1
            constraints «(1) » 1
              constraint «(1) » 1
                operand1 «(1) » 1
                  ladder×25 «(1) » 1
                    ladder×3 «(1)» 1
                      ladder×28 «1» 1
                        nbexpr «1» 1
    """),
    ('(x)', """
        templateBody «(x)» 1
          templateConstr «x» 1
            constraints «x» 1
              constraint «x» 1
                operand1 «x» 1
                  ladder×28 «x» 1
                    dotOpCall «x» 1
                      fldOrIndexExpr «x» 1
                        var «x» 1
                          nameexpr «x» 1
    """),
    ('{ a := 1 }', """
        templateBody «{ a := 1 }» 1
          templateConstr «{ a := 1 }» 1
            fieldExpressionList «a := 1 » 1
              fieldExpressionSpec «a := 1 » 1
                structOrParRef «a » 1
                  nameexpr «a» 1
                templateBody «1 » 1
                  templateConstr «1 » 1
                    constraints «1 » 1
                      constraint «1 » 1
                        operand1 «1 » 1
                          ladder×25 «1 » 1
                            ladder×3 «1» 1
                              nbexpr «1» 1
    """),
    ('{ a := 1 } ', """
        templateBody «{ a := 1 } » 1
          templateConstr «{ a := 1 } » 1
            constraints «{ a := 1 } » 1
              constraint «{ a := 1 } » 1
                operand1 «{ a := 1 } » 1
                  ladder×25 «{ a := 1 } » 1
                    ladder×3 «{ a := 1 }» 1
                      fieldExpressionList «a := 1 » 1
                        fieldExpressionSpec «a := 1 » 1
                          structOrParRef «a » 1
                            nameexpr «a» 1
                          ladder×25 «1 » 1
                            ladder×3 «1» 1
                              nbexpr «1» 1
    """),
    ('{1, 2}', """
        templateBody «{1, 2}» 1
          templateConstr «{1, 2}» 1
            cmplxval «1, 2» 1
              cmplxpart «1» 1
                templateBody «1» 1
                  templateConstr «1» 1
                    constraints «1» 1
                      constraint «1» 1
                        operand1 «1» 1
                          ladder×28 «1» 1
                            nbexpr «1» 1
              cmplxpart «2» 1
                templateBody «2» 1
                  templateConstr «2» 1
                    constraints «2» 1
                      constraint «2» 1
                        operand1 «2» 1
                          ladder×28 «2» 1
                            nbexpr «2» 1
    """),
    ('{1, 2} ', """
        templateBody «{1, 2} » 1
          templateConstr «{1, 2} » 1
            constraints «{1, 2} » 1
              constraint «{1, 2} » 1
                operand1 «{1, 2} » 1
                  ladder×25 «{1, 2} » 1
                    ladder×3 «{1, 2}» 1
                      cmplxval «1, 2» 1
                        cmplxpart «1» 1
                          ladder×28 «1» 1
                            nbexpr «1» 1
                        cmplxpart «2» 1
                          ladder×28 «2» 1
                            nbexpr «2» 1
    """),
    ('{}', """
        templateBody «{}» 1
          templateConstr «{}» 1
            fieldExpressionList «» 1
    """),
    ('{ -, 1 }', """
        templateBody «{ -, 1 }» 1
          templateConstr «{ -, 1 }» 1
            cmplxval «-, 1 » 1
              cmplxpart «-» 1
                notUsedSymbol «-» 1
              cmplxpart «1 » 1
                templateBody «1 » 1
                  templateConstr «1 » 1
                    constraints «1 » 1
                      constraint «1 » 1
                        operand1 «1 » 1
                          ladder×25 «1 » 1
                            ladder×3 «1» 1
                              nbexpr «1» 1
    """),
    ('{,}', """
        templateBody «{,}» 1
          templateConstr «{,}» 1
            cmplxval «,» 1
              cmplxpart «» 1
                templateBody «» 1
              cmplxpart «» 1
                templateBody «» 1
    """),
    ('{1,}', """
        templateBody «{1,}» 1
          templateConstr «{1,}» 1
            cmplxval «1,» 1
              cmplxpart «1» 1
                templateBody «1» 1
                  templateConstr «1» 1
                    constraints «1» 1
                      constraint «1» 1
                        operand1 «1» 1
                          ladder×28 «1» 1
                            nbexpr «1» 1
              cmplxpart «» 1
                templateBody «» 1
    """),
    ('{ [0] := 1, b := ? }', """
        templateBody «{ [0] := 1, b := ? }» 1
          templateConstr «{ [0] := 1, b := ? }» 1
            fieldExpressionList «[0] := 1, b := ? » 1
              fieldExpressionSpec «[0] := 1» 1
                inlineArrayBounds «0» 1
                  ladder×28 «0» 1
                    nbexpr «0» 1
                templateBody «1» 1
                  templateConstr «1» 1
                    constraints «1» 1
                      constraint «1» 1
                        operand1 «1» 1
                          ladder×28 «1» 1
                            nbexpr «1» 1
              fieldExpressionSpec «b := ? » 1
                structOrParRef «b » 1
                  nameexpr «b» 1
                templateBody «? » 1
                  templateConstr «? » 1
                    constraints «? » 1
                      constraint «? » 1
                        operand1 «? » 1
                          ladder×25 «? » 1
                            ladder×3 «?» 1
                              anyValue «?» 1
    """),
    ('{ a := (1, 2) & x }', """
        templateBody «{ a := (1, 2) & x }» 1
          templateConstr «{ a := (1, 2) & x }» 1
            fieldExpressionList «a := (1, 2) & x » 1
              fieldExpressionSpec «a := (1, 2) & x » 1
                structOrParRef «a » 1
                  nameexpr «a» 1
                templateBody «(1, 2) » 1
                  templateConstr «1» 1
                    constraints «1» 1
                      constraint «1» 1
                        operand1 «1» 1
                          ladder×28 «1» 1
                            nbexpr «1» 1
                  templateConstr «2» 1
                    constraints «2» 1
                      constraint «2» 1
                        operand1 «2» 1
                          ladder×28 «2» 1
                            nbexpr «2» 1
                binoptr «&» 1
                ladder×28 «x » 1
                  dotOpCall «x » 1
                    fldOrIndexExpr «x » 1
                      var «x» 1
                        nameexpr «x» 1
    """),
    ('{ a := (1, 2) & { b := 1 } & y }', """
        templateBody «{ a := (1, 2) & { b := 1 } & y }» 1
          templateConstr «{ a := (1, 2) & { b := 1 } & y }» 1
            fieldExpressionList «a := (1, 2) & { b := 1 } & y » 1
              fieldExpressionSpec «a := (1, 2) & { b := 1 } & y » 1
                structOrParRef «a » 1
                  nameexpr «a» 1
                templateBody «(1, 2) » 1
                  templateConstr «1» 1
                    constraints «1» 1
                      constraint «1» 1
                        operand1 «1» 1
                          ladder×28 «1» 1
                            nbexpr «1» 1
                  templateConstr «2» 1
                    constraints «2» 1
                      constraint «2» 1
                        operand1 «2» 1
                          ladder×28 «2» 1
                            nbexpr «2» 1
                binoptr «&» 1
                ladder×22 «{ b := 1 } & y » 1
                  binoptn «{ b := 1 } & y » 1
                    operand1 «{ b := 1 } » 1
                      ladder×1 «{ b := 1 } » 1
                        ladder×3 «{ b := 1 }» 1
                          fieldExpressionList «b := 1 » 1
                            fieldExpressionSpec «b := 1 » 1
                              structOrParRef «b » 1
                                nameexpr «b» 1
                              ladder×25 «1 » 1
                                ladder×3 «1» 1
                                  nbexpr «1» 1
                    binoptr «&» 1
                    operand2 «y » 1
                      ladder×4 «y » 1
                        dotOpCall «y » 1
                          fldOrIndexExpr «y » 1
                            var «y» 1
                              nameexpr «y» 1
    """),
    ('{ a := 1 & 2 }', """
        templateBody «{ a := 1 & 2 }» 1
          templateConstr «{ a := 1 & 2 }» 1
            fieldExpressionList «a := 1 & 2 » 1
              fieldExpressionSpec «a := 1 & 2 » 1
                structOrParRef «a » 1
                  nameexpr «a» 1
                templateBody «1 & 2 » 1
                  templateConstr «1 & 2 » 1
                    constraints «1 & 2 » 1
                      constraint «1 & 2 » 1
                        operand1 «1 & 2 » 1
                          ladder×22 «1 & 2 » 1
                            binoptn «1 & 2 » 1
                              operand1 «1 » 1
                                ladder×1 «1 » 1
                                  ladder×3 «1» 1
                                    nbexpr «1» 1
                              binoptr «&» 1
                              operand2 «2 » 1
                                ladder×1 «2 » 1
                                  ladder×3 «2» 1
                                    nbexpr «2» 1
    """),
    ('{ a(1) := 2 }', """
        templateBody «{ a(1) := 2 }» 1
          templateConstr «{ a(1) := 2 }» 1
            fieldExpressionList «a(1) := 2 » 1
              fieldExpressionSpec «a(1) := 2 » 1
                structOrParRef «a(1)» 1
                  nameexpr «a» 1
                  typeParList «1» 1
                    ladder×28 «1» 1
                      nbexpr «1» 1
                templateBody «2 » 1
                  templateConstr «2 » 1
                    constraints «2 » 1
                      constraint «2 » 1
                        operand1 «2 » 1
                          ladder×25 «2 » 1
                            ladder×3 «2» 1
                              nbexpr «2» 1
    """),
    ('{ a := { b := - } }', """
        templateBody «{ a := { b := - } }» 1
          templateConstr «{ a := { b := - } }» 1
            fieldExpressionList «a := { b := - } » 1
              fieldExpressionSpec «a := { b := - } » 1
                structOrParRef «a » 1
                  nameexpr «a» 1
                templateBody «{ b := - } » 1
                  templateConstr «{ b := - } » 1
                    constraints «{ b := - } » 1
                      constraint «{ b := - } » 1
                        operand1 «{ b := - } » 1
                          ladder×25 «{ b := - } » 1
                            ladder×3 «{ b := - }» 1
                              fieldExpressionList «b := - » 1
                                fieldExpressionSpec «b := -» 1
                                  structOrParRef «b » 1
                                    nameexpr «b» 1
                                  notUsedSymbol «-» 1
    """),
    ('length(3)', """
        templateBody «length(3)» 1
          templateConstr «length(3)» 1
            sizeconstr «(3)» 1
              constraint «3» 1
                operand1 «3» 1
                  ladder×28 «3» 1
                    nbexpr «3» 1
    """),
]))
def test_template_bodies(text, tree):
    assert shape_of(BODY % text, "templateBody") == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ("", """
        templateBody «» 1
    """),
    (" \n ", """
        templateBody «» 2
    """),
    ("ifpresent", """
        templateBody «ifpresent» 1
          ifpresent «ifpresent» 1
    """),
]))
def test_empty_template_bodies(text, tree):
    # Both parts of a body are optional; an empty one lies at the next token, with its line.
    assert shape_of(BODY % text, "templateBody") == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('modifies t1(2, 3) := ?', """
        templateActualPar «modifies t1(2, 3) := ?» 1
          templateRefWithParList «t1(2, 3)» 1
            fldOrIndexExpr «t1» 1
              var «t1» 1
                nameexpr «t1» 1
            templateActualParList «2, 3» 1
              templateActualPar «2» 1
                templateBody «2» 1
                  templateConstr «2» 1
                    constraints «2» 1
                      constraint «2» 1
                        operand1 «2» 1
                          ladder×28 «2» 1
                            nbexpr «2» 1
              templateActualPar «3» 1
                templateBody «3» 1
                  templateConstr «3» 1
                    constraints «3» 1
                      constraint «3» 1
                        operand1 «3» 1
                          ladder×28 «3» 1
                            nbexpr «3» 1
          templateBody «?» 1
            templateConstr «?» 1
              constraints «?» 1
                constraint «?» 1
                  operand1 «?» 1
                    ladder×28 «?» 1
                      anyValue «?» 1
    """),
    ('MyType : modifies t1(1) := *', """
        templateActualPar «MyType : modifies t1(1) := *» 1
          typeOrSignature «MyType » 1
            fldOrIndexExpr «MyType » 1
              var «MyType» 1
                nameexpr «MyType» 1
          templateRefWithParList «t1(1)» 1
            fldOrIndexExpr «t1» 1
              var «t1» 1
                nameexpr «t1» 1
            templateActualParList «1» 1
              templateActualPar «1» 1
                templateBody «1» 1
                  templateConstr «1» 1
                    constraints «1» 1
                      constraint «1» 1
                        operand1 «1» 1
                          ladder×28 «1» 1
                            nbexpr «1» 1
          templateBody «*» 1
            templateConstr «*» 1
              constraints «*» 1
                constraint «*» 1
                  operand1 «*» 1
                    ladder×28 «*» 1
                      anyOrOmit «*» 1
    """),
    ('modifies t1() := 1', """
        templateActualPar «modifies t1() := 1» 1
          templateRefWithParList «t1()» 1
            fldOrIndexExpr «t1» 1
              var «t1» 1
                nameexpr «t1» 1
            templateActualParList «» 1
              templateActualPar «» 1
                templateBody «» 1
          templateBody «1» 1
            templateConstr «1» 1
              constraints «1» 1
                constraint «1» 1
                  operand1 «1» 1
                    ladder×28 «1» 1
                      nbexpr «1» 1
    """),
    ('MyType : 5', """
        templateActualPar «MyType : 5» 1
          typeOrSignature «MyType » 1
            fldOrIndexExpr «MyType » 1
              var «MyType» 1
                nameexpr «MyType» 1
          templateBody «5» 1
            templateConstr «5» 1
              constraints «5» 1
                constraint «5» 1
                  operand1 «5» 1
                    ladder×28 «5» 1
                      nbexpr «5» 1
    """),
    ('T : { a := 1 }', """
        templateActualPar «T : { a := 1 }» 1
          typeOrSignature «T » 1
            fldOrIndexExpr «T » 1
              var «T» 1
                nameexpr «T» 1
          templateBody «{ a := 1 }» 1
            templateConstr «{ a := 1 }» 1
              fieldExpressionList «a := 1 » 1
                fieldExpressionSpec «a := 1 » 1
                  structOrParRef «a » 1
                    nameexpr «a» 1
                  templateBody «1 » 1
                    templateConstr «1 » 1
                      constraints «1 » 1
                        constraint «1 » 1
                          operand1 «1 » 1
                            ladder×25 «1 » 1
                              ladder×3 «1» 1
                                nbexpr «1» 1
    """),
    ('x', """
        templateActualPar «x» 1
          templateBody «x» 1
            templateConstr «x» 1
              constraints «x» 1
                constraint «x» 1
                  operand1 «x» 1
                    ladder×28 «x» 1
                      dotOpCall «x» 1
                        fldOrIndexExpr «x» 1
                          var «x» 1
                            nameexpr «x» 1
    """),
]))
def test_template_actual_parameters(text, tree):
    assert shape_below(ACTUAL % text, "logStatmt") == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('(1 .. 5)', """
        templateBody «(1 .. 5)» 1
          templateConstr «(1 .. 5)» 1
            constraints «(1 .. 5)» 1
              constraint «(1 .. 5)» 1
                operand1 «1 » 1
                  ladder×25 «1 » 1
                    ladder×3 «1» 1
                      nbexpr «1» 1
                cnstrntop «..» 1
                operand2 «5» 1
                  ladder×28 «5» 1
                    nbexpr «5» 1
    """),
    ('(1 ..\n5)', """
        templateBody «(1 ..\\n5)» 1
          templateConstr «(1 ..\\n5)» 1
            constraints «(1 ..\\n5)» 1
              constraint «(1 ..\\n5)» 1
                operand1 «1 » 1
                  ladder×25 «1 » 1
                    ladder×3 «1» 1
                      nbexpr «1» 1
                cnstrntop «..» 1
                operand2 «5» 2
                  ladder×28 «5» 2
                    nbexpr «5» 2
    """),
    ('pattern "ab*"', """
        templateBody «pattern "ab*"» 1
          templateConstr «pattern "ab*"» 1
            constraints «pattern "ab*"» 1
              constraint «pattern "ab*"» 1
                cnstrntop «pattern» 1
                operand1 «"ab*"» 1
                  string «"ab*"» 1
    """),
    ('complement(1, 2)', """
        templateBody «complement(1, 2)» 1
          templateConstr «complement(1, 2)» 1
            constraints «complement(1, 2)» 1
              constraint «complement(1, 2)» 1
                cnstrntop «complement» 1
                operand1 «(1, 2)» 1
                  ladder×28 «1» 1
                    nbexpr «1» 1
                  ladder×28 «2» 1
                    nbexpr «2» 1
    """),
    ('subset(1)', """
        templateBody «subset(1)» 1
          templateConstr «subset(1)» 1
            constraints «subset(1)» 1
              constraint «subset(1)» 1
                cnstrntop «subset» 1
                operand1 «(1)» 1
                  ladder×28 «1» 1
                    nbexpr «1» 1
    """),
    ('superset(?, x)', """
        templateBody «superset(?, x)» 1
          templateConstr «superset(?, x)» 1
            constraints «superset(?, x)» 1
              constraint «superset(?, x)» 1
                cnstrntop «superset» 1
                operand1 «(?, x)» 1
                  ladder×28 «?» 1
                    anyValue «?» 1
                  ladder×28 «x» 1
                    dotOpCall «x» 1
                      fldOrIndexExpr «x» 1
                        var «x» 1
                          nameexpr «x» 1
    """),
    ('complement(?)', """
        templateBody «complement(?)» 1
          templateConstr «complement(?)» 1
            constraints «complement(?)» 1
              constraint «complement(?)» 1
                cnstrntop «complement» 1
                operand1 «(?)» 1
                  ladder×28 «?» 1
                    anyValue «?» 1
    """),
    ('{ permutation(1, 2), 3 }', """
        templateBody «{ permutation(1, 2), 3 }» 1
          templateConstr «{ permutation(1, 2), 3 }» 1
            cmplxval «permutation(1, 2), 3 » 1
              cmplxpart «permutation(1, 2)» 1
                permutationMatch «(1, 2)» 1
                  constraint «1» 1
                    operand1 «1» 1
                      templateBody «1» 1
                        templateConstr «1» 1
                          constraints «1» 1
                            constraint «1» 1
                              operand1 «1» 1
                                ladder×28 «1» 1
                                  nbexpr «1» 1
                  constraint «2» 1
                    operand1 «2» 1
                      templateBody «2» 1
                        templateConstr «2» 1
                          constraints «2» 1
                            constraint «2» 1
                              operand1 «2» 1
                                ladder×28 «2» 1
                                  nbexpr «2» 1
              cmplxpart «3 » 1
                templateBody «3 » 1
                  templateConstr «3 » 1
                    constraints «3 » 1
                      constraint «3 » 1
                        operand1 «3 » 1
                          ladder×25 «3 » 1
                            ladder×3 «3» 1
                              nbexpr «3» 1
    """),
    ('{ permutation(?, (1 .. 3)) }', """
        templateBody «{ permutation(?, (1 .. 3)) }» 1
          templateConstr «{ permutation(?, (1 .. 3)) }» 1
            cmplxval «permutation(?, (1 .. 3)) » 1
              cmplxpart «permutation(?, (1 .. 3))» 1
                permutationMatch «(?, (1 .. 3))» 1
                  constraint «?» 1
                    operand1 «?» 1
                      templateBody «?» 1
                        templateConstr «?» 1
                          constraints «?» 1
                            constraint «?» 1
                              operand1 «?» 1
                                ladder×28 «?» 1
                                  anyValue «?» 1
                  constraint «(1 .. 3)» 1
                    operand1 «(1 .. 3)» 1
                      templateBody «(1 .. 3)» 1
                        templateConstr «(1 .. 3)» 1
                          constraints «(1 .. 3)» 1
                            constraint «(1 .. 3)» 1
                              operand1 «1 » 1
                                ladder×25 «1 » 1
                                  ladder×3 «1» 1
                                    nbexpr «1» 1
                              cnstrntop «..» 1
                              operand2 «3» 1
                                ladder×28 «3» 1
                                  nbexpr «3» 1
    """),
    ('length(3)', """
        templateBody «length(3)» 1
          templateConstr «length(3)» 1
            sizeconstr «(3)» 1
              constraint «3» 1
                operand1 «3» 1
                  ladder×28 «3» 1
                    nbexpr «3» 1
    """),
    ('length(1 .. 5) ifpresent', """
        templateBody «length(1 .. 5) ifpresent» 1
          templateConstr «length(1 .. 5)» 1
            sizeconstr «(1 .. 5)» 1
              constraint «1 .. 5» 1
                operand1 «1 » 1
                  ladder×25 «1 » 1
                    ladder×3 «1» 1
                      nbexpr «1» 1
                cnstrntop «..» 1
                operand2 «5» 1
                  ladder×28 «5» 1
                    nbexpr «5» 1
          ifpresent «ifpresent» 1
    """),
    ('x ifpresent', """
        templateBody «x ifpresent» 1
          templateConstr «x » 1
            constraints «x » 1
              constraint «x » 1
                operand1 «x » 1
                  ladder×28 «x » 1
                    dotOpCall «x » 1
                      fldOrIndexExpr «x » 1
                        var «x» 1
                          nameexpr «x» 1
          ifpresent «ifpresent» 1
    """),
    ('? ifpresent', """
        templateBody «? ifpresent» 1
          templateConstr «? » 1
            constraints «? » 1
              constraint «? » 1
                operand1 «? » 1
                  ladder×25 «? » 1
                    ladder×3 «?» 1
                      anyValue «?» 1
          ifpresent «ifpresent» 1
    """),
]))
def test_matching_mechanisms(text, tree):
    assert shape_of(BODY % text, "templateBody") == expect(tree)


@pytest.mark.parametrize("text, after", [
    # A length restriction is a constraint of its own, not a suffix.
    ("? length(3)", "?"),
    ("length()", "("),
    ("length(1 .. 2 .. 3)", "2"),
    # "permutation" only as an item of a value list.
    ("permutation(1, 2)", ":="),
    # Range bounds and the values of subset, superset and complement are expressions.
    ("complement((1 .. 5))", "1"),
    ("(1 ..)", ".."),
    ("1 .. 5", "1"),
    ("pattern x", "pattern"),
    ("x ifpresent ifpresent", "ifpresent"),
    # Field lists: a name or one index before ":=", no trailing comma, no bare value.
    ("{ a := 1, }", ","),
    ("{ a := 1, 2 }", ","),
    ("{ a.b := 1 }", "b"),
    ("{ [1][2] := 1 }", "]"),
    ("(1, 2", "2"),
])
def test_template_body_syntax_errors(text, after):
    assert fails(BODY % text) == ":1: syntax error after '%s'\n" % after


@pytest.mark.parametrize("text, after", [
    # The template named by "modifies" needs its parameter list.
    ("modifies t1 := 1", "t1"),
    ("T : modifies t1 := 1", "t1"),
    ("modifies t1(1) 1", ")"),
])
def test_template_actual_parameter_syntax_errors(text, after):
    assert fails(ACTUAL % text) == ":1: syntax error after '%s'\n" % after
