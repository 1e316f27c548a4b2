"""The document document type: sections of styled text, publications, tables and images."""

import os

import pytest

import xmldoc
from conftest import DATA_DIR, DECLARATION, parse_error, rebuild, record

T = 'orvoDocument'


def children(node, name=None):
    return [c for c in node[2] if isinstance(c, tuple) and (name is None or c[0] == name)]


def test_document_with_styled_text():
    warnings, events = record(T, os.path.join(DATA_DIR, T, 'manual.xml'))
    assert warnings == ''
    [document] = rebuild(events)
    assert document[1]['defaultExportFormat'] == 'rtf'
    introduction, appendix = children(document)
    assert introduction[1] == {'title': 'Introduction'} and appendix[2] == []
    assert [c[0] for c in children(introduction)] == [
        'DocumentSectionHeaderTextItem', 'DocumentSectionHeaderPublicationItem', 'DocumentSectionHeaderTableItem',
        'DocumentSectionHeaderExternalPngImageItem', 'DocumentSectionHeaderTextFileRefItem', 'DocumentSection']
    paragraph = children(children(children(introduction)[0])[0], 'Paragraph')[0]
    assert [c[2] for c in children(paragraph, 'CharacterRange')] == [
        ['The controller counts '], ['tick'], [' signals & stops at the limit; see ']]
    table = children(introduction, 'DocumentSectionHeaderTableItem')[0]
    assert table[1] == {'columnWidths': '30 70', 'absoluteWidths': 'no', 'nbHeadingRows': '1'}
    image = children(introduction, 'DocumentSectionHeaderExternalPngImageItem')[0]
    assert image[1] == {'storeRelativeFileName': 'TRUE', 'imageFileName': 'images/board.png'}


def test_empty_document_defaults(write):
    warnings, events = record(T, write(DECLARATION + '<Document/>'))
    assert events[0][2] == {'defaultExportTemplate': '', 'defaultExportFile': '', 'defaultExportFormat': 'html'}


def test_png_image_flag_is_any_text(write):
    warnings, events = record(T, write(DECLARATION + '<DocumentSectionHeaderExternalPngImageItem '
                                       'imageFileName="a.png" storeRelativeFileName="maybe"/>'))
    assert events[0][2]['storeRelativeFileName'] == 'maybe'
    warnings, events = record(T, write(DECLARATION + '<DocumentSectionHeaderExternalPngImageItem '
                                       'imageFileName="a.png"/>'))
    assert events[0][2]['storeRelativeFileName'] == 'FALSE'


TEXT_ITEM = '<DocumentSectionHeaderTextItem><StyledText/></DocumentSectionHeaderTextItem>'


@pytest.mark.parametrize('body, message', [
    ('<DocumentSection title="s"><DocumentSection title="t"/>%s</DocumentSection>' % TEXT_ITEM,
     "Element is invalid as successor of current element 'DocumentSection' in this context (0)"),
    ('<DocumentSectionHeaderTextItem/>', "Missing first child for container element 'DocumentSectionHeaderTextItem'"),
    ('<DocumentSectionHeaderTextItem><StyledText/><StyledText/></DocumentSectionHeaderTextItem>',
     "Element is invalid as successor of current element 'StyledText' in this context (0)"),
    ('<TableRow><DocumentSectionHeaderPublicationItem publicationDiagramFileName="d" publicationName="p"/></TableRow>',
     "Element is invalid as first child of container element 'TableRow'"),
    ('<List style="bulleted"/>', "Missing first child for container element 'List'"),
    ('<ListItem><List style="bulleted"><ListItem><Paragraph paragraphStyle="p"/></ListItem></List></ListItem>',
     "Element is invalid as first child of container element 'ListItem'"),
    ('<List style="roman"><ListItem><Paragraph paragraphStyle="p"/></ListItem></List>',
     "Invalid attribute value 'roman' for attribute 'style'"),
    ('<DocumentSection/>', "No value found for mandatory attribute 'title'"),
])
def test_document_rejects(write, body, message):
    assert parse_error(T, write(DECLARATION + body)).split('\n')[0] == message


def test_list_items_hold_paragraphs_each_followed_by_lists(write):
    paragraph = '<Paragraph paragraphStyle="p"/>'
    sublist = '<List style="numbered"><ListItem>%s</ListItem></List>' % paragraph
    for content in [paragraph, paragraph * 2, paragraph + sublist * 2 + paragraph + sublist]:
        path = write(DECLARATION + '<List style="bulleted"><ListItem>%s</ListItem></List>' % content)
        assert xmldoc.parse(T, {}, path, 0) == ''
