#!/usr/bin/env python3
"""Draws the program's icon and bitmap artwork as SVG files and writes the Qt resource file.

The pictures are kept as code so that they share one palette and one set of shapes (sheets,
folders, emblems, badges) and stay consistent; the SVG files next to this script and
src/core/icons.qrc are its output and are checked in, so building needs no Python.

Run it from anywhere after changing a picture:  python3 resources/icons/generate.py

Only the SVG features that Qt SVG renders are used: shapes, paths, groups with transforms and
linear/radial gradients (no patterns, clip paths, masks, filters or text).
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
QRC = os.path.join(ROOT, 'src', 'core', 'icons.qrc')

# ---------------------------------------------------------------------------------------------
# Palette: flat colours, each with a darker edge tone and sometimes a light tone.
INK = '#26323d'        # dark outlines and black-ish symbols
INK2 = '#5a6672'       # sheet outlines
PAPER = '#ffffff'
PAPER2 = '#dfe5eb'     # folded corners, shades on paper
BLUE, BLUE_D, BLUE_L = '#2f6fcf', '#1d4d99', '#a9c8f3'
RED, RED_D = '#dc3a31', '#9e231d'
GREEN, GREEN_D, GREEN_L = '#3f9c48', '#286e31', '#a6d894'
YELLOW, YELLOW_D = '#f7cb3f', '#c79a12'
FOLDER, FOLDER_D, FOLDER_B, FOLDER_L = '#f4c04e', '#d99b2a', '#a9741a', '#fad983'
PROJ, PROJ_D, PROJ_B, PROJ_L = '#4b89d8', '#2f63b0', '#22498a', '#8db7ec'
CYAN, CYAN_D = '#24b2c9', '#15808f'
MAGENTA = '#c63c9e'
GREY, GREY_D, GREY_L = '#8d97a0', '#5d6770', '#d3d9de'
SALMON, SALMON_D = '#f4a388', '#c7765c'
BROWN, BROWN_D = '#8c5a2c', '#5f3b19'
ORANGE = '#f08b25'
SKY, SKY_L = '#5ea7ea', '#bfe0fb'
DARKRED = '#9b1b1b'
BLACK = '#000000'
WHITE = '#ffffff'


def f(v):
    """Formats a coordinate compactly."""
    if isinstance(v, str):
        return v
    r = round(v, 3)
    if r == int(r):
        return str(int(r))
    return ('%.3f' % r).rstrip('0').rstrip('.')


def attrs(fill=None, stroke=None, sw=None, cap=None, join=None, opacity=None, extra=None):
    a = []
    a.append('fill="%s"' % (fill if fill else 'none'))
    if stroke:
        a.append('stroke="%s"' % stroke)
        a.append('stroke-width="%s"' % f(1 if sw is None else sw))
        if cap:
            a.append('stroke-linecap="%s"' % cap)
        if join:
            a.append('stroke-linejoin="%s"' % join)
    if opacity is not None:
        a.append('opacity="%s"' % f(opacity))
    if extra:
        a.append(extra)
    return ' '.join(a)


def path(d, fill=None, stroke=None, sw=None, cap='round', join='round', opacity=None, extra=None):
    return '<path d="%s" %s/>' % (d, attrs(fill, stroke, sw, cap, join, opacity, extra))


def rect(x, y, w, h, fill=None, stroke=None, sw=None, rx=0, opacity=None, join='miter'):
    r = ' rx="%s"' % f(rx) if rx else ''
    return '<rect x="%s" y="%s" width="%s" height="%s"%s %s/>' % (
        f(x), f(y), f(w), f(h), r, attrs(fill, stroke, sw, None, join, opacity))


def circle(cx, cy, r, fill=None, stroke=None, sw=None, opacity=None):
    return '<circle cx="%s" cy="%s" r="%s" %s/>' % (f(cx), f(cy), f(r),
                                                     attrs(fill, stroke, sw, None, None, opacity))


def ellipse(cx, cy, rx, ry, fill=None, stroke=None, sw=None, opacity=None):
    return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" %s/>' % (
        f(cx), f(cy), f(rx), f(ry), attrs(fill, stroke, sw, None, None, opacity))


def line(x1, y1, x2, y2, stroke, sw=1, cap='round', opacity=None):
    return '<line x1="%s" y1="%s" x2="%s" y2="%s" %s/>' % (
        f(x1), f(y1), f(x2), f(y2), attrs(None, stroke, sw, cap, None, opacity))


def poly(points, fill=None, stroke=None, sw=None, closed=True, cap='round', join='round'):
    tag = 'polygon' if closed else 'polyline'
    pts = ' '.join('%s,%s' % (f(x), f(y)) for x, y in points)
    return '<%s points="%s" %s/>' % (tag, pts, attrs(fill, stroke, sw, cap, join))


def g(body, transform=None, opacity=None):
    t = ' transform="%s"' % transform if transform else ''
    o = ' opacity="%s"' % f(opacity) if opacity is not None else ''
    return '<g%s%s>%s</g>' % (t, o, ''.join(body) if isinstance(body, (list, tuple)) else body)


def at(x, y, s, body):
    """Places a drawing made for a unit box: translated to (x, y), scaled by s."""
    if s == 1:
        return g(body, 'translate(%s,%s)' % (f(x), f(y)))
    return g(body, 'translate(%s,%s) scale(%s)' % (f(x), f(y), f(s)))


def dashed(element, pattern):
    """The same shape with a dashed outline."""
    return element.replace('/>', ' stroke-dasharray="%s"/>' % pattern)


def J(*parts):
    out = []
    for p in parts:
        if isinstance(p, (list, tuple)):
            out.append(J(*p))
        elif p:
            out.append(p)
    return ''.join(out)


class Grad:
    """Gradients get names unique within one file."""
    def __init__(self):
        self.defs = []
        self.n = 0

    def linear(self, stops, x1=0, y1=0, x2=0, y2=1, units='objectBoundingBox'):
        self.n += 1
        gid = 'g%d' % self.n
        s = ''.join('<stop offset="%s" stop-color="%s"%s/>' % (
            f(o), c, (' stop-opacity="%s"' % f(a)) if a is not None else '')
            for o, c, a in [(st + (None,))[:3] for st in stops])
        self.defs.append('<linearGradient id="%s" gradientUnits="%s" x1="%s" y1="%s" x2="%s" '
                         'y2="%s">%s</linearGradient>' % (gid, units, f(x1), f(y1), f(x2), f(y2), s))
        return 'url(#%s)' % gid

    def radial(self, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None, units='objectBoundingBox'):
        self.n += 1
        gid = 'g%d' % self.n
        s = ''.join('<stop offset="%s" stop-color="%s"%s/>' % (
            f(o), c, (' stop-opacity="%s"' % f(a)) if a is not None else '')
            for o, c, a in [(st + (None,))[:3] for st in stops])
        fxy = ''
        if fx is not None:
            fxy = ' fx="%s" fy="%s"' % (f(fx), f(fy))
        self.defs.append('<radialGradient id="%s" gradientUnits="%s" cx="%s" cy="%s" r="%s"%s>'
                         '%s</radialGradient>' % (gid, units, f(cx), f(cy), f(r), fxy, s))
        return 'url(#%s)' % gid


# ---------------------------------------------------------------------------------------------
# Registry of pictures: resource name -> (width, height, function(grad) -> body).
PICTURES = {}


def picture(name, w, h=None):
    def deco(fn):
        PICTURES[name] = (w, h if h is not None else w, fn)
        return fn
    return deco


def alias(name, of):
    """A second resource that shows the same picture as another one."""
    PICTURES[name] = PICTURES[of]


def document(w, h, body, grad):
    defs = '<defs>%s</defs>' % ''.join(grad.defs) if grad.defs else ''
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="%d" height="%d" '
            'viewBox="0 0 %d %d">\n%s%s\n</svg>\n' % (w, h, w, h, defs, body))


# ---------------------------------------------------------------------------------------------
# Shared shapes, drawn for a 16 x 16 box on the pixel grid (1-pixel lines on half pixels).

def sheet(x=2.5, y=1.5, w=11, h=13, fold=3.5, fill=PAPER, edge=INK2):
    """A sheet of paper with a folded top-right corner."""
    body = 'M%s,%s H%s L%s,%s V%s H%s Z' % (f(x), f(y), f(x + w - fold), f(x + w), f(y + fold),
                                          f(y + h), f(x))
    corner = 'M%s,%s V%s H%s' % (f(x + w - fold), f(y), f(y + fold), f(x + w))
    return J(path(body, fill, edge, 1, join='round'),
             path(corner + ' Z', PAPER2, edge, 1, join='round'))


def folder(open_=False, tone=(FOLDER, FOLDER_D, FOLDER_B, FOLDER_L), paper=True):
    """A folder; open shows a sheet and a tilted front flap."""
    front, back, edge, light = tone
    out = [path('M1.5,13.5 V3.5 H5.5 L7,5 H13.5 V13.5 Z', back, edge, 1)]
    if open_:
        if paper:
            out.append(rect(3.5, 3.5, 9, 7, PAPER, INK2, 1))
            out.append(line(5, 5.5, 11, 5.5, PAPER2, 1, 'butt'))
            out.append(line(5, 7.5, 11, 7.5, PAPER2, 1, 'butt'))
        out.append(path('M1.5,13.5 L3.5,7.5 H15.5 L13.5,13.5 Z', light, edge, 1))
    else:
        out.append(path('M1.5,13.5 V6.5 H13.5 V13.5 Z', front, edge, 1))
        out.append(line(2.5, 7.5, 12.5, 7.5, light, 1, 'butt'))
    return J(out)


def project_folder(open_=False, paper=True):
    return folder(open_, (PROJ, PROJ_D, PROJ_B, PROJ_L), paper)


def floppy(x=0, y=0):
    return at(x, y, 1, J(
        path('M1.5,1.5 H12 L14.5,4 V14.5 H1.5 Z', BLUE, BLUE_D, 1),
        rect(4, 2, 7, 4, PAPER),
        rect(8.5, 2.5, 1.5, 2.5, BLUE_D),
        rect(3.5, 8.5, 9, 6, PAPER, BLUE_D, 1),
        line(5, 10.5, 11, 10.5, GREY_L, 1, 'butt'),
        line(5, 12.5, 11, 12.5, GREY_L, 1, 'butt')))


def magnifier(cx=6.5, cy=6.5, r=4, handle=4.5, glass=SKY_L):
    d = handle / math.sqrt(2)
    hx, hy = cx + r * 0.72, cy + r * 0.72
    return J(line(hx, hy, hx + d, hy + d, INK, 2.4),
             circle(cx, cy, r, glass, INK, 1.4),
             path('M%s,%s a%s,%s 0 0 1 %s,-%s' % (f(cx - r * 0.55), f(cy), f(r * 0.55), f(r * 0.55),
                                                  f(r * 0.55), f(r * 0.55)), None, PAPER, 1,
                  opacity=0.9))


def arrow(x1, y1, x2, y2, colour, sw=2, head=3.2):
    """A straight arrow with a filled head at (x2, y2)."""
    ang = math.atan2(y2 - y1, x2 - x1)
    bx, by = x2 - head * math.cos(ang), y2 - head * math.sin(ang)
    px, py = -math.sin(ang) * head * 0.75, math.cos(ang) * head * 0.75
    return J(line(x1, y1, bx, by, colour, sw, 'butt'),
             poly([(x2, y2), (bx + px, by + py), (bx - px, by - py)], colour, colour, 0.6))


def curved_arrow(clockwise=True, colour=BLUE, cx=8, cy=9, r=5):
    """A three-quarter turn with its head: undo, redo, refresh."""
    if clockwise:
        a0, a1 = 200, 20
    else:
        a0, a1 = -20, 160
    p0 = (cx + r * math.cos(math.radians(a0)), cy - r * math.sin(math.radians(a0)))
    p1 = (cx + r * math.cos(math.radians(a1)), cy - r * math.sin(math.radians(a1)))
    sweep = 1 if clockwise else 0
    d = 'M%s,%s A%s,%s 0 0 %d %s,%s' % (f(p0[0]), f(p0[1]), f(r), f(r), sweep, f(p1[0]), f(p1[1]))
    # head: tangent direction at the end point
    t = math.radians(a1)
    dx, dy = (math.sin(t), math.cos(t)) if clockwise else (-math.sin(t), -math.cos(t))
    hx, hy = p1
    s = 3.2
    nx, ny = -dy, dx
    tip = (hx + dx * s * 0.9, hy + dy * s * 0.9)
    return J(path(d, None, colour, 2, cap='butt'),
             poly([tip, (hx + nx * s * 0.8, hy + ny * s * 0.8), (hx - nx * s * 0.8, hy - ny * s * 0.8)],
                  colour, colour, 0.5))


def badge_plus(cx=12, cy=12, colour=GREEN, edge=GREEN_D):
    return J(circle(cx, cy, 3.6, colour, edge, 1),
             line(cx - 2, cy, cx + 2, cy, PAPER, 1.5, 'butt'),
             line(cx, cy - 2, cx, cy + 2, PAPER, 1.5, 'butt'))


def badge_cross(cx=11.5, cy=11.5, colour=RED, edge=RED_D):
    """A red cross with a white halo, legible on any ground."""
    d = 2.3
    return J(line(cx - d, cy - d, cx + d, cy + d, PAPER, 4.2, 'round'),
             line(cx - d, cy + d, cx + d, cy - d, PAPER, 4.2, 'round'),
             line(cx - d, cy - d, cx + d, cy + d, colour, 2.2, 'round'),
             line(cx - d, cy + d, cx + d, cy - d, colour, 2.2, 'round'))


def star(cx, cy, r, fill=YELLOW, edge=YELLOW_D, points=5, inner=0.45):
    pts = []
    for i in range(points * 2):
        rr = r if i % 2 == 0 else r * inner
        a = -math.pi / 2 + i * math.pi / points
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return poly(pts, fill, edge, 0.8)


def gear(cx=8, cy=8, r=6.5, teeth=8, fill=GREY, edge=GREY_D, hole=PAPER):
    pts = []
    ri = r * 0.72
    for i in range(teeth):
        a = 2 * math.pi * i / teeth
        w = math.pi / teeth * 0.55
        for aa, rr in ((a - w * 1.25, ri), (a - w * 0.7, r), (a + w * 0.7, r), (a + w * 1.25, ri)):
            pts.append((cx + rr * math.cos(aa), cy + rr * math.sin(aa)))
    return J(poly(pts, fill, edge, 1), circle(cx, cy, r * 0.3, hole, edge, 1))


def text_lines(x, y, w, n, gap=2, colour=GREY, sw=1):
    return J([line(x, y + i * gap, x + (w if i % 3 != 2 else w * 0.6), y + i * gap, colour, sw,
                   'butt') for i in range(n)])


def disc_letter_i(cx=8, cy=8, r=7.5, fill=BLUE, edge=BLUE_D):
    """A white letter i in a disc."""
    s = r / 7.5
    return J(circle(cx, cy, r - 0.5, fill, edge, 1),
             at(cx, cy, s, J(
                 circle(0.1, -3.9, 1.4, PAPER),
                 path('M-1.9,-1.5 H1.1 V3.3 H2.1 V4.6 H-2.1 V3.3 H-1.1 V-0.2 H-1.9 Z', PAPER))))


def question_mark(colour=RED, sw=2.3, x=0, y=0, s=1):
    return at(x, y, s, J(
        path('M4.8,5.6 C4.8,3.4 6.3,2.2 8.1,2.2 C10,2.2 11.3,3.5 11.3,5.1 C11.3,6.7 10.3,7.3 9.2,8 '
             'C8.3,8.6 8,9.1 8,10.3', None, colour, sw),
        circle(8, 13.5, 1.4, colour)))


# Emblems: the content kinds of a project (drawings, raster data, texts, tables, attribute
# data, multimedia), each drawn for a 16 x 16 box and reused on folders, files and tab pages.

def emblem_drawing():
    """A drafting set square over a plan line: drawings."""
    return J(path('M2.5,13.5 V2.5 L13.5,13.5 Z M5,11 V8.5 L7.5,11 Z', BLUE, BLUE_D, 1,
                  extra='fill-rule="evenodd"'),
             line(3.5, 4.5, 3.5, 12.5, BLUE_L, 1, 'butt'))


def emblem_raster():
    """A small landscape photograph: raster data."""
    return J(rect(1.5, 2.5, 13, 11, SKY_L, INK2, 1),
             circle(11, 5.5, 1.6, YELLOW, None),
             path('M2,13 L6,7.5 L9,11 L11,9 L14,13 Z', GREEN, None),
             path('M2,13 L6,7.5 L9,11', None, GREEN_D, 1))


def emblem_text():
    """Written lines under a heading: texts."""
    return J(rect(2.5, 1.5, 11, 13, PAPER, INK2, 1),
             line(4, 4, 10, 4, BLUE, 1.5, 'butt'),
             text_lines(4, 7, 8, 4, 2, GREY_D))


def emblem_table():
    """A grid with a header row: tables."""
    return J(rect(1.5, 2.5, 13, 11, PAPER, INK2, 1),
             rect(2, 3, 12, 2.5, GREEN),
             line(1.5, 5.5, 14.5, 5.5, INK2, 1, 'butt'),
             line(1.5, 8.5, 14.5, 8.5, GREY, 1, 'butt'),
             line(1.5, 11, 14.5, 11, GREY, 1, 'butt'),
             line(6, 3, 6, 13, GREY, 1, 'butt'),
             line(10.5, 3, 10.5, 13, GREY, 1, 'butt'))


def emblem_database(fill=ORANGE, edge='#b55f10', light='#f8b66c'):
    """A stack of discs: attribute data."""
    return J(path('M2.5,3.5 V12.5 C2.5,15 13.5,15 13.5,12.5 V3.5', fill, edge, 1),
             path('M2.5,6.5 C2.5,9 13.5,9 13.5,6.5', None, edge, 1),
             path('M2.5,9.5 C2.5,12 13.5,12 13.5,9.5', None, edge, 1),
             ellipse(8, 3.5, 5.5, 2, light, edge, 1))


def emblem_multimedia():
    """A film frame with a play sign: multimedia."""
    holes = []
    for i in range(4):
        holes.append(rect(2.5 + i * 3, 2.5, 1.5, 1.2, PAPER))
        holes.append(rect(2.5 + i * 3, 12.3, 1.5, 1.2, PAPER))
    return J(rect(1.5, 1.5, 13, 13, INK, INK, 1, rx=1),
             holes,
             rect(2.5, 4.5, 11, 7, '#6a5acd'),
             poly([(6.5, 5.5), (6.5, 10.5), (10.5, 8)], PAPER))


def emblem_map():
    """A folded map with a red route: the drawings page of a project (AutoCAD Map)."""
    return J(path('M1.5,3.5 L5.5,2 L10.5,3.5 L14.5,2 V12.5 L10.5,14 L5.5,12.5 L1.5,14 Z',
                  GREEN_L, GREEN_D, 1),
             path('M5.5,2 V12.5 M10.5,3.5 V14', None, GREEN_D, 1, opacity=0.5),
             path('M3,11.5 C5,9 6,10 8,7.5 S11.5,5.5 13,4.5', None, RED, 1.6),
             circle(13, 4.5, 1.3, RED, RED_D, 0.6))


EMBLEMS = {
    'drawing': emblem_drawing,
    'raster': emblem_raster,
    'text': emblem_text,
    'table': emblem_table,
    'database': emblem_database,
    'multimedia': emblem_multimedia,
}


# Stroke letters for labels in discs (unit box: height 1, y down).
GLYPHS = {
    'W': (1.0, ['M0,0 L0.22,1 L0.5,0.3 L0.78,1 L1,0']),
    'A': (0.8, ['M0,1 L0.4,0 L0.8,1', 'M0.15,0.64 H0.65']),
    'S': (0.75, ['M0.7,0.16 C0.58,0 0.12,-0.02 0.08,0.26 C0.04,0.55 0.72,0.44 0.71,0.74 '
                 'C0.7,1.04 0.14,1.03 0.04,0.82']),
    '4': (0.8, ['M0.6,1 V0 L0,0.68 H0.8']),
}


def label(text, cx, cy, h, colour, sw, gap=0.22):
    width = sum(GLYPHS[c][0] for c in text) + gap * (len(text) - 1)
    x = cx - width * h / 2
    y = cy - h / 2
    out = []
    for c in text:
        w, strokes = GLYPHS[c]
        for d in strokes:
            out.append(path(scale_path(d, h, x, y), None, colour, sw, cap='round', join='round'))
        x += (w + gap) * h
    return J(out)


def scale_path(d, s, dx, dy):
    """Scales a path of absolute commands (M, L, H, V, C) by s and moves it by (dx, dy)."""
    tokens = d.replace(',', ' ').split()
    out = []
    cmd = None
    coord_index = 0
    for t in tokens:
        if t[0].isalpha():
            cmd = t[0]
            coord_index = 0
            out.append(cmd)
            rest = t[1:]
            if not rest:
                continue
            t = rest
        v = float(t)
        if cmd == 'H':
            out.append(f(v * s + dx))
        elif cmd == 'V':
            out.append(f(v * s + dy))
        else:
            out.append(f(v * s + (dx if coord_index % 2 == 0 else dy)))
            coord_index += 1
    return ' '.join(out)


def black_ground(size):
    return rect(0, 0, size, size, BLACK)


def hatch(x0, y0, x1, y1, spacing, colour, sw, direction=1):
    """Diagonal hatch lines clipped to the rectangle (x0, y0)-(x1, y1)."""
    out = []
    w, h = x1 - x0, y1 - y0
    c = -h
    while c < w:
        # line: x - x0 = (y1 - y) + c  (rising to the right) when direction == 1
        pts = []
        for t in (0, h):  # t measured from the bottom edge upward
            x = x0 + c + t
            if x0 <= x <= x1:
                pts.append((x, y1 - t))
        # intersections with the left and right edges
        for x in (x0, x1):
            t = x - x0 - c
            if 0 <= t <= h:
                pts.append((x, y1 - t))
        pts = sorted(set((round(a, 3), round(b, 3)) for a, b in pts))
        if len(pts) >= 2:
            (ax, ay), (bx, by) = pts[0], pts[-1]
            if direction == -1:
                ay, by = y0 + y1 - ay, y0 + y1 - by
            out.append(line(ax, ay, bx, by, colour, sw, 'butt'))
        c += spacing
    return J(out)


# ---------------------------------------------------------------------------------------------
# Icons and bitmaps of the core services.

@picture('ICOFLAECHE', 16)
def _(gr):
    return J(rect(1.5, 1.5, 13, 13, GREEN, GREEN_D, 1),
             line(2.5, 2.5, 13.5, 2.5, GREEN_L, 1, 'butt', opacity=0.6))


@picture('ICOFLBILFLAECHE', 16)
def _(gr):
    return J(rect(2.5, 1.5, 11, 13, PAPER, BLUE, 1),
             rect(3, 2, 10, 12, None, BLUE_L, 1))


@picture('ICOFLBILGRUPPE', 16)
def _(gr):
    colours = [(YELLOW, YELLOW_D), ('#2b2b2b', BLACK), (BLUE, BLUE_D), (CYAN, CYAN_D),
               (MAGENTA, '#8e2470')]
    return J([rect(1.5 + 2 * i, 1.5 + 2 * i, 6, 6, c, e, 1) for i, (c, e) in enumerate(colours)])


@picture('ICOFLPULI', 16)
def _(gr):
    return J(path('M2.5,5 L9,1.5 L14.5,5.5 L13,13.5 L3.5,14.5 L1.5,9 Z', GREEN, GREEN_D, 1),
             line(1.5, 12.5, 14.5, 3, BLUE, 1.6),
             circle(10.5, 10.5, 2.4, RED, RED_D, 1))


@picture('ICOLINIE', 16)
def _(gr):
    return J(line(2.5, 13.5, 13.5, 2.5, BLUE, 2),
             rect(1, 12, 3, 3, BLUE_D), rect(12, 1, 3, 3, BLUE_D))


@picture('ICOPUNKT', 16)
def _(gr):
    return J(circle(8, 8, 4.5, RED, RED_D, 1),
             circle(6.8, 6.8, 1.3, PAPER, opacity=0.55))


def globe(cx, cy, r, gr=None):
    return J(circle(cx, cy, r, '#3f8fe0', BLUE_D, 1),
             path('M%s,%s c1.5,-1 3,-0.5 3.5,0.8 c0.3,1 -0.8,1.6 -0.5,2.8 c0.2,1 -1,2 -2,1.3 '
                  'c-0.8,-0.6 -0.3,-1.8 -1.2,-2.4 c-0.8,-0.5 -0.6,-1.8 0.2,-2.5 z' %
                  (f(cx - r * 0.55), f(cy - r * 0.45)), GREEN, None),
             path('M%s,%s c1,0.3 1.8,1.2 1.5,2.3 c-0.3,1 -1.4,1.2 -1.7,2.1 c-0.4,-1.2 -0.6,-2.9 0.2,-4.4 z'
                  % (f(cx + r * 0.3), f(cy - r * 0.15)), GREEN, None),
             ellipse(cx, cy, r * 0.45, r, None, PAPER, 0.6, opacity=0.6),
             line(cx - r, cy, cx + r, cy, PAPER, 0.6, 'butt', opacity=0.6))


@picture('BMP_TOOLBAR16_16', 32, 16)
def _(gr):
    cube = J(poly([(8, 2), (14, 5), (8, 8), (2, 5)], YELLOW, INK, 1),
             poly([(2, 5), (8, 8), (8, 14.5), (2, 11.5)], RED, INK, 1),
             poly([(14, 5), (8, 8), (8, 14.5), (14, 11.5)], BLUE, INK, 1))
    return J(globe(7, 8, 6.5), label('4', 10.5, 10.5, 7, RED, 2.2),
             at(16, 0, 1, cube))


@picture('AICOORBIPLAN', 32)
def _(gr):
    sky = gr.linear([(0, '#3d8ee0'), (1, '#bfe0fb')], 0, 0, 0, 1)
    grass = gr.linear([(0, '#8bcf72'), (1, '#4e9f45')], 0, 0, 0, 1)
    return J(rect(0.5, 0.5, 31, 31, sky, '#2f6fb0', 1, rx=4),
             path('M1,20 H31 V27.5 A3.5,3.5 0 0 1 27.5,31 H4.5 A3.5,3.5 0 0 1 1,27.5 Z', grass),
             circle(25.5, 6.5, 3, '#ffd84a', '#f0b41c', 1),
             path('M9,31 L15,20 H17.5 L25,31 Z', '#7d8790'),
             path('M16.3,22 V23.6 M16.6,25.3 V27.3 M17,29 V31', None, PAPER, 1, cap='butt'),
             # house
             rect(3.5, 14.5, 9, 7, '#f6efe3', BROWN_D, 1),
             poly([(2, 15), (8, 9), (14, 15)], RED, RED_D, 1),
             rect(6, 17, 2.5, 4.5, BROWN),
             rect(9.5, 16.5, 2, 2, SKY, BLUE_D, 0.6),
             # tree
             rect(25, 16, 2, 7, BROWN),
             circle(26, 14, 4.6, GREEN, GREEN_D, 1),
             circle(24.6, 12.6, 1.6, GREEN_L, opacity=0.6))


alias('Icon', 'AICOORBIPLAN')


@picture('ICOINFO', 16)
def _(gr):
    return disc_letter_i(8, 8, 7.5)


@picture('ICONEU_VO', 32)
def _(gr):
    x0, y0, x1, y1, fold = 5.5, 1.5, 26.5, 30.5, 8
    cells = []
    size = 3
    for row in range(int((y1 - y0) // size) + 1):
        for col in range(int((x1 - x0) // size) + 1):
            if (row + col) % 2:
                continue
            cx, cy = x0 + 1 + col * size, y0 + 1 + row * size
            w = min(size, x1 - 1 - cx)
            h = min(size, y1 - 1 - cy)
            if w <= 0 or h <= 0:
                continue
            if cx + w > x1 - fold - 0.5 and cy < y0 + fold + 0.5:
                continue
            cells.append(rect(cx, cy, w, h, '#9fe3ee'))
    return J(path('M%s,%s H%s L%s,%s V%s H%s Z' % (f(x0), f(y0), f(x1 - fold), f(x1), f(y0 + fold),
                                                   f(y1), f(x0)), PAPER, CYAN_D, 1),
             cells,
             path('M%s,%s V%s H%s Z' % (f(x1 - fold), f(y0), f(y0 + fold), f(x1)), PAPER2, CYAN_D, 1))


@picture('ICOQUESTION', 16)
def _(gr):
    return question_mark(RED, 2.4)


def iso_sheet(y, fill, edge=INK):
    return poly([(1.5, y), (8, y - 3.5), (14.5, y), (8, y + 3.5)], fill, edge, 1)


@picture('ICOLAYER', 16)
def _(gr):
    return J(iso_sheet(11, PAPER), iso_sheet(8, PAPER), iso_sheet(5, PAPER))


@picture('ICOLAYER1', 16)
def _(gr):
    return iso_sheet(8, PAPER, INK)


@picture('ICOLAYER2', 16)
def _(gr):
    return J(iso_sheet(11, RED, RED_D), iso_sheet(8, BLUE, BLUE_D), iso_sheet(5, GREEN, GREEN_D))


@picture('ICODRAG', 32)
def _(gr):
    grips = [(5, 5), (27, 5), (5, 27), (27, 27), (16, 5), (16, 27), (5, 16), (27, 16)]
    return J(rect(5.5, 5.5, 21, 21, PAPER, INK, 1),
             line(9, 10, 23, 10, YELLOW, 3, 'round'),
             [path('M%s,%s m-2.6,0 a2.6,2.3 0 1 0 5.2,0 a2.6,2.3 0 1 0 -5.2,0' % (f(x), f(y)),
                   INK) for x, y in grips])


@picture('ICODIRSEL', 32)
def _(gr):
    def small_folder(x, y):
        return at(x, y, 0.75, folder(False))
    return J(path('M5.5,11 V26.5 H10 M5.5,18.5 H10', None, INK2, 1, cap='butt', join='miter'),
             small_folder(0, 0), small_folder(9, 12), small_folder(9, 20),
             at(15, 1, 1.05, question_mark(RED, 2.6)))


@picture('ICOOBJVERWFLAECHE', 64)
def _(gr):
    return J(rect(4.5, 4.5, 55, 55, RED, RED_D, 2),
             circle(32, 32, 15, BLACK),
             label('WS', 32, 32, 10, PAPER, 2.4))


@picture('BMPARROWDOWN', 16)
def _(gr):
    return poly([(6, 2), (10, 2), (10, 8), (13.5, 8), (8, 14), (2.5, 8), (6, 8)], BLACK)


def area_wa(gr):
    return J(black_ground(64),
             rect(6, 6, 52, 52, SALMON),
             hatch(6, 6, 58, 58, 7, '#2f9b3a', 2),
             circle(32, 32, 14, BLACK),
             label('WA', 32, 32, 9.5, PAPER, 2.3))


@picture('BMPOBJVERWFLAECHE', 64)
def _(gr):
    return area_wa(gr)


alias('BMPOVFLAECHE1', 'BMPOBJVERWFLAECHE')


def line_bands(ground):
    dashes = [rect(4 + i * 12, 42, 8, 7, '#2f6fe0') for i in range(5)]
    return J(ground,
             rect(0, 13, 64, 8, '#e0302a'),
             line(0, 31.5, 64, 31.5, PAPER, 1, 'butt', opacity=0.85),
             dashes)


@picture('BMPOBJVERWLINIE', 64)
def _(gr):
    return line_bands(black_ground(64))


@picture('ICOOBJVERWLINIE', 64)
def _(gr):
    dashes = [rect(4 + i * 12, 42, 8, 7, '#2f6fe0') for i in range(5)]
    return J(rect(1, 1, 62, 62, '#9aa3ab', GREY_D, 2, rx=4),
             rect(2, 13, 60, 8, '#e0302a'),
             line(2, 31.5, 62, 31.5, PAPER, 1, 'butt', opacity=0.85),
             dashes)


def green_disc_cross(r, arm, sw):
    return J(circle(32, 32, r, '#2ea043', '#1d6e2c', 2),
             line(32 - arm, 32, 32 + arm, 32, PAPER, sw, 'butt'),
             line(32, 32 - arm, 32, 32 + arm, PAPER, sw, 'butt'))


@picture('BMPOBJVERWPUNKT', 64)
def _(gr):
    return J(black_ground(64), green_disc_cross(18, 9, 3))


@picture('ICOOBJVERWPUNKT', 64)
def _(gr):
    return green_disc_cross(27, 7, 3)


@picture('BMPOVSYMGESCHL', 48)
def _(gr):
    d = 'M9,12 C16,6 32,5 39,11 C44,16 42,26 40,33 C37,41 22,43 13,39 C6,35 4,18 9,12 Z'
    return J(black_ground(48),
             path(d, None, '#29c6dd', 6),
             path(d, None, PAPER, 1.6))


@picture('BMPOVSYMOFFECK', 64)
def _(gr):
    pts = [(10, 56), (10, 10), (56, 10)]
    dots = [circle(10, y, 2.2, PAPER) for y in (48, 38, 28, 18)] + \
           [circle(x, 10, 2.2, PAPER) for x in (20, 30, 40, 50)]
    return J(black_ground(64),
             poly(pts, None, '#b3261e', 4, closed=False, cap='butt', join='miter'),
             dots,
             rect(6, 6, 8, 8, PAPER))


@picture('BMPOVSYMOFFOHNEECK', 64)
def _(gr):
    return J(black_ground(64),
             [line(10, y, 10, y - 7, PAPER, 2.2, 'butt') for y in (56, 45, 34, 23)],
             [line(x, 10, x + 7, 10, PAPER, 2.2, 'butt') for x in (16, 27, 38, 49)])


# Representation previews of area records, on the black ground of a drawing.

@picture('BMPOVDARSTFLFUELL', 64)
def _(gr):
    return J(black_ground(64), rect(8, 8, 48, 48, SALMON))


@picture('BMPOVDARSTFLSCHRAFF', 64)
def _(gr):
    return J(black_ground(64), hatch(9, 9, 55, 55, 6, '#35b043', 1.6),
             rect(8, 8, 48, 48, None, '#a0642c', 2.5))


@picture('BMPOVDARSTFL_HF', 64)
def _(gr):
    return J(black_ground(64), rect(8, 8, 48, 48, SALMON), hatch(8, 8, 56, 56, 6, '#2f9b3a', 1.8))


@picture('BMPOVDARSTFLBLOCK', 64)
def _(gr):
    dots = []
    for i in range(13):
        t = 8 + i * 4
        dots += [circle(t, 8, 1.3, PAPER), circle(t, 56, 1.3, PAPER)]
        if 0 < i < 12:
            dots += [circle(8, t, 1.3, PAPER), circle(56, t, 1.3, PAPER)]
    return J(black_ground(64), dots)


@picture('BMPOVDARSTFLVPOLY', 64)
def _(gr):
    waves = []
    for row in range(5):
        y = 17 + row * 7.5
        d = 'M12.8,%s' % f(y)
        for k in range(4):
            d += ' q2.4,-3 4.8,0 t4.8,0' if k == 0 else ' t4.8,0 t4.8,0'
        waves.append(path(d, None, PAPER, 1.3))
    return J(black_ground(64), rect(8, 8, 48, 48, None, '#29c6dd', 4), waves)


@picture('BMPOVDARSTFLBRSCHM', 64)
def _(gr):
    bars = [line(x, 22, x, 30, PAPER, 1.5, 'butt') for x in range(14, 52, 6)]
    return J(black_ground(64),
             [line(x, 12, x + 5, 12, PAPER, 1.8, 'butt') for x in range(8, 56, 8)],
             rect(10, 26, 44, 30, None, PAPER, 1.8),
             bars)


@picture('BMPOVDARSTFLBRUMSIG', 64)
def _(gr):
    ticks = []
    for t in range(20, 45, 6):
        ticks += [line(t, 10, t, 17, '#3ccf4e', 2, 'butt'), line(t, 47, t, 54, '#3ccf4e', 2, 'butt'),
                  line(10, t, 17, t, '#3ccf4e', 2, 'butt'), line(47, t, 54, t, '#3ccf4e', 2, 'butt')]
    return J(black_ground(64), ticks, rect(9, 9, 46, 46, None, '#e0302a', 3))


@picture('BMPOVDARSTFLBRUMGRENZ', 64)
def _(gr):
    return J(black_ground(64), rect(8.5, 8.5, 47, 47, None, '#b0733a', 1.2))


@picture('BMPOVDARSTFLBRRSPOLY', 64)
def _(gr):
    dashes = []
    for t in range(11, 53, 8):
        dashes += [line(t, 8, t + 5, 8, PAPER, 2, 'butt'), line(t, 56, t + 5, 56, PAPER, 2, 'butt'),
                   line(8, t, 8, t + 5, PAPER, 2, 'butt'), line(56, t, 56, t + 5, PAPER, 2, 'butt')]
    return J(black_ground(64), dashes)


@picture('AAAAppIco', 64)
def _(gr):
    """A classical marble head in profile, looking left."""
    skin = gr.radial([(0, '#fdfcf9'), (0.55, '#e4e1da'), (1, '#a7a39b')], 26, 22, 38, 22, 18,
                     'userSpaceOnUse')
    hair = gr.radial([(0, '#efece6'), (0.6, '#cfcbc3'), (1, '#96928a')], 36, 14, 30, 34, 10,
                     'userSpaceOnUse')
    neck = gr.linear([(0, '#8f8b83', 0.55), (1, '#8f8b83', 0)], 40, 50, 26, 50, 'userSpaceOnUse')
    base = gr.linear([(0, '#c9c5bd'), (1, '#8e8a82')], 0, 56, 0, 63, 'userSpaceOnUse')
    head = ('M30,7.5 C23.5,8.5 19.5,13.5 19.7,19.5 C19.8,22 19.2,24 18.2,26 L13.6,35.2 '
            'C13.2,36.3 13.9,37.4 15.2,37.5 L17.2,37.8 C17,39 16.6,40 16.9,40.8 '
            'C16.2,41.6 16.4,42.6 17.4,43 C16.8,43.9 17.1,44.8 17.9,45.2 '
            'C17.2,46.4 17.3,47.8 18.4,49 C19.6,50.8 22.2,51.6 25.2,51.2 L27.3,56.5 L25.5,58 '
            'H47 L44.2,52 C50.4,47.5 54.2,40.5 54.2,31.5 C54.2,16.5 43.5,6.5 30,7.5 Z')
    # Hair: a cap of curls round the skull, scalloped at its rim, with wavy locks inside.
    cx, cy, rx, ry = 37.0, 28.0, 17.5, 21.0

    def on_cap(a, k=1.0, wave=0.0):
        r = math.radians(a)
        return (cx + rx * k * math.cos(r) + wave * math.cos(r),
                cy + ry * k * math.sin(r) + wave * math.sin(r))

    angles = [215 + i * (185.0 / 13) for i in range(14)]  # front hairline round to the nape
    start = on_cap(angles[0])
    rim = 'M%s,%s' % (f(start[0]), f(start[1]))
    for a0, a1 in zip(angles, angles[1:]):
        p0, p1 = on_cap(a0), on_cap(a1)
        chord = math.hypot(p1[0] - p0[0], p1[1] - p0[1])
        rim += ' A%s,%s 0 0 1 %s,%s' % (f(chord * 0.62), f(chord * 0.62), f(p1[0]), f(p1[1]))
    hair_mass = rim + (' L46.5,43 C43.5,39 44,34 41.6,30.5 C39.5,27 35.4,26.6 34.2,23.4 '
                       'C33,20 27.5,20.6 %s,%s Z' % (f(start[0]), f(start[1])))
    curls = []
    for k, first, last, count in ((0.8, 224, 392, 11), (0.6, 232, 372, 8), (0.4, 246, 340, 4)):
        for i in range(count):
            a = first + (last - first) * i / (count - 1)
            x, y = on_cap(a + (6 if k == 0.6 else 0), k)
            r = 2.3 if k > 0.5 else 2.0
            # a lock: a small curl opening towards the face, lit on its upper edge
            curls.append(path('M%s,%s a%s,%s 0 1 1 %s,%s' % (f(x - r * 0.2), f(y + r),
                                                             f(r), f(r), f(-r * 0.9), f(-r * 1.6)),
                              None, '#86827a', 0.95))
            curls.append(path('M%s,%s a%s,%s 0 0 1 %s,%s' % (f(x - r * 0.7), f(y - r * 0.5),
                                                             f(r), f(r), f(r * 1.3), f(-r * 0.4)),
                              None, '#fbfaf7', 0.7, opacity=0.8))
    band = [on_cap(218 + i * 6, 0.93) for i in range(14)]
    return J(rect(20, 57.5, 32, 5, base, '#7d7971', 1, rx=1),
             path(head, skin, '#77736b', 1),
             path('M27.3,56.5 L25.2,51.2 C29,50.6 32.6,47.6 34.6,44.6 C37,48.5 40.6,51 44.2,52 '
                  'L47,58 H25.5 Z', neck),
             path(hair_mass, hair, '#85817a', 0.9),
             curls,
             # the fillet round the hair
             poly(band, None, '#8f8b83', 2.6, closed=False),
             poly(band, None, '#e9e6df', 1.4, closed=False),
             # brow, eye and eyelid
             path('M19.9,22.4 C21.8,21 24.6,20.9 26.6,22', None, '#8f8b83', 1),
             path('M20.6,25.3 C22,24.2 24,24.1 25.6,25 C24,25.9 22,26.1 20.6,25.3 Z', '#d2cec6',
                  '#6f6b63', 0.9),
             path('M20.6,25.3 C22.2,23.6 24.4,23.6 25.6,25', None, '#6f6b63', 0.7),
             # nostril and mouth
             path('M16.6,35.4 C17.6,35.4 18.2,36 18,36.8', None, '#8f8b83', 0.9),
             path('M17,41.2 C18,41.3 19,41.1 19.8,40.6', None, '#7f7b73', 0.9),
             # ear
             path('M36.5,28.5 C39.2,27.4 41.4,29.5 40.8,32.6 C40.4,35 38.6,36.4 36.6,36.2 '
                  'C38.3,34.8 38.8,33.4 38.4,31.8 C38,30.4 37.2,29.6 36.5,28.5 Z', '#d9d6cf',
                  '#77736b', 0.9),
             # cheek shading and marble veins
             path('M22,30 C25,31 27,34 26.5,38', None, '#b8b4ac', 0.6, opacity=0.7),
             # jaw line, soft shadow towards the neck
             path('M37.5,38.5 C35,44 31,48.5 25.4,51', None, '#9d998f', 1.1, opacity=0.6),
             path('M30,48 C33,46 36,47 38,50 C40,52.5 43,53 45,55', None, '#aaa69e', 0.6,
                  opacity=0.7))


# ---------------------------------------------------------------------------------------------
# Project explorer: projects, their six directories (closed and open) and their files.

def folder32(open_=False, tone=(FOLDER, FOLDER_D, FOLDER_B, FOLDER_L), paper=True):
    front, back, edge, light = tone
    out = [path('M2.5,27.5 V6.5 Q2.5,5.5 3.5,5.5 H11 L13.5,8.5 H27.5 Q28.5,8.5 28.5,9.5 V27.5 Z',
                back, edge, 1)]
    if open_:
        if paper:
            out.append(rect(5.5, 7.5, 20, 13, PAPER, INK2, 1))
            out.append(text_lines(8, 10.5, 14, 3, 2.5, PAPER2, 1))
        out.append(path('M2.5,27.5 L6.5,14.5 H31 L27.5,27.5 Z', light, edge, 1))
        out.append(line(6.5, 15.5, 29.5, 15.5, PAPER, 1, 'butt', opacity=0.5))
    else:
        out.append(path('M2.5,27.5 V11.5 H28.5 V27.5 Z', front, edge, 1))
        out.append(line(3.5, 12.5, 27.5, 12.5, light, 1, 'butt'))
    return J(out)


PROJECT_TONE = (PROJ, PROJ_D, PROJ_B, PROJ_L)


def house_mark(x, y, s=1):
    """A little house: the mark of a planning project."""
    return at(x, y, s, J(rect(2.5, 7.5, 9, 6, PAPER, PROJ_B, 1),
                         poly([(1, 8), (7, 2.5), (13, 8)], RED, RED_D, 1),
                         rect(5.5, 10, 2.5, 3.5, PROJ_B)))


@picture('ICOPROJEKTCLOSED', 32)
def _(gr):
    return J(folder32(False, PROJECT_TONE), house_mark(8.5, 13.5))


@picture('ICOPROJEKTOPEN', 32)
def _(gr):
    return J(path('M2.5,27.5 V6.5 Q2.5,5.5 3.5,5.5 H11 L13.5,8.5 H27.5 Q28.5,8.5 28.5,9.5 V27.5 Z',
                  PROJ_D, PROJ_B, 1),
             rect(5.5, 3.5, 20, 14, PAPER, INK2, 1),
             at(8, 3, 1, emblem_map()),
             path('M2.5,27.5 L6.5,14.5 H31 L27.5,27.5 Z', PROJ_L, PROJ_B, 1),
             line(6.5, 15.5, 29.5, 15.5, PAPER, 1, 'butt', opacity=0.5))


@picture('ICOPROJEKTLADEN_VO', 32)
def _(gr):
    return J(folder32(False, PROJECT_TONE), house_mark(4.5, 13.5),
             circle(24, 23, 7, PAPER, GREEN_D, 1),
             at(16, 15, 1, curved_arrow(True, GREEN, 8, 8.3, 4.2)))


@picture('ICOPM_EXPLORER', 32)
def _(gr):
    rows = [J(rect(19, 10 + i * 4.5, 2.5, 2.5, GREY), line(23, 11.25 + i * 4.5, 28.5, 11.25 + i * 4.5,
                                                           GREY_D, 1, 'butt')) for i in range(4)]
    return J(rect(1.5, 3.5, 29, 25, PAPER, PROJ_B, 1, rx=1.5),
             rect(2, 4, 28, 4, PROJ),
             circle(27, 6, 1, PAPER), circle(24, 6, 1, PAPER),
             line(16.5, 8, 16.5, 28, GREY_L, 1, 'butt'),
             path('M5,15.5 V25.5 H8 M5,20.5 H8', None, GREY, 1, cap='butt', join='miter'),
             at(2, 9, 0.5, folder(False, PROJECT_TONE)),
             at(7, 16, 0.5, folder(False)),
             at(7, 21, 0.5, folder(False)),
             rows)


DIRECTORIES = [('ZEICHNUNGEN', 'ZEICHNUNG', 'drawing'), ('RASTER', 'RASTER', 'raster'),
               ('TEXTE', 'TEXTE', 'text'), ('TABELLEN', 'TABELLEN', 'table'),
               ('SACHDAT', 'SACHDAT', 'database'), ('MM', 'MM', 'multimedia')]


def make_directory_icons():
    for dirname, filename, kind in DIRECTORIES:
        emblem = EMBLEMS[kind]

        def closed(gr, emblem=emblem):
            return J(folder32(False), at(14, 13, 1, emblem()))

        def opened(gr, emblem=emblem):
            return J(folder32(True), at(15, 13, 1, emblem()))

        def file_(gr, emblem=emblem):
            return J(path('M5.5,1.5 H19.5 L26.5,8.5 V30.5 H5.5 Z', PAPER, INK2, 1),
                     path('M19.5,1.5 V8.5 H26.5 Z', PAPER2, INK2, 1),
                     text_lines(8.5, 5, 8, 2, 2.5, GREY_L, 1),
                     at(8, 12.5, 1, emblem()))
        PICTURES['ICO%sGESCHLOSSEN' % dirname] = (32, 32, closed)
        PICTURES['ICO%sOFFEN' % dirname] = (32, 32, opened)
        PICTURES['ICO%s' % filename] = (32, 32, file_)


make_directory_icons()

# The pages of a project window's tab control.
PICTURES['ICOACADMAP'] = (16, 16, lambda gr: emblem_map())
PICTURES['ICOPM_TEXTE'] = (16, 16, lambda gr: emblem_text())
PICTURES['ICOPM_TABELLEN'] = (16, 16, lambda gr: emblem_table())
PICTURES['ICOPM_SACHDATEN'] = (16, 16, lambda gr: emblem_database())
PICTURES['ICOPM_MULTIMEDIA'] = (16, 16, lambda gr: emblem_multimedia())
PICTURES['ICOPM_RASTER'] = (16, 16, lambda gr: emblem_raster())


# ---------------------------------------------------------------------------------------------
# Object catalogue: page states, the PlanZV sections and the further object groups.

def state_disc(fill, edge, light):
    return J(circle(8, 8, 6.5, fill, edge, 1.2),
             ellipse(6.6, 5.8, 2.6, 1.7, light, opacity=0.75))


@picture('ICOOVRED', 16)
def _(gr):
    return state_disc('#e0362c', '#9c1f18', '#ff9b92')


@picture('ICOOVGREEN', 16)
def _(gr):
    return state_disc('#3aa845', '#236b2b', '#a9e6a5')


@picture('ICOFS1', 16)
def _(gr):
    return J(rect(1.5, 1.5, 13, 6, PAPER),
             hatch(1.5, 1.5, 14.5, 7.5, 2.5, RED, 1),
             rect(1.5, 1.5, 13, 6, None, RED_D, 1),
             rect(1.5, 9.5, 13, 5, MAGENTA, '#8e2470', 1))


def tree16(x, y, s=1):
    return at(x, y, s, J(rect(7, 9, 2, 5.5, BROWN),
                         circle(8, 6.5, 4.6, GREEN, GREEN_D, 1),
                         circle(6.6, 5, 1.5, GREEN_L, opacity=0.7)))


@picture('ICOFS2', 16)
def _(gr):
    return J(rect(1.5, 1.5, 6, 5, PAPER, GREEN, 1.2),
             tree16(7, 0, 0.6),
             ellipse(4.5, 11, 3.2, 2.6, BLUE, BLUE_D, 0.8),
             rect(9, 11, 6, 3, RED, RED_D, 0.8))


PLANZV_COLOURS = ['#e02b2b', '#ffe14a', '#8fe05a', '#2fd0e0', '#2f5fe0', '#e040c0', '#ffffff',
                  '#9a9a9a', '#1a1a1a', '#8a3fc0', '#1c2f80', '#138a8a', '#8a8a20', '#8e1b1b',
                  '#1f6b2a']


def planzv(fill, ring=BLACK, inside=PAPER, ring_width=1.4):
    return J(circle(8, 8, 6.8, inside, ring, ring_width),
             poly([(8, 3.4), (12.6, 11.4), (3.4, 11.4)], fill, INK, 0.9))


for _i, _c in enumerate(PLANZV_COLOURS, 1):
    PICTURES['ICOPLANZV%02d' % _i] = (16, 16, lambda gr, c=_c: planzv(c))


@picture('ICOPLANZVUDEF', 16)
def _(gr):
    return J(circle(8, 8, 7, YELLOW, YELLOW_D, 1.2),
             poly([(8, 3.4), (12.6, 11.4), (3.4, 11.4)], RED, RED_D, 0.9))


@picture('ICOTESSA', 16)
def _(gr):
    ground = gr.radial([(0, '#f3e3c2'), (1, '#c9a56e')], 0.45, 0.4, 0.6)
    return J(ellipse(8, 8, 6.5, 7.5, ground, '#5e3d1c', 1.2),
             path('M3.4,13 C4,10.2 6,9.6 8,9.6 C10,9.6 12,10.2 12.6,13 C11.4,14.6 9.8,15.2 8,15.2 '
                  'C6.2,15.2 4.6,14.6 3.4,13 Z', '#6b4522'),
             ellipse(8, 6.4, 2.5, 3, '#a87a48', '#6b4522', 0.6),
             path('M5.4,6.2 C5.2,3.4 7,2.6 8.2,2.7 C10,2.8 11,4.2 10.6,6.4 C10,5 9,4.6 8,4.6 '
                  'C6.8,4.6 6,5.2 5.4,6.2 Z', '#4e3015'))


@picture('ICOHAUS', 16)
def _(gr):
    return J(rect(10, 2.5, 2, 4, BROWN_D),
             rect(3.5, 7.5, 9, 7, '#f6efe3', BROWN_D, 1),
             poly([(1.5, 8), (8, 1.8), (14.5, 8)], RED, RED_D, 1),
             rect(6.5, 10.5, 3, 4, BROWN),
             rect(10, 9.5, 1.8, 1.8, SKY))


@picture('ICOBAUM', 16)
def _(gr):
    return J(path('M7,15 L7.3,9 H8.7 L9,15 Z', BROWN, BROWN_D, 0.6),
             circle(5.4, 8, 3.4, GREEN, GREEN_D, 0.8),
             circle(10.6, 8, 3.4, GREEN, GREEN_D, 0.8),
             circle(8, 5, 4, GREEN, GREEN_D, 0.8),
             circle(8, 8.2, 2.8, GREEN),
             circle(6.6, 3.8, 1.4, GREEN_L, opacity=0.8))


@picture('ICOAUTO', 16)
def _(gr):
    return J(path('M1,11.5 V9 C1,8 1.6,7.5 2.6,7.3 L4.8,6.8 L6.8,4.4 C7.2,4 7.6,3.8 8.2,3.8 H10.8 '
                  'C11.5,3.8 12,4.1 12.4,4.6 L14,6.9 C14.8,7.1 15,7.6 15,8.4 V11.5 Z', BLUE, BLUE_D,
                  1),
             path('M6,6.8 L7.6,4.9 H9.3 V6.8 Z M10.3,6.8 V4.9 H11.4 L12.8,6.8 Z', SKY_L),
             circle(4.3, 11.8, 2, INK), circle(4.3, 11.8, 0.8, GREY_L),
             circle(11.7, 11.8, 2, INK), circle(11.7, 11.8, 0.8, GREY_L),
             rect(13.6, 8.3, 1.2, 1, YELLOW))


@picture('ICOLEUCHTE', 16)
def _(gr):
    light = gr.linear([(0, '#ffe680', 0.95), (1, '#ffe680', 0)], 0, 0, 0, 1)
    return J(path('M10,5 L7.2,14 H15 L13,5 Z', light),
             path('M4.5,15.5 V4.5 C4.5,2.4 6,1.5 8,1.5 H10.5', None, GREY_D, 1.6, cap='butt'),
             path('M8.6,2.6 C8.6,1.4 14.4,1.4 14.4,2.6 L13.2,5 H9.8 Z', INK, INK, 0.6),
             ellipse(11.5, 5, 1.6, 0.7, '#fff6b0'),
             rect(2.5, 14.5, 4, 1.5, GREY_D))


@picture('ICOMOEBEL', 16)
def _(gr):
    c = '#2f5fc8'
    return J(path('M2.5,8.5 V6 C2.5,4.5 3.5,3.5 5,3.5 H11 C12.5,3.5 13.5,4.5 13.5,6 V8.5', None, c,
                  1.2),
             rect(1.5, 8.5, 13, 3, None, c, 1.2, rx=1),
             path('M4,8.5 V11.5 M12,8.5 V11.5', None, c, 1),
             path('M2.5,11.5 V14 M13.5,11.5 V14', None, c, 1.4))


@picture('ICOMENSCH', 16)
def _(gr):
    c = '#3a5a80'
    return J(circle(8, 3, 2, c),
             path('M5,6.2 H11 L12.6,11 H11 L10,8.5 V15 H8.6 V11 H7.4 V15 H6 V8.5 L5,11 H3.4 Z', c))


@picture('ICOSCHLEPPKURVE', 16)
def _(gr):
    return J(path('M2.5,14.5 V10 C2.5,5.5 5.5,3.5 10,3.5 H10.5', None, PROJ_D, 2.2, cap='butt'),
             poly([(10, 0.6), (14.8, 3.5), (10, 6.4)], PROJ_D, PROJ_D, 0.6),
             path('M7,15 V12.5 C7,10 8.2,8.6 10.5,8.6 H12', None, GREY, 1.2, cap='butt'))


@picture('ICOWENDEANLAGE', 16)
def _(gr):
    return path('M2.5,1.5 H7.5 V9.5 H14.5 V14.5 H2.5 Z', YELLOW, YELLOW_D, 1, join='miter')


# ---------------------------------------------------------------------------------------------
# Tool-bar strip of the main menu: 135 symbols of 16 x 16 side by side, numbered from 1 as the
# tool bar counts them. The main tool bar uses 1, 4, 5, 6, 15, 37, 72, 102, 106, 110, 123, 125
# and 126; the others complete the set of file, clipboard, format, chart, drawing and
# navigation symbols.

def sym_balance():           # pie chart: area balances
    return J(circle(8, 8.5, 6.5, GREEN_L, GREEN_D, 1),
             path('M8,8.5 V2 A6.5,6.5 0 0 1 14.1,10.7 Z', SALMON, SALMON_D, 1),
             path('M8,8.5 L14.1,10.7 A6.5,6.5 0 0 1 5,14.3 Z', YELLOW, YELLOW_D, 1))


def sym_new():
    return J(sheet(2.5, 1.5, 10, 13), star(12, 4.5, 3.8))


def sym_open():
    return folder(True)


def sym_explorer():          # open project folder searched with a glass
    return J(project_folder(True), magnifier(10.5, 6, 3, 3.2))


def sym_exit():              # door with an arrow leaving
    return J(rect(2.5, 1.5, 8, 13, BROWN, BROWN_D, 1),
             poly([(2.5, 1.5), (7, 3), (7, 15.5), (2.5, 14.5)], '#b07a42', BROWN_D, 1),
             circle(6, 9, 0.7, YELLOW),
             arrow(8.5, 8, 15.5, 8, GREEN, 2.2, 3.6))


def sym_close_project():
    return J(project_folder(False), badge_cross())


def sym_save():
    return floppy()


def sym_save_all():
    return J(at(2, -1, 0.85, floppy()), at(-1, 2.5, 0.85, floppy()))


def sym_print():
    return J(rect(4.5, 1.5, 7, 5, PAPER, INK2, 1),
             path('M1.5,6.5 H14.5 V12.5 H1.5 Z', GREY_L, GREY_D, 1),
             rect(4.5, 10.5, 7, 4, PAPER, INK2, 1),
             circle(12.5, 8.5, 0.7, GREEN))


def sym_preview():
    return J(sheet(1.5, 1.5, 10, 13), text_lines(3.5, 5, 5, 3, 2), magnifier(10, 10, 3, 3.5))


def sym_page_setup():
    return J(sheet(3.5, 1.5, 10, 13), path('M5.5,4.5 V12.5 H11.5', None, BLUE, 1, cap='butt'),
             path('M5.5,4.5 L4.3,6 M5.5,4.5 L6.7,6 M11.5,12.5 L10,11.3 M11.5,12.5 L10,13.7', None,
                  BLUE, 1))


def sym_find():
    return magnifier(6.5, 6.5, 4.5, 6)


def sym_replace():
    return J(magnifier(5.5, 5.5, 3.5, 4), arrow(9, 13, 15, 13, BLUE, 1.6, 3),
             arrow(14.5, 9, 9.5, 9, RED, 1.6, 3))


def sym_properties():
    return J(rect(2.5, 1.5, 11, 13, PAPER, INK2, 1),
             [J(path('M4,%s l1,1 l2,-2' % f(5 + i * 3), None, GREEN, 1.2),
                line(8.5, 5 + i * 3, 12, 5 + i * 3, GREY, 1, 'butt')) for i in range(3)])


def sym_objects():           # the catalogue: area, line and point objects
    return J(rect(1.5, 1.5, 7, 7, GREEN, GREEN_D, 1),
             circle(12, 5, 3, RED, RED_D, 1),
             line(2.5, 14, 14, 10.5, BLUE, 2))


def sym_cut():
    return J(line(5, 1.5, 10.5, 10, GREY_D, 1.4), line(11, 1.5, 5.5, 10, GREY_D, 1.4),
             circle(4.5, 12, 2.3, None, RED, 1.4), circle(11.5, 12, 2.3, None, RED, 1.4))


def sym_copy():
    return J(sheet(1.5, 1.5, 8, 10, 2.5), sheet(6.5, 4.5, 8, 10, 2.5))


def sym_paste():
    return J(rect(2.5, 2.5, 10, 12, '#c98c4a', BROWN_D, 1, rx=1),
             rect(5.5, 1.5, 4, 2.5, GREY_L, GREY_D, 1),
             sheet(7.5, 6.5, 7, 8.5, 2.5))


def sym_undo():
    return curved_arrow(False, BLUE)


def sym_redo():
    return curved_arrow(True, BLUE)


def sym_delete():
    return J(line(3.5, 3.5, 12.5, 12.5, RED, 2.8), line(12.5, 3.5, 3.5, 12.5, RED, 2.8))


def sym_select_all():
    return J(rect(2.5, 2.5, 11, 11, None, INK, 1, join='miter'),
             dashed(rect(2.5, 2.5, 11, 11, None, PAPER, 1, join='miter'), '2,2'),
             rect(5, 5, 6, 6, BLUE_L))


def sym_eraser():
    return J(poly([(2, 10), (8, 4), (14, 10), (10, 14), (6, 14)], '#f28fb0', '#b0506f', 1),
             poly([(2, 10), (5, 7), (9, 11), (6, 14)], PAPER, '#b0506f', 1),
             line(9, 14.5, 15, 14.5, INK2, 1, 'butt'))


def sym_clear():             # clear the contents: a sheet wiped by an eraser
    return J(sheet(1.5, 1.5, 9, 11, 3), text_lines(3.5, 5, 4, 2, 2, GREY),
             at(5, 5, 0.68, sym_eraser()))


def letter_b():
    return path('M4.5,2.5 H9 C11,2.5 12,3.6 12,5.2 C12,6.4 11.2,7.2 10.2,7.5 C11.6,7.8 12.5,8.8 '
                '12.5,10.3 C12.5,12.2 11.2,13.5 9,13.5 H4.5 Z M7,4.5 V7 H8.8 C9.6,7 10,6.5 10,5.8 '
                'C10,5 9.6,4.5 8.8,4.5 Z M7,8.8 V11.5 H9.1 C9.9,11.5 10.4,11 10.4,10.2 '
                'C10.4,9.3 9.9,8.8 9.1,8.8 Z', INK, extra='fill-rule="evenodd"')


def sym_bold():
    return letter_b()


def sym_italic():
    return J(line(7, 2.5, 12, 2.5, INK, 1.6, 'butt'), line(4, 13.5, 9, 13.5, INK, 1.6, 'butt'),
             line(9.5, 2.5, 6.5, 13.5, INK, 1.8, 'butt'))


def sym_underline():
    return J(path('M4.5,1.5 V7.5 C4.5,10 6,11 8,11 C10,11 11.5,10 11.5,7.5 V1.5', None, INK, 1.8,
                  cap='butt'),
             line(3, 14, 13, 14, BLUE, 1.5, 'butt'))


def align(kind):
    out = []
    for i, w in enumerate([12, 8, 12, 6, 10]):
        y = 2.5 + i * 2.75
        if kind == 'left':
            x = 2
        elif kind == 'right':
            x = 14 - w
        elif kind == 'center':
            x = 8 - w / 2
        else:
            x, w = 2, 12
        out.append(line(x, y, x + w, y, INK, 1.3, 'butt'))
    return J(out)


def sym_bullets():
    return J([J(circle(3.5, 3.5 + i * 4.5, 1.4, BLUE), line(6.5, 3.5 + i * 4.5, 14, 3.5 + i * 4.5,
                                                             INK, 1.3, 'butt')) for i in range(3)])


def sym_font_colour():
    return J(path('M3.5,11 L7.2,1.5 H8.8 L12.5,11 M5.2,7.5 H10.8', None, INK, 1.7, cap='butt',
                  join='miter'),
             rect(1.5, 12.5, 13, 3, RED))


def sym_fill_colour():
    return J(poly([(2.5, 7), (7.5, 2), (12.5, 7), (7.5, 12)], PAPER, INK, 1),
             path('M12.5,7 C14,9 14.5,10 14.5,11 A1.2,1.2 0 0 1 12.1,11 C12.1,10 12.5,9 12.5,7 Z',
                  BLUE, BLUE_D, 0.6),
             rect(1.5, 13, 13, 2.5, YELLOW))


def sym_indent(increase):
    a = arrow(1.5, 8, 5.5, 8, BLUE, 1.6, 2.8) if increase else arrow(5.5, 8, 1.5, 8, BLUE, 1.6, 2.8)
    return J(line(2, 2.5, 14, 2.5, INK, 1.3, 'butt'), line(7.5, 5.5, 14, 5.5, INK, 1.3, 'butt'),
             line(7.5, 8.5, 14, 8.5, INK, 1.3, 'butt'), line(7.5, 11.5, 14, 11.5, INK, 1.3, 'butt'),
             line(2, 14.5, 14, 14.5, INK, 1.3, 'butt'), a)


def sym_sort(ascending):
    top, bottom = ('A', 'Z') if ascending else ('Z', 'A')
    letters = {
        'A': lambda y: path('M1.5,%s L4,%s L6.5,%s M2.4,%s H5.6' % (f(y + 5), f(y), f(y + 5),
                                                                    f(y + 3.3)), None, INK, 1.2,
                            cap='butt'),
        'Z': lambda y: path('M1.8,%s H6.2 L1.8,%s H6.4' % (f(y), f(y + 5)), None, INK, 1.2,
                            cap='butt', join='miter'),
    }
    return J(letters[top](1.5), letters[bottom](9.5), arrow(11.5, 1.5, 11.5, 14.5, BLUE, 1.8, 3.5))


def sym_reorganise():        # the tables put in order again: a database in a turning arrow
    return J(at(3.6, 3.6, 0.55, emblem_database()),
             path('M2.2,10.2 A6.2,6.2 0 0 1 12.6,3.4', None, GREEN, 1.6, cap='butt'),
             poly([(14.6, 1.6), (14.4, 6.4), (10.4, 4.4)], GREEN),
             path('M13.8,5.8 A6.2,6.2 0 0 1 3.4,12.6', None, GREEN, 1.6, cap='butt'),
             poly([(1.4, 14.4), (1.6, 9.6), (5.6, 11.6)], GREEN))


def sym_filter():
    return poly([(1.5, 2.5), (14.5, 2.5), (9.5, 8.5), (9.5, 14), (6.5, 12.5), (6.5, 8.5)], BLUE_L,
                BLUE_D, 1)


def sym_bar_chart():
    return J(path('M1.5,1.5 V14.5 H14.5', None, INK, 1, cap='butt', join='miter'),
             rect(3.5, 8.5, 2.5, 5.5, BLUE), rect(7, 4.5, 2.5, 9.5, RED), rect(10.5, 6.5, 2.5, 7.5,
                                                                                GREEN))


def sym_line_chart():
    return J(path('M1.5,1.5 V14.5 H14.5', None, INK, 1, cap='butt', join='miter'),
             poly([(3, 11), (6, 7), (9, 9), (13.5, 3)], None, RED, 1.6, closed=False))


def sym_area_chart():
    return J(path('M1.5,1.5 V14.5 H14.5', None, INK, 1, cap='butt', join='miter'),
             path('M2,14 V10 L5.5,6 L9,8.5 L14,3.5 V14 Z', GREEN_L, GREEN_D, 1))


def sym_donut():
    return J(circle(8, 8, 5.5, None, BLUE, 3.5),
             path('M8,2.5 A5.5,5.5 0 0 1 13.5,8', None, ORANGE, 3.5, cap='butt'))


def sym_scatter():
    return J(path('M1.5,1.5 V14.5 H14.5', None, INK, 1, cap='butt', join='miter'),
             [circle(x, y, 1.2, c) for x, y, c in [(4.5, 11, BLUE), (7, 8, RED), (9, 10, BLUE),
                                                    (11, 5, RED), (13, 7, BLUE), (6, 4.5, GREEN)]])


def sym_table():
    return emblem_table()


def table_edit(row, insert):
    base = J(rect(1.5, 1.5, 10, 10, PAPER, INK2, 1),
             line(1.5, 5, 11.5, 5, GREY, 1, 'butt'), line(1.5, 8, 11.5, 8, GREY, 1, 'butt'),
             line(5, 1.5, 5, 11.5, GREY, 1, 'butt'), line(8.3, 1.5, 8.3, 11.5, GREY, 1, 'butt'))
    hl = rect(2, 5.5, 9, 2, YELLOW) if row else rect(5.5, 2, 2.3, 9, YELLOW)
    badge = badge_plus(12, 12) if insert else badge_cross()
    return J(base, hl, badge)


def sym_line_tool():
    return J(line(2.5, 13.5, 13.5, 2.5, INK, 1.4), rect(1, 12, 3, 3, BLUE), rect(12, 1, 3, 3, BLUE))


def sym_rectangle():
    return rect(1.5, 3.5, 13, 9, BLUE_L, BLUE_D, 1.2)


def sym_ellipse():
    return ellipse(8, 8, 6.5, 4.8, BLUE_L, BLUE_D, 1.2)


def sym_polygon():
    return poly([(8, 1.5), (14.5, 6), (12, 14.5), (4, 14.5), (1.5, 6)], BLUE_L, BLUE_D, 1.2)


def sym_polyline():
    pts = [(1.5, 13), (5, 4), (10, 11), (14.5, 3)]
    return J(poly(pts, None, INK, 1.4, closed=False), [rect(x - 1.2, y - 1.2, 2.4, 2.4, BLUE)
                                                       for x, y in pts])


def sym_arc():
    return J(path('M2,13 A7.5,7.5 0 0 1 14,5', None, INK, 1.4), rect(1, 12, 2.4, 2.4, BLUE),
             rect(12.8, 3.8, 2.4, 2.4, BLUE))


def sym_text_tool():
    return J(rect(1.5, 1.5, 13, 13, PAPER, GREY, 1, join='miter'),
             path('M4,4.5 H12 M8,4.5 V12.5', None, INK, 2, cap='butt'))


def sym_pencil():
    return J(poly([(3, 13), (3.5, 10), (11, 2.5), (13.5, 5), (6, 12.5)], YELLOW, YELLOW_D, 1),
             poly([(3, 13), (3.5, 10), (6, 12.5)], '#f3d9b0', YELLOW_D, 0.8),
             poly([(11, 2.5), (13.5, 5), (14.5, 4), (12, 1.5)], '#f28fb0', '#b0506f', 0.8),
             circle(3.3, 12.7, 0.6, INK))


def sym_zoom(kind):
    m = magnifier(6.5, 6.5, 4.5, 5.5, PAPER)
    if kind == 'in':
        sign = J(line(4.5, 6.5, 8.5, 6.5, INK, 1.3, 'butt'), line(6.5, 4.5, 6.5, 8.5, INK, 1.3, 'butt'))
    elif kind == 'out':
        sign = line(4.5, 6.5, 8.5, 6.5, INK, 1.3, 'butt')
    else:
        sign = rect(4.5, 4.5, 4, 4, None, BLUE, 1)
    return J(m, sign)


def sym_pan():
    return J(arrow(8, 8, 8, 1, INK, 1.4, 3), arrow(8, 8, 8, 15, INK, 1.4, 3),
             arrow(8, 8, 1, 8, INK, 1.4, 3), arrow(8, 8, 15, 8, INK, 1.4, 3))


def sym_layers():
    return J(iso_sheet(11, BLUE_L, BLUE_D), iso_sheet(8, GREEN_L, GREEN_D),
             iso_sheet(5, YELLOW, YELLOW_D))


def sym_move():
    return J(dashed(rect(1.5, 1.5, 7, 7, None, GREY, 1), '1.5,1.5'),
             rect(7.5, 7.5, 7, 7, BLUE_L, BLUE_D, 1), arrow(4, 4, 9.5, 9.5, RED, 1.4, 3))


def sym_rotate():
    return J(rect(4.5, 5.5, 7, 7, BLUE_L, BLUE_D, 1), curved_arrow(True, RED, 8, 8.5, 6.2))


def sym_mirror():
    return J(dashed(line(8, 1, 8, 15, INK, 1, 'butt'), '2,1.5'),
             poly([(6.5, 3), (6.5, 13), (1.5, 13)], BLUE_L, BLUE_D, 1),
             poly([(9.5, 3), (9.5, 13), (14.5, 13)], PAPER, BLUE_D, 1))


def sym_scale():
    return J(rect(1.5, 7.5, 7, 7, BLUE_L, BLUE_D, 1),
             dashed(rect(1.5, 1.5, 13, 13, None, GREY, 1), '1.5,1.5'),
             arrow(7, 9, 13.5, 2.5, RED, 1.4, 3))


def sym_measure():
    return J(poly([(1, 11), (11, 1), (15, 5), (5, 15)], YELLOW, YELLOW_D, 1),
             [line(3 + i * 2, 9 + -i * 2, 4.5 + i * 2 + (0.8 if i % 2 else 0),
                   10.5 - i * 2 + (0.8 if i % 2 else 0), INK, 0.8, 'butt') for i in range(5)])


def sym_grid():
    return J([circle(2.5 + i * 3.6, 2.5 + j * 3.6, 0.8, GREY_D) for i in range(4) for j in range(4)],
             rect(5.5, 5.5, 4, 4, None, BLUE, 1.2))


def sym_point():
    return J(line(8, 2, 8, 14, GREY, 1, 'butt'), line(2, 8, 14, 8, GREY, 1, 'butt'),
             circle(8, 8, 3, RED, RED_D, 1))


def sym_hatch():
    return J(rect(1.5, 1.5, 13, 13, PAPER), hatch(1.5, 1.5, 14.5, 14.5, 3, GREEN, 1),
             rect(1.5, 1.5, 13, 13, None, INK, 1))


def sym_globe():
    return globe(8, 8, 6.5)


def nav(kind):
    c = BLUE
    if kind == 'first':
        return J(rect(2.5, 3, 2, 10, c), poly([(13, 3), (13, 13), (5.5, 8)], c))
    if kind == 'prev':
        return poly([(11, 3), (11, 13), (4, 8)], c)
    if kind == 'next':
        return poly([(5, 3), (5, 13), (12, 8)], c)
    return J(rect(11.5, 3, 2, 10, c), poly([(3, 3), (3, 13), (10.5, 8)], c))


def big_arrow(direction, colour=GREEN, edge=GREEN_D):
    base = [(8, 1.5), (14.5, 8), (10.5, 8), (10.5, 14.5), (5.5, 14.5), (5.5, 8), (1.5, 8)]
    rot = {'up': 0, 'right': 90, 'down': 180, 'left': 270}[direction]
    return g(poly(base, colour, edge, 1), 'rotate(%d 8 8)' % rot)


def sym_home():
    return J(rect(3.5, 7.5, 9, 7, '#f6efe3', BROWN_D, 1),
             poly([(1, 8.5), (8, 1.5), (15, 8.5)], RED, RED_D, 1), rect(6.5, 10, 3, 4.5, BROWN))


def sym_refresh():
    return J(curved_arrow(True, GREEN, 8, 8, 5.5))


def sym_stop():
    pts = [(8 + 6.8 * math.cos(math.radians(22.5 + 45 * i)), 8 + 6.8 * math.sin(math.radians(22.5 + 45 * i)))
           for i in range(8)]
    return J(poly(pts, RED, RED_D, 1), rect(4, 7, 8, 2, PAPER))


def sym_bookmark():
    return star(8, 8.5, 7, YELLOW, YELLOW_D)


def sym_clock():
    return J(circle(8, 8, 6.5, PAPER, INK, 1.2), path('M8,4 V8 H11', None, INK, 1.3, cap='round'))


def sym_calendar():
    return J(rect(1.5, 2.5, 13, 12, PAPER, INK2, 1), rect(2, 3, 12, 3, RED),
             [rect(3.5 + (i % 4) * 2.6, 7.5 + (i // 4) * 2.4, 1.6, 1.4, GREY_D) for i in range(11)])


def sym_calculator():
    return J(rect(2.5, 1.5, 11, 13, GREY_L, GREY_D, 1, rx=1), rect(4, 3, 8, 3, '#cfe8c2'),
             [rect(4 + (i % 3) * 2.8, 7.5 + (i // 3) * 2.4, 2, 1.6, INK2) for i in range(9)])


def sym_lock(open_=False):
    shackle = 'M5,7.5 V5 C5,1.5 11,1.5 11,5 V7.5' if not open_ else 'M5,7.5 V5 C5,1.5 11,1.5 11,4'
    return J(path(shackle, None, GREY_D, 1.8, cap='butt'),
             rect(3, 7.5, 10, 7, YELLOW, YELLOW_D, 1, rx=1), rect(7.3, 9.5, 1.4, 3, INK))


def sym_user(x=0, y=0, s=1, c=PROJ_D):
    return at(x, y, s, J(circle(8, 4.5, 3, '#f1c9a5', BROWN_D, 0.8),
                         path('M2.5,15 C2.5,10 5,8.5 8,8.5 C11,8.5 13.5,10 13.5,15 Z', c, INK, 0.8)))


def sym_users():
    return J(sym_user(4, -1, 0.75, GREEN), sym_user(-1, 3, 0.8))


def window_box(x, y, w, h):
    return J(rect(x + 0.5, y + 0.5, w - 1, h - 1, PAPER, INK2, 1), rect(x + 1, y + 1, w - 2, 2.5, BLUE))


def sym_cascade():
    return J(window_box(1, 1, 10, 8), window_box(3.5, 4, 10, 8), window_box(6, 7, 9.5, 8.5))


def sym_tile():
    return J(window_box(0.5, 1, 7.5, 14), window_box(8, 1, 7.5, 14))


def sym_new_window():
    return J(window_box(1, 2, 13, 12), badge_plus(12, 12))


def sym_fullscreen():
    return J(rect(1.5, 1.5, 13, 13, None, INK2, 1),
             arrow(7, 7, 3, 3, BLUE, 1.4, 2.8), arrow(9, 9, 13, 13, BLUE, 1.4, 2.8))


def sym_help_sheet():
    return J(sheet(2.5, 1.5, 11, 13), at(3, 3.5, 0.62, question_mark(BLUE, 2.6)))


def sym_link():
    return J(rect(1.5, 6, 7, 4, None, GREY_D, 1.6, rx=2), rect(7.5, 6, 7, 4, None, BLUE, 1.6, rx=2))


def sym_image():
    return emblem_raster()


def sym_camera():
    return J(rect(1.5, 4.5, 13, 9, GREY_D, INK, 1, rx=1.5), rect(5, 2.5, 4, 2.5, GREY_D),
             circle(8, 9, 3, SKY_L, INK, 1), circle(12.5, 6.5, 0.8, YELLOW))


def sym_import():
    return J(path('M1.5,10.5 V14.5 H14.5 V10.5', None, INK2, 1.2, cap='butt', join='miter'),
             big_arrow('down'))


def sym_export():
    return J(path('M1.5,10.5 V14.5 H14.5 V10.5', None, INK2, 1.2, cap='butt', join='miter'),
             g(big_arrow('up'), 'translate(0,-1)'))


def sym_new_project():
    return J(project_folder(False), star(12, 4.5, 3.9))


def sym_directories():
    return J(folder(False), at(7, 6, 0.6, gear()))


def sym_drawing_export():
    return J(sheet(1.5, 1.5, 10, 13), at(2.5, 4, 0.6, emblem_drawing()), arrow(9, 11, 15.5, 11, GREEN,
                                                                               1.8, 3.4))


def sym_settings():
    return gear(8, 8, 7, 8, GREY, GREY_D)


def sym_tools():
    return J(path('M4,15 L10,9', None, GREY_D, 2.6),
             path('M9,9 C7.5,6.5 8.5,3 11.5,2.5 L10,5 L11,7 L13,7 L14.5,5 C15,8 12,10.5 9,9 Z', GREY,
                  GREY_D, 0.9))


def sym_check():
    return path('M2,8.5 L6,12.5 L14,3.5', None, GREEN, 2.6)


def sym_cancel():
    return J(circle(8, 8, 6, None, RED, 2), line(4, 12, 12, 4, RED, 2))


def sym_info():
    return disc_letter_i(8, 8, 7.5)


def sym_warning():
    return J(path('M8,1.5 L15,14 H1 Z', YELLOW, YELLOW_D, 1),
             line(8, 5.5, 8, 9.5, INK, 1.8, 'butt'), circle(8, 11.8, 1, INK))


def sym_error():
    return J(circle(8, 8, 7, RED, RED_D, 1), line(5, 5, 11, 11, PAPER, 2), line(11, 5, 5, 11, PAPER, 2))


def sym_question():
    return J(circle(8, 8, 7, BLUE, BLUE_D, 1), at(2.5, 2.5, 0.7, question_mark(PAPER, 2.8)))


def sym_note():
    return J(path('M1.5,2.5 H14.5 V11.5 H7 L3.5,14.5 V11.5 H1.5 Z', '#fff3a6', YELLOW_D, 1),
             text_lines(4, 5.5, 8, 2, 2.5, GREY_D))


def sym_attach():
    return path('M10.5,5 V11 C10.5,13.5 5.5,13.5 5.5,11 V4 C5.5,1.5 9,1.5 9,4 V10.5 C9,11.5 7,11.5 7,10.5 '
                'V5.5', None, GREY_D, 1.3)


def envelope():
    return J(rect(1.5, 3.5, 13, 9, PAPER, INK2, 1), path('M1.5,3.5 L8,9 L14.5,3.5', None, INK2, 1),
             path('M1.5,12.5 L6,8 M14.5,12.5 L10,8', None, PAPER2, 1))


def sym_send():
    return J(envelope(), arrow(9, 13.5, 15.5, 13.5, GREEN, 1.8, 3.2))


def sym_inbox():
    return J(path('M1.5,8.5 L3.5,3.5 H12.5 L14.5,8.5 V13.5 H1.5 Z', GREY_L, GREY_D, 1),
             path('M1.5,8.5 H5 L6,10.5 H10 L11,8.5 H14.5', None, GREY_D, 1))


def sym_phone():
    return path('M4,1.5 L6.5,4.5 L5,6.5 C6,8.5 7.5,10 9.5,11 L11.5,9.5 L14.5,12 L12.5,14.5 '
                'C7,14 2,9 1.5,3.5 Z', INK2, INK, 0.8)


def sym_printer_setup():
    return J(sym_print(), at(7, 7, 0.55, gear()))


def sym_help_book():
    return J(path('M2.5,2 H11.5 C12.5,2 13.5,2.8 13.5,4 V14.5 H4 C3,14.5 2.5,14 2.5,13 Z', BLUE, BLUE_D,
                  1),
             rect(4, 12, 9, 1.5, PAPER),
             at(3.2, 1.5, 0.6, question_mark(PAPER, 2.8)))


def sym_compass():
    return J(circle(8, 8, 6.5, PAPER, INK2, 1),
             poly([(8, 2.5), (9.6, 8), (6.4, 8)], RED), poly([(8, 13.5), (9.6, 8), (6.4, 8)], GREY_D),
             circle(8, 8, 0.9, INK))


def sym_trash():
    return J(path('M3.5,4.5 H12.5 L11.5,14.5 H4.5 Z', GREY_L, GREY_D, 1),
             line(6.5, 6.5, 6.5, 12.5, GREY_D, 1, 'butt'), line(9.5, 6.5, 9.5, 12.5, GREY_D, 1, 'butt'),
             rect(1.5, 2.5, 13, 2, GREY, GREY_D, 1), rect(6, 1, 4, 1.5, GREY_D))


def sym_database():
    return emblem_database()


def sym_email():
    return envelope()


def sym_acad_map():          # switch over to the drawing program
    return J(emblem_map(), circle(11.5, 11.5, 4.2, BLUE, BLUE_D, 1),
             poly([(9, 10.4), (12.3, 10.4), (12.3, 8.9), (14.4, 10.9), (9, 10.9)], PAPER),
             poly([(14, 12.6), (10.7, 12.6), (10.7, 14.1), (8.6, 12.1), (14, 12.1)], PAPER))


def sym_drawing_sheet():
    return J(sheet(2.5, 1.5, 11, 13), at(3.5, 4, 0.6, emblem_drawing()))


def sym_block():
    return J(rect(1.5, 5.5, 9, 9, BLUE_L, BLUE_D, 1), poly([(1.5, 5.5), (5.5, 1.5), (14.5, 1.5),
                                                           (10.5, 5.5)], PAPER, BLUE_D, 1),
             poly([(10.5, 5.5), (14.5, 1.5), (14.5, 10.5), (10.5, 14.5)], BLUE, BLUE_D, 1))


def sym_attr_data():
    return J(sheet(1.5, 1.5, 10, 13), at(6, 5, 0.65, emblem_database()))


def sym_attr_table():
    return J(emblem_table(), at(7, 7, 0.55, emblem_database()))


def sym_text_document():
    return J(sheet(2.5, 1.5, 11, 13), text_lines(4.5, 5.5, 6, 4, 2, GREY_D))


def sym_table_document():
    return J(sheet(2.5, 1.5, 11, 13), at(4, 5, 0.5, emblem_table()))


def sym_multimedia():
    return emblem_multimedia()


def sym_chart_pie3():
    return J(ellipse(8, 9.5, 6.5, 3.5, GREY_L, GREY_D, 1), ellipse(8, 7.5, 6.5, 3.5, YELLOW, YELLOW_D, 1),
             path('M8,7.5 V4 A6.5,3.5 0 0 1 14.5,7.5 Z', RED, RED_D, 1))


def sym_map_sheet():
    return emblem_map()


def sym_folder_up():
    return J(folder(False), g(big_arrow('up'), 'translate(5,3) scale(0.55)'))


def sym_new_folder():
    return J(folder(False), star(12, 4.5, 3.8))


def sym_zoom_window():
    return sym_zoom('window')


def sym_spellcheck():
    return J(path('M1.5,9 L4,2 L6.5,9 M2.4,6.5 H5.6', None, INK, 1.2, cap='butt'),
             path('M8,2 V9 H10.5 C12,9 12,5.5 10.5,5.5 H8', None, INK, 1.2, cap='butt'),
             path('M6,12 L8.5,14.5 L14.5,8.5', None, GREEN, 1.8))


STRIP = {
    1: sym_balance, 2: sym_new, 3: sym_open, 4: sym_explorer, 5: sym_exit, 6: sym_close_project,
    7: sym_save, 8: sym_save_all, 9: sym_print, 10: sym_preview, 11: sym_page_setup,
    12: sym_find, 13: sym_replace, 14: sym_properties, 15: sym_objects,
    16: sym_cut, 17: sym_copy, 18: sym_paste, 19: sym_undo, 20: sym_redo, 21: sym_delete,
    22: sym_select_all, 23: sym_clear,
    24: sym_bold, 25: sym_italic, 26: sym_underline, 27: lambda: align('left'),
    28: lambda: align('center'), 29: lambda: align('right'), 30: lambda: align('justify'),
    31: sym_bullets, 32: sym_font_colour, 33: sym_fill_colour, 34: lambda: sym_indent(True),
    35: lambda: sym_indent(False), 36: lambda: sym_sort(True), 37: sym_reorganise,
    38: lambda: sym_sort(False), 39: sym_filter,
    40: sym_bar_chart, 41: sym_line_chart, 42: sym_area_chart, 43: sym_donut, 44: sym_scatter,
    45: sym_table, 46: lambda: table_edit(True, True), 47: lambda: table_edit(True, False),
    48: lambda: table_edit(False, True), 49: lambda: table_edit(False, False),
    50: sym_line_tool, 51: sym_rectangle, 52: sym_ellipse, 53: sym_polygon, 54: sym_polyline,
    55: sym_arc, 56: sym_text_tool, 57: sym_pencil, 58: sym_eraser, 59: lambda: sym_zoom('in'),
    60: lambda: sym_zoom('out'), 61: sym_zoom_window, 62: sym_pan, 63: sym_layers, 64: sym_move,
    65: sym_rotate, 66: sym_mirror, 67: sym_scale, 68: sym_measure, 69: sym_grid, 70: sym_point,
    71: sym_hatch, 72: sym_globe,
    73: lambda: nav('first'), 74: lambda: nav('prev'), 75: lambda: nav('next'),
    76: lambda: nav('last'), 77: lambda: big_arrow('up'), 78: lambda: big_arrow('down'),
    79: lambda: big_arrow('left', BLUE, BLUE_D), 80: lambda: big_arrow('right', BLUE, BLUE_D),
    81: sym_home, 82: sym_refresh, 83: sym_stop, 84: sym_bookmark, 85: sym_clock,
    86: sym_calendar, 87: sym_calculator, 88: sym_lock, 89: lambda: sym_lock(True), 90: sym_user,
    91: sym_users, 92: sym_cascade, 93: sym_tile, 94: sym_new_window, 95: sym_fullscreen,
    96: sym_help_sheet, 97: sym_link, 98: sym_image, 99: sym_camera, 100: sym_new_folder,
    101: sym_import, 102: sym_new_project, 103: sym_export, 104: sym_directories,
    105: sym_drawing_export, 106: sym_settings, 107: sym_tools, 108: sym_check, 109: sym_cancel,
    110: sym_info, 111: sym_warning, 112: sym_error, 113: sym_question, 114: sym_note,
    115: sym_attach, 116: sym_send, 117: sym_inbox, 118: sym_phone, 119: sym_printer_setup,
    120: sym_help_book, 121: sym_map_sheet, 122: sym_compass, 123: sym_trash, 124: sym_database,
    125: sym_email, 126: sym_acad_map, 127: sym_drawing_sheet, 128: sym_folder_up, 129: sym_block,
    130: sym_attr_data, 131: sym_attr_table, 132: sym_chart_pie3, 133: sym_multimedia,
    134: sym_text_document, 135: sym_table_document,
}
STRIP_COUNT = 135


@picture('BMPTOOLBAR_EMPTYSHELLMENU', 16 * STRIP_COUNT, 16)
def _(gr):
    assert sorted(STRIP) == list(range(1, STRIP_COUNT + 1))
    return J([g(STRIP[n](), 'translate(%d,0)' % (16 * (n - 1))) for n in range(1, STRIP_COUNT + 1)])


# ---------------------------------------------------------------------------------------------

def main():
    names = {}
    for name in PICTURES:
        key = name.upper()
        if key in names:
            sys.exit('two pictures differ only in case: %s, %s' % (names[key], name))
        names[key] = name
    written = []
    for name, (w, h, fn) in sorted(PICTURES.items()):
        gr = Grad()
        body = fn(gr)
        with open(os.path.join(HERE, name + '.svg'), 'w', encoding='utf-8') as out:
            out.write(document(w, h, body, gr))
        written.append(name)
    stale = [fn for fn in os.listdir(HERE) if fn.endswith('.svg') and fn[:-4] not in PICTURES]
    for fn in stale:
        os.remove(os.path.join(HERE, fn))
    with open(QRC, 'w', encoding='utf-8') as qrc:
        qrc.write('<!DOCTYPE RCC>\n<!-- Written by resources/icons/generate.py. -->\n'
                  '<RCC version="1.0">\n<qresource prefix="/">\n')
        for name in written:
            qrc.write('  <file alias="icons/%s.svg">../../resources/icons/%s.svg</file>\n' % (name, name))
        qrc.write('</qresource>\n</RCC>\n')
    print('%d pictures written' % len(written))


if __name__ == '__main__':
    main()
