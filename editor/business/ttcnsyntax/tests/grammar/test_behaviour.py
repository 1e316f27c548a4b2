"""Behaviour: interleave statements and their guard operations, the timeout operation, the
receiving port operations with their redirects, alt statements and altstep invocations.

Statements stand on line 2 of a function body (see test_statements.py); guard operations stand
in the first branch of an alt statement on line 1, followed by a blank and the branch's block.
See shape.py for the notation.
"""
import pytest

from shape import expect, fails, shape_below, shape_of, table

BLOCK = "module M { function f() {\n%s\n} }"
ONE_LINE_BLOCK = "module M { function f() { %s } }"
GUARD = "module M { function f() { alt { [] %s {} } } }"


@pytest.mark.parametrize("text, tree", table([
    ('interleave { [] T.timeout { x := 1; } [] P.receive(m) { } }', """
        interleavedConstruct «{ [] T.timeout { x := 1; } [] P.receive(m) { } }» 2
          interleavedGuardElement «[] T.timeout { x := 1; }» 2
            guardOp «T.timeout» 2
              dotOpCall «T.timeout» 2
                fldOrIndexExpr «T» 2
                  var «T» 2
                    nameexpr «T» 2
                dotOp «timeout» 2
            action «{ x := 1; }» 2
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
          interleavedGuardElement «[] P.receive(m) { }» 2
            guardOp «P.receive(m) » 2
              comStmt «P.receive(m) » 2
                port «P» 2
                  fldOrIndexExpr «P» 2
                    var «P» 2
                      nameexpr «P» 2
                comOp «receive(m) » 2
                  comKind «receive» 2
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
            action «{ }» 2
              cmpndstmt «»
    """),
    ('interleave { [] T.timeout { }; [] c.done { } }', """
        interleavedConstruct «{ [] T.timeout { }; [] c.done { } }» 2
          interleavedGuardElement «[] T.timeout { }» 2
            guardOp «T.timeout» 2
              dotOpCall «T.timeout» 2
                fldOrIndexExpr «T» 2
                  var «T» 2
                    nameexpr «T» 2
                dotOp «timeout» 2
            action «{ }» 2
              cmpndstmt «»
          interleavedGuardElement «[] c.done { }» 2
            guardOp «c.done» 2
              DoneOrkilledStmt «c.done» 2
                fldOrIndexExpr «c» 2
                  var «c» 2
                    nameexpr «c» 2
                opname «done» 2
            action «{ }» 2
              cmpndstmt «»
    """),
    ('any timer.timeout;', """
        dotOpCall «any timer.timeout» 2
          anyTimer «timer» 2
          dotOp «timeout» 2
    """),
    ('T[1][2].timeout;', """
        dotOpCall «T[1][2].timeout» 2
          fldOrIndexExpr «T[1][2]» 2
            var «T» 2
              nameexpr «T» 2
            inlineArrayBounds «1» 2
              ladder×28 «1» 2
                nbexpr «1» 2
            inlineArrayBounds «2» 2
              ladder×28 «2» 2
                nbexpr «2» 2
          dotOp «timeout» 2
    """),
    ('T .timeout;', """
        dotOpCall «T .timeout» 2
          fldOrIndexExpr «T » 2
            var «T» 2
              nameexpr «T» 2
          dotOp «timeout» 2
    """),
]))
def test_interleave_and_timeout(text, tree):
    assert shape_below(BLOCK % text, "cmpndstmt") == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('P.receive(MyTemplate) from Peer -> value rcv sender src', """
        guardOp «P.receive(MyTemplate) from Peer -> value rcv sender src » 1
          comStmt «P.receive(MyTemplate) from Peer -> value rcv sender src » 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «receive(MyTemplate) from Peer -> value rcv sender src » 1
              comKind «receive» 1
              comParam «MyTemplate» 1
                templateActualPar «MyTemplate» 1
                  templateBody «MyTemplate» 1
                    templateConstr «MyTemplate» 1
                      constraints «MyTemplate» 1
                        constraint «MyTemplate» 1
                          operand1 «MyTemplate» 1
                            ladder×28 «MyTemplate» 1
                              dotOpCall «MyTemplate» 1
                                fldOrIndexExpr «MyTemplate» 1
                                  var «MyTemplate» 1
                                    nameexpr «MyTemplate» 1
              fromClause «Peer » 1
                templateActualPar «Peer » 1
                  templateBody «Peer » 1
                    templateConstr «Peer » 1
                      constraints «Peer » 1
                        constraint «Peer » 1
                          operand1 «Peer » 1
                            ladder×28 «Peer » 1
                              dotOpCall «Peer » 1
                                fldOrIndexExpr «Peer » 1
                                  var «Peer» 1
                                    nameexpr «Peer» 1
              redirect «value rcv sender src » 1
                value «rcv » 1
                  fldOrIndexExpr «rcv » 1
                    var «rcv» 1
                      nameexpr «rcv» 1
                senderSpec «src » 1
                  fldOrIndexExpr «src » 1
                    var «src» 1
                      nameexpr «src» 1
    """),
    ('any port.receive', """
        guardOp «any port.receive » 1
          comStmt «any port.receive » 1
            port «any port» 1
              anyPort «port» 1
            comOp «receive » 1
              comKind «receive» 1
    """),
    ('P.receive()', """
        guardOp «P.receive() » 1
          comStmt «P.receive() » 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «receive() » 1
              comKind «receive» 1
              comParam «» 1
                templateActualPar «» 1
                  templateBody «» 1
    """),
    ('P.receive ->', """
        guardOp «P.receive -> » 1
          comStmt «P.receive -> » 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «receive -> » 1
              comKind «receive» 1
              redirect «» 1
    """),
    ('P.trigger(x) from -> value rcv', """
        guardOp «P.trigger(x) from -> value rcv » 1
          comStmt «P.trigger(x) from -> value rcv » 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «trigger(x) from -> value rcv » 1
              comKind «trigger» 1
              comParam «x» 1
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
              fromClause «» 1
                templateActualPar «» 1
                  templateBody «» 1
              redirect «value rcv » 1
                value «rcv » 1
                  fldOrIndexExpr «rcv » 1
                    var «rcv» 1
                      nameexpr «rcv» 1
    """),
    ('P[2].receive', """
        guardOp «P[2].receive » 1
          comStmt «P[2].receive » 1
            port «P[2]» 1
              fldOrIndexExpr «P[2]» 1
                var «P» 1
                  nameexpr «P» 1
                inlineArrayBounds «2» 1
                  ladder×28 «2» 1
                    nbexpr «2» 1
            comOp «receive » 1
              comKind «receive» 1
    """),
    ('P.getreply(MyProc:{ - } value 5) -> value res param(a := p1, b := p2)', """
        guardOp «P.getreply(MyProc:{ - } value 5) -> value res param(a := p1, b := p2) » 1
          comStmt «P.getreply(MyProc:{ - } value 5) -> value res param(a := p1, b := p2) » 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «getreply(MyProc:{ - } value 5) -> value res param(a := p1, b := p2) » 1
              comKind «getreply» 1
              comParam «MyProc:{ - } value 5» 1
                templateActualPar «MyProc:{ - } » 1
                  typeOrSignature «MyProc» 1
                    fldOrIndexExpr «MyProc» 1
                      var «MyProc» 1
                        nameexpr «MyProc» 1
                  templateBody «{ - } » 1
                    templateConstr «{ - } » 1
                      constraints «{ - } » 1
                        constraint «{ - } » 1
                          operand1 «{ - } » 1
                            ladder×25 «{ - } » 1
                              ladder×3 «{ - }» 1
                                cmplxval «- » 1
                                  cmplxpart «-» 1
                                    notUsedSymbol «-» 1
                value «5» 1
                  templateActualPar «5» 1
                    templateBody «5» 1
                      templateConstr «5» 1
                        constraints «5» 1
                          constraint «5» 1
                            operand1 «5» 1
                              ladder×28 «5» 1
                                nbexpr «5» 1
              redirect «value res param(a := p1, b := p2) » 1
                value «res » 1
                  fldOrIndexExpr «res » 1
                    var «res» 1
                      nameexpr «res» 1
                paramSpec «(a := p1, b := p2)» 1
                  assignmentList «a := p1, b := p2» 1
                    asgnstmt «a := p1» 1
                      var «a » 1
                        fldOrIndexExpr «a » 1
                          var «a» 1
                            nameexpr «a» 1
                      valueParId «p1» 1
                    asgnstmt «b := p2» 1
                      var «b » 1
                        fldOrIndexExpr «b » 1
                          var «b» 1
                            nameexpr «b» 1
                      valueParId «p2» 1
    """),
    ('P.getcall(MyProc:{ ?, ? }) -> param(x, -) sender src', """
        guardOp «P.getcall(MyProc:{ ?, ? }) -> param(x, -) sender src » 1
          comStmt «P.getcall(MyProc:{ ?, ? }) -> param(x, -) sender src » 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «getcall(MyProc:{ ?, ? }) -> param(x, -) sender src » 1
              comKind «getcall» 1
              comParam «MyProc:{ ?, ? }» 1
                templateActualPar «MyProc:{ ?, ? }» 1
                  typeOrSignature «MyProc» 1
                    fldOrIndexExpr «MyProc» 1
                      var «MyProc» 1
                        nameexpr «MyProc» 1
                  templateBody «{ ?, ? }» 1
                    templateConstr «{ ?, ? }» 1
                      cmplxval «?, ? » 1
                        cmplxpart «?» 1
                          templateBody «?» 1
                            templateConstr «?» 1
                              constraints «?» 1
                                constraint «?» 1
                                  operand1 «?» 1
                                    ladder×28 «?» 1
                                      anyValue «?» 1
                        cmplxpart «? » 1
                          templateBody «? » 1
                            templateConstr «? » 1
                              constraints «? » 1
                                constraint «? » 1
                                  operand1 «? » 1
                                    ladder×25 «? » 1
                                      ladder×3 «?» 1
                                        anyValue «?» 1
              redirect «-> param(x, -) sender src » 1
                paramSpec «(x, -)» 1
                  variableList «x, -» 1
                    variableEntry «x» 1
                      fldOrIndexExpr «x» 1
                        var «x» 1
                          nameexpr «x» 1
                    variableEntry «-» 1
                      notUsedSymbol «-» 1
                senderSpec «src » 1
                  fldOrIndexExpr «src » 1
                    var «src» 1
                      nameexpr «src» 1
    """),
    ('P.getcall ->', """
        guardOp «P.getcall -> » 1
          comStmt «P.getcall -> » 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «getcall -> » 1
              comKind «getcall» 1
              redirect «-> » 1
    """),
    ('P.catch(MyProc, timeout)', """
        guardOp «P.catch(MyProc, timeout) » 1
          comStmt «P.catch(MyProc, timeout) » 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «catch(MyProc, timeout) » 1
              comKind «catch» 1
              comParam «MyProc, timeout» 1
                signature «MyProc» 1
                  fldOrIndexExpr «MyProc» 1
                    var «MyProc» 1
                      nameexpr «MyProc» 1
                timeout «timeout» 1
    """),
    ('P.catch(MyProc, MyExc) -> value e', """
        guardOp «P.catch(MyProc, MyExc) -> value e » 1
          comStmt «P.catch(MyProc, MyExc) -> value e » 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «catch(MyProc, MyExc) -> value e » 1
              comKind «catch» 1
              comParam «MyProc, MyExc» 1
                signature «MyProc» 1
                  fldOrIndexExpr «MyProc» 1
                    var «MyProc» 1
                      nameexpr «MyProc» 1
                templateActualPar «MyExc» 1
                  templateBody «MyExc» 1
                    templateConstr «MyExc» 1
                      constraints «MyExc» 1
                        constraint «MyExc» 1
                          operand1 «MyExc» 1
                            ladder×28 «MyExc» 1
                              dotOpCall «MyExc» 1
                                fldOrIndexExpr «MyExc» 1
                                  var «MyExc» 1
                                    nameexpr «MyExc» 1
              redirect «value e » 1
                value «e » 1
                  fldOrIndexExpr «e » 1
                    var «e» 1
                      nameexpr «e» 1
    """),
    ('P.check(receive(MyTemplate) -> value rcv)', """
        guardOp «P.check(receive(MyTemplate) -> value rcv)» 1
          comStmt «P.check(receive(MyTemplate) -> value rcv)» 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «check(receive(MyTemplate) -> value rcv)» 1
              comKind «check» 1
              comParam «receive(MyTemplate) -> value rcv» 1
                comOp «receive(MyTemplate) -> value rcv» 1
                  comKind «receive» 1
                  comParam «MyTemplate» 1
                    templateActualPar «MyTemplate» 1
                      templateBody «MyTemplate» 1
                        templateConstr «MyTemplate» 1
                          constraints «MyTemplate» 1
                            constraint «MyTemplate» 1
                              operand1 «MyTemplate» 1
                                ladder×28 «MyTemplate» 1
                                  dotOpCall «MyTemplate» 1
                                    fldOrIndexExpr «MyTemplate» 1
                                      var «MyTemplate» 1
                                        nameexpr «MyTemplate» 1
                  redirect «value rcv» 1
                    value «rcv» 1
                      fldOrIndexExpr «rcv» 1
                        var «rcv» 1
                          nameexpr «rcv» 1
    """),
    ('P.check(from Peer -> sender src)', """
        guardOp «P.check(from Peer -> sender src)» 1
          comStmt «P.check(from Peer -> sender src)» 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «check(from Peer -> sender src)» 1
              comKind «check» 1
              comParam «from Peer -> sender src» 1
                fromClause «Peer » 1
                  templateActualPar «Peer » 1
                    templateBody «Peer » 1
                      templateConstr «Peer » 1
                        constraints «Peer » 1
                          constraint «Peer » 1
                            operand1 «Peer » 1
                              ladder×28 «Peer » 1
                                dotOpCall «Peer » 1
                                  fldOrIndexExpr «Peer » 1
                                    var «Peer» 1
                                      nameexpr «Peer» 1
                redirect «sender src» 1
                  senderSpec «src» 1
                    fldOrIndexExpr «src» 1
                      var «src» 1
                        nameexpr «src» 1
    """),
    ('P.check(-> sender src)', """
        guardOp «P.check(-> sender src)» 1
          comStmt «P.check(-> sender src)» 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «check(-> sender src)» 1
              comKind «check» 1
              comParam «-> sender src» 1
                redirect «-> sender src» 1
                  senderSpec «src» 1
                    fldOrIndexExpr «src» 1
                      var «src» 1
                        nameexpr «src» 1
    """),
    ('P.check', """
        guardOp «P.check » 1
          comStmt «P.check » 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «check » 1
              comKind «check» 1
    """),
    ('P.check(getcall)', """
        guardOp «P.check(getcall)» 1
          comStmt «P.check(getcall)» 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «check(getcall)» 1
              comKind «check» 1
              comParam «getcall» 1
                comOp «getcall» 1
                  comKind «getcall» 1
    """),
    ('P.receive(x) -> value rcv', """
        guardOp «P.receive(x) -> value rcv » 1
          comStmt «P.receive(x) -> value rcv » 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «receive(x) -> value rcv » 1
              comKind «receive» 1
              comParam «x» 1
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
              redirect «value rcv » 1
                value «rcv » 1
                  fldOrIndexExpr «rcv » 1
                    var «rcv» 1
                      nameexpr «rcv» 1
    """),
    ('P.receive(x) -> value r.f[1] sender s[0]', """
        guardOp «P.receive(x) -> value r.f[1] sender s[0]» 1
          comStmt «P.receive(x) -> value r.f[1] sender s[0]» 1
            port «P» 1
              fldOrIndexExpr «P» 1
                var «P» 1
                  nameexpr «P» 1
            comOp «receive(x) -> value r.f[1] sender s[0]» 1
              comKind «receive» 1
              comParam «x» 1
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
              redirect «value r.f[1] sender s[0]» 1
                value «r.f[1]» 1
                  fldOrIndexExpr «r.f[1]» 1
                    var «r» 1
                      nameexpr «r» 1
                    fldname «f» 1
                    funpararrind «1» 1
                      ladder×28 «1» 1
                        nbexpr «1» 1
                senderSpec «s[0]» 1
                  fldOrIndexExpr «s[0]» 1
                    var «s» 1
                      nameexpr «s» 1
                    funpararrind «0» 1
                      ladder×28 «0» 1
                        nbexpr «0» 1
    """),
]))
def test_receiving_operations(text, tree):
    # Every last part is optional, so the nodes that end with it run on over the blank to "{".
    assert shape_of(GUARD % text, "guardOp") == expect(tree)


def test_a_receiving_statement_gives_the_same_operation():
    guard = shape_of(GUARD % "P.receive(x) -> value v", "comOp")
    statement = shape_of(ONE_LINE_BLOCK % "P.receive(x) -> value v ;", "comOp")
    assert statement == guard


@pytest.mark.parametrize("text, tree", table([
    ('alt { [] t.timeout { f() } }', """
        altConstruct «{ [] t.timeout { f() } }» 2
          altBody «[] t.timeout { f() } » 2
            altStatement «[] t.timeout { f() }» 2
              cond «[]» 2
              guardOp «t.timeout» 2
                dotOpCall «t.timeout» 2
                  fldOrIndexExpr «t» 2
                    var «t» 2
                      nameexpr «t» 2
                  dotOp «timeout» 2
              action «{ f() }» 2
                cmpndstmt «f() » 2
                  exprstmt «f()» 2
                    funcexpr «f()» 2
                      funOrArray «f» 2
                        fldOrIndexExpr «f» 2
                          var «f» 2
                            nameexpr «f» 2
                      funpararrinds «»
    """),
    ('alt {[] as1()}', """
        altConstruct «{[] as1()}» 2
          altBody «[] as1()» 2
            altStatement «[] as1()» 2
              cond «[]» 2
              altstepCalExp «as1()» 2
                funcexpr «as1()» 2
                  funOrArray «as1» 2
                    fldOrIndexExpr «as1» 2
                      var «as1» 2
                        nameexpr «as1» 2
                  funpararrinds «»
    """),
    ('alt {[x > 0] p.receive(m) {} [else] {stop}}', """
        altConstruct «{[x > 0] p.receive(m) {} [else] {stop}}» 2
          altBody «[x > 0] p.receive(m) {} [else] {stop}» 2
            altStatement «[x > 0] p.receive(m) {}» 2
              cond «[x > 0]» 2
                ladder×10 «x > 0» 2
                  binoptn «x > 0» 2
                    operand1 «x » 2
                      ladder×16 «x » 2
                        dotOpCall «x » 2
                          fldOrIndexExpr «x » 2
                            var «x» 2
                              nameexpr «x» 2
                    binoptr «>» 2
                    operand2 «0» 2
                      ladder×16 «0» 2
                        nbexpr «0» 2
              guardOp «p.receive(m) » 2
                comStmt «p.receive(m) » 2
                  port «p» 2
                    fldOrIndexExpr «p» 2
                      var «p» 2
                        nameexpr «p» 2
                  comOp «receive(m) » 2
                    comKind «receive» 2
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
              action «{}» 2
                cmpndstmt «»
            elsepart «{stop}» 2
              cmpndstmt «stop» 2
                dotOpCall «stop» 2
                  dotOp «stop» 2
    """),
    ('alt {[else] {f()} [] t.timeout {} [else] {}}', """
        altConstruct «{[else] {f()} [] t.timeout {} [else] {}}» 2
          altBody «[else] {f()} [] t.timeout {} [else] {}» 2
            elsepart «{f()}» 2
              cmpndstmt «f()» 2
                exprstmt «f()» 2
                  funcexpr «f()» 2
                    funOrArray «f» 2
                      fldOrIndexExpr «f» 2
                        var «f» 2
                          nameexpr «f» 2
                    funpararrinds «»
            altStatement «[] t.timeout {}» 2
              cond «[]» 2
              guardOp «t.timeout» 2
                dotOpCall «t.timeout» 2
                  fldOrIndexExpr «t» 2
                    var «t» 2
                      nameexpr «t» 2
                  dotOp «timeout» 2
              action «{}» 2
                cmpndstmt «»
            elsepart «{}» 2
              cmpndstmt «»
    """),
    ('alt {}', """
        altConstruct «{}» 2
          altBody «» 2
    """),
    ('alt {[] as1() {g()}}', """
        altConstruct «{[] as1() {g()}}» 2
          altBody «[] as1() {g()}» 2
            altStatement «[] as1() {g()}» 2
              cond «[]» 2
              altstepCalExp «as1()» 2
                funcexpr «as1()» 2
                  funOrArray «as1» 2
                    fldOrIndexExpr «as1» 2
                      var «as1» 2
                        nameexpr «as1» 2
                  funpararrinds «»
              action «{g()}» 2
                cmpndstmt «g()» 2
                  exprstmt «g()» 2
                    funcexpr «g()» 2
                      funOrArray «g» 2
                        fldOrIndexExpr «g» 2
                          var «g» 2
                            nameexpr «g» 2
                      funpararrinds «»
    """),
    ('alt {[] as1();\n [] as2()\n}', """
        altConstruct «{[] as1();\\n [] as2()\\n}» 2
          altBody «[] as1();\\n [] as2()\\n» 2
            altStatement «[] as1()» 2
              cond «[]» 2
              altstepCalExp «as1()» 2
                funcexpr «as1()» 2
                  funOrArray «as1» 2
                    fldOrIndexExpr «as1» 2
                      var «as1» 2
                        nameexpr «as1» 2
                  funpararrinds «»
            altStatement «[] as2()\\n» 3
              cond «[]» 3
              altstepCalExp «as2()» 3
                funcexpr «as2()» 3
                  funOrArray «as2» 3
                    fldOrIndexExpr «as2» 3
                      var «as2» 3
                        nameexpr «as2» 3
                  funpararrinds «»
    """),
    ('alt {[] c.done {} [] any component.killed {}}', """
        altConstruct «{[] c.done {} [] any component.killed {}}» 2
          altBody «[] c.done {} [] any component.killed {}» 2
            altStatement «[] c.done {}» 2
              cond «[]» 2
              guardOp «c.done» 2
                DoneOrkilledStmt «c.done» 2
                  fldOrIndexExpr «c» 2
                    var «c» 2
                      nameexpr «c» 2
                  opname «done» 2
              action «{}» 2
                cmpndstmt «»
            altStatement «[] any component.killed {}» 2
              cond «[]» 2
              guardOp «any component.killed» 2
                DoneOrkilledStmt «any component.killed» 2
                  anyComponent «component» 2
                  opname «killed» 2
              action «{}» 2
                cmpndstmt «»
    """),
    ('alt {[] m.as1(1) {} }', """
        altConstruct «{[] m.as1(1) {} }» 2
          altBody «[] m.as1(1) {} » 2
            altStatement «[] m.as1(1) {}» 2
              cond «[]» 2
              altstepCalExp «m.as1(1)» 2
                funcexpr «m.as1(1)» 2
                  funOrArray «m.as1» 2
                    fldOrIndexExpr «m.as1» 2
                      var «m» 2
                        nameexpr «m» 2
                      fldname «as1» 2
                  funpararrinds «1» 2
                    funpararrind «1» 2
                      ladder×28 «1» 2
                        nbexpr «1» 2
              action «{}» 2
                cmpndstmt «»
    """),
    ('interleave {[] p.receive(m) {f()} [] t.timeout {g()}}', """
        interleavedConstruct «{[] p.receive(m) {f()} [] t.timeout {g()}}» 2
          interleavedGuardElement «[] p.receive(m) {f()}» 2
            guardOp «p.receive(m) » 2
              comStmt «p.receive(m) » 2
                port «p» 2
                  fldOrIndexExpr «p» 2
                    var «p» 2
                      nameexpr «p» 2
                comOp «receive(m) » 2
                  comKind «receive» 2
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
            action «{f()}» 2
              cmpndstmt «f()» 2
                exprstmt «f()» 2
                  funcexpr «f()» 2
                    funOrArray «f» 2
                      fldOrIndexExpr «f» 2
                        var «f» 2
                          nameexpr «f» 2
                    funpararrinds «»
          interleavedGuardElement «[] t.timeout {g()}» 2
            guardOp «t.timeout» 2
              dotOpCall «t.timeout» 2
                fldOrIndexExpr «t» 2
                  var «t» 2
                    nameexpr «t» 2
                dotOp «timeout» 2
            action «{g()}» 2
              cmpndstmt «g()» 2
                exprstmt «g()» 2
                  funcexpr «g()» 2
                    funOrArray «g» 2
                      fldOrIndexExpr «g» 2
                        var «g» 2
                          nameexpr «g» 2
                    funpararrinds «»
    """),
]))
def test_alt_statements(text, tree):
    assert shape_below(BLOCK % text, "cmpndstmt") == expect(tree)


def test_an_altstep_invocation_without_block_runs_on_to_the_next_branch():
    text = "module M { function f() {\nalt {\n[] as1()\n[] b() {} } } }"
    assert shape_of(text, "altStatement") == expect("""
        altStatement «[] as1()\\n» 3
          cond «[]» 3
          altstepCalExp «as1()» 3
            funcexpr «as1()» 3
              funOrArray «as1» 3
                fldOrIndexExpr «as1» 3
                  var «as1» 3
                    nameexpr «as1» 3
              funpararrinds «»
    """)


@pytest.mark.parametrize("text, after", [
    # Interleave: at least one branch, empty brackets, a block after the guard operation.
    ("interleave { }", "{"),
    ("interleave { [x > 1] T.timeout { } }", "["),
    ("interleave { [] T.timeout }", "timeout"),
    # A timer reference takes indices, no fields, and no "all".
    ("all timer.timeout;", "."),
    ("rec.t.timeout;", "."),
    # Alt branches: a guard operation needs its block; "[else]" needs one too.
    ("alt {[] t.timeout}", "timeout"),
    ("alt {[] t.timeout {} [else]}", "]"),
    ("alt {[else] f()}", "]"),
    ("alt {[] f() g() }", ")"),
    ("alt {[] done {}}", "]"),
    ("alt {[] P.send(m) {}}", "."),
    # The port of a guard: a name with indices, or "any port".
    ("alt {[] all port.receive {}}", "all"),
    ("alt {[] rec.p.receive {}}", "."),
    # Redirects: no value redirect for getcall, no param redirect for receive, no mixed or
    # empty parameter lists.
    ("alt {[] P.getcall -> value res {}}", "->"),
    ("alt {[] P.receive -> param(a := b) {}}", "->"),
    ("alt {[] P.getreply -> param(a := p1, x) {}}", "x"),
    ("alt {[] P.getreply -> param() {}}", "("),
    # catch names its signature first; check takes no trigger and no bare arrow.
    ("alt {[] P.catch(timeout) {}}", "("),
    ("alt {[] P.catch(S) {}}", "S"),
    ("alt {[] P.check(trigger(x)) {}}", "("),
    ("alt {[] P.check(from Peer ->) {}}", "->"),
])
def test_behaviour_syntax_errors(text, after):
    assert fails(ONE_LINE_BLOCK % text) == ":1: syntax error after '%s'\n" % after
