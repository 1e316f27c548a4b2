"""Checks a TTCN-3 module with ttcnsyntax and prints its syntax tree, one node a line."""
import sys

import ttcnsyntax


def print_tree(root):
    stack = [(root, 0)]
    while stack:
        node, depth = stack.pop()
        text = node.text.replace("\n", "\\n")
        if len(text) > 60:
            text = text[:57] + "..."
        print("%s%s [%s] %s" % ("  " * depth, node.type, node.tokenId, text))
        children = []
        child = node.firstChild
        while child is not None:
            children.append(child)
            child = node.nextChild
        stack.extend((c, depth + 1) for c in reversed(children))


def main(path):
    with open(path, "rb") as source:
        text = source.read()
    root = ttcnsyntax.cSyntaxTreeNode("module", "", "")
    try:
        ttcnsyntax.checkSyntax(text, root)
    except ttcnsyntax.NoMatch as error:
        sys.stderr.write(str(error))
        return 1
    print_tree(root)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
