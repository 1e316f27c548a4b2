"""Test case definitions, statement blocks and the statements that need no port or component:
verdicts, external actions, local declarations, assignments, if, log, loops, select-case,
labels, goto, return, repeat, deactivate and call statements.

Statements stand in a function body whose "{" ends line 1 and whose "}" starts line 3, so every
statement is on line 2; the shape is that of the block's `cmpndstmt` children unless said
otherwise. See shape.py for the notation.
"""
import pytest

from shape import expect, fails, shape_below, shape_of, table

BLOCK = "module M { function f() {\n%s\n} }"
ONE_LINE_BLOCK = "module M { function f() { %s } }"


def statements(text):
    return shape_below(BLOCK % text, "cmpndstmt")


@pytest.mark.parametrize("text, tree", table([
    ('testcase TC_1() runs on MyComp {}', """
        testCaseDecl «TC_1() runs on MyComp {}\\n» 2
          testcaseId «TC_1» 2
          runsOnSpec «MyComp» 2
            typename «MyComp» 2
          cmpndstmt «»
    """),
    ('testcase TC(integer p) runs on Lib.MyComp system MySys { setverdict(pass); }', """
        testCaseDecl «TC(integer p) runs on Lib.MyComp system MySys { setverdict(pass); }\\n» 2
          testcaseId «TC» 2
          fpardecl «integer p» 2
            fpar «integer p» 2
              paramtype «integer » 2
                typename «integer» 2
              paramname «p» 2
          runsOnSpec «Lib.MyComp» 2
            globalModuleId «Lib» 2
            typename «MyComp» 2
          systemSpec «MySys» 2
            typename «MySys» 2
          cmpndstmt «setverdict(pass); » 2
            verdictStmt «pass» 2
              ladder×28 «pass» 2
                dotOpCall «pass» 2
                  fldOrIndexExpr «pass» 2
                    var «pass» 2
                      nameexpr «pass» 2
    """),
    ('testcase TC() runs on C system S {} with { extension "x" }', """
        testCaseDecl «TC() runs on C system S {} with { extension "x" }» 2
          testcaseId «TC» 2
          runsOnSpec «C» 2
            typename «C» 2
          systemSpec «S» 2
            typename «S» 2
          cmpndstmt «»
          withStatement «{ extension "x" }» 2
            singleWithAttrib «extension "x"» 2
              attrib «extension» 2
              override «»
              string «"x"» 2
    """),
]))
def test_testcase_definitions(text, tree):
    # On line 2 of a module whose "}" is on line 3.
    assert shape_of("module M {\n%s\n}" % text, "testCaseDecl") == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('setverdict(fail, reason); log(x);', """
        cmpndstmt «setverdict(fail, reason); log(x);» 1
          verdictStmt «fail» 1
            ladder×28 «fail» 1
              dotOpCall «fail» 1
                fldOrIndexExpr «fail» 1
                  var «fail» 1
                    nameexpr «fail» 1
          ladder×28 «reason» 1
            dotOpCall «reason» 1
              fldOrIndexExpr «reason» 1
                var «reason» 1
                  nameexpr «reason» 1
          logStatmt «(x)» 1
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
    ('a := 1 b := 2', """
        cmpndstmt «a := 1 b := 2 » 1
          asgnstmt «a := 1 » 1
            var «a » 1
              fldOrIndexExpr «a » 1
                var «a» 1
                  nameexpr «a» 1
            templateBody «1 » 1
              templateConstr «1 » 1
                constraints «1 » 1
                  constraint «1 » 1
                    operand1 «1 » 1
                      ladder×25 «1 » 1
                        ladder×3 «1» 1
                          nbexpr «1» 1
          asgnstmt «b := 2 » 1
            var «b » 1
              fldOrIndexExpr «b » 1
                var «b» 1
                  nameexpr «b» 1
            templateBody «2 » 1
              templateConstr «2 » 1
                constraints «2 » 1
                  constraint «2 » 1
                    operand1 «2 » 1
                      ladder×25 «2 » 1
                        ladder×3 «2» 1
                          nbexpr «2» 1
    """),
    ('a := 1; b := 2;', """
        cmpndstmt «a := 1; b := 2;» 1
          asgnstmt «a := 1» 1
            var «a » 1
              fldOrIndexExpr «a » 1
                var «a» 1
                  nameexpr «a» 1
            templateBody «1» 1
              templateConstr «1» 1
                constraints «1» 1
                  constraint «1» 1
                    operand1 «1» 1
                      ladder×28 «1» 1
                        nbexpr «1» 1
          asgnstmt «b := 2» 1
            var «b » 1
              fldOrIndexExpr «b » 1
                var «b» 1
                  nameexpr «b» 1
            templateBody «2» 1
              templateConstr «2» 1
                constraints «2» 1
                  constraint «2» 1
                    operand1 «2» 1
                      ladder×28 «2» 1
                        nbexpr «2» 1
    """),
    ('a := 1;', """
        cmpndstmt «a := 1; » 1
          asgnstmt «a := 1» 1
            var «a » 1
              fldOrIndexExpr «a » 1
                var «a» 1
                  nameexpr «a» 1
            templateBody «1» 1
              templateConstr «1» 1
                constraints «1» 1
                  constraint «1» 1
                    operand1 «1» 1
                      ladder×28 «1» 1
                        nbexpr «1» 1
    """),
    ('action();', """
        cmpndstmt «action(); » 1
          extActionStmt «» 1
    """),
    ('action(msg);', """
        cmpndstmt «action(msg); » 1
          extActionStmt «msg» 1
            ladder×28 «msg» 1
              dotOpCall «msg» 1
                fldOrIndexExpr «msg» 1
                  var «msg» 1
                    nameexpr «msg» 1
    """),
    ('action(\n);', """
        cmpndstmt «action(\\n); » 1
          extActionStmt «» 2
    """),
    ('setverdict(pass)', """
        cmpndstmt «setverdict(pass) » 1
          verdictStmt «pass» 1
            ladder×28 «pass» 1
              dotOpCall «pass» 1
                fldOrIndexExpr «pass» 1
                  var «pass» 1
                    nameexpr «pass» 1
    """),
]))
def test_statement_blocks_verdicts_and_actions(text, tree):
    # The whole block: with two or more statements it ends after the last ";", otherwise at "}".
    assert shape_of(ONE_LINE_BLOCK % text, "cmpndstmt") == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('var integer x := 1, y[2][3], z[1..4];', """
        declarationStatement «integer x := 1, y[2][3], z[1..4]» 2
          vardecl «integer x := 1, y[2][3], z[1..4]» 2
            typename «integer» 2
            snglvardecl «x := 1» 2
              varname «x» 2
              dfltvalue «1» 2
                ladder×28 «1» 2
                  nbexpr «1» 2
            snglvardecl «y[2][3]» 2
              varname «y» 2
              inlineArrayBounds «[2][3]» 2
                ladder×28 «2» 2
                  nbexpr «2» 2
                ladder×28 «3» 2
                  nbexpr «3» 2
            snglvardecl «z[1..4]» 2
              varname «z» 2
              inlineArrayBounds «[1..4]» 2
                ladder×28 «1» 2
                  nbexpr «1» 2
                ladder×28 «4» 2
                  nbexpr «4» 2
    """),
    ('var integer x;', """
        declarationStatement «integer x» 2
          vardecl «integer x» 2
            typename «integer» 2
            snglvardecl «x» 2
              varname «x» 2
    """),
    ('var integer x ;', """
        declarationStatement «integer x » 2
          vardecl «integer x » 2
            typename «integer» 2
            snglvardecl «x » 2
              varname «x» 2
    """),
    ('var Lib.MyType m;', """
        declarationStatement «Lib.MyType m» 2
          vardecl «Lib.MyType m» 2
            globalModuleId «Lib» 2
            typename «MyType» 2
            snglvardecl «m» 2
              varname «m» 2
    """),
    ('var T(1) v := 2;', """
        declarationStatement «T(1) v := 2» 2
          vardecl «T(1) v := 2» 2
            typename «T» 2
            typeParList «1» 2
              ladder×28 «1» 2
                nbexpr «1» 2
            snglvardecl «v := 2» 2
              varname «v» 2
              dfltvalue «2» 2
                ladder×28 «2» 2
                  nbexpr «2» 2
    """),
    ('var template (omit) MyType t1 := ?, t2;', """
        declarationStatement «(omit) MyType t1 := ?, t2» 2
          templateVariableDecl «(omit) MyType t1 := ?, t2» 2
            typename «MyType» 2
            singleTemplateVariableDecl «t1 := ?» 2
              varname «t1» 2
              templateBody «?» 2
                templateConstr «?» 2
                  constraints «?» 2
                    constraint «?» 2
                      operand1 «?» 2
                        ladder×28 «?» 2
                          anyValue «?» 2
            singleTemplateVariableDecl «t2» 2
              varname «t2» 2
    """),
    ('var template MyType t := ;', """
        declarationStatement «MyType t := » 2
          templateVariableDecl «MyType t := » 2
            typename «MyType» 2
            singleTemplateVariableDecl «t := » 2
              varname «t» 2
              templateBody «» 2
    """),
    ('var template (value) R r[2] := { a := 1 };', """
        declarationStatement «(value) R r[2] := { a := 1 }» 2
          templateVariableDecl «(value) R r[2] := { a := 1 }» 2
            typename «R» 2
            singleTemplateVariableDecl «r[2] := { a := 1 }» 2
              varname «r» 2
              inlineArrayBounds «[2]» 2
                ladder×28 «2» 2
                  nbexpr «2» 2
              templateBody «{ a := 1 }» 2
                templateConstr «{ a := 1 }» 2
                  fieldExpressionList «a := 1 » 2
                    fieldExpressionSpec «a := 1 » 2
                      structOrParRef «a » 2
                        nameexpr «a» 2
                      templateBody «1 » 2
                        templateConstr «1 » 2
                          constraints «1 » 2
                            constraint «1 » 2
                              operand1 «1 » 2
                                ladder×25 «1 » 2
                                  ladder×3 «1» 2
                                    nbexpr «1» 2
    """),
    ('timer T1 := 5.0, T2[3];', """
        declarationStatement «T1 := 5.0, T2[3]» 2
          timerdecl «T1 := 5.0» 2
            timername «T1» 2
            timerval «5.0» 2
              ladder×28 «5.0» 2
                nbexpr «5.0» 2
          timerdecl «T2[3]» 2
            timername «T2» 2
            inlineArrayBounds «[3]» 2
              ladder×28 «3» 2
                nbexpr «3» 2
    """),
    ('timer t;', """
        declarationStatement «t» 2
          timerdecl «t» 2
            timername «t» 2
    """),
    ('const integer c := 1, d := c + 1;', """
        declarationStatement «integer c := 1, d := c + 1» 2
          synonymdecl «integer c := 1, d := c + 1» 2
            typename «integer» 2
            snglsynonymdecl «c := 1» 2
              synonymname «c» 2
              synonymval «1» 2
                ladder×28 «1» 2
                  nbexpr «1» 2
            snglsynonymdecl «d := c + 1» 2
              synonymname «d» 2
              synonymval «c + 1» 2
                ladder×22 «c + 1» 2
                  binoptn «c + 1» 2
                    operand1 «c » 2
                      ladder×4 «c » 2
                        dotOpCall «c » 2
                          fldOrIndexExpr «c » 2
                            var «c» 2
                              nameexpr «c» 2
                    binoptr «+» 2
                    operand2 «1» 2
                      ladder×4 «1» 2
                        nbexpr «1» 2
    """),
    ('const integer c[2] := { 1, 2 } with { variant "x" };', """
        declarationStatement «integer c[2] := { 1, 2 } with { variant "x" }» 2
          synonymdecl «integer c[2] := { 1, 2 } with { variant "x" }» 2
            typename «integer» 2
            snglsynonymdecl «c[2] := { 1, 2 } » 2
              synonymname «c» 2
              inlineArrayBounds «[2]» 2
                ladder×28 «2» 2
                  nbexpr «2» 2
              synonymval «{ 1, 2 } » 2
                ladder×25 «{ 1, 2 } » 2
                  ladder×3 «{ 1, 2 }» 2
                    cmplxval «1, 2 » 2
                      cmplxpart «1» 2
                        ladder×28 «1» 2
                          nbexpr «1» 2
                      cmplxpart «2 » 2
                        ladder×25 «2 » 2
                          ladder×3 «2» 2
                            nbexpr «2» 2
            withStatement «{ variant "x" }» 2
              singleWithAttrib «variant "x"» 2
                attrib «variant» 2
                override «»
                string «"x"» 2
    """),
    ('template MyType t := { f := 1 };', """
        declarationStatement «MyType t := { f := 1 }» 2
          templateDecl «MyType t := { f := 1 }» 2
            baseTemplate «MyType t » 2
              typeOrSignature «MyType » 2
                fldOrIndexExpr «MyType » 2
                  var «MyType» 2
                    nameexpr «MyType» 2
              templateId «t» 2
            templateBody «{ f := 1 }» 2
              templateConstr «{ f := 1 }» 2
                fieldExpressionList «f := 1 » 2
                  fieldExpressionSpec «f := 1 » 2
                    structOrParRef «f » 2
                      nameexpr «f» 2
                    templateBody «1 » 2
                      templateConstr «1 » 2
                        constraints «1 » 2
                          constraint «1 » 2
                            operand1 «1 » 2
                              ladder×25 «1 » 2
                                ladder×3 «1» 2
                                  nbexpr «1» 2
    """),
    ('template (present) T t(integer p) modifies u := ?;', """
        declarationStatement «(present) T t(integer p) modifies u := ?» 2
          templateDecl «(present) T t(integer p) modifies u := ?» 2
            baseTemplate «(present) T t(integer p)» 2
              typeOrSignature «T » 2
                fldOrIndexExpr «T » 2
                  var «T» 2
                    nameexpr «T» 2
              templateId «t» 2
              fpardecl «integer p» 2
                fpar «integer p» 2
                  paramtype «integer » 2
                    typename «integer» 2
                  paramname «p» 2
            derivedDef «u » 2
              fldOrIndexExpr «u » 2
                var «u» 2
                  nameexpr «u» 2
            templateBody «?» 2
              templateConstr «?» 2
                constraints «?» 2
                  constraint «?» 2
                    operand1 «?» 2
                      ladder×28 «?» 2
                        anyValue «?» 2
    """),
]))
def test_local_declarations(text, tree):
    assert statements(text) == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('x := 1;', """
        asgnstmt «x := 1» 2
          var «x » 2
            fldOrIndexExpr «x » 2
              var «x» 2
                nameexpr «x» 2
          templateBody «1» 2
            templateConstr «1» 2
              constraints «1» 2
                constraint «1» 2
                  operand1 «1» 2
                    ladder×28 «1» 2
                      nbexpr «1» 2
    """),
    ('x[1].f := 5;', """
        asgnstmt «x[1].f := 5» 2
          var «x[1].f» 2
            fldOrIndexExpr «x[1].f» 2
              var «x» 2
                nameexpr «x» 2
              funpararrind «1» 2
                ladder×28 «1» 2
                  nbexpr «1» 2
              fldname «f» 2
          templateBody «5» 2
            templateConstr «5» 2
              constraints «5» 2
                constraint «5» 2
                  operand1 «5» 2
                    ladder×28 «5» 2
                      nbexpr «5» 2
    """),
    ('x := ;', """
        asgnstmt «x := » 2
          var «x » 2
            fldOrIndexExpr «x » 2
              var «x» 2
                nameexpr «x» 2
          templateBody «» 2
    """),
    ('x := ?;', """
        asgnstmt «x := ?» 2
          var «x » 2
            fldOrIndexExpr «x » 2
              var «x» 2
                nameexpr «x» 2
          templateBody «?» 2
            templateConstr «?» 2
              constraints «?» 2
                constraint «?» 2
                  operand1 «?» 2
                    ladder×28 «?» 2
                      anyValue «?» 2
    """),
    ('if (a) { x := 1; } else if (b) { } else { y := 2; }', """
        ifstmt «(a) { x := 1; } else if (b) { } else { y := 2; }» 2
          cond «a» 2
            ladder×28 «a» 2
              dotOpCall «a» 2
                fldOrIndexExpr «a» 2
                  var «a» 2
                    nameexpr «a» 2
          thenpart «{ x := 1; }» 2
            cmpndstmt «x := 1; » 2
              asgnstmt «x := 1» 2
                var «x » 2
                  fldOrIndexExpr «x » 2
                    var «x» 2
                      nameexpr «x» 2
                templateBody «1» 2
                  templateConstr «1» 2
                    constraints «1» 2
                      constraint «1» 2
                        operand1 «1» 2
                          ladder×28 «1» 2
                            nbexpr «1» 2
          elsepart «if (b) { } else { y := 2; }» 2
            ifstmt «(b) { } else { y := 2; }» 2
              cond «b» 2
                ladder×28 «b» 2
                  dotOpCall «b» 2
                    fldOrIndexExpr «b» 2
                      var «b» 2
                        nameexpr «b» 2
              thenpart «{ }» 2
                cmpndstmt «»
              elsepart «{ y := 2; }» 2
                cmpndstmt «y := 2; » 2
                  asgnstmt «y := 2» 2
                    var «y » 2
                      fldOrIndexExpr «y » 2
                        var «y» 2
                          nameexpr «y» 2
                    templateBody «2» 2
                      templateConstr «2» 2
                        constraints «2» 2
                          constraint «2» 2
                            operand1 «2» 2
                              ladder×28 «2» 2
                                nbexpr «2» 2
    """),
    ('if (a) { }\n  x := 1;', """
        ifstmt «(a) { }\\n  » 2
          cond «a» 2
            ladder×28 «a» 2
              dotOpCall «a» 2
                fldOrIndexExpr «a» 2
                  var «a» 2
                    nameexpr «a» 2
          thenpart «{ }» 2
            cmpndstmt «»
        asgnstmt «x := 1» 3
          var «x » 3
            fldOrIndexExpr «x » 3
              var «x» 3
                nameexpr «x» 3
          templateBody «1» 3
            templateConstr «1» 3
              constraints «1» 3
                constraint «1» 3
                  operand1 «1» 3
                    ladder×28 «1» 3
                      nbexpr «1» 3
    """),
    ('log(a, b);', """
        logStatmt «(a, b)» 2
          templateActualPar «a» 2
            templateBody «a» 2
              templateConstr «a» 2
                constraints «a» 2
                  constraint «a» 2
                    operand1 «a» 2
                      ladder×28 «a» 2
                        dotOpCall «a» 2
                          fldOrIndexExpr «a» 2
                            var «a» 2
                              nameexpr «a» 2
          templateActualPar «b» 2
            templateBody «b» 2
              templateConstr «b» 2
                constraints «b» 2
                  constraint «b» 2
                    operand1 «b» 2
                      ladder×28 «b» 2
                        dotOpCall «b» 2
                          fldOrIndexExpr «b» 2
                            var «b» 2
                              nameexpr «b» 2
    """),
    ('log();', """
        logStatmt «()» 2
          templateActualPar «» 2
            templateBody «» 2
    """),
    ('log(a,);', """
        logStatmt «(a,)» 2
          templateActualPar «a» 2
            templateBody «a» 2
              templateConstr «a» 2
                constraints «a» 2
                  constraint «a» 2
                    operand1 «a» 2
                      ladder×28 «a» 2
                        dotOpCall «a» 2
                          fldOrIndexExpr «a» 2
                            var «a» 2
                              nameexpr «a» 2
          templateActualPar «» 2
            templateBody «» 2
    """),
    ('for (var integer i := 0; i < 10; i := i + 1) { f(i); }', """
        forstmt «var integer i := 0; i < 10; i := i + 1) { f(i); }» 2
          forinit «var integer i := 0» 2
            declarationStatement «integer i := 0» 2
              vardecl «integer i := 0» 2
                typename «integer» 2
                snglvardecl «i := 0» 2
                  varname «i» 2
                  dfltvalue «0» 2
                    ladder×28 «0» 2
                      nbexpr «0» 2
          forstop «i < 10» 2
            ladder×10 «i < 10» 2
              binoptn «i < 10» 2
                operand1 «i » 2
                  ladder×16 «i » 2
                    dotOpCall «i » 2
                      fldOrIndexExpr «i » 2
                        var «i» 2
                          nameexpr «i» 2
                binoptr «<» 2
                operand2 «10» 2
                  ladder×16 «10» 2
                    nbexpr «10» 2
          forincr «i := i + 1» 2
            asgnstmt «i := i + 1» 2
              var «i » 2
                fldOrIndexExpr «i » 2
                  var «i» 2
                    nameexpr «i» 2
              templateBody «i + 1» 2
                templateConstr «i + 1» 2
                  constraints «i + 1» 2
                    constraint «i + 1» 2
                      operand1 «i + 1» 2
                        ladder×22 «i + 1» 2
                          binoptn «i + 1» 2
                            operand1 «i » 2
                              ladder×4 «i » 2
                                dotOpCall «i » 2
                                  fldOrIndexExpr «i » 2
                                    var «i» 2
                                      nameexpr «i» 2
                            binoptr «+» 2
                            operand2 «1» 2
                              ladder×4 «1» 2
                                nbexpr «1» 2
          loopAction «{ f(i); }» 2
            cmpndstmt «f(i); » 2
              exprstmt «f(i)» 2
                funcexpr «f(i)» 2
                  funOrArray «f» 2
                    fldOrIndexExpr «f» 2
                      var «f» 2
                        nameexpr «f» 2
                  funpararrinds «i» 2
                    funpararrind «i» 2
                      ladder×28 «i» 2
                        dotOpCall «i» 2
                          fldOrIndexExpr «i» 2
                            var «i» 2
                              nameexpr «i» 2
    """),
    ('for (i := 0; i < 10; i := i + 1) { }', """
        forstmt «i := 0; i < 10; i := i + 1) { }» 2
          forinit «i := 0» 2
            asgnstmt «i := 0» 2
              var «i » 2
                fldOrIndexExpr «i » 2
                  var «i» 2
                    nameexpr «i» 2
              templateBody «0» 2
                templateConstr «0» 2
                  constraints «0» 2
                    constraint «0» 2
                      operand1 «0» 2
                        ladder×28 «0» 2
                          nbexpr «0» 2
          forstop «i < 10» 2
            ladder×10 «i < 10» 2
              binoptn «i < 10» 2
                operand1 «i » 2
                  ladder×16 «i » 2
                    dotOpCall «i » 2
                      fldOrIndexExpr «i » 2
                        var «i» 2
                          nameexpr «i» 2
                binoptr «<» 2
                operand2 «10» 2
                  ladder×16 «10» 2
                    nbexpr «10» 2
          forincr «i := i + 1» 2
            asgnstmt «i := i + 1» 2
              var «i » 2
                fldOrIndexExpr «i » 2
                  var «i» 2
                    nameexpr «i» 2
              templateBody «i + 1» 2
                templateConstr «i + 1» 2
                  constraints «i + 1» 2
                    constraint «i + 1» 2
                      operand1 «i + 1» 2
                        ladder×22 «i + 1» 2
                          binoptn «i + 1» 2
                            operand1 «i » 2
                              ladder×4 «i » 2
                                dotOpCall «i » 2
                                  fldOrIndexExpr «i » 2
                                    var «i» 2
                                      nameexpr «i» 2
                            binoptr «+» 2
                            operand2 «1» 2
                              ladder×4 «1» 2
                                nbexpr «1» 2
          loopAction «{ }» 2
            cmpndstmt «»
    """),
    ('for (var template T t := ?; c; t := *) { }', """
        forstmt «var template T t := ?; c; t := *) { }» 2
          forinit «var template T t := ?» 2
            declarationStatement «T t := ?» 2
              templateVariableDecl «T t := ?» 2
                typename «T» 2
                singleTemplateVariableDecl «t := ?» 2
                  varname «t» 2
                  templateBody «?» 2
                    templateConstr «?» 2
                      constraints «?» 2
                        constraint «?» 2
                          operand1 «?» 2
                            ladder×28 «?» 2
                              anyValue «?» 2
          forstop «c» 2
            ladder×28 «c» 2
              dotOpCall «c» 2
                fldOrIndexExpr «c» 2
                  var «c» 2
                    nameexpr «c» 2
          forincr «t := *» 2
            asgnstmt «t := *» 2
              var «t » 2
                fldOrIndexExpr «t » 2
                  var «t» 2
                    nameexpr «t» 2
              templateBody «*» 2
                templateConstr «*» 2
                  constraints «*» 2
                    constraint «*» 2
                      operand1 «*» 2
                        ladder×28 «*» 2
                          anyOrOmit «*» 2
          loopAction «{ }» 2
            cmpndstmt «»
    """),
    ('while (x < 3) { x := x + 1; }', """
        whileStmt «(x < 3) { x := x + 1; }» 2
          cond «x < 3» 2
            ladder×10 «x < 3» 2
              binoptn «x < 3» 2
                operand1 «x » 2
                  ladder×16 «x » 2
                    dotOpCall «x » 2
                      fldOrIndexExpr «x » 2
                        var «x» 2
                          nameexpr «x» 2
                binoptr «<» 2
                operand2 «3» 2
                  ladder×16 «3» 2
                    nbexpr «3» 2
          loopAction «{ x := x + 1; }» 2
            cmpndstmt «x := x + 1; » 2
              asgnstmt «x := x + 1» 2
                var «x » 2
                  fldOrIndexExpr «x » 2
                    var «x» 2
                      nameexpr «x» 2
                templateBody «x + 1» 2
                  templateConstr «x + 1» 2
                    constraints «x + 1» 2
                      constraint «x + 1» 2
                        operand1 «x + 1» 2
                          ladder×22 «x + 1» 2
                            binoptn «x + 1» 2
                              operand1 «x » 2
                                ladder×4 «x » 2
                                  dotOpCall «x » 2
                                    fldOrIndexExpr «x » 2
                                      var «x» 2
                                        nameexpr «x» 2
                              binoptr «+» 2
                              operand2 «1» 2
                                ladder×4 «1» 2
                                  nbexpr «1» 2
    """),
    ('do { x := x + 1; } while (x < 3);', """
        doWhileStmt «{ x := x + 1; } while (x < 3)» 2
          loopAction «{ x := x + 1; }» 2
            cmpndstmt «x := x + 1; » 2
              asgnstmt «x := x + 1» 2
                var «x » 2
                  fldOrIndexExpr «x » 2
                    var «x» 2
                      nameexpr «x» 2
                templateBody «x + 1» 2
                  templateConstr «x + 1» 2
                    constraints «x + 1» 2
                      constraint «x + 1» 2
                        operand1 «x + 1» 2
                          ladder×22 «x + 1» 2
                            binoptn «x + 1» 2
                              operand1 «x » 2
                                ladder×4 «x » 2
                                  dotOpCall «x » 2
                                    fldOrIndexExpr «x » 2
                                      var «x» 2
                                        nameexpr «x» 2
                              binoptr «+» 2
                              operand2 «1» 2
                                ladder×4 «1» 2
                                  nbexpr «1» 2
          cond «x < 3» 2
            ladder×10 «x < 3» 2
              binoptn «x < 3» 2
                operand1 «x » 2
                  ladder×16 «x » 2
                    dotOpCall «x » 2
                      fldOrIndexExpr «x » 2
                        var «x» 2
                          nameexpr «x» 2
                binoptr «<» 2
                operand2 «3» 2
                  ladder×16 «3» 2
                    nbexpr «3» 2
    """),
    ('select (v) { case (1, 2) { } case else { x := 0; } }', """
        selectCaseStmt «(v) { case (1, 2) { } case else { x := 0; } }» 2
          ladder×28 «v» 2
            dotOpCall «v» 2
              fldOrIndexExpr «v» 2
                var «v» 2
                  nameexpr «v» 2
          selectCase «(1, 2) { }» 2
            cond «1, 2» 2
              templateActualPar «1» 2
                templateBody «1» 2
                  templateConstr «1» 2
                    constraints «1» 2
                      constraint «1» 2
                        operand1 «1» 2
                          ladder×28 «1» 2
                            nbexpr «1» 2
              templateActualPar «2» 2
                templateBody «2» 2
                  templateConstr «2» 2
                    constraints «2» 2
                      constraint «2» 2
                        operand1 «2» 2
                          ladder×28 «2» 2
                            nbexpr «2» 2
            action «{ }» 2
              cmpndstmt «»
          selectCase «else { x := 0; }» 2
            else «else» 2
            action «{ x := 0; }» 2
              cmpndstmt «x := 0; » 2
                asgnstmt «x := 0» 2
                  var «x » 2
                    fldOrIndexExpr «x » 2
                      var «x» 2
                        nameexpr «x» 2
                  templateBody «0» 2
                    templateConstr «0» 2
                      constraints «0» 2
                        constraint «0» 2
                          operand1 «0» 2
                            ladder×28 «0» 2
                              nbexpr «0» 2
    """),
    ('select (v) { case else { } case () { } case (a) { } }', """
        selectCaseStmt «(v) { case else { } case () { } case (a) { } }» 2
          ladder×28 «v» 2
            dotOpCall «v» 2
              fldOrIndexExpr «v» 2
                var «v» 2
                  nameexpr «v» 2
          selectCase «else { }» 2
            else «else» 2
            action «{ }» 2
              cmpndstmt «»
          selectCase «() { }» 2
            cond «» 2
              templateActualPar «» 2
                templateBody «» 2
            action «{ }» 2
              cmpndstmt «»
          selectCase «(a) { }» 2
            cond «a» 2
              templateActualPar «a» 2
                templateBody «a» 2
                  templateConstr «a» 2
                    constraints «a» 2
                      constraint «a» 2
                        operand1 «a» 2
                          ladder×28 «a» 2
                            dotOpCall «a» 2
                              fldOrIndexExpr «a» 2
                                var «a» 2
                                  nameexpr «a» 2
            action «{ }» 2
              cmpndstmt «»
    """),
]))
def test_basic_statements(text, tree):
    assert statements(text) == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('label L1;', """
        labelStatmt «L1» 2
          labelId «L1» 2
    """),
    ('goto L1;', """
        gotoStmt «L1» 2
          labelId «L1» 2
    """),
    ('return;', """
        returnStmt «» 2
    """),
    ('return v;', """
        returnStmt «v» 2
          ladder×28 «v» 2
            dotOpCall «v» 2
              fldOrIndexExpr «v» 2
                var «v» 2
                  nameexpr «v» 2
    """),
    ('repeat;', """
        repeatStmt «repeat» 2
    """),
    ('deactivate(d1);', """
        deactivateStmt «(d1)» 2
          fldOrIndexExpr «d1» 2
            var «d1» 2
              nameexpr «d1» 2
    """),
    ('deactivate;', """
        deactivateStmt «» 2
    """),
    ('deactivate(d[1].x);', """
        deactivateStmt «(d[1].x)» 2
          fldOrIndexExpr «d[1].x» 2
            var «d» 2
              nameexpr «d» 2
            funpararrind «1» 2
              ladder×28 «1» 2
                nbexpr «1» 2
            fldname «x» 2
    """),
    ('activate(as1());', """
        exprstmt «activate(as1())» 2
          activOpExp «(as1())» 2
            altstepCalExp «as1()» 2
              funcexpr «as1()» 2
                funOrArray «as1» 2
                  fldOrIndexExpr «as1» 2
                    var «as1» 2
                      nameexpr «as1» 2
                funpararrinds «»
    """),
    ('f(1);', """
        exprstmt «f(1)» 2
          funcexpr «f(1)» 2
            funOrArray «f» 2
              fldOrIndexExpr «f» 2
                var «f» 2
                  nameexpr «f» 2
            funpararrinds «1» 2
              funpararrind «1» 2
                ladder×28 «1» 2
                  nbexpr «1» 2
    """),
    ('execute(tc1(), 5.0);', """
        exprstmt «execute(tc1(), 5.0)» 2
          testCaseInvocExp «(tc1(), 5.0)» 2
            testcaseId «tc1» 2
              fldOrIndexExpr «tc1» 2
                var «tc1» 2
                  nameexpr «tc1» 2
            timeout «5.0» 2
              ladder×28 «5.0» 2
                nbexpr «5.0» 2
    """),
    ('execute(tc);', """
        exprstmt «execute(tc)» 2
          funcexpr «execute(tc)» 2
            funOrArray «execute» 2
              preDefFunctionId «execute» 2
            funpararrinds «tc» 2
              funpararrind «tc» 2
                ladder×28 «tc» 2
                  dotOpCall «tc» 2
                    fldOrIndexExpr «tc» 2
                      var «tc» 2
                        nameexpr «tc» 2
    """),
    ('f() g()', """
        exprstmt «f()» 2
          funcexpr «f()» 2
            funOrArray «f» 2
              fldOrIndexExpr «f» 2
                var «f» 2
                  nameexpr «f» 2
            funpararrinds «»
        exprstmt «g()» 2
          funcexpr «g()» 2
            funOrArray «g» 2
              fldOrIndexExpr «g» 2
                var «g» 2
                  nameexpr «g» 2
            funpararrinds «»
    """),
]))
def test_jumps_and_call_statements(text, tree):
    assert statements(text) == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('return', """
        cmpndstmt «return\\n» 2
          returnStmt «» 3
    """),
    ('deactivate', """
        cmpndstmt «deactivate\\n» 2
          deactivateStmt «» 3
    """),
    ('return /* nothing */', """
        cmpndstmt «return /* nothing */\\n» 2
          returnStmt «» 3
    """),
]))
def test_statements_that_end_at_the_closing_brace(text, tree):
    # A return or deactivate without argument is an empty node at the next token: the "}" of line 3.
    assert shape_of(BLOCK % text, "cmpndstmt") == expect(tree)


def test_an_empty_block_has_an_empty_statement_list():
    assert shape_of(ONE_LINE_BLOCK % "", "cmpndstmt") == ["cmpndstmt «»"]


@pytest.mark.parametrize("text, after", [
    # Semicolons separate statements; an empty statement is an error.
    (";", "{"),
    ("a := 1;;", ";"),
    ("var integer x[];", "["),
    ("var x := 1;", "x"),
    ("var integer x := 1 y;", "y"),
    ("var template integer t := 1 := 2;", "1"),
    ("timer integer t;", "t"),
    ("const integer c;", "c"),
    ("const integer c := 1, d;", "d"),
    ("for (i := 0; ; i := i + 1) { }", ";"),
    ("while x { }", "while"),
    ("select (v) { }", "{"),
    ("setverdict(a, b, c);", "b"),
    ("action(a, b);", "a"),
    ("log;", "log"),
    # Branches are blocks.
    ("if (a) x := 1;", ")"),
    ("if (a) { } else x := 1;", "else"),
    ("label 1;", "label"),
    ("goto;", "goto"),
    ("deactivate();", "("),
    ("x + 1 := 2;", "x"),
])
def test_statement_syntax_errors(text, after):
    assert fails(ONE_LINE_BLOCK % text) == ":1: syntax error after '%s'\n" % after


def test_a_testcase_needs_its_runs_on_clause():
    assert fails("module M {\ntestcase TC() {}\n}") == ":2: syntax error after ')'\n"
