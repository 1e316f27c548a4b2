"""Type definitions (record, set, union, record of, set of, enumerated, nested types, port and
component types), subtypes with their constraints, and the control part.

Definitions stand on line 2 of a module whose "}" is on line 3, and the shape is that of the
module's `cmpnddecl` children; the control part is shown with its whole module. See shape.py for
the notation.
"""
import pytest

from shape import expect, fails, shape_below, shape_of, table

MODULE = "module M {\n%s\n}"


def definitions(text):
    return shape_below(MODULE % text, "cmpnddecl")


@pytest.mark.parametrize("text, tree", table([
    ('type record R { integer a, boolean b optional };', """
        typedecl «record R { integer a, boolean b optional }» 2
          typename «R» 2
          structtype «integer a, boolean b optional» 2
            flddef «integer a» 2
              fldtype «integer » 2
                typename «integer» 2
              fldname «a» 2
            flddef «boolean b optional» 2
              fldtype «boolean » 2
                typename «boolean» 2
              fldname «b» 2
              fieldOption «optional» 2
    """),
    ('type record R {}', """
        typedecl «record R {}\\n» 2
          typename «R» 2
          structtype «»
    """),
    ('type set S (integer p) { integer a }', """
        typedecl «set S (integer p) { integer a }\\n» 2
          typename «S» 2
          fpardecl «integer p» 2
            fpar «integer p» 2
              paramtype «integer » 2
                typename «integer» 2
              paramname «p» 2
          setType «integer a » 2
            flddef «integer a » 2
              fldtype «integer » 2
                typename «integer» 2
              fldname «a» 2
    """),
    ('type union U { integer i, charstring s }', """
        typedecl «union U { integer i, charstring s }\\n» 2
          typename «U» 2
          chcetype «integer i, charstring s » 2
            flddef «integer i» 2
              fldtype «integer » 2
                typename «integer» 2
              fldname «i» 2
            flddef «charstring s » 2
              fldtype «charstring » 2
                typename «charstring» 2
              fldname «s» 2
    """),
    ('type record R { record { integer x } inner, union { boolean b } u }', """
        typedecl «record R { record { integer x } inner, union { boolean b } u }\\n» 2
          typename «R» 2
          structtype «record { integer x } inner, union { boolean b } u » 2
            flddef «record { integer x } inner» 2
              fldtype «record { integer x }» 2
                embeddedTypeDef «record { integer x }» 2
                  structtype «integer x » 2
                    flddef «integer x » 2
                      fldtype «integer » 2
                        typename «integer» 2
                      fldname «x» 2
              fldname «inner» 2
            flddef «union { boolean b } u » 2
              fldtype «union { boolean b }» 2
                embeddedTypeDef «union { boolean b }» 2
                  chcetype «boolean b » 2
                    flddef «boolean b » 2
                      fldtype «boolean » 2
                        typename «boolean» 2
                      fldname «b» 2
              fldname «u» 2
    """),
    ('type record of integer L;', """
        typedecl «record of integer L» 2
          gnrtrtype «record of integer L» 2
            gnrtrname «record» 2
            gnrtrparam «integer L» 2
              paramtype «integer » 2
                typename «integer» 2
              typename «L» 2
    """),
    ('type set length(5) of charstring S;', """
        typedecl «set length(5) of charstring S» 2
          gnrtrtype «set length(5) of charstring S» 2
            gnrtrname «set» 2
            sizeconstr «(5)» 2
              constraint «5» 2
                operand1 «5» 2
                  ladder×28 «5» 2
                    nbexpr «5» 2
            gnrtrparam «charstring S» 2
              paramtype «charstring » 2
                typename «charstring» 2
              typename «S» 2
    """),
    ('type record R { record of integer list }', """
        typedecl «record R { record of integer list }\\n» 2
          typename «R» 2
          structtype «record of integer list » 2
            flddef «record of integer list » 2
              fldtype «record of integer » 2
                embeddedTypeDef «record of integer » 2
                  gnrtrtype «record of integer » 2
                    gnrtrname «record» 2
                    gnrtrparam «integer » 2
                      paramtype «integer » 2
                        typename «integer» 2
              fldname «list» 2
    """),
    ('type enumerated E { a, b(2) }', """
        typedecl «enumerated E { a, b(2) }\\n» 2
          typename «E» 2
          literalsdecl «{ a, b(2) }» 2
            literaldecl «a» 2
              literalname «a» 2
            literaldecl «b(2)» 2
              literalname «b» 2
              literalValue «2» 2
                ladder×28 «2» 2
                  nbexpr «2» 2
    """),
    ('type enumerated E { a , b }', """
        typedecl «enumerated E { a , b }\\n» 2
          typename «E» 2
          literalsdecl «{ a , b }» 2
            literaldecl «a » 2
              literalname «a» 2
            literaldecl «b » 2
              literalname «b» 2
    """),
    ('type record R { enumerated { x, y } e }', """
        typedecl «record R { enumerated { x, y } e }\\n» 2
          typename «R» 2
          structtype «enumerated { x, y } e » 2
            flddef «enumerated { x, y } e » 2
              fldtype «enumerated { x, y }» 2
                embeddedTypeDef «enumerated { x, y }» 2
                  enumType «enumerated { x, y }» 2
                    literalsdecl «{ x, y }» 2
                      literaldecl «x» 2
                        literalname «x» 2
                      literaldecl «y » 2
                        literalname «y» 2
              fldname «e» 2
    """),
    ('type record R { integer a[2] (1 .. 5, 7) length(3) optional, M.T(1) b }', """
        typedecl «record R { integer a[2] (1 .. 5, 7) length(3) optional, M.T(1) b }\\n» 2
          typename «R» 2
          structtype «integer a[2] (1 .. 5, 7) length(3) optional, M.T(1) b » 2
            flddef «integer a[2] (1 .. 5, 7) length(3) optional» 2
              fldtype «integer » 2
                typename «integer» 2
              fldname «a» 2
              inlineArrayBounds «[2]» 2
                ladder×28 «2» 2
                  nbexpr «2» 2
              constraints «1 .. 5, 7» 2
                constraint «1 .. 5» 2
                  operand1 «1 » 2
                    ladder×25 «1 » 2
                      ladder×3 «1» 2
                        nbexpr «1» 2
                  cnstrntop «..» 2
                  operand2 «5» 2
                    ladder×28 «5» 2
                      nbexpr «5» 2
                constraint «7» 2
                  operand1 «7» 2
                    ladder×28 «7» 2
                      nbexpr «7» 2
              sizeconstr «(3)» 2
                constraint «3» 2
                  operand1 «3» 2
                    ladder×28 «3» 2
                      nbexpr «3» 2
              fieldOption «optional» 2
            flddef «M.T(1) b » 2
              fldtype «M.T(1)» 2
                globalModuleId «M» 2
                typename «T» 2
                typeParList «1» 2
                  ladder×28 «1» 2
                    nbexpr «1» 2
              fldname «b» 2
    """),
    ('type union U { charstring c length(1 .. 3), set { integer a } s }', """
        typedecl «union U { charstring c length(1 .. 3), set { integer a } s }\\n» 2
          typename «U» 2
          chcetype «charstring c length(1 .. 3), set { integer a } s » 2
            flddef «charstring c length(1 .. 3)» 2
              fldtype «charstring » 2
                typename «charstring» 2
              fldname «c» 2
              sizeconstr «(1 .. 3)» 2
                constraint «1 .. 3» 2
                  operand1 «1 » 2
                    ladder×25 «1 » 2
                      ladder×3 «1» 2
                        nbexpr «1» 2
                  cnstrntop «..» 2
                  operand2 «3» 2
                    ladder×28 «3» 2
                      nbexpr «3» 2
            flddef «set { integer a } s » 2
              fldtype «set { integer a }» 2
                embeddedTypeDef «set { integer a }» 2
                  setType «integer a » 2
                    flddef «integer a » 2
                      fldtype «integer » 2
                        typename «integer» 2
                      fldname «a» 2
              fldname «s» 2
    """),
    ('type record of record { integer a } L (1, 2) length(2);', """
        typedecl «record of record { integer a } L (1, 2) length(2)» 2
          gnrtrtype «record of record { integer a } L (1, 2) length(2)» 2
            gnrtrname «record» 2
            gnrtrparam «record { integer a } L (1, 2) length(2)» 2
              paramtype «record { integer a }» 2
                embeddedTypeDef «record { integer a }» 2
                  structtype «integer a » 2
                    flddef «integer a » 2
                      fldtype «integer » 2
                        typename «integer» 2
                      fldname «a» 2
              typename «L» 2
              constraints «1, 2» 2
                constraint «1» 2
                  operand1 «1» 2
                    ladder×28 «1» 2
                      nbexpr «1» 2
                constraint «2» 2
                  operand1 «2» 2
                    ladder×28 «2» 2
                      nbexpr «2» 2
              sizeconstr «(2)» 2
                constraint «2» 2
                  operand1 «2» 2
                    ladder×28 «2» 2
                      nbexpr «2» 2
    """),
    ('type set of set length(2) of integer S;', """
        typedecl «set of set length(2) of integer S» 2
          gnrtrtype «set of set length(2) of integer S» 2
            gnrtrname «set» 2
            gnrtrparam «set length(2) of integer S» 2
              paramtype «set length(2) of integer » 2
                embeddedTypeDef «set length(2) of integer » 2
                  gnrtrtype «set length(2) of integer » 2
                    gnrtrname «set» 2
                    sizeconstr «(2)» 2
                      constraint «2» 2
                        operand1 «2» 2
                          ladder×28 «2» 2
                            nbexpr «2» 2
                    gnrtrparam «integer » 2
                      paramtype «integer » 2
                        typename «integer» 2
              typename «S» 2
    """),
]))
def test_structured_list_and_enumerated_types(text, tree):
    assert definitions(text) == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('type port P message { in integer, octetstring; out all }', """
        typedecl «port P message { in integer, octetstring; out all }\\n» 2
          typename «P» 2
          portType «message { in integer, octetstring; out all }» 2
            portContainList «in integer, octetstring» 2
              direction «in» 2
              listInPort «integer, octetstring» 2
                typeOrSignature «integer» 2
                  fldOrIndexExpr «integer» 2
                    var «integer» 2
                      nameexpr «integer» 2
                typeOrSignature «octetstring» 2
                  fldOrIndexExpr «octetstring» 2
                    var «octetstring» 2
                      nameexpr «octetstring» 2
            portContainList «out all» 2
              direction «out» 2
              all «all» 2
    """),
    ('type port Q procedure { inout S1, S2 }', """
        typedecl «port Q procedure { inout S1, S2 }\\n» 2
          typename «Q» 2
          portType «procedure { inout S1, S2 }» 2
            portContainList «inout S1, S2 » 2
              direction «inout» 2
              listInPort «S1, S2 » 2
                typeOrSignature «S1» 2
                  fldOrIndexExpr «S1» 2
                    var «S1» 2
                      nameexpr «S1» 2
                typeOrSignature «S2 » 2
                  fldOrIndexExpr «S2 » 2
                    var «S2» 2
                      nameexpr «S2» 2
    """),
    ('type port R mixed { in integer }', """
        typedecl «port R mixed { in integer }\\n» 2
          typename «R» 2
          portType «mixed { in integer }» 2
            portContainList «in integer » 2
              direction «in» 2
              listInPort «integer » 2
                typeOrSignature «integer » 2
                  fldOrIndexExpr «integer » 2
                    var «integer» 2
                      nameexpr «integer» 2
    """),
    ('type port R message { in integer out boolean }', """
        typedecl «port R message { in integer out boolean }\\n» 2
          typename «R» 2
          portType «message { in integer out boolean }» 2
            portContainList «in integer » 2
              direction «in» 2
              listInPort «integer » 2
                typeOrSignature «integer » 2
                  fldOrIndexExpr «integer » 2
                    var «integer» 2
                      nameexpr «integer» 2
            portContainList «out boolean » 2
              direction «out» 2
              listInPort «boolean » 2
                typeOrSignature «boolean » 2
                  fldOrIndexExpr «boolean » 2
                    var «boolean» 2
                      nameexpr «boolean» 2
    """),
    ('type port R message { inout T(1), M.S; }', """
        typedecl «port R message { inout T(1), M.S; }\\n» 2
          typename «R» 2
          portType «message { inout T(1), M.S; }» 2
            portContainList «inout T(1), M.S» 2
              direction «inout» 2
              listInPort «T(1), M.S» 2
                typeOrSignature «T(1)» 2
                  fldOrIndexExpr «T» 2
                    var «T» 2
                      nameexpr «T» 2
                  typeParList «1» 2
                    ladder×28 «1» 2
                      nbexpr «1» 2
                typeOrSignature «M.S» 2
                  fldOrIndexExpr «M.S» 2
                    var «M» 2
                      nameexpr «M» 2
                    fldname «S» 2
    """),
    ('type component PTC extends Base1, M.Base2 { port P p1, p2[4]; var integer v := 0; timer t1, t2 := 1.0; const integer c := 5; }', """
        typedecl «component PTC extends Base1, M.Base2 { port P p1, p2[4]; var integer v := 0; timer t1, t2 := 1.0; const integer c := 5; }\\n» 2
          typename «PTC» 2
          componentType «extends Base1, M.Base2 { port P p1, p2[4]; var integer v := 0; timer t1, t2 := 1.0; const integer c := 5; }» 2
            extCompType «Base1» 2
              typename «Base1» 2
            extCompType «M.Base2» 2
              globalModuleId «M» 2
              typename «Base2» 2
            componentDefList «port P p1, p2[4]; var integer v := 0; timer t1, t2 := 1.0; const integer c := 5;» 2
              portDecl «P p1, p2[4]» 2
                typename «P» 2
                portElement «p1» 2
                  portId «p1» 2
                portElement «p2[4]» 2
                  portId «p2» 2
                  inlineArrayBounds «[4]» 2
                    ladder×28 «4» 2
                      nbexpr «4» 2
              vardecl «integer v := 0» 2
                typename «integer» 2
                snglvardecl «v := 0» 2
                  varname «v» 2
                  dfltvalue «0» 2
                    ladder×28 «0» 2
                      nbexpr «0» 2
              timerdecl «t1» 2
                timername «t1» 2
              timerdecl «t2 := 1.0» 2
                timername «t2» 2
                timerval «1.0» 2
                  ladder×28 «1.0» 2
                    nbexpr «1.0» 2
              synonymdecl «integer c := 5» 2
                typename «integer» 2
                snglsynonymdecl «c := 5» 2
                  synonymname «c» 2
                  synonymval «5» 2
                    ladder×28 «5» 2
                      nbexpr «5» 2
    """),
    ('type component E {}', """
        typedecl «component E {}\\n» 2
          typename «E» 2
          componentType «{}» 2
    """),
    ('type component E { timer t }', """
        typedecl «component E { timer t }\\n» 2
          typename «E» 2
          componentType «{ timer t }» 2
            componentDefList «timer t » 2
              timerdecl «t » 2
                timername «t» 2
    """),
    ('type component E { var template (omit) T t := ?; var T(1) x, y; port M.P p }', """
        typedecl «component E { var template (omit) T t := ?; var T(1) x, y; port M.P p }\\n» 2
          typename «E» 2
          componentType «{ var template (omit) T t := ?; var T(1) x, y; port M.P p }» 2
            componentDefList «var template (omit) T t := ?; var T(1) x, y; port M.P p » 2
              templateVariableDecl «(omit) T t := ?» 2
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
              vardecl «T(1) x, y» 2
                typename «T» 2
                typeParList «1» 2
                  ladder×28 «1» 2
                    nbexpr «1» 2
                snglvardecl «x» 2
                  varname «x» 2
                snglvardecl «y» 2
                  varname «y» 2
              portDecl «M.P p » 2
                globalModuleId «M» 2
                typename «P» 2
                portElement «p » 2
                  portId «p» 2
    """),
]))
def test_port_and_component_types(text, tree):
    assert definitions(text) == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('type integer Small (0..9, 100);', """
        syntypedecl «integer Small (0..9, 100)» 2
          typename «integer» 2
          syntypename «Small» 2
            typename «Small» 2
          constraints «0..9, 100» 2
            constraint «0..9» 2
              operand1 «0» 2
                ladder×28 «0» 2
                  nbexpr «0» 2
              cnstrntop «..» 2
              operand2 «9» 2
                ladder×28 «9» 2
                  nbexpr «9» 2
            constraint «100» 2
              operand1 «100» 2
                ladder×28 «100» 2
                  nbexpr «100» 2
    """),
    ('type integer Small (0 .. 9);', """
        syntypedecl «integer Small (0 .. 9)» 2
          typename «integer» 2
          syntypename «Small» 2
            typename «Small» 2
          constraints «0 .. 9» 2
            constraint «0 .. 9» 2
              operand1 «0 » 2
                ladder×25 «0 » 2
                  ladder×3 «0» 2
                    nbexpr «0» 2
              cnstrntop «..» 2
              operand2 «9» 2
                ladder×28 «9» 2
                  nbexpr «9» 2
    """),
    ('type charstring Digits length(1..8);', """
        syntypedecl «charstring Digits length(1..8)» 2
          typename «charstring» 2
          syntypename «Digits» 2
            typename «Digits» 2
          sizeconstr «(1..8)» 2
            constraint «1..8» 2
              operand1 «1» 2
                ladder×28 «1» 2
                  nbexpr «1» 2
              cnstrntop «..» 2
              operand2 «8» 2
                ladder×28 «8» 2
                  nbexpr «8» 2
    """),
    ('type charstring Hex (pattern "[0-9A-F]*");', """
        syntypedecl «charstring Hex (pattern "[0-9A-F]*")» 2
          typename «charstring» 2
          syntypename «Hex» 2
            typename «Hex» 2
          constraints «pattern "[0-9A-F]*"» 2
            constraint «pattern "[0-9A-F]*"» 2
              cnstrntop «pattern» 2
              operand1 «"[0-9A-F]*"» 2
                string «"[0-9A-F]*"» 2
    """),
    ('type integer Arr[3];', """
        syntypedecl «integer Arr[3]» 2
          typename «integer» 2
          syntypename «Arr» 2
            typename «Arr» 2
          inlineArrayBounds «[3]» 2
            ladder×28 «3» 2
              nbexpr «3» 2
    """),
    ('type M.T(1) Sub[2][3] (x) length(4) with { encode "e" }', """
        syntypedecl «M.T(1) Sub[2][3] (x) length(4) with { encode "e" }» 2
          globalModuleId «M» 2
          typename «T» 2
          typeParList «1» 2
            ladder×28 «1» 2
              nbexpr «1» 2
          syntypename «Sub» 2
            typename «Sub» 2
          inlineArrayBounds «[2][3]» 2
            ladder×28 «2» 2
              nbexpr «2» 2
            ladder×28 «3» 2
              nbexpr «3» 2
          constraints «x» 2
            constraint «x» 2
              operand1 «x» 2
                ladder×28 «x» 2
                  dotOpCall «x» 2
                    fldOrIndexExpr «x» 2
                      var «x» 2
                        nameexpr «x» 2
          sizeconstr «(4)» 2
            constraint «4» 2
              operand1 «4» 2
                ladder×28 «4» 2
                  nbexpr «4» 2
          withStatement «{ encode "e" }» 2
            singleWithAttrib «encode "e"» 2
              attrib «encode» 2
              override «»
              string «"e"» 2
    """),
]))
def test_subtypes(text, tree):
    assert definitions(text) == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('module M {\ncontrol {\nexecute(tc1());\nexecute(tc2())\n}\n}', """
        controlPart «{\\nexecute(tc1());\\nexecute(tc2())\\n}\\n» 2
          cmpndstmt «execute(tc1());\\nexecute(tc2())\\n» 3
            exprstmt «execute(tc1())» 3
              testCaseInvocExp «(tc1())» 3
                testcaseId «tc1» 3
                  fldOrIndexExpr «tc1» 3
                    var «tc1» 3
                      nameexpr «tc1» 3
            exprstmt «execute(tc2())» 4
              testCaseInvocExp «(tc2())» 4
                testcaseId «tc2» 4
                  fldOrIndexExpr «tc2» 4
                    var «tc2» 4
                      nameexpr «tc2» 4
    """),
    ('module M { control {}; }', """
        controlPart «{};» 1
    """),
    ('module M { control { var integer i := 0; i := f(); log(i); timer t; t.start(1.0); t.timeout; } with { extension "x" }; }', """
        controlPart «{ var integer i := 0; i := f(); log(i); timer t; t.start(1.0); t.timeout; } with { extension "x" };» 1
          cmpndstmt «var integer i := 0; i := f(); log(i); timer t; t.start(1.0); t.timeout;» 1
            declarationStatement «integer i := 0» 1
              vardecl «integer i := 0» 1
                typename «integer» 1
                snglvardecl «i := 0» 1
                  varname «i» 1
                  dfltvalue «0» 1
                    ladder×28 «0» 1
                      nbexpr «0» 1
            asgnstmt «i := f()» 1
              var «i » 1
                fldOrIndexExpr «i » 1
                  var «i» 1
                    nameexpr «i» 1
              templateBody «f()» 1
                templateConstr «f()» 1
                  constraints «f()» 1
                    constraint «f()» 1
                      operand1 «f()» 1
                        ladder×28 «f()» 1
                          dotOpCall «f()» 1
                            fldOrIndexExpr «f()» 1
                              var «f()» 1
                                funcexpr «f()» 1
                                  funOrArray «f» 1
                                    fldOrIndexExpr «f» 1
                                      var «f» 1
                                        nameexpr «f» 1
                                  funpararrinds «»
            logStatmt «(i)» 1
              templateActualPar «i» 1
                templateBody «i» 1
                  templateConstr «i» 1
                    constraints «i» 1
                      constraint «i» 1
                        operand1 «i» 1
                          ladder×28 «i» 1
                            dotOpCall «i» 1
                              fldOrIndexExpr «i» 1
                                var «i» 1
                                  nameexpr «i» 1
            declarationStatement «t» 1
              timerdecl «t» 1
                timername «t» 1
            dotOpCall «t.start(1.0)» 1
              fldOrIndexExpr «t» 1
                var «t» 1
                  nameexpr «t» 1
              dotOp «start» 1
              ladder×28 «1.0» 1
                nbexpr «1.0» 1
            dotOpCall «t.timeout» 1
              fldOrIndexExpr «t» 1
                var «t» 1
                  nameexpr «t» 1
              dotOp «timeout» 1
          withStatement «{ extension "x" }» 1
            singleWithAttrib «extension "x"» 1
              attrib «extension» 1
              override «»
              string «"x"» 1
    """),
    ('module M { control { execute(tc()) } }', """
        controlPart «{ execute(tc()) } » 1
          cmpndstmt «execute(tc()) » 1
            exprstmt «execute(tc())» 1
              testCaseInvocExp «(tc())» 1
                testcaseId «tc» 1
                  fldOrIndexExpr «tc» 1
                    var «tc» 1
                      nameexpr «tc» 1
    """),
]))
def test_control_part(text, tree):
    assert shape_of(text, "controlPart") == expect(tree)


@pytest.mark.parametrize("text, after", [
    ("type union U {}", "{"),
    ("type enumerated E {}", "{"),
    ("type record R () {}", "("),
    ("type record R { integer a, }", ","),
    ("type record R { integer a optional optional }", "optional"),
    ("type union U { integer a optional }", "a"),
    # Every word the grammar uses as a keyword or function name is reserved, field names too.
    ("type record R { integer replace }", "integer"),
    # A nested type has no name.
    ("type record R { record R2 { integer a } b }", "record"),
    ("type record of integer;", "integer"),
    ("type set of integer S length(2) (1);", ")"),
    ("type integer I ();", "("),
    ('type charstring Hex (pattern "a", "b");', '"a"'),
    # A port type has at least one direction clause, with "all" or a list.
    ("type port R message { }", "{"),
    ("type port P message { inout }", "inout"),
    ("type port P message { in all, integer }", "all"),
    # A component holds ports, variables, template variables, timers and constants only.
    ("type component C extends {}", "extends"),
    ("type component E { template integer t := 1; }", "{"),
    ("type component C { function f() {} }", "{"),
    # The control part: statements that need no port or component; it comes last.
    ("control { setverdict(pass); }", "{"),
    ("control { p.send(m); }", "."),
    ("control { connect(a:b, c:d); }", "{"),
    ("control { }; const integer c := 1;", ";"),
])
def test_type_and_control_syntax_errors(text, after):
    assert fails("module M { %s }" % text) == ":1: syntax error after '%s'\n" % after
