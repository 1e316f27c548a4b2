"""The XML reader: declaration, prolog, tags, attributes, character data, line numbers.

The diagram document type serves as the vehicle; any of its elements may be the document element,
so `<Text>` (character data, attributes hidden and id with defaults) makes small documents.
"""

import pytest

import xmldoc
from conftest import DECLARATION, Recorder, parse_error, record

T = 'orvoDiagram'
TEXT_DEFAULTS = {'hidden': 'FALSE', 'id': '0'}


def events(write, content, flags=0):
    return record(T, write(content), flags)


# --- XML declaration and prolog ---------------------------------------------------------------

@pytest.mark.parametrize('declaration', [
    '<?xml version="1.0"?>',
    '<?XML version="1.0"?>',
    '<? xMl   version = "1.0"  encoding="ISO-8859-1" standalone="yes" ?>',
    '\n\t <?xml version="1.0"?>',
])
def test_declarations_accepted(write, declaration):
    assert events(write, declaration + '\n<Text>a</Text>\n') == ('', [
        ('start', 'Text', TEXT_DEFAULTS), ('text', 'Text', 'a'), ('end', 'Text')])


def test_declaration_without_version_warns(write):
    path = write('<?xml?><Text/>')
    assert xmldoc.parse(T, {}, path, 0) == 'File %s: no version in XML declaration; assuming 1.0' % path


@pytest.mark.parametrize('content, message', [
    ('', "File %s, line 1: found '\udcff' where '<' expected"),  # the end of the file: byte 0xFF
    ('\ufeff<?xml version="1.0"?><Text/>', "File %s, line 1: found '\udcef' where '<' expected"),
    ('x<?xml?>', "File %s, line 1: found 'x' where '<' expected"),
    ('<!xml?>', "File %s, line 1: found '!' where '?' expected"),
    ('<?xm l?>', "File %s, line 1: found ' ' where XML declaration expected"),
    ('<?xml version="1.0">', "File %s, line 1: found '>' where '?' expected"),
    ('<?xml version="1.0"?x', "File %s, line 1: found 'x' where '>' expected"),
    ('<?xml version "1.0"?>', "File %s, line 1: found '\"' where '=' expected"),
    ('<?xml version="1.1"?>\n<Text/>', "File %s, line 1: XML version is not 1.0; cannot parse"),
    ('<?xml version="1.0"?>\n\nText', "File %s, line 3: found 'T' where '<' expected"),
    ('<?xml version="1.0"?><!DOCTYPE Diagram SYSTEM "orvoDiagram.dtd">\nx',
     "File %s, line 2: found 'x' where '<' expected"),
    ('<?xml version="1.0"?><!DOCTYPE Diagram', "File %s, line 1: unexpected end of file in declaration"),
])
def test_declaration_and_prolog_errors(write, content, message):
    path = write(content)
    assert parse_error(T, path) == message % path


def test_document_type_line_is_skipped_unread(write):
    body = '<MscDiagram>\n<LifelineOrdering/>\n</MscDiagram>\n'
    plain = events(write, DECLARATION + body)
    with_line = events(write, DECLARATION + '<!DOCTYPE Diagram SYSTEM "orvoDiagram.dtd">\n' + body)
    odd_line = events(write, DECLARATION + '< !anything [at all] >\n' + body)
    assert plain == with_line == odd_line


# --- character data -----------------------------------------------------------------------------

@pytest.mark.parametrize('body, text', [
    ('a &lt; b &amp;&amp; c &gt; d &quot;e&quot;', 'a < b && c > d "e"'),
    ('&amp;lt; &apos; &#60; & x', '&lt; &apos; &#60; & x'),  # one pass; other entities stay
    ('\r\nline one\r\nline two\r\n', '\nline one\nline two\n'),  # carriage returns dropped
    ('  leading and trailing  ', '  leading and trailing  '),
    ('a > b ]]> c', 'a > b ]]> c'),
])
def test_text_runs(write, body, text):
    warnings, got = events(write, DECLARATION + '<Text>' + body + '</Text>')
    assert got[1] == ('text', 'Text', text)


def test_whitespace_only_content_is_not_reported(write):
    warnings, got = events(write, DECLARATION + '<Text> \r\n\t </Text>')
    assert got == [('start', 'Text', TEXT_DEFAULTS), ('end', 'Text')]


def test_end_of_file_inside_an_element(write):
    path = write(DECLARATION + '<MscDiagram>\n<LifelineOrdering/>\n')
    assert parse_error(T, path) == 'File %s, line 3: unexpected end of file in text' % path
    path = write(DECLARATION + '<Text>abc')
    assert parse_error(T, path) == 'File %s, line 2: unexpected end of file in text' % path


@pytest.mark.parametrize('tail, ok', [('\n \n\t', True), ('\nx', False), ('', True)])
def test_after_the_document_element(write, tail, ok):
    path = write(DECLARATION + '<Text/>' + tail)
    if ok:
        assert xmldoc.parse(T, {}, path, 0) == ''
    else:
        assert parse_error(T, path) == 'File %s, line 3: trailing garbage at end of file' % path


def test_second_element_after_the_document_element(write):
    path = write(DECLARATION + '<MscDiagram><LifelineOrdering/></MscDiagram>\n<MscDiagram/>')
    assert parse_error(T, path) == (
        "Element is invalid as successor of current element 'MscDiagram' in this context (0)\n"
        "File %s, line 3: error while opening element 'MscDiagram'" % path)
    path = write(DECLARATION + '<MscDiagram><LifelineOrdering/></MscDiagram>\n</MscDiagram>')
    assert parse_error(T, path) == "File %s, line 3: error while closing element 'MscDiagram'" % path


def test_unclosed_element_at_the_top_level_is_not_a_complete_document(write):
    # A Text may follow a Text in a Connector, so a second top-level Text is checked as
    # its successor; the file must still not end inside it.
    path = write(DECLARATION + '<Text/><Text>')
    assert parse_error(T, path) == 'File %s, line 2: unexpected end of file in text' % path


def test_text_outside_every_element(write):
    # After an ignored document element nothing is open and no document element is complete.
    path = write(DECLARATION + '<Bogus/>text<Text/>')
    with pytest.raises(xmldoc.ParseError) as info:
        xmldoc.parse(T, {}, path, xmldoc.PARSE_IGNORE_WRONG_ELEMENTS)
    assert str(info.value) == 'File %s, line 2: character data is not allowed here' % path


# --- tags and attributes ---------------------------------------------------------------------------

@pytest.mark.parametrize('content', [
    '<Text >a</Text>',
    '< Text\n\thidden="TRUE"\n>a</ Text>',
    '<Connector isOutside="TRUE" attachedSymbolId="s" endType="arrow" position="0" type="void" side="n">'
    '<Text / ><Text\n/></Connector>',
])
def test_blanks_inside_tags(write, content):
    path = write(DECLARATION + content)
    assert xmldoc.parse(T, {}, path, 0) == ''


def test_blank_before_the_end_of_an_end_tag(write):
    path = write(DECLARATION + '<Text>a</Text >')
    assert parse_error(T, path) == "File %s, line 2: found ' ' where '>' expected" % path


def test_a_nul_found_is_quoted_whole(write):
    path = write(DECLARATION + '<ToolSet>\n</ToolSet\0>\n')
    assert parse_error('orvoTools', path) == "File %s, line 3: found '\\x00' where '>' expected" % path


@pytest.mark.parametrize('found, quoted', [
    # Control characters as \x and two hexadecimal digits: none ends the message or breaks it.
    ('\0', '\\x00'), ('\x01', '\\x01'), ('\t', '\\x09'), ('\n', '\\x0a'), ('\r', '\\x0d'),
    ('\x1b', '\\x1b'), ('\x1f', '\\x1f'), ('\x7f', '\\x7f'),
    # Printable characters as they are, a backslash too.
    (' ', ' '), ('!', '!'), ('~', '~'), ('"', '"'), ("'", "'"), ('\\', '\\'), ('%', '%'),
])
def test_the_character_found_is_quoted_visibly(write, found, quoted):
    path = write(DECLARATION + '<Text>a</Text' + found + '>')
    assert parse_error(T, path) == "File %s, line 2: found '%s' where '>' expected" % (path, quoted)


@pytest.mark.parametrize('content, message', [
    ('\0<?xml?>', "File %s, line 1: found '\\x00' where '<' expected"),
    ('<\0', "File %s, line 1: found '\\x00' where '?' expected"),
    ('<?xm\nl?>', "File %s, line 1: found '\\x0a' where XML declaration expected"),
    ('<?xml version="1.0"\x01', "File %s, line 1: found '\\x01' where '?' expected"),
    ('<?xml version="1.0"?\0', "File %s, line 1: found '\\x00' where '>' expected"),
    ('<?xml version\0', "File %s, line 1: found '\\x00' where '=' expected"),
    (DECLARATION + '\x7f', "File %s, line 2: found '\\x7f' where '<' expected"),
    (DECLARATION + '<!DOCTYPE x>\0', "File %s, line 2: found '\\x00' where '<' expected"),
    (DECLARATION + '<Text/\0', "File %s, line 2: found '\\x00' where '>' expected"),
])
def test_every_message_that_quotes_the_character_found(write, content, message):
    path = write(content)
    assert parse_error(T, path) == message % path


# A wrong value of an enumerated attribute, quoted in its error and in its warning as the
# character found is: a line feed cannot make one message two, nor forge another file's message,
# and no escape sequence reaches a terminal.
QUOTED_VALUES = [
    ('0\n1', '0\\x0a1'),
    ('0\r\n1', '0\\x0d\\x0a1'),
    ('\t1', '\\x091'),
    ('\x1b[31mred', '\\x1b[31mred'),
    ('1\x7f', '1\\x7f'),
    ('X\nFile other.xml, line 9: error in attributes for element \'arc\'',
     'X\\x0aFile other.xml, line 9: error in attributes for element \'arc\''),
    ('not a flag, 100%', 'not a flag, 100%'),
    ('oui, déjà ✓', 'oui, déjà ✓'),
]


def arc_with_dashed(write, value):
    # The value closes the tag, so the message after the error points at the line it ends on.
    path = write(DECLARATION + '<arc xcenter="0" ycenter="0" radius="1"\n     dashed="%s"/>\n' % value)
    return path, 3 + value.count('\n')


@pytest.mark.parametrize('written, quoted', QUOTED_VALUES)
def test_a_wrong_attribute_value_is_quoted_visibly_in_its_error(write, written, quoted):
    path, line = arc_with_dashed(write, written)
    recorder = Recorder(['arc'])
    with pytest.raises(xmldoc.ParseError) as info:
        xmldoc.parse('PrintLanguage', recorder.callbacks, path, 0)
    assert str(info.value) == ("Invalid attribute value '%s' for attribute 'dashed'\n"
                               "File %s, line %d: error in attributes for element 'arc'" % (quoted, path, line))
    assert recorder.events == []


@pytest.mark.parametrize('written, quoted', QUOTED_VALUES)
def test_a_wrong_attribute_value_is_quoted_visibly_in_its_warning(write, written, quoted):
    path, _ = arc_with_dashed(write, written)
    warnings, events = record('PrintLanguage', path, xmldoc.PARSE_IGNORE_WRONG_ATTRIBUTES)
    assert warnings == "Invalid attribute value '%s' for attribute 'dashed' - getting default value" % quoted
    assert events[0][:2] == ('start', 'arc') and events[0][2]['dashed'] == '0'


@pytest.mark.parametrize('tag, attributes', [
    ('<Text id="1" hidden="TRUE">', {'id': '1', 'hidden': 'TRUE'}),
    ('<Text id=7 >', {'id': '7', 'hidden': 'FALSE'}),  # unquoted, ended by whitespace
    ("<Text id='7' >", {'id': "'7'", 'hidden': 'FALSE'}),  # single quotes are plain characters
    ('<Text id="a\nb <c> /d &amp; &quot;e&quot;">', {'id': 'a\nb <c> /d & "e"', 'hidden': 'FALSE'}),
    ('<Text id="1" id="2">', {'id': '2', 'hidden': 'FALSE'}),  # the later one wins
    ('<Text id   =  "x">', {'id': 'x', 'hidden': 'FALSE'}),
])
def test_attribute_values(write, tag, attributes):
    warnings, got = events(write, DECLARATION + tag + 'a</Text>')
    assert got[0] == ('start', 'Text', attributes)


def test_unquoted_value_takes_the_rest_of_the_word(write):
    path = write(DECLARATION + '<Text id=5>abc</Text> <Text/>')
    # The value is "5>abc</Text>"; the tag then lacks its '>'.
    assert parse_error(T, path) == "File %s, line 2: found '<' where '>' expected" % path


def test_attribute_name_without_value(write):
    path = write(DECLARATION + '<Text hidden>a</Text>')
    assert parse_error(T, path) == (
        "File %s, line 2: found '>' where '=' expected\n"
        "File %s, line 2: error in attributes for element 'Text'" % (path, path))


def test_comment_is_read_as_an_unnamed_tag(write):
    path = write(DECLARATION + '<MscDiagram>\n<!-- note -->\n<LifelineOrdering/></MscDiagram>')
    assert parse_error(T, path) == (
        "Element '' unknown in DTD\nFile %s, line 3: error while opening element ''" % path)


def test_names_longer_than_255_characters_are_read_whole(write):
    long_name = 'E' * 300 + ':x'
    path = write(DECLARATION + '<%s/>' % long_name)
    assert parse_error(T, path) == (
        "Element '%s' unknown in DTD\nFile %s, line 2: error while opening element '%s'"
        % (long_name, path, long_name))
    long_attribute = 'a' * 1000
    path = write(DECLARATION + '<Text %s="1"/>' % long_attribute)
    assert parse_error(T, path) == (
        "Unknown attribute '%s'\nFile %s, line 2: error in attributes for element 'Text'"
        % (long_attribute, path))
    warnings, got = events(write, DECLARATION + '<Text %s="1"/>' % long_attribute,
                           xmldoc.PARSE_IGNORE_UNKNOWN_ATTRIBUTES)
    assert got[0][2][long_attribute] == '1'


# --- line numbers -------------------------------------------------------------------------------

def test_line_numbers_count_the_line_of_the_offending_character(write):
    lines = [DECLARATION.rstrip('\n'), '<MscDiagram>', '<LifelineOrdering/>']
    lines += ['<MscEventRow><MscEvent event_type="ABSOLUTE_TIME"/></MscEventRow>'] * 5000
    lines += ['<MscEventRow><MscEvent event_type="NONE"/></MscEventRow>', '</MscDiagram>']
    path = write('\n'.join(lines) + '\n')
    assert parse_error(T, path).endswith(
        "File %s, line %d: error in attributes for element 'MscEvent'" % (path, len(lines) - 1))


def test_many_warnings_keep_their_lines(write):
    # Two warnings per ignored element in a long file, each with its own line.
    body = '\n'.join('<Bogus n="%d"/>' % i for i in range(20000))
    path = write(DECLARATION + '<MscDiagram>\n<LifelineOrdering/>\n' + body + '\n</MscDiagram>\n')
    warnings = xmldoc.parse(T, {}, path, xmldoc.PARSE_IGNORE_WRONG_ELEMENTS).split('\n')
    assert len(warnings) == 2 * 20000
    assert warnings[:2] == ["Element 'Bogus' unknown in DTD",
                            "File %s, line 4: invalid element 'Bogus' ignored - trying to continue" % path]
    assert warnings[-1] == "File %s, line 20003: invalid element 'Bogus' ignored - trying to continue" % path
