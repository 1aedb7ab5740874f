"""A VDA-FS file of one SURF element: the header's two lines, the items
written in lines of at most 72 columns, and END."""


def surf_lines(name, items):
    """The lines of one SURF element named `name`."""
    lines = []
    line = "%-8s = SURF / " % name
    for k, item in enumerate(items):
        piece = item + ("," if k + 1 < len(items) else "")
        if len(line) + len(piece) + 1 > 72:
            lines.append(line.rstrip())
            line = "  "
        line += piece + " "
    lines.append(line.rstrip())
    return lines


def write_vda_surf(path, name, title, items):
    lines = ["%-8s = HEADER / 1" % name, title] + surf_lines("S1", items)
    lines.append("E        = END")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
