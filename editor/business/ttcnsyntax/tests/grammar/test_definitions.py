"""Module definitions: the module and its header, formal parameters and type references, with
attributes and modifies clauses, module parameters, functions, signatures, altsteps, external
definitions, groups and imports.

Definitions stand on line 2 of a module whose "}" is on line 3, unless a case gives the whole
module. See shape.py for the notation.
"""
import pytest

from shape import expect, fails, lines, parse, shape_below, shape_of, table

MODULE = "module M {\n%s\n}"


@pytest.mark.parametrize("text, tree", table([
    ('module M {}', """
        ROOT «module M {}»
          moduleId «M » 1
            globalModuleId «M» 1
    """),
    ('module M language "TTCN-3:2005" {}', """
        ROOT «module M language "TTCN-3:2005" {}»
          moduleId «M language "TTCN-3:2005"» 1
            globalModuleId «M» 1
            langageSpec «"TTCN-3:2005"» 1
              string «"TTCN-3:2005"» 1
    """),
    ('module M { template integer t := 1; }', """
        ROOT «module M { template integer t := 1; }»
          moduleId «M » 1
            globalModuleId «M» 1
          cmpnddecl «template integer t := 1; » 1
            templateDecl «integer t := 1» 1
              baseTemplate «integer t » 1
                typeOrSignature «integer » 1
                  fldOrIndexExpr «integer » 1
                    var «integer» 1
                      nameexpr «integer» 1
                templateId «t» 1
              templateBody «1» 1
                templateConstr «1» 1
                  constraints «1» 1
                    constraint «1» 1
                      operand1 «1» 1
                        ladder×28 «1» 1
                          nbexpr «1» 1
    """),
    ('module M { template (omit) integer t(integer p) modifies u := 1 with { encode "x" } }', """
        ROOT «module M { template (omit) integer t(integer p) modifies u := 1 with { encode "x" } }»
          moduleId «M » 1
            globalModuleId «M» 1
          cmpnddecl «template (omit) integer t(integer p) modifies u := 1 with { encode "x" } » 1
            templateDecl «(omit) integer t(integer p) modifies u := 1 with { encode "x" }» 1
              baseTemplate «(omit) integer t(integer p)» 1
                typeOrSignature «integer » 1
                  fldOrIndexExpr «integer » 1
                    var «integer» 1
                      nameexpr «integer» 1
                templateId «t» 1
                fpardecl «integer p» 1
                  fpar «integer p» 1
                    paramtype «integer » 1
                      typename «integer» 1
                    paramname «p» 1
              derivedDef «u » 1
                fldOrIndexExpr «u » 1
                  var «u» 1
                    nameexpr «u» 1
              templateBody «1 » 1
                templateConstr «1 » 1
                  constraints «1 » 1
                    constraint «1 » 1
                      operand1 «1 » 1
                        ladder×25 «1 » 1
                          ladder×3 «1» 1
                            nbexpr «1» 1
              withStatement «{ encode "x" }» 1
                singleWithAttrib «encode "x"» 1
                  attrib «encode» 1
                  override «»
                  string «"x"» 1
    """),
    ('module M { const integer a := 1 const integer b := 2; } with { variant "v" };', """
        ROOT «module M { const integer a := 1 const integer b := 2; } with { variant "v" };»
          moduleId «M » 1
            globalModuleId «M» 1
          cmpnddecl «const integer a := 1 const integer b := 2;» 1
            synonymdecl «integer a := 1 » 1
              typename «integer» 1
              snglsynonymdecl «a := 1 » 1
                synonymname «a» 1
                synonymval «1 » 1
                  ladder×25 «1 » 1
                    ladder×3 «1» 1
                      nbexpr «1» 1
            synonymdecl «integer b := 2» 1
              typename «integer» 1
              snglsynonymdecl «b := 2» 1
                synonymname «b» 1
                synonymval «2» 1
                  ladder×28 «2» 1
                    nbexpr «2» 1
          withStatement «{ variant "v" }» 1
            singleWithAttrib «variant "v"» 1
              attrib «variant» 1
              override «»
              string «"v"» 1
    """),
    ('module M { import from N all; control { } }', """
        ROOT «module M { import from N all; control { } }»
          moduleId «M » 1
            globalModuleId «M» 1
          cmpnddecl «import from N all; » 1
            importDecl «from N all» 1
              moduleId «N » 1
                globalModuleId «N» 1
              allWithExcepts «all» 1
          controlPart «{ } » 1
    """),
    ('module M { template (value) integer t := 1 }', """
        ROOT «module M { template (value) integer t := 1 }»
          moduleId «M » 1
            globalModuleId «M» 1
          cmpnddecl «template (value) integer t := 1 » 1
            templateDecl «(value) integer t := 1 » 1
              baseTemplate «(value) integer t » 1
                typeOrSignature «integer » 1
                  fldOrIndexExpr «integer » 1
                    var «integer» 1
                      nameexpr «integer» 1
                templateId «t» 1
              templateBody «1 » 1
                templateConstr «1 » 1
                  constraints «1 » 1
                    constraint «1 » 1
                      operand1 «1 » 1
                        ladder×25 «1 » 1
                          ladder×3 «1» 1
                            nbexpr «1» 1
    """),
    ('// x\nmodule __MODULE__ { modulepar integer p := 1; const integer c := 1; }\n', """
        ROOT «module __MODULE__ { modulepar integer p := 1; const integer c := 1; }\\n»
          moduleId «__MODULE__ » 2
            globalModuleId «__MODULE__» 2
          cmpnddecl «modulepar integer p := 1; const integer c := 1;» 2
            moduleParDecl «integer p := 1» 2
              modulePar «integer p := 1» 2
                typename «integer» 2
                moduleParList «p := 1» 2
                  moduleParId «p» 2
                  ladder×28 «1» 2
                    nbexpr «1» 2
            synonymdecl «integer c := 1» 2
              typename «integer» 2
              snglsynonymdecl «c := 1» 2
                synonymname «c» 2
                synonymval «1» 2
                  ladder×28 «1» 2
                    nbexpr «1» 2
    """),
]))
def test_modules(text, tree):
    assert lines(parse(text)) == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('(in integer a)', """
        fpardecl «in integer a» 1
          fpar «in integer a» 1
            paramway «in» 1
            paramtype «integer » 1
              typename «integer» 1
            paramname «a» 1
    """),
    ('(out template (omit) charstring b := "x")', """
        fpardecl «out template (omit) charstring b := "x"» 1
          fpar «out template (omit) charstring b := "x"» 1
            paramway «out» 1
            templateOption «template» 1
            paramtype «charstring » 1
              typename «charstring» 1
            paramname «b» 1
            ladder×28 «"x"» 1
              string «"x"» 1
    """),
    ('(inout timer t)', """
        fpardecl «inout timer t» 1
          fpar «inout timer t» 1
            paramway «inout» 1
            paramtype «timer» 1
              timer «timer» 1
            paramname «t» 1
    """),
    ('(universal charstring c)', """
        fpardecl «universal charstring c» 1
          fpar «universal charstring c» 1
            paramtype «universal charstring » 1
              typename «universal charstring» 1
            paramname «c» 1
    """),
    ('(char c)', """
        fpardecl «char c» 1
          fpar «char c» 1
            paramtype «char » 1
              typename «char» 1
            paramname «c» 1
    """),
    ('(M.T d)', """
        fpardecl «M.T d» 1
          fpar «M.T d» 1
            paramtype «M.T » 1
              globalModuleId «M» 1
              typename «T» 1
            paramname «d» 1
    """),
    ('(T(1) p)', """
        fpardecl «T(1) p» 1
          fpar «T(1) p» 1
            paramtype «T(1)» 1
              typename «T» 1
              typeParList «1» 1
                ladder×28 «1» 1
                  nbexpr «1» 1
            paramname «p» 1
    """),
    ('(template integer a, in template(value) R r := { f := 1 })', """
        fpardecl «template integer a, in template(value) R r := { f := 1 }» 1
          fpar «template integer a» 1
            templateOption «template» 1
            paramtype «integer » 1
              typename «integer» 1
            paramname «a» 1
          fpar «in template(value) R r := { f := 1 }» 1
            paramway «in» 1
            templateOption «template» 1
            paramtype «R » 1
              typename «R» 1
            paramname «r» 1
            ladder×28 «{ f := 1 }» 1
              fieldExpressionList «f := 1 » 1
                fieldExpressionSpec «f := 1 » 1
                  structOrParRef «f » 1
                    nameexpr «f» 1
                  ladder×25 «1 » 1
                    ladder×3 «1» 1
                      nbexpr «1» 1
    """),
]))
def test_formal_parameters(text, tree):
    # The parameter list of a template definition; "()" gives no node.
    assert shape_of("module M { template integer t%s := 1; }" % text, "fpardecl") == expect(tree)


@pytest.mark.parametrize("text", ["()", "( )", "(/* none */)"])
def test_an_empty_parameter_list_gives_no_node(text):
    assert shape_below("module M { template integer t%s := 1; }" % text, "baseTemplate") == expect("""
        typeOrSignature «integer » 1
          fldOrIndexExpr «integer » 1
            var «integer» 1
              nameexpr «integer» 1
        templateId «t» 1
    """)


@pytest.mark.parametrize("text, tree", table([
    ('with { encode "BER"; }', """
        withStatement «{ encode "BER"; }» 1
          singleWithAttrib «encode "BER"» 1
            attrib «encode» 1
            override «»
            string «"BER"» 1
    """),
    ('with { variant override (a) "v" }', """
        withStatement «{ variant override (a) "v" }» 1
          singleWithAttrib «variant override (a) "v"» 1
            attrib «variant» 1
            override «override» 1
            defOrFieldRefList «a» 1
              structOrParRef «a» 1
                nameexpr «a» 1
            string «"v"» 1
    """),
    ('with { display (function all, f) "d" }', """
        withStatement «{ display (function all, f) "d" }» 1
          singleWithAttrib «display (function all, f) "d"» 1
            attrib «display» 1
            override «»
            defOrFieldRefList «function all, f» 1
              allRef «function all» 1
                allRefKind «function» 1
                allWithExcepts «all» 1
              structOrParRef «f» 1
                nameexpr «f» 1
            string «"d"» 1
    """),
    ('with { extension (type all except { x, char, universal charstring, a.b.c }) "e" }', """
        withStatement «{ extension (type all except { x, char, universal charstring, a.b.c }) "e" }» 1
          singleWithAttrib «extension (type all except { x, char, universal charstring, a.b.c }) "e"» 1
            attrib «extension» 1
            override «»
            defOrFieldRefList «type all except { x, char, universal charstring, a.b.c }» 1
              allRef «type all except { x, char, universal charstring, a.b.c }» 1
                allRefKind «type» 1
                allWithExcepts «all except { x, char, universal charstring, a.b.c }» 1
                  exceptedId «x» 1
                  exceptedId «char» 1
                  exceptedId «universal charstring» 1
                  exceptedId «a.b.c» 1
            string «"e"» 1
    """),
    ('with { encode "a" encode "b" }', """
        withStatement «{ encode "a" encode "b" }» 1
          singleWithAttrib «encode "a"» 1
            attrib «encode» 1
            override «»
            string «"a"» 1
          singleWithAttrib «encode "b"» 1
            attrib «encode» 1
            override «»
            string «"b"» 1
    """),
    ('with { }', """
        withStatement «{ }» 1
    """),
    ("with { variant ([1], b(2), group all, modulepar all) 'FF'O }", """
        withStatement «{ variant ([1], b(2), group all, modulepar all) 'FF'O }» 1
          singleWithAttrib «variant ([1], b(2), group all, modulepar all) 'FF'O» 1
            attrib «variant» 1
            override «»
            defOrFieldRefList «[1], b(2), group all, modulepar all» 1
              inlineArrayBounds «1» 1
                ladder×28 «1» 1
                  nbexpr «1» 1
              structOrParRef «b(2)» 1
                nameexpr «b» 1
                typeParList «2» 1
                  ladder×28 «2» 1
                    nbexpr «2» 1
              allRef «group all» 1
                allRefKind «group» 1
                allWithExcepts «all» 1
              allRef «modulepar all» 1
                allRefKind «modulepar» 1
                allWithExcepts «all» 1
            string «'FF'O» 1
    """),
]))
def test_with_attributes(text, tree):
    assert shape_of("module M { const integer c := 1 %s }" % text, "withStatement") == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('modulepar integer p1 := 1, p2;', """
        moduleParDecl «integer p1 := 1, p2» 2
          modulePar «integer p1 := 1, p2» 2
            typename «integer» 2
            moduleParList «p1 := 1, p2» 2
              moduleParId «p1» 2
              ladder×28 «1» 2
                nbexpr «1» 2
              moduleParId «p2» 2
    """),
    ('modulepar {\ninteger a;\nboolean b := true\n};', """
        moduleParDecl «{\\ninteger a;\\nboolean b := true\\n}» 2
          modulePar «integer a» 3
            typename «integer» 3
            moduleParList «a» 3
              moduleParId «a» 3
          modulePar «boolean b := true\\n» 4
            typename «boolean» 4
            moduleParList «b := true\\n» 4
              moduleParId «b» 4
              ladder×28 «true\\n» 4
                dotOpCall «true\\n» 4
                  fldOrIndexExpr «true\\n» 4
                    var «true» 4
                      nameexpr «true» 4
    """),
    ('modulepar { integer a; }', """
        moduleParDecl «{ integer a; }\\n» 2
          modulePar «integer a» 2
            typename «integer» 2
            moduleParList «a» 2
              moduleParId «a» 2
    """),
    ('modulepar M.T(1) p with { extension "x" }', """
        moduleParDecl «M.T(1) p with { extension "x" }» 2
          modulePar «M.T(1) p » 2
            globalModuleId «M» 2
            typename «T» 2
            typeParList «1» 2
              ladder×28 «1» 2
                nbexpr «1» 2
            moduleParList «p » 2
              moduleParId «p» 2
          withStatement «{ extension "x" }» 2
            singleWithAttrib «extension "x"» 2
              attrib «extension» 2
              override «»
              string «"x"» 2
    """),
]))
def test_module_parameters(text, tree):
    assert shape_of(MODULE % text, "moduleParDecl") == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('function f() {}', """
        functionDecl «f() {}\\n» 2
          funOrArray «f» 2
          cmpndstmt «»
    """),
    ('function f(in integer x) runs on PTC return template(omit) R {\nx := 1;\n}\n\nfunction g() {}', """
        functionDecl «f(in integer x) runs on PTC return template(omit) R {\\nx := 1;\\n}\\n\\n» 2
          funOrArray «f» 2
          fpardecl «in integer x» 2
            fpar «in integer x» 2
              paramway «in» 2
              paramtype «integer » 2
                typename «integer» 2
              paramname «x» 2
          runsOnSpec «PTC» 2
            typename «PTC» 2
          retdecl «template(omit) R » 2
            templateOption «template(omit)» 2
            typename «R» 2
          cmpndstmt «x := 1;\\n» 3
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
    ('function f() return template integer {}', """
        functionDecl «f() return template integer {}\\n» 2
          funOrArray «f» 2
          retdecl «template integer » 2
            templateOption «template » 2
            typename «integer» 2
          cmpndstmt «»
    """),
    ('function f() return template(present) integer {}', """
        functionDecl «f() return template(present) integer {}\\n» 2
          funOrArray «f» 2
          retdecl «template(present) integer » 2
            templateOption «template(present)» 2
            typename «integer» 2
          cmpndstmt «»
    """),
    ('function f() runs on M.PTC return T(1) { } with { extension "e" }', """
        functionDecl «f() runs on M.PTC return T(1) { } with { extension "e" }» 2
          funOrArray «f» 2
          runsOnSpec «M.PTC» 2
            globalModuleId «M» 2
            typename «PTC» 2
          retdecl «T(1)» 2
            typename «T» 2
            typeParList «1» 2
              ladder×28 «1» 2
                nbexpr «1» 2
          cmpndstmt «»
          withStatement «{ extension "e" }» 2
            singleWithAttrib «extension "e"» 2
              attrib «extension» 2
              override «»
              string «"e"» 2
    """),
]))
def test_functions(text, tree):
    assert shape_of(MODULE % text, "functionDecl") == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('signature S1(in integer a) return boolean exception (E1, M.E2);', """
        signatureDecl «S1(in integer a) return boolean exception (E1, M.E2)» 2
          signatureId «S1» 2
          fpardecl «in integer a» 2
            fpar «in integer a» 2
              paramway «in» 2
              paramtype «integer » 2
                typename «integer» 2
              paramname «a» 2
          retdecl «boolean » 2
            typename «boolean» 2
          typeList «E1, M.E2» 2
            type «E1» 2
              typename «E1» 2
            type «M.E2» 2
              globalModuleId «M» 2
              typename «E2» 2
    """),
    ('signature S0() exception (E1 , E2 );', """
        signatureDecl «S0() exception (E1 , E2 )» 2
          signatureId «S0» 2
          typeList «E1 , E2 » 2
            type «E1 » 2
              typename «E1» 2
            type «E2 » 2
              typename «E2» 2
    """),
    ('signature S2() noblock;', """
        signatureDecl «S2() noblock» 2
          signatureId «S2» 2
          noBlock «noblock» 2
    """),
    ('signature S3();', """
        signatureDecl «S3()» 2
          signatureId «S3» 2
    """),
    ('signature S5() return template T;', """
        signatureDecl «S5() return template T» 2
          signatureId «S5» 2
          retdecl «template T» 2
            templateOption «template » 2
            typename «T» 2
    """),
    ('altstep as1() runs on PTC { var integer i; timer t; [] t.timeout {} }', """
        altstepDecl «as1() runs on PTC { var integer i; timer t; [] t.timeout {} }\\n» 2
          altstepId «as1» 2
          runsOnSpec «PTC» 2
            typename «PTC» 2
          declarationStatement «integer i» 2
            vardecl «integer i» 2
              typename «integer» 2
              snglvardecl «i» 2
                varname «i» 2
          declarationStatement «t» 2
            timerdecl «t» 2
              timername «t» 2
          altBody «[] t.timeout {} » 2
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
    """),
    ('altstep as2() {\n}', """
        altstepDecl «as2() {\\n}\\n» 2
          altstepId «as2» 2
          altBody «» 3
    """),
    ('altstep as3(integer p) { const integer c := 1 template T t := ? [] P.receive {} [else] {} } with { extension "x" }', """
        altstepDecl «as3(integer p) { const integer c := 1 template T t := ? [] P.receive {} [else] {} } with { extension "x" }» 2
          altstepId «as3» 2
          fpardecl «integer p» 2
            fpar «integer p» 2
              paramtype «integer » 2
                typename «integer» 2
              paramname «p» 2
          declarationStatement «integer c := 1 » 2
            synonymdecl «integer c := 1 » 2
              typename «integer» 2
              snglsynonymdecl «c := 1 » 2
                synonymname «c» 2
                synonymval «1 » 2
                  ladder×25 «1 » 2
                    ladder×3 «1» 2
                      nbexpr «1» 2
          declarationStatement «T t := ? » 2
            templateDecl «T t := ? » 2
              baseTemplate «T t » 2
                typeOrSignature «T » 2
                  fldOrIndexExpr «T » 2
                    var «T» 2
                      nameexpr «T» 2
                templateId «t» 2
              templateBody «? » 2
                templateConstr «? » 2
                  constraints «? » 2
                    constraint «? » 2
                      operand1 «? » 2
                        ladder×25 «? » 2
                          ladder×3 «?» 2
                            anyValue «?» 2
          altBody «[] P.receive {} [else] {} » 2
            altStatement «[] P.receive {}» 2
              cond «[]» 2
              guardOp «P.receive » 2
                comStmt «P.receive » 2
                  port «P» 2
                    fldOrIndexExpr «P» 2
                      var «P» 2
                        nameexpr «P» 2
                  comOp «receive » 2
                    comKind «receive» 2
              action «{}» 2
                cmpndstmt «»
            elsepart «{}» 2
              cmpndstmt «»
          withStatement «{ extension "x" }» 2
            singleWithAttrib «extension "x"» 2
              attrib «extension» 2
              override «»
              string «"x"» 2
    """),
    ('external function ef(in integer x) return integer;', """
        extFunctionDecl «ef(in integer x) return integer» 2
          extFunctionId «ef» 2
          fpardecl «in integer x» 2
            fpar «in integer x» 2
              paramway «in» 2
              paramtype «integer » 2
                typename «integer» 2
              paramname «x» 2
          retdecl «integer» 2
            typename «integer» 2
    """),
    ('external function ef2();', """
        extFunctionDecl «ef2()» 2
          extFunctionId «ef2» 2
    """),
    ('external const integer ec;', """
        extConstDecl «integer ec» 2
          typename «integer» 2
          extConstId «ec» 2
    """),
    ('group G {}', """
        groupDecl «G {}\\n» 2
          groupId «G» 2
    """),
    ('group G1 { group G2 { const integer c := 1; } }', """
        groupDecl «G1 { group G2 { const integer c := 1; } }\\n» 2
          groupId «G1» 2
          cmpnddecl «group G2 { const integer c := 1; } » 2
            groupDecl «G2 { const integer c := 1; } » 2
              groupId «G2» 2
              cmpnddecl «const integer c := 1; » 2
                synonymdecl «integer c := 1» 2
                  typename «integer» 2
                  snglsynonymdecl «c := 1» 2
                    synonymname «c» 2
                    synonymval «1» 2
                      ladder×28 «1» 2
                        nbexpr «1» 2
    """),
    ('group G { import from N all; type integer I } with { encode "e" }', """
        groupDecl «G { import from N all; type integer I } with { encode "e" }» 2
          groupId «G» 2
          cmpnddecl «import from N all; type integer I » 2
            importDecl «from N all» 2
              moduleId «N » 2
                globalModuleId «N» 2
              allWithExcepts «all» 2
            syntypedecl «integer I » 2
              typename «integer» 2
              syntypename «I» 2
                typename «I» 2
          withStatement «{ encode "e" }» 2
            singleWithAttrib «encode "e"» 2
              attrib «encode» 2
              override «»
              string «"e"» 2
    """),
]))
def test_signatures_altsteps_externals_and_groups(text, tree):
    assert shape_below(MODULE % text, "cmpnddecl") == expect(tree)


@pytest.mark.parametrize("text, tree", table([
    ('import from M all;', """
        importDecl «from M all» 2
          moduleId «M » 2
            globalModuleId «M» 2
          allWithExcepts «all» 2
    """),
    ('import from M recursive {all} except {type T1, T2; template all};', """
        importDecl «from M recursive {all} except {type T1, T2; template all}» 2
          moduleId «M » 2
            globalModuleId «M» 2
          recursive «recursive» 2
          allWithExcepts «{all} except {type T1, T2; template all}» 2
            exceptsDef «type T1, T2; template all» 2
              allRefKind «type» 2
              exceptedId «T1» 2
              exceptedId «T2» 2
              allRefKind «template» 2
              all «all» 2
    """),
    ('import from M {all;', """
        importDecl «from M {all» 2
          moduleId «M » 2
            globalModuleId «M» 2
          allWithExcepts «{all» 2
    """),
    ('import from M all} except { const c };', """
        importDecl «from M all} except { const c }» 2
          moduleId «M » 2
            globalModuleId «M» 2
          allWithExcepts «all} except { const c }» 2
            exceptsDef «const c » 2
              allRefKind «const» 2
              exceptedId «c » 2
    """),
    ('import from M all except {};', """
        importDecl «from M all except {}» 2
          moduleId «M » 2
            globalModuleId «M» 2
          allWithExcepts «all except {}» 2
            exceptsDef «» 2
    """),
    ('import from M all except {\n};', """
        importDecl «from M all except {\\n}» 2
          moduleId «M » 2
            globalModuleId «M» 2
          allWithExcepts «all except {\\n}» 2
            exceptsDef «» 3
    """),
    ('import from M { type A, B; group G1 except { const all }, G2; function all except f1, f2 }', """
        importDecl «from M { type A, B; group G1 except { const all }, G2; function all except f1, f2 }\\n» 2
          moduleId «M » 2
            globalModuleId «M» 2
          importElement «type A, B» 2
            allRefKind «type» 2
            withExcepts «A, B» 2
              exceptedId «A» 2
              exceptedId «B» 2
          importElement «group G1 except { const all }, G2» 2
            allRefKind «group» 2
            withExcepts «G1 except { const all }, G2» 2
              exceptedId «G1 » 2
              exceptsDef «const all » 2
                allRefKind «const» 2
                all «all» 2
              exceptedId «G2» 2
          importElement «function all except f1, f2 » 2
            allRefKind «function» 2
            allWithExcepts «all except f1, f2 » 2
              exceptedId «f1» 2
              exceptedId «f2 » 2
    """),
    ('import from M { type all }', """
        importDecl «from M { type all }\\n» 2
          moduleId «M » 2
            globalModuleId «M» 2
          importElement «type all » 2
            allRefKind «type» 2
            allWithExcepts «all » 2
    """),
    ('import from M { type allTypes }', """
        importDecl «from M { type allTypes }\\n» 2
          moduleId «M » 2
            globalModuleId «M» 2
          importElement «type allTypes » 2
            allRefKind «type» 2
            withExcepts «allTypes » 2
              exceptedId «allTypes » 2
    """),
    ('import from M {};', """
        importDecl «from M {}» 2
          moduleId «M » 2
            globalModuleId «M» 2
    """),
    ('import from M { group G.Sub }', """
        importDecl «from M { group G.Sub }\\n» 2
          moduleId «M » 2
            globalModuleId «M» 2
          importElement «group G.Sub » 2
            allRefKind «group» 2
            withExcepts «G.Sub » 2
              exceptedId «G.Sub» 2
    """),
    ('import from M language "TTCN-3:2005" all with { extension "x" }', """
        importDecl «from M language "TTCN-3:2005" all with { extension "x" }» 2
          moduleId «M language "TTCN-3:2005"» 2
            globalModuleId «M» 2
            langageSpec «"TTCN-3:2005"» 2
              string «"TTCN-3:2005"» 2
          allWithExcepts «all » 2
          withStatement «{ extension "x" }» 2
            singleWithAttrib «extension "x"» 2
              attrib «extension» 2
              override «»
              string «"x"» 2
    """),
    ('import from M { template t1 testcase all; modulepar char, universal charstring signature s group all except G3 }', """
        importDecl «from M { template t1 testcase all; modulepar char, universal charstring signature s group all except G3 }\\n» 2
          moduleId «M » 2
            globalModuleId «M» 2
          importElement «template t1 » 2
            allRefKind «template» 2
            withExcepts «t1 » 2
              exceptedId «t1 » 2
          importElement «testcase all» 2
            allRefKind «testcase» 2
            allWithExcepts «all» 2
          importElement «modulepar char, universal charstring» 2
            allRefKind «modulepar» 2
            withExcepts «char, universal charstring» 2
              exceptedId «char» 2
              exceptedId «universal charstring» 2
          importElement «signature s » 2
            allRefKind «signature» 2
            withExcepts «s » 2
              exceptedId «s » 2
          importElement «group all except G3 » 2
            allRefKind «group» 2
            allWithExcepts «all except G3 » 2
              exceptedId «G3 » 2
    """),
]))
def test_imports(text, tree):
    assert shape_of(MODULE % text, "importDecl") == expect(tree)


@pytest.mark.parametrize("text, after", [
    ("module M {} module N {}", "}"),
    ("module M {};;", ";"),
    ("module M { ; }", "{"),
    ("module M { const integer a := 1;; }", ";"),
    ("module type {}", "module"),
    ("module _M {}", "module"),
    ("module M { control {} const integer c := 1; }", "}"),
    ("module M { control {} control {} }", "}"),
    # Parameters: no trailing comma, no array or record-of type.
    ("module M { template integer t(integer a,) := 1; }", ","),
    ("module M { template integer t(R[2] p) := 1; }", "R"),
    ("module M { template integer t modifies := 1; }", "modifies"),
    # Attributes: kind first, at most one "override", plain names or all-references as entries.
    ('module M { const integer c := 1 with { variant (a.b) "v" } }', "a"),
    ('module M { const integer c := 1 with { variant (all type) "v" } }', "("),
    ('module M { const integer c := 1 with { "v" } }', "{"),
    ('module M { const integer c := 1 with { variant override override "v" } }', "override"),
    # Module parameters: ";" between braced entries, a name after the type, at least one entry.
    ("module M { modulepar { integer a boolean b } }", "a"),
    ("module M { modulepar integer; }", "integer"),
    ("module M { modulepar { } }", "{"),
    # Functions: the clauses in their order, the parentheses and the block required.
    ("module M { function f {} }", "f"),
    ("module M { function f(); }", ")"),
    ("module M { function f() return {} }", "return"),
    ("module M { function f() runs on {} }", "on"),
    ("module M { function f() return integer runs on C {} }", "integer"),
    ("module M { testcase T() runs on C }", "C"),
    # Signatures: a return clause or "noblock", an exception list of at least one type.
    ("module M { signature S4() return integer noblock; }", "integer"),
    ("module M { signature S() exception (); }", "("),
    ("module M { signature S();; }", ";"),
    # Altsteps: local definitions before the branches, no return clause.
    ("module M { altstep a() { [] t.timeout {} var integer i; } }", "}"),
    ("module M { altstep a() return integer {} }", ")"),
    # External definitions: no body, one constant without value.
    ("module M { external function f() {} }", ")"),
    ("module M { external const integer a, b; }", "a"),
    ("module M { external const integer a := 1; }", "a"),
    ("module M { group G }", "G"),
    ("module M { group G { control {} } }", "{"),
    # Imports: what is imported must be said ("all" or a list), and there is no kind for imports.
    ("module M { import from N; }", "N"),
    ("module M { import from N { import all } }", "{"),
    ("module M { import from N all except { all }; }", "{"),
    ("module M { import from N { type A except B } }", "A"),
    ("module M { import from N { group G except c } }", "except"),
])
def test_definition_syntax_errors(text, after):
    assert fails(text) == ":1: syntax error after '%s'\n" % after
