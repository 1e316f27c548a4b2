"""Operations on timers, ports and components written as statements: start and stop, send,
raise, reply, clear, halt and call with its call body, connect, map, disconnect, unmap, done,
killed and kill.

Statements stand on line 2 of a function body (see test_statements.py), and the shape is that of
the block's `cmpndstmt` children. See shape.py for the notation.
"""
import pytest

from shape import expect, fails, shape_below, table

BLOCK = "module M { function f() {\n%s\n} }"
ONE_LINE_BLOCK = "module M { function f() { %s } }"


def statements(text):
    return shape_below(BLOCK % text, "cmpndstmt")


@pytest.mark.parametrize("text, tree", table([
    ('t.stop;', """
        dotOpCall «t.stop» 2
          fldOrIndexExpr «t» 2
            var «t» 2
              nameexpr «t» 2
          dotOp «stop» 2
    """),
    ('stop;', """
        dotOpCall «stop» 2
          dotOp «stop» 2
    """),
    ('all timer.stop;', """
        dotOpCall «all timer.stop» 2
          allTimer «timer» 2
          dotOp «stop» 2
    """),
    ('all component.stop;', """
        dotOpCall «all component.stop» 2
          allComponent «component» 2
          dotOp «stop» 2
    """),
    ('all port.stop;', """
        dotOpCall «all port.stop» 2
          allPort «port» 2
          dotOp «stop» 2
    """),
    ('all port.start;', """
        dotOpCall «all port.start» 2
          allPort «port» 2
          dotOp «start» 2
    """),
    ('t.start(2.0);', """
        dotOpCall «t.start(2.0)» 2
          fldOrIndexExpr «t» 2
            var «t» 2
              nameexpr «t» 2
          dotOp «start» 2
          ladder×28 «2.0» 2
            nbexpr «2.0» 2
    """),
    ('c.start(behaviour(1));', """
        dotOpCall «c.start(behaviour(1))» 2
          fldOrIndexExpr «c» 2
            var «c» 2
              nameexpr «c» 2
          dotOp «start» 2
          ladder×28 «behaviour(1)» 2
            dotOpCall «behaviour(1)» 2
              fldOrIndexExpr «behaviour(1)» 2
                var «behaviour(1)» 2
                  funcexpr «behaviour(1)» 2
                    funOrArray «behaviour» 2
                      fldOrIndexExpr «behaviour» 2
                        var «behaviour» 2
                          nameexpr «behaviour» 2
                    funpararrinds «1» 2
                      funpararrind «1» 2
                        ladder×28 «1» 2
                          nbexpr «1» 2
    """),
    ('t.start ;', """
        dotOpCall «t.start » 2
          fldOrIndexExpr «t» 2
            var «t» 2
              nameexpr «t» 2
          dotOp «start» 2
    """),
    ('arr[2].stop;', """
        dotOpCall «arr[2].stop» 2
          fldOrIndexExpr «arr[2]» 2
            var «arr» 2
              nameexpr «arr» 2
            funpararrind «2» 2
              ladder×28 «2» 2
                nbexpr «2» 2
          dotOp «stop» 2
    """),
    ('f().stop;', """
        dotOpCall «f().stop» 2
          fldOrIndexExpr «f()» 2
            var «f()» 2
              funcexpr «f()» 2
                funOrArray «f» 2
                  fldOrIndexExpr «f» 2
                    var «f» 2
                      nameexpr «f» 2
                funpararrinds «»
          dotOp «stop» 2
    """),
    ('r.starter := 1;', """
        asgnstmt «r.starter := 1» 2
          var «r.starter» 2
            fldOrIndexExpr «r.starter» 2
              var «r» 2
                nameexpr «r» 2
              fldname «starter» 2
          templateBody «1» 2
            templateConstr «1» 2
              constraints «1» 2
                constraint «1» 2
                  operand1 «1» 2
                    ladder×28 «1» 2
                      nbexpr «1» 2
    """),
    # Not a start read as a value: an assignment with an empty template body, then a start
    # statement (statements need no ";" between them).
    ("x := r.start;", """
        asgnstmt «x := » 2
          var «x » 2
            fldOrIndexExpr «x » 2
              var «x» 2
                nameexpr «x» 2
          templateBody «» 2
        dotOpCall «r.start» 2
          fldOrIndexExpr «r» 2
            var «r» 2
              nameexpr «r» 2
          dotOp «start» 2
    """),
]))
def test_start_and_stop(text, tree):
    assert statements(text) == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('p.send(m);', """
        comStmt «p.send(m)» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «send(m)» 2
            comKind «send» 2
            comParam «m» 2
              templateActualPar «m» 2
                templateBody «m» 2
                  templateConstr «m» 2
                    constraints «m» 2
                      constraint «m» 2
                        operand1 «m» 2
                          ladder×28 «m» 2
                            dotOpCall «m» 2
                              fldOrIndexExpr «m» 2
                                var «m» 2
                                  nameexpr «m» 2
    """),
    ('p.send(m) to c;', """
        comStmt «p.send(m) to c» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «send(m) to c» 2
            comKind «send» 2
            comParam «m» 2
              templateActualPar «m» 2
                templateBody «m» 2
                  templateConstr «m» 2
                    constraints «m» 2
                      constraint «m» 2
                        operand1 «m» 2
                          ladder×28 «m» 2
                            dotOpCall «m» 2
                              fldOrIndexExpr «m» 2
                                var «m» 2
                                  nameexpr «m» 2
            toClause «c» 2
              templateActualPar «c» 2
                templateBody «c» 2
                  templateConstr «c» 2
                    constraints «c» 2
                      constraint «c» 2
                        operand1 «c» 2
                          ladder×28 «c» 2
                            dotOpCall «c» 2
                              fldOrIndexExpr «c» 2
                                var «c» 2
                                  nameexpr «c» 2
    """),
    ('p.send(m) to (c1, c2);', """
        comStmt «p.send(m) to (c1, c2)» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «send(m) to (c1, c2)» 2
            comKind «send» 2
            comParam «m» 2
              templateActualPar «m» 2
                templateBody «m» 2
                  templateConstr «m» 2
                    constraints «m» 2
                      constraint «m» 2
                        operand1 «m» 2
                          ladder×28 «m» 2
                            dotOpCall «m» 2
                              fldOrIndexExpr «m» 2
                                var «m» 2
                                  nameexpr «m» 2
            toClause «(c1, c2)» 2
              templateActualPar «(c1, c2)» 2
                templateBody «(c1, c2)» 2
                  templateConstr «c1» 2
                    constraints «c1» 2
                      constraint «c1» 2
                        operand1 «c1» 2
                          ladder×28 «c1» 2
                            dotOpCall «c1» 2
                              fldOrIndexExpr «c1» 2
                                var «c1» 2
                                  nameexpr «c1» 2
                  templateConstr «c2» 2
                    constraints «c2» 2
                      constraint «c2» 2
                        operand1 «c2» 2
                          ladder×28 «c2» 2
                            dotOpCall «c2» 2
                              fldOrIndexExpr «c2» 2
                                var «c2» 2
                                  nameexpr «c2» 2
    """),
    ('p.send(m) to (integer: c1, c2);', """
        comStmt «p.send(m) to (integer: c1, c2)» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «send(m) to (integer: c1, c2)» 2
            comKind «send» 2
            comParam «m» 2
              templateActualPar «m» 2
                templateBody «m» 2
                  templateConstr «m» 2
                    constraints «m» 2
                      constraint «m» 2
                        operand1 «m» 2
                          ladder×28 «m» 2
                            dotOpCall «m» 2
                              fldOrIndexExpr «m» 2
                                var «m» 2
                                  nameexpr «m» 2
            toClause «(integer: c1, c2)» 2
              templateActualParList «integer: c1, c2» 2
                templateActualPar «integer: c1» 2
                  typeOrSignature «integer» 2
                    fldOrIndexExpr «integer» 2
                      var «integer» 2
                        nameexpr «integer» 2
                  templateBody «c1» 2
                    templateConstr «c1» 2
                      constraints «c1» 2
                        constraint «c1» 2
                          operand1 «c1» 2
                            ladder×28 «c1» 2
                              dotOpCall «c1» 2
                                fldOrIndexExpr «c1» 2
                                  var «c1» 2
                                    nameexpr «c1» 2
                templateActualPar «c2» 2
                  templateBody «c2» 2
                    templateConstr «c2» 2
                      constraints «c2» 2
                        constraint «c2» 2
                          operand1 «c2» 2
                            ladder×28 «c2» 2
                              dotOpCall «c2» 2
                                fldOrIndexExpr «c2» 2
                                  var «c2» 2
                                    nameexpr «c2» 2
    """),
    ('p.send(m) to (c1, );', """
        comStmt «p.send(m) to (c1, )» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «send(m) to (c1, )» 2
            comKind «send» 2
            comParam «m» 2
              templateActualPar «m» 2
                templateBody «m» 2
                  templateConstr «m» 2
                    constraints «m» 2
                      constraint «m» 2
                        operand1 «m» 2
                          ladder×28 «m» 2
                            dotOpCall «m» 2
                              fldOrIndexExpr «m» 2
                                var «m» 2
                                  nameexpr «m» 2
            toClause «(c1, )» 2
              templateActualParList «c1, » 2
                templateActualPar «c1» 2
                  templateBody «c1» 2
                    templateConstr «c1» 2
                      constraints «c1» 2
                        constraint «c1» 2
                          operand1 «c1» 2
                            ladder×28 «c1» 2
                              dotOpCall «c1» 2
                                fldOrIndexExpr «c1» 2
                                  var «c1» 2
                                    nameexpr «c1» 2
                templateActualPar «» 2
                  templateBody «» 2
    """),
    ('p.send(m) to (c);', """
        comStmt «p.send(m) to (c)» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «send(m) to (c)» 2
            comKind «send» 2
            comParam «m» 2
              templateActualPar «m» 2
                templateBody «m» 2
                  templateConstr «m» 2
                    constraints «m» 2
                      constraint «m» 2
                        operand1 «m» 2
                          ladder×28 «m» 2
                            dotOpCall «m» 2
                              fldOrIndexExpr «m» 2
                                var «m» 2
                                  nameexpr «m» 2
            toClause «(c)» 2
              templateActualPar «(c)» 2
                templateBody «(c)» 2
                  templateConstr «c» 2
                    constraints «c» 2
                      constraint «c» 2
                        operand1 «c» 2
                          ladder×28 «c» 2
                            dotOpCall «c» 2
                              fldOrIndexExpr «c» 2
                                var «c» 2
                                  nameexpr «c» 2
    """),
    ('p.send(m) to (c) ;', """
        comStmt «p.send(m) to (c) » 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «send(m) to (c) » 2
            comKind «send» 2
            comParam «m» 2
              templateActualPar «m» 2
                templateBody «m» 2
                  templateConstr «m» 2
                    constraints «m» 2
                      constraint «m» 2
                        operand1 «m» 2
                          ladder×28 «m» 2
                            dotOpCall «m» 2
                              fldOrIndexExpr «m» 2
                                var «m» 2
                                  nameexpr «m» 2
            toClause «(c) » 2
              templateActualPar «(c) » 2
                templateBody «(c) » 2
                  templateConstr «(c) » 2
                    constraints «(c) » 2
                      constraint «(c) » 2
                        operand1 «(c) » 2
                          ladder×25 «(c) » 2
                            ladder×3 «(c)» 2
                              ladder×28 «c» 2
                                dotOpCall «c» 2
                                  fldOrIndexExpr «c» 2
                                    var «c» 2
                                      nameexpr «c» 2
    """),
    ('p.send();', """
        comStmt «p.send()» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «send()» 2
            comKind «send» 2
            comParam «» 2
              templateActualPar «» 2
                templateBody «» 2
    """),
    ('p.send(m) to;', """
        comStmt «p.send(m) to» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «send(m) to» 2
            comKind «send» 2
            comParam «m» 2
              templateActualPar «m» 2
                templateBody «m» 2
                  templateConstr «m» 2
                    constraints «m» 2
                      constraint «m» 2
                        operand1 «m» 2
                          ladder×28 «m» 2
                            dotOpCall «m» 2
                              fldOrIndexExpr «m» 2
                                var «m» 2
                                  nameexpr «m» 2
            toClause «» 2
              templateActualPar «» 2
                templateBody «» 2
    """),
    ('any port.send(m);', """
        comStmt «any port.send(m)» 2
          port «any port» 2
            anyPort «port» 2
          comOp «send(m)» 2
            comKind «send» 2
            comParam «m» 2
              templateActualPar «m» 2
                templateBody «m» 2
                  templateConstr «m» 2
                    constraints «m» 2
                      constraint «m» 2
                        operand1 «m» 2
                          ladder×28 «m» 2
                            dotOpCall «m» 2
                              fldOrIndexExpr «m» 2
                                var «m» 2
                                  nameexpr «m» 2
    """),
    ('all port.receive;', """
        comStmt «all port.receive» 2
          port «all port» 2
            allPort «port» 2
          comOp «receive» 2
            comKind «receive» 2
    """),
    ('p.raise(sig, ex);', """
        comStmt «p.raise(sig, ex)» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «raise(sig, ex)» 2
            comKind «raise» 2
            comParam «sig, ex» 2
              signature «sig» 2
                fldOrIndexExpr «sig» 2
                  var «sig» 2
                    nameexpr «sig» 2
              templateActualPar «ex» 2
                templateBody «ex» 2
                  templateConstr «ex» 2
                    constraints «ex» 2
                      constraint «ex» 2
                        operand1 «ex» 2
                          ladder×28 «ex» 2
                            dotOpCall «ex» 2
                              fldOrIndexExpr «ex» 2
                                var «ex» 2
                                  nameexpr «ex» 2
    """),
    ('p.reply(r value 5);', """
        comStmt «p.reply(r value 5)» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «reply(r value 5)» 2
            comKind «reply» 2
            comParam «r value 5» 2
              templateActualPar «r » 2
                templateBody «r » 2
                  templateConstr «r » 2
                    constraints «r » 2
                      constraint «r » 2
                        operand1 «r » 2
                          ladder×28 «r » 2
                            dotOpCall «r » 2
                              fldOrIndexExpr «r » 2
                                var «r» 2
                                  nameexpr «r» 2
              value «5» 2
                ladder×28 «5» 2
                  nbexpr «5» 2
    """),
    ('p.clear;', """
        comStmt «p.clear» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «clear» 2
            comKind «clear» 2
    """),
    ('pa[2].halt;', """
        comStmt «pa[2].halt» 2
          port «pa[2]» 2
            fldOrIndexExpr «pa[2]» 2
              var «pa» 2
                nameexpr «pa» 2
              inlineArrayBounds «2» 2
                ladder×28 «2» 2
                  nbexpr «2» 2
          comOp «halt» 2
            comKind «halt» 2
    """),
    ('p.call(s);', """
        comStmt «p.call(s)» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «call(s)» 2
            comKind «call» 2
            comParam «s» 2
              templateActualPar «s» 2
                templateBody «s» 2
                  templateConstr «s» 2
                    constraints «s» 2
                      constraint «s» 2
                        operand1 «s» 2
                          ladder×28 «s» 2
                            dotOpCall «s» 2
                              fldOrIndexExpr «s» 2
                                var «s» 2
                                  nameexpr «s» 2
    """),
    ('p.call(s, 5.0) to c{[] p.getreply(s){f()}}', """
        comStmt «p.call(s, 5.0) to c{[] p.getreply(s){f()}}» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «call(s, 5.0) to c» 2
            comKind «call» 2
            comParam «s, 5.0» 2
              templateActualPar «s» 2
                templateBody «s» 2
                  templateConstr «s» 2
                    constraints «s» 2
                      constraint «s» 2
                        operand1 «s» 2
                          ladder×28 «s» 2
                            dotOpCall «s» 2
                              fldOrIndexExpr «s» 2
                                var «s» 2
                                  nameexpr «s» 2
              value «5.0» 2
                ladder×28 «5.0» 2
                  nbexpr «5.0» 2
            toClause «c» 2
              templateActualPar «c» 2
                templateBody «c» 2
                  templateConstr «c» 2
                    constraints «c» 2
                      constraint «c» 2
                        operand1 «c» 2
                          ladder×28 «c» 2
                            dotOpCall «c» 2
                              fldOrIndexExpr «c» 2
                                var «c» 2
                                  nameexpr «c» 2
          callBody «{[] p.getreply(s){f()}}» 2
            callBodyStmt «[] p.getreply(s){f()}» 2
              callBodyGuard «[] p.getreply(s)» 2
                cond «[]» 2
                comStmt «p.getreply(s)» 2
                  port «p» 2
                    fldOrIndexExpr «p» 2
                      var «p» 2
                        nameexpr «p» 2
                  comOp «getreply(s)» 2
                    comKind «getreply» 2
                    comParam «s» 2
                      templateActualPar «s» 2
                        templateBody «s» 2
                          templateConstr «s» 2
                            constraints «s» 2
                              constraint «s» 2
                                operand1 «s» 2
                                  ladder×28 «s» 2
                                    dotOpCall «s» 2
                                      fldOrIndexExpr «s» 2
                                        var «s» 2
                                          nameexpr «s» 2
              cmpndstmt «f()» 2
                exprstmt «f()» 2
                  funcexpr «f()» 2
                    funOrArray «f» 2
                      fldOrIndexExpr «f» 2
                        var «f» 2
                          nameexpr «f» 2
                    funpararrinds «»
    """),
    ('p.call(s){[x > 1] p.catch(sig, e){g()} [] any port.getreply{h()}}', """
        comStmt «p.call(s){[x > 1] p.catch(sig, e){g()} [] any port.getreply{h()}}» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «call(s)» 2
            comKind «call» 2
            comParam «s» 2
              templateActualPar «s» 2
                templateBody «s» 2
                  templateConstr «s» 2
                    constraints «s» 2
                      constraint «s» 2
                        operand1 «s» 2
                          ladder×28 «s» 2
                            dotOpCall «s» 2
                              fldOrIndexExpr «s» 2
                                var «s» 2
                                  nameexpr «s» 2
          callBody «{[x > 1] p.catch(sig, e){g()} [] any port.getreply{h()}}» 2
            callBodyStmt «[x > 1] p.catch(sig, e){g()}» 2
              callBodyGuard «[x > 1] p.catch(sig, e)» 2
                cond «[x > 1]» 2
                  ladder×10 «x > 1» 2
                    binoptn «x > 1» 2
                      operand1 «x » 2
                        ladder×16 «x » 2
                          dotOpCall «x » 2
                            fldOrIndexExpr «x » 2
                              var «x» 2
                                nameexpr «x» 2
                      binoptr «>» 2
                      operand2 «1» 2
                        ladder×16 «1» 2
                          nbexpr «1» 2
                comStmt «p.catch(sig, e)» 2
                  port «p» 2
                    fldOrIndexExpr «p» 2
                      var «p» 2
                        nameexpr «p» 2
                  comOp «catch(sig, e)» 2
                    comKind «catch» 2
                    comParam «sig, e» 2
                      signature «sig» 2
                        fldOrIndexExpr «sig» 2
                          var «sig» 2
                            nameexpr «sig» 2
                      templateActualPar «e» 2
                        templateBody «e» 2
                          templateConstr «e» 2
                            constraints «e» 2
                              constraint «e» 2
                                operand1 «e» 2
                                  ladder×28 «e» 2
                                    dotOpCall «e» 2
                                      fldOrIndexExpr «e» 2
                                        var «e» 2
                                          nameexpr «e» 2
              cmpndstmt «g()» 2
                exprstmt «g()» 2
                  funcexpr «g()» 2
                    funOrArray «g» 2
                      fldOrIndexExpr «g» 2
                        var «g» 2
                          nameexpr «g» 2
                    funpararrinds «»
            callBodyStmt «[] any port.getreply{h()}» 2
              callBodyGuard «[] any port.getreply» 2
                cond «[]» 2
                comStmt «any port.getreply» 2
                  port «any port» 2
                    anyPort «port» 2
                  comOp «getreply» 2
                    comKind «getreply» 2
              cmpndstmt «h()» 2
                exprstmt «h()» 2
                  funcexpr «h()» 2
                    funOrArray «h» 2
                      fldOrIndexExpr «h» 2
                        var «h» 2
                          nameexpr «h» 2
                    funpararrinds «»
    """),
    ('p.call(s, nowait);', """
        comStmt «p.call(s, nowait)» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «call(s, nowait)» 2
            comKind «call» 2
            comParam «s, nowait» 2
              templateActualPar «s» 2
                templateBody «s» 2
                  templateConstr «s» 2
                    constraints «s» 2
                      constraint «s» 2
                        operand1 «s» 2
                          ladder×28 «s» 2
                            dotOpCall «s» 2
                              fldOrIndexExpr «s» 2
                                var «s» 2
                                  nameexpr «s» 2
              value «nowait» 2
                ladder×28 «nowait» 2
                  dotOpCall «nowait» 2
                    fldOrIndexExpr «nowait» 2
                      var «nowait» 2
                        nameexpr «nowait» 2
    """),
    ('p.send(m) to system;', """
        comStmt «p.send(m) to system» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «send(m) to system» 2
            comKind «send» 2
            comParam «m» 2
              templateActualPar «m» 2
                templateBody «m» 2
                  templateConstr «m» 2
                    constraints «m» 2
                      constraint «m» 2
                        operand1 «m» 2
                          ladder×28 «m» 2
                            dotOpCall «m» 2
                              fldOrIndexExpr «m» 2
                                var «m» 2
                                  nameexpr «m» 2
            toClause «system» 2
              templateActualPar «system» 2
                templateBody «system» 2
                  templateConstr «system» 2
                    constraints «system» 2
                      constraint «system» 2
                        operand1 «system» 2
                          ladder×28 «system» 2
                            system «system» 2
    """),
    ('p.send(m) to all component;', """
        comStmt «p.send(m) to all component» 2
          port «p» 2
            fldOrIndexExpr «p» 2
              var «p» 2
                nameexpr «p» 2
          comOp «send(m) to all component» 2
            comKind «send» 2
            comParam «m» 2
              templateActualPar «m» 2
                templateBody «m» 2
                  templateConstr «m» 2
                    constraints «m» 2
                      constraint «m» 2
                        operand1 «m» 2
                          ladder×28 «m» 2
                            dotOpCall «m» 2
                              fldOrIndexExpr «m» 2
                                var «m» 2
                                  nameexpr «m» 2
            toClause «all component» 2
              templateActualPar «all component» 2
                templateBody «all component» 2
                  templateConstr «all component» 2
                    constraints «all component» 2
                      constraint «all component» 2
                        operand1 «all component» 2
                          ladder×28 «all component» 2
                            dotOpCall «all component» 2
                              allComponent «component» 2
    """),
]))
def test_communication_statements(text, tree):
    assert statements(text) == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('connect(c1:p1, c2:p2);', """
        connecOpStmt «connect(c1:p1, c2:p2)» 2
          stmtkwd «connect» 2
          connectionSpec «(c1:p1, c2:p2)» 2
            portRef «c1:p1» 2
              componentRef «c1» 2
                nameexpr «c1» 2
              port «p1» 2
                fldOrIndexExpr «p1» 2
                  var «p1» 2
                    nameexpr «p1» 2
            portRef «c2:p2» 2
              componentRef «c2» 2
                nameexpr «c2» 2
              port «p2» 2
                fldOrIndexExpr «p2» 2
                  var «p2» 2
                    nameexpr «p2» 2
    """),
    ('map(mtc:p1, system:sp);', """
        connecOpStmt «map(mtc:p1, system:sp)» 2
          stmtkwd «map» 2
          connectionSpec «(mtc:p1, system:sp)» 2
            portRef «mtc:p1» 2
              componentRef «mtc» 2
                nameexpr «mtc» 2
              port «p1» 2
                fldOrIndexExpr «p1» 2
                  var «p1» 2
                    nameexpr «p1» 2
            portRef «system:sp» 2
              componentRef «system» 2
                system «system» 2
              port «sp» 2
                fldOrIndexExpr «sp» 2
                  var «sp» 2
                    nameexpr «sp» 2
    """),
    ('connect(c1.p1, c2.p2);', """
        connecOpStmt «connect(c1.p1, c2.p2)» 2
          stmtkwd «connect» 2
          connectionSpec «(c1.p1, c2.p2)» 2
            portRef «c1.p1» 2
              componentRef «c1» 2
                nameexpr «c1» 2
              port «p1» 2
                fldOrIndexExpr «p1» 2
                  var «p1» 2
                    nameexpr «p1» 2
            portRef «c2.p2» 2
              componentRef «c2» 2
                nameexpr «c2» 2
              port «p2» 2
                fldOrIndexExpr «p2» 2
                  var «p2» 2
                    nameexpr «p2» 2
    """),
    ('connect(f(1):p1, c2:p2[0]);', """
        connecOpStmt «connect(f(1):p1, c2:p2[0])» 2
          stmtkwd «connect» 2
          connectionSpec «(f(1):p1, c2:p2[0])» 2
            portRef «f(1):p1» 2
              componentRef «f(1)» 2
                funCallExp «f(1)» 2
                  funcexpr «f(1)» 2
                    funOrArray «f» 2
                      fldOrIndexExpr «f» 2
                        var «f» 2
                          nameexpr «f» 2
                    funpararrinds «1» 2
                      funpararrind «1» 2
                        ladder×28 «1» 2
                          nbexpr «1» 2
              port «p1» 2
                fldOrIndexExpr «p1» 2
                  var «p1» 2
                    nameexpr «p1» 2
            portRef «c2:p2[0]» 2
              componentRef «c2» 2
                nameexpr «c2» 2
              port «p2[0]» 2
                fldOrIndexExpr «p2[0]» 2
                  var «p2» 2
                    nameexpr «p2» 2
                  inlineArrayBounds «0» 2
                    ladder×28 «0» 2
                      nbexpr «0» 2
    """),
    ('disconnect;', """
        connecOpStmt «disconnect» 2
          stmtkwd «disconnect» 2
    """),
    ('disconnect(c1:p1);', """
        connecOpStmt «disconnect(c1:p1)» 2
          stmtkwd «disconnect» 2
          connectionSpec «(c1:p1)» 2
            portRef «c1:p1» 2
              componentRef «c1» 2
                nameexpr «c1» 2
              port «p1» 2
                fldOrIndexExpr «p1» 2
                  var «p1» 2
                    nameexpr «p1» 2
    """),
    ('unmap(c1:all port);', """
        connecOpStmt «unmap(c1:all port)» 2
          stmtkwd «unmap» 2
          connectionSpec «(c1:all port)» 2
            portRef «(c1:all port)» 2
              componentRef «c1» 2
                nameexpr «c1» 2
              port «all port» 2
                allPort «port» 2
    """),
    ('disconnect(all component:all port);', """
        connecOpStmt «disconnect(all component:all port)» 2
          stmtkwd «disconnect» 2
          connectionSpec «(all component:all port)» 2
            portRef «(all component:all port)» 2
              componentRef «all component» 2
                allComponent «component» 2
              port «all port» 2
                allPort «port» 2
    """),
    ('kill;', """
        killTCStmt «kill» 2
    """),
    ('c.kill;', """
        killTCStmt «c.kill» 2
          fldOrIndexExpr «c» 2
            var «c» 2
              nameexpr «c» 2
    """),
    ('all component.kill;', """
        killTCStmt «all component.kill» 2
          allComponent «component» 2
    """),
    ('c.done;', """
        DoneOrkilledStmt «c.done» 2
          fldOrIndexExpr «c» 2
            var «c» 2
              nameexpr «c» 2
          opname «done» 2
    """),
    ('any component.done;', """
        DoneOrkilledStmt «any component.done» 2
          anyComponent «component» 2
          opname «done» 2
    """),
    ('all component.killed;', """
        DoneOrkilledStmt «all component.killed» 2
          allComponent «component» 2
          opname «killed» 2
    """),
    ('r.c[1].done;', """
        DoneOrkilledStmt «r.c[1].done» 2
          fldOrIndexExpr «r.c[1]» 2
            var «r» 2
              nameexpr «r» 2
            fldname «c» 2
            funpararrind «1» 2
              ladder×28 «1» 2
                nbexpr «1» 2
          opname «done» 2
    """),
]))
def test_configuration_statements(text, tree):
    assert statements(text) == expect(tree)


@pytest.mark.parametrize("text, after", [
    # Start names its object ("all port" is its only "all" form) and takes one argument.
    ("all timer.start;", "."),
    ("all component.start;", "."),
    ("p.start();", "("),
    ("r.start := 1;", "start"),
    # A call body holds at least one branch, each a getreply or catch on a port or "any port",
    # with its block.
    ("p.call(s) {}", "{"),
    ("p.call(s){[] all port.getreply{}}", "]"),
    ("p.call(s){[] p.receive{}}", "."),
    ("p.call(s){[] p.getreply}", "getreply"),
    ("p.send;", "send"),
    ("p.send(m) to (c1, c2) to c3;", ")"),
    ("all port.send(m) from c;", ")"),
    ("p.raise(sig);", "sig"),
    ("p.reply(r value);", "value"),
    ("p.clear();", "clear"),
    # Connect and map take two ports; a component is "system", a name or a call.
    ("connect(c1:p1);", "p1"),
    ("connect(c[1]:p1, c2:p2);", "c"),
    ("connect(r.c:p1, c2:p2);", "c"),
    ("disconnect(c1.all port);", "."),
    ("disconnect(all component:p1);", ":"),
    ("any component.kill;", "."),
    ("done;", "{"),
    ("killed;", "{"),
])
def test_operation_syntax_errors(text, after):
    assert fails(ONE_LINE_BLOCK % text) == ":1: syntax error after '%s'\n" % after
