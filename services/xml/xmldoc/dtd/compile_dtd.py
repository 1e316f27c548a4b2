#!/usr/bin/env python3
"""Compiles the workbench's document type definitions into constant C++ tables.

    compile_dtd.py table <name> <file.dtd> <out.cpp>    tables of one document type
    compile_dtd.py registry <out.cpp> <name>...         the list of types, in registration order

The .dtd files use the usual declarations: <!ELEMENT name content> with EMPTY, (#PCDATA),
mixed content (#PCDATA | a | b)* or element content built from ',', '|', '?', '*' and '+';
<!ATTLIST element (name type default)*> with the types CDATA or an enumeration and the defaults
#REQUIRED or a quoted value. Comments are allowed between declarations.

Each content model becomes a position automaton (one position per occurrence of an element or of
#PCDATA): the first positions of the model, and for every position the positions that may follow
it, with the end of the content where the rest may be empty. Positions of one element whose
futures are the same are merged into one context (coarsest partition by refinement). The contexts
of an element are numbered in order of first occurrence, scanning the declarations in order and
each model from left to right; an element that occurs in no model is a document element and has
the single context 0 without successors.
"""

import re
import sys

END = -1
PCDATA = -2


class DtdError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Reading the .dtd file

def resolve_references(text):
    def ref(m):
        body = m.group(1)
        named = {'lt': '<', 'gt': '>', 'amp': '&', 'quot': '"', 'apos': "'"}
        if body in named:
            return named[body]
        if body.startswith('#x'):
            return chr(int(body[2:], 16))
        if body.startswith('#'):
            return chr(int(body[1:]))
        raise DtdError('unknown entity &%s;' % body)
    return re.sub(r'&([^;\s]+);', ref, text)


def declarations(source):
    """Yields (keyword, body) for each declaration, skipping comments and white space."""
    pos = 0
    while True:
        m = re.compile(r'\s*').match(source, pos)
        pos = m.end()
        if pos == len(source):
            return
        if source.startswith('<!--', pos):
            end = source.find('-->', pos + 4)
            if end < 0:
                raise DtdError('unterminated comment')
            pos = end + 3
            continue
        m = re.compile(r'<!(ELEMENT|ATTLIST)\s').match(source, pos)
        if not m:
            raise DtdError('unexpected text: %r' % source[pos:pos + 40])
        # a declaration ends at the first '>' outside quotes
        i = m.end()
        quote = None
        while i < len(source):
            c = source[i]
            if quote:
                if c == quote:
                    quote = None
            elif c in '"\'':
                quote = c
            elif c == '>':
                break
            i += 1
        else:
            raise DtdError('unterminated declaration')
        yield m.group(1), source[m.end():i]
        pos = i + 1


NAME = r'[A-Za-z_:][-A-Za-z0-9._:]*'
NMTOKEN = r'[-A-Za-z0-9._:]+'


class Model:
    """A content-model node: ('name', element) | ('pcdata',) | ('seq'|'choice', children), with
    an occurrence indicator '', '?', '*' or '+'."""

    def __init__(self, kind, value, occurrence=''):
        self.kind, self.value, self.occurrence = kind, value, occurrence


def parse_content(text):
    tokens = re.findall(r'#PCDATA|%s|[(),|?*+]|\S' % NAME, text)
    pos = 0

    def peek():
        return tokens[pos] if pos < len(tokens) else None

    def take(expected=None):
        nonlocal pos
        tok = peek()
        if tok is None or (expected and tok != expected):
            raise DtdError('content model %r: expected %s' % (text, expected or 'more'))
        pos += 1
        return tok

    def occurrence():
        if peek() in ('?', '*', '+'):
            return take()
        return ''

    def particle():
        tok = take()
        if tok == '(':
            return group()
        if tok == '#PCDATA':
            raise DtdError('content model %r: #PCDATA must come first in a group' % text)
        if not re.fullmatch(NAME, tok):
            raise DtdError('content model %r: unexpected %r' % (text, tok))
        return Model('name', tok, occurrence())

    def group():
        items = [particle()]
        separator = None
        while peek() in (',', '|'):
            sep = take()
            if separator and sep != separator:
                raise DtdError('content model %r: mixes "," and "|" in one group' % text)
            separator = sep
            items.append(particle())
        take(')')
        kind = 'seq' if separator != '|' else 'choice'
        return Model(kind, items, occurrence())

    if text.strip() == 'EMPTY':
        return None
    if text.strip() == 'ANY':
        raise DtdError('ANY content is not supported')
    take('(')
    if peek() == '#PCDATA':
        take()
        items = [Model('pcdata', None)]
        while peek() == '|':
            take()
            name = take()
            if not re.fullmatch(NAME, name):
                raise DtdError('content model %r: unexpected %r' % (text, name))
            items.append(Model('name', name))
        take(')')
        if len(items) > 1:
            take('*')
            model = Model('choice', items, '*')
        else:
            model = Model('choice', items, occurrence())
            if model.occurrence not in ('', '*'):
                raise DtdError('content model %r: (#PCDATA) takes no %r' % (text, model.occurrence))
    else:
        model = group()
    if peek() is not None:
        raise DtdError('content model %r: trailing %r' % (text, peek()))
    return model


def parse_attlist(body):
    tokens = re.findall(r'"[^"]*"|\'[^\']*\'|\([^)]*\)|#\w+|[^\s()"\']+', body)
    if not tokens:
        raise DtdError('empty ATTLIST')
    element, rest = tokens[0], tokens[1:]
    if len(rest) % 3:
        raise DtdError('ATTLIST %s: each attribute needs a name, a type and a default' % element)
    attributes = []
    for i in range(0, len(rest), 3):
        name, type_, default = rest[i:i + 3]
        if not re.fullmatch(NAME, name):
            raise DtdError('ATTLIST %s: bad attribute name %r' % (element, name))
        if type_ == 'CDATA':
            values = []
        elif type_.startswith('('):
            values = [v.strip() for v in type_[1:-1].split('|')]
            if not all(re.fullmatch(NMTOKEN, v) for v in values):
                raise DtdError('ATTLIST %s %s: bad enumeration %s' % (element, name, type_))
            if len(set(values)) != len(values):
                raise DtdError('ATTLIST %s %s: repeated value' % (element, name))
        else:
            raise DtdError('ATTLIST %s %s: unsupported type %s' % (element, name, type_))
        if default == '#REQUIRED':
            default_value = None
        elif default[0] in '"\'':
            default_value = resolve_references(default[1:-1])
        else:
            raise DtdError('ATTLIST %s %s: unsupported default %s' % (element, name, default))
        if any(a[0] == name for a in attributes):
            raise DtdError('ATTLIST %s: attribute %s declared twice' % (element, name))
        attributes.append((name, values, default_value))
    return element, attributes


def read_dtd(path):
    with open(path, encoding='utf-8') as f:
        source = f.read()
    elements = []  # (name, model)
    attributes = {}
    for keyword, body in declarations(source):
        if keyword == 'ELEMENT':
            m = re.fullmatch(r'\s*(%s)\s+(.*?)\s*' % NAME, body, re.S)
            if not m:
                raise DtdError('bad ELEMENT declaration %r' % body)
            name = m.group(1)
            if any(e[0] == name for e in elements):
                raise DtdError('element %s declared twice' % name)
            elements.append((name, parse_content(m.group(2))))
        else:
            element, attrs = parse_attlist(body)
            if element in attributes:
                raise DtdError('second ATTLIST for %s' % element)
            attributes[element] = attrs
    names = {e[0] for e in elements}
    for element in attributes:
        if element not in names:
            raise DtdError('ATTLIST for undeclared element %s' % element)
    return elements, attributes


# ---------------------------------------------------------------------------------------------
# Position automata

class Position:
    def __init__(self, symbol, index):
        self.symbol = symbol  # element id or PCDATA
        self.index = index  # global order of occurrence
        self.follow = []  # positions, in order of discovery
        self.may_end = False


def glushkov(model, ids, positions):
    """Returns (first positions, may be empty) of a model and fills the follow lists."""

    def add_follow(sources, targets):
        for p in sources:
            for q in targets:
                if q not in p.follow:
                    p.follow.append(q)

    def walk(node):  # -> (nullable, first, last)
        if node.kind in ('name', 'pcdata'):
            if node.kind == 'name':
                if node.value not in ids:
                    raise DtdError('content model names undeclared element %s' % node.value)
                symbol = ids[node.value]
            else:
                symbol = PCDATA
            p = Position(symbol, len(positions))
            positions.append(p)
            nullable, first, last = False, [p], [p]
        elif node.kind == 'seq':
            nullable, first, last = True, [], []
            for child in node.value:
                n, f, l = walk(child)
                add_follow(last, f)
                if nullable:
                    first = first + f
                last = (last + l) if n else l
                nullable = nullable and n
        else:  # choice
            nullable, first, last = False, [], []
            for child in node.value:
                n, f, l = walk(child)
                nullable = nullable or n
                first = first + f
                last = last + l
        if node.occurrence in ('*', '+'):
            add_follow(last, first)
        if node.occurrence in ('?', '*'):
            nullable = True
        return nullable, first, last

    if model is None:  # EMPTY
        return [], True
    nullable, first, last = walk(model)
    for p in last:
        p.may_end = True
    return first, nullable


def check_deterministic(where, targets):
    seen = set()
    for p in targets:
        if p.symbol in seen:
            raise DtdError('%s: content model is not deterministic' % where)
        seen.add(p.symbol)


def compile_tables(elements, attributes):
    ids = {name: i for i, (name, _) in enumerate(elements)}
    positions = []
    first_children = []
    for name, model in elements:
        first, nullable = glushkov(model, ids, positions)
        check_deterministic('first children of ' + name, first)
        first_children.append((first, nullable))
    for p in positions:
        check_deterministic('successors in a content model', p.follow)

    # Coarsest partition of the positions such that positions of one class stand for the same
    # symbol, allow the end alike and have successors of the same classes.
    cls = {p: (p.symbol, p.may_end, frozenset(q.symbol for q in p.follow)) for p in positions}
    while True:
        keys = {p: (cls[p], frozenset((q.symbol, cls[q]) for q in p.follow)) for p in positions}
        numbering = {}
        for p in positions:
            numbering.setdefault(keys[p], len(numbering))
        refined = {p: numbering[keys[p]] for p in positions}
        if len(set(refined.values())) == len(set(cls.values())):
            cls = refined
            break
        cls = refined

    # Context numbers per symbol, in order of first occurrence.
    context_of = {}  # class -> context number
    representatives = {}  # symbol -> [position standing for each context]
    for p in positions:
        reps = representatives.setdefault(p.symbol, [])
        if cls[p] not in context_of:
            context_of[cls[p]] = len(reps)
            reps.append(p)

    def ident(p):
        return (p.symbol, context_of[cls[p]])

    def successors(p):
        return [ident(q) for q in p.follow] + ([(END, END)] if p.may_end else [])

    result = []
    for i, (name, model) in enumerate(elements):
        first, nullable = first_children[i]
        reps = representatives.get(i)
        contexts = [successors(p) for p in reps] if reps else [[]]
        result.append({
            'name': name,
            'children': [ident(p) for p in first] + ([(END, END)] if nullable else []),
            'contexts': contexts,
            'attributes': attributes.get(name, []),
        })
    pcdata = [successors(p) for p in representatives.get(PCDATA, [])]
    return result, pcdata


# ---------------------------------------------------------------------------------------------
# Writing C++

def c_string(text):
    out = []
    for b in text.encode('utf-8'):
        c = chr(b)
        if c in '"\\':
            out.append('\\' + c)
        elif 32 <= b < 127 and c != '?':
            out.append(c)
        else:
            out.append('\\%03o' % b)
    return '"%s"' % ''.join(out)


def ident_list(items):
    return ', '.join('{%d, %d}' % item for item in items)


def write_table(type_name, dtd_name, elements, pcdata, out):
    t = type_name
    w = out.append
    w('// Tables of the document type "%s", made from %s by compile_dtd.py: do not edit.' % (t, dtd_name))
    w('#include "DtdTables.h"')
    w('')
    w('namespace xmldoc {')
    w('namespace {')
    w('')
    w('using ECI = ElementContextIdentifier;')
    w('using ECD = ElementContextDescriptor;')
    w('')

    def span_of(array, items):
        return array if items else '{}'

    for k, succ in enumerate(pcdata):
        if succ:
            w('constexpr ECI %s_%d_pcDataSuccessors[] = {%s};' % (t, k, ident_list(succ)))
    if pcdata:
        w('constexpr ECD %s_pcDataContexts[] = {' % t)
        for k, succ in enumerate(pcdata):
            w('    {{%d, %d}, %s},' % (PCDATA, k, span_of('%s_%d_pcDataSuccessors' % (t, k), succ)))
        w('};')
    w('')
    for i, e in enumerate(elements):
        n = e['name']
        w('// %d %s' % (i, n))
        if e['children']:
            w('constexpr ECI %s_%s_children[] = {%s};' % (t, n, ident_list(e['children'])))
        for k, succ in enumerate(e['contexts']):
            if succ:
                w('constexpr ECI %s_%s_%d_successors[] = {%s};' % (t, n, k, ident_list(succ)))
        w('constexpr ECD %s_%s_contexts[] = {' % (t, n))
        for k, succ in enumerate(e['contexts']):
            w('    {{%d, %d}, %s},' % (i, k, span_of('%s_%s_%d_successors' % (t, n, k), succ)))
        w('};')
        for name, values, default in e['attributes']:
            if values:
                w('constexpr std::string_view %s_%s_%s_values[] = {%s};'
                  % (t, n, name, ', '.join(c_string(v) for v in values)))
        if e['attributes']:
            w('constexpr AttributeDescriptor %s_%s_attributes[] = {' % (t, n))
            for name, values, default in e['attributes']:
                w('    {%s, %s, %s},' % (c_string(name),
                                         span_of('%s_%s_%s_values' % (t, n, name), values),
                                         c_string(default) if default is not None else 'nullptr'))
            w('};')
        w('')
    w('constexpr ElementDescriptor %s_elements[] = {' % t)
    for i, e in enumerate(elements):
        n = e['name']
        w('    {%s, %d, %s, %s_%s_contexts, %s},' % (
            c_string(n), i, span_of('%s_%s_children' % (t, n), e['children']), t, n,
            span_of('%s_%s_attributes' % (t, n), e['attributes'])))
    w('};')
    by_name = sorted(range(len(elements)), key=lambda i: elements[i]['name'].encode('utf-8'))
    w('constexpr int %s_elementsByName[] = {%s};' % (t, ', '.join(map(str, by_name))))
    w('')
    w('}  // namespace')
    w('')
    w('extern const DtdDescriptor %s_dtd;' % t)
    w('const DtdDescriptor %s_dtd = {%s, %s_elements, %s, %s_elementsByName};' % (
        t, c_string(dtd_name), t, span_of('%s_pcDataContexts' % t, pcdata), t))
    w('')
    w('}  // namespace xmldoc')


def write_registry(names, out):
    w = out.append
    w('// The compiled document types in registration order, made by compile_dtd.py: do not edit.')
    w('#include "DtdTables.h"')
    w('')
    w('namespace xmldoc {')
    w('')
    for n in names:
        w('extern const DtdDescriptor %s_dtd;' % n)
    w('')
    w('namespace {')
    w('constexpr DocumentType registered[] = {')
    for n in names:
        w('    {%s, &%s_dtd},' % (c_string(n), n))
    w('};')
    w('}  // namespace')
    w('')
    w('const std::span<const DocumentType> documentTypes = registered;')
    w('')
    w('}  // namespace xmldoc')


def write_if_changed(path, lines):
    text = '\n'.join(lines) + '\n'
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main(argv):
    if len(argv) == 5 and argv[1] == 'table':
        type_name, dtd_path, out_path = argv[2:]
        if not re.fullmatch(r'[A-Za-z_]\w*', type_name):
            raise DtdError('bad document type name %r' % type_name)
        elements, attributes = read_dtd(dtd_path)
        tables, pcdata = compile_tables(elements, attributes)
        out = []
        write_table(type_name, 'dtd/' + dtd_path.replace('\\', '/').rsplit('/', 1)[-1],
                    tables, pcdata, out)
        write_if_changed(out_path, out)
    elif len(argv) >= 3 and argv[1] == 'registry':
        out = []
        write_registry(argv[3:], out)
        write_if_changed(argv[2], out)
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv))
    except DtdError as e:
        sys.stderr.write('%s: %s\n' % (sys.argv[2] if len(sys.argv) > 3 else 'compile_dtd', e))
        sys.exit(1)
