"""The project document type."""

import os

import pytest

import xmldoc
from conftest import DATA_DIR, DECLARATION, parse_error, rebuild, record

T = 'orvoProject'


def children(node, name=None):
    return [c for c in node[2] if isinstance(c, tuple) and (name is None or c[0] == name)]


def test_project_with_folders_packages_diagrams_and_generation_options():
    warnings, events = record(T, os.path.join(DATA_DIR, T, 'project.xml'))
    assert warnings == ''
    [project] = rebuild(events)
    assert project[1] == {'language': 'velkar'}
    assert [c[0] for c in children(project)] == [
        'LoadWarning', 'GenerationOptions', 'GenerationOptions', 'UmlGenerationOptions', 'SdlSimulationOptions',
        'DocumentationOptions', 'DiagramNode', 'FolderNode', 'PackageNode', 'CodeCoverageNode',
        'PrototypingGuiNode']
    linux, target = children(project, 'GenerationOptions')
    assert len(linux[1]) == 23 and linux[1]['profile'] == 'Linux' and linux[1]['simu'] == 'posix'
    make = children(linux, 'MakeOptions')[0]
    compiler = children(make, 'CompilerCommand')[0]
    assert compiler[1] == {'preproc': '-E', 'compile': '-c', 'debug': '-g3', 'output': '-o ', 'include': '-I ',
                           'define': '-D '}
    assert compiler[2] == ['gcc']
    build = children(children(linux, 'CompileOptions')[0], 'BuildCommand')[0]
    assert build[1] == {'makefileName': 'GNUmakefile', 'genExeRule': 'TRUE', 'exeExtension': '',
                        'ruleFirstDep': '$<', 'objPrefix': ''}
    assert [c[2] for c in children(children(children(linux, 'SimulationOptions')[0],
                                            'DebuggerStartupCommands')[0])] == [
        ['set pagination off'], ['break ORVO_Main']]
    assert children(children(project, 'UmlGenerationOptions')[0])[0][2] == ['build/uml']
    folder = children(project, 'FolderNode')[0]
    assert children(children(folder, 'FolderNode')[0])[0][1] == {
        'name': 'run 1', 'default4Build': 'FALSE', 'isExtract': 'TRUE', 'fileName': 'traces/run1.xml',
        'type': 'msc', 'traceabilityInfo': ''}
    package = children(project, 'PackageNode')[0]
    assert [c[0] for c in children(package)] == ['SourceFileNode', 'PrototypingGuiNode', 'PackageNode']


def test_empty_project_is_valid_and_defaults_its_language(write):
    warnings, events = record(T, write(DECLARATION + '<Project/>'))
    assert events == [('start', 'Project', {'language': 'velkar'}), ('end', 'Project')]


def test_generation_options_without_attributes_get_all_23_three_of_them_dashes(write):
    body = ('<GenerationOptions><GenerationDir/><MakeOptions><PreprocessorCommand/><PreprocessorOptions/>'
            '<CompilerCommand/><CompilerOptions/><LinkerCommand/><LinkerOptions/><ExternalMakefile/></MakeOptions>'
            '<CompileOptions><BeforeCompilCommand/><CompilationCommand/><AfterCompilCommand/></CompileOptions>'
            '</GenerationOptions>')
    warnings, events = record(T, write(DECLARATION + '<Project>' + body + '</Project>'))
    options = events[1][2]
    assert len(options) == 23
    assert {k: v for k, v in options.items() if v == '-'} == {'genOrvoEnv': '-', 'cSdlOperators': '-',
                                                              'useEnvMacros': '-'}
    assert options['backTraceDataSize'] == '32' and options['profile'] == 'Custom' and options['language'] == 'c'

    # Written out, "-" is outside the enumeration; with the flag it is replaced by the same "-".
    path = write(DECLARATION + '<Project>' + body.replace('<GenerationOptions>',
                                                           '<GenerationOptions useEnvMacros="-">') + '</Project>')
    assert parse_error(T, path).split('\n')[0] == "Invalid attribute value '-' for attribute 'useEnvMacros'"
    warnings, events = record(T, path, xmldoc.PARSE_IGNORE_WRONG_ATTRIBUTES)
    assert warnings == "Invalid attribute value '-' for attribute 'useEnvMacros' - getting default value"
    assert events[1][2]['useEnvMacros'] == '-'


@pytest.mark.parametrize('body, message', [
    ('<UmlGenerationOptions><GenerationDir/></UmlGenerationOptions><LoadWarning/>',
     "Element is invalid as successor of current element 'UmlGenerationOptions' in this context (0)"),
    ('<SdlSimulationOptions><XmlRpcServerUrl/><XmlRpcModule/></SdlSimulationOptions><LoadWarning/>',
     "Element is invalid as successor of current element 'SdlSimulationOptions' in this context (0)"),
    ('<DocumentationOptions/><DocumentationOptions/>',
     "Element is invalid as successor of current element 'DocumentationOptions' in this context (0)"),
    ('<DiagramNode name="d" fileName="d.xml" type="prcs"><FolderNode name="f"/></DiagramNode>',
     "Element is invalid as first child of container element 'DiagramNode'"),
    ('<DiagramNode name="d" fileName="d.xml" type="sdl"/>', "Invalid attribute value 'sdl' for attribute 'type'"),
    ('<PackageNode name="p"/>', "No value found for mandatory attribute 'refType'"),
])
def test_project_rejects(write, body, message):
    assert parse_error(T, write(DECLARATION + '<Project>' + body + '</Project>')).split('\n')[0] == message


def test_node_kinds_inside_diagram_folder_and_package_nodes(write):
    kinds = ('<PrototypingGuiNode name="a" fileName="a"/><CodeCoverageNode name="b" fileName="b"/>'
             '<DiagramNode name="c" fileName="c" type="blk"/><DocumentNode name="d" fileName="d"/>'
             '<SourceFileNode name="e" fileName="e"/><ReferencedNode fileName="f"/>'
             '<FolderNode name="g"/><PackageNode name="h" refType="DEV"/>')
    for container in ('<FolderNode name="x">%s</FolderNode>', '<PackageNode name="x" refType="DEV">%s</PackageNode>'):
        path = write(DECLARATION + '<Project>' + container % kinds + '</Project>')
        assert xmldoc.parse(T, {}, path, 0) == ''
    path = write(DECLARATION + '<Project><DiagramNode name="x" fileName="x" type="sys">'
                 '<SourceFileNode name="e" fileName="e"/><ReferencedNode fileName="f"/>'
                 '<DiagramNode name="c" fileName="c" type="blk"/></DiagramNode></Project>')
    assert xmldoc.parse(T, {}, path, 0) == ''


@pytest.mark.parametrize('middle, ok', [
    ('<CompilationCommand/>', True),
    ('<BuildCommand><BuildExecutable/><BuildTarget/><BuildAddlArgs/></BuildCommand>', True),
    ('', False),
    ('<CompilationCommand/><BuildCommand><BuildExecutable/><BuildTarget/><BuildAddlArgs/></BuildCommand>', False),
])
def test_compile_options(write, middle, ok):
    path = write(DECLARATION + '<CompileOptions><BeforeCompilCommand/>%s<AfterCompilCommand/></CompileOptions>'
                 % middle)
    if ok:
        assert xmldoc.parse(T, {}, path, 0) == ''
    else:
        with pytest.raises(xmldoc.ParseError):
            xmldoc.parse(T, {}, path, 0)


PARAGRAPH_EXPORT_STYLE = dict(
    paragraphStyle='p', widowOrphanLines='2', textColor='#000000', keepWithNext='TRUE', lineSpacing='1',
    rightMargin='0', keepWithPrevious='FALSE', headingCharStyle='', headingWidth='0', spaceBelow='0',
    headingText='', spaceAbove='0', exportFormat='html', pageBreakBefore='FALSE', firstIndent='0',
    alignment='full', leftMargin='0')


@pytest.mark.parametrize('missing', [None] + sorted(PARAGRAPH_EXPORT_STYLE))
def test_paragraph_export_style_needs_all_17_attributes(write, missing):
    attributes = ' '.join('%s="%s"' % (k, v) for k, v in PARAGRAPH_EXPORT_STYLE.items() if k != missing)
    path = write(DECLARATION + '<ParagraphExportStyle %s><Font underlined="FALSE" size="1" italic="FALSE" '
                 'family="f" bold="TRUE"/></ParagraphExportStyle>' % attributes)
    if missing is None:
        warnings, events = record(T, path)
        assert events[0][2] == PARAGRAPH_EXPORT_STYLE
    else:
        assert parse_error(T, path).split('\n')[0] == "No value found for mandatory attribute '%s'" % missing
