"""Generates TTCN-3 modules of a chosen size for the syntax checker's benchmark."""
import sys

HEADER = """module Generated language "TTCN-3:2005" {
  import from Common all;
  modulepar integer mp_count := 10;
"""

# One block of definitions; {n} makes the names unique.
BLOCK = """
  type record Request{n} {{
    integer id,
    charstring name optional,
    boolean flag,
    float weight
  }}
  type enumerated State{n} {{ s_idle{n}, s_busy{n}, s_done{n} }}
  type record of Request{n} RequestList{n};
  type union Choice{n} {{ integer i, charstring s, Request{n} r }}
  type integer Small{n} (0 .. 255);

  template Request{n} t_request{n}(integer p_id) := {{
    id := p_id,
    name := "request {n}",
    flag := true,
    weight := 1.5
  }}
  template Request{n} t_any{n} := {{ id := ?, name := *, flag := ?, weight := (0.0 .. 10.0) }}

  function f_compute{n}(integer p_a, integer p_b) return integer {{
    var integer v_sum := 0;
    var integer i;
    for (i := 0; i < p_a; i := i + 1) {{
      if (i mod 3 == 0 and p_b > 2 or not (i > 10)) {{
        v_sum := v_sum + i * p_b - (p_a / 2);
      }} else if (i > 100) {{
        v_sum := v_sum - 1;
      }} else {{
        v_sum := f_helper{n}(v_sum, i) + 4 * (i + 2);
      }}
    }}
    while (v_sum > 1000) {{
      v_sum := v_sum / 2;
    }}
    select (p_a) {{
      case (1) {{ v_sum := v_sum + 1; }}
      case (2, 3) {{ v_sum := v_sum + 2; }}
      case else {{ log("other ", p_a); }}
    }}
    return v_sum;
  }}

  function f_helper{n}(integer p_x, integer p_y) return integer {{
    var Request{n} v_r := {{ id := p_x, name := omit, flag := false, weight := 2.0 }};
    v_r.id := v_r.id + p_y;
    return v_r.id;
  }}

  altstep as_default{n}() runs on Tester {{
    [] pt.receive(t_any{n}) {{ setverdict(inconc); repeat; }}
    [] t_guard.timeout {{ setverdict(fail); stop; }}
  }}

  testcase tc_case{n}() runs on Tester system Tester {{
    var Request{n} v_received;
    map(self:pt, system:pt);
    activate(as_default{n}());
    pt.send(t_request{n}(f_compute{n}(3, 4)));
    t_guard.start(2.0);
    alt {{
      [] pt.receive(t_request{n}(?)) -> value v_received {{
        setverdict(pass);
      }}
      [] pt.receive {{
        setverdict(fail);
      }}
    }}
    unmap(self:pt, system:pt);
  }}
"""

FOOTER = """
  control {
    var verdicttype v;
    v := execute(tc_case0());
  }
}
"""


# Deeply nested constructs: {0} is the run of openings, {1} the run of closings, {2} a number.
NESTED = {
    "calls": ("f(", ")", "  const integer c{2} := {0}1{1};\n"),
    "braces": ("{{", "}}", "  template R t{2} := {0}1{1};\n"),
    "parentheses": ("(", ")", "  const integer c{2} := {0}1{1};\n"),
    "blocks": ("if (c) {{ ", "}} ", "  function f{2}() {{\n    {0}{1}\n  }}\n"),
}


def nested(kind, depth, copies=1):
    """A module of `copies` definitions, each nesting one kind of construct `depth` deep."""
    opening, closing, definition = NESTED[kind]
    runs = opening.format() * depth, closing.format() * depth
    return "module M {\n" + "".join(definition.format(*runs, n) for n in range(copies)) + "}\n"


def generate(size):
    parts = [HEADER]
    total = len(HEADER) + len(FOOTER)
    n = 0
    while total < size:
        block = BLOCK.format(n=n)
        parts.append(block)
        total += len(block)
        n += 1
    parts.append(FOOTER)
    return "".join(parts)


if __name__ == "__main__":
    sys.stdout.write(generate(int(sys.argv[1])))
