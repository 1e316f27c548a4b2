"""The documents otfconvert writes, read back by the workbench's own reader (module xmldoc)."""
import xmldoc

from conftest import name
from test_otfconvert import TWO_PROCESSES

MSC_EVENT_DEFAULTS = {"model_id": "", "color": "#000000", "text": "", "background": "#ffffff",
                      "lifeline_ids": "", "text_size": "", "identifier": "", "type": ""}


def read(path):
    """Parses strictly; returns the warnings and the elements seen as (name, attributes)."""
    seen = []

    def start(element, attributes):
        seen.append((element, attributes))

    callbacks = {element: (start,) for element in ("MscDiagram", "LifelineOrdering", "MscEventRow", "MscEvent")}
    warnings = xmldoc.parse("orvoDiagram", callbacks, str(path), xmldoc.PARSE_STRICT)
    return warnings, seen


def convert_to_file(run, tmp_path, *args):
    result = run(*args)
    assert (result.rc, result.err) == (0, b"")
    path = tmp_path / "diagram.xml"
    path.write_bytes(result.out)
    return path


def test_two_process_diagram(run, trace, tmp_path):
    warnings, seen = read(convert_to_file(run, tmp_path, trace(TWO_PROCESSES)))
    assert warnings == ""
    assert seen[:2] == [("MscDiagram", {}), ("LifelineOrdering", {"identifiers": "_LL_1 _LL_2 _FG_1 _FG_2"})]
    events = [attributes for element, attributes in seen if element == "MscEvent"]
    assert events[0] == dict(MSC_EVENT_DEFAULTS, event_type="ABSOLUTE_TIME", text="10")
    sends = [e for e in events if e["event_type"] == "MESSAGE_SEND"]
    receives = [e for e in events if e["event_type"] == "MESSAGE_RECEIVE"]
    assert [e["identifier"] for e in sends] == [e["identifier"] for e in receives] == ["_LNK_1", "_LNK_2"]
    assert sends[0] == dict(MSC_EVENT_DEFAULTS, event_type="MESSAGE_SEND", lifeline_ids="_LL_1",
                            text="42(128)", identifier="_LNK_1")
    assert sum(1 for element, _ in seen if element == "MscEventRow") == 13


def test_names_come_back_as_written(run, trace, tmp_path):
    special, control, function = name("a&b<c> caf\u00e9"), name(b"ctl\x07\xffx"), name("x>y")
    t = trace(f"""
        process 1 {special}
        process 2 {control}
        fgroup 1 G
        function 1 {function} 1
        enter 1 1 1
    """)
    warnings, seen = read(convert_to_file(run, tmp_path, t))
    assert warnings == ""
    texts = [attributes["text"] for element, attributes in seen if element == "MscEvent"]
    assert texts == ["1", "a&b<c> caf\u00e9", "ctl??x", "G", "1", "x>y"]


def test_document_without_events(run, trace, tmp_path):
    path = convert_to_file(run, tmp_path, "--time", "5", "5", trace("process 1 P\nend 9 1"))
    assert read(path) == ("", [("MscDiagram", {}), ("LifelineOrdering", {"identifiers": "_LL_1"})])
