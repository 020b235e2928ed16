#!/usr/bin/env python3
"""Draws package/kalvoran.svg as ImageMagick's MVG, for the Windows icon:
Debian's ImageMagick reads no SVG without a renderer, but draws MVG.

  svg-to-mvg.py ICON.svg SIZE ICON.mvg

Takes the few elements the icon is made of (rect, line, circle, path with
their fill and stroke), scaled from the viewBox to SIZE pixels; refuses any
other element, so that the icon cannot change without this being told.
"""
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def style(element):
    words = []
    for attribute, mvg in (("fill", "fill"), ("stroke", "stroke"), ("stroke-width", "stroke-width"),
                           ("stroke-linecap", "stroke-linecap"), ("stroke-linejoin", "stroke-linejoin")):
        words.append(f"{mvg} {element.get(attribute, 'none' if attribute in ('fill', 'stroke') else '')}".strip())
    return [w for w in words if " " in w]


def shape(element):
    get = lambda name: float(element.get(name, "0"))
    tag = element.tag[len(SVG):]
    if tag == "rect":
        x, y, w, h, r = get("x"), get("y"), get("width"), get("height"), get("rx")
        return f"roundrectangle {x},{y} {x + w},{y + h} {r},{r}" if r else f"rectangle {x},{y} {x + w},{y + h}"
    if tag == "line":
        return f"line {get('x1')},{get('y1')} {get('x2')},{get('y2')}"
    if tag == "circle":
        return f"circle {get('cx')},{get('cy')} {get('cx') + get('r')},{get('cy')}"
    if tag == "path":
        return f"path '{element.get('d')}'"
    sys.exit(f"svg-to-mvg: no drawing for <{tag}>")


def main():
    root = ET.parse(sys.argv[1]).getroot()
    size = int(sys.argv[2])
    _, _, width, height = (float(v) for v in root.get("viewBox").split())
    lines = [f"viewbox 0 0 {size} {size}", f"affine {size / width},0,0,{size / height},0,0"]
    for element in root:
        lines += ["push graphic-context", *style(element), shape(element), "pop graphic-context"]
    with open(sys.argv[3], "w") as out:
        out.write("\n".join(lines) + "\n")


main()
