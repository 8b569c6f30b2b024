#!/usr/bin/env python3
"""Writes the application's artwork as SVG into resources/art.

The pictures share one visual language, kept in the constants below: one palette,
a glyph line of 2 units on a 32-unit grid (1 on 16, 4 on 64), round caps and
joins, rounded tiles, straight lines on whole units so that the 1x and the 2x
renders stay crisp. Run it after changing a constant and commit the SVGs; the
build renders only the SVGs.

    python3 resources/tools/artwork.py
"""
import math
import os

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "art")
BUSY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "busy")

# Palette
INK = "#2b333d"          # text and glyphs on light surfaces
INK_SOFT = "#5d6877"     # resting toolbar glyphs
LINE = "#b3bcc8"         # outlines of light surfaces
SURFACE_TOP = "#ffffff"
SURFACE_BOTTOM = "#edf0f4"
ACCENT = "#2b74dc"       # the one accent colour
ACCENT_TOP = "#4b97f0"
ACCENT_BOTTOM = "#2468d0"
ACCENT_EDGE = "#1b56ad"
ACCENT_TINT = "#e6f0fd"
NO_FILL = 'fill="none"'
TINT_FILL = f'fill="{ACCENT}" fill-opacity="0.16"'  # selected toolbar glyphs
RED = "#dd4339"
RED_TOP = "#f0645a"
RED_BOTTOM = "#c9352c"
GREEN_TOP = "#3fc07f"
GREEN_BOTTOM = "#22935a"
AMBER = "#f2a32c"
VIOLET_TOP = "#9b78e6"
VIOLET_BOTTOM = "#6a47c2"
TEAL_TOP = "#33b9c9"
TEAL_BOTTOM = "#16879a"
SLATE_TOP = "#6b7685"
SLATE_BOTTOM = "#454e5b"
FONT = "DejaVu Sans"


def svg(w, h, comment, body, defs=""):
    d = f"  <defs>\n{defs}  </defs>\n" if defs else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            f"  <!-- {comment} Written by resources/tools/artwork.py. -->\n{d}{body}</svg>\n")


def grad(gid, top, bottom):
    return (f'    <linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient>\n')


def write(name, text, folder=ART):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name + ".svg"), "w") as f:
        f.write(text)


def line(color, width):
    return f'stroke="{color}" stroke-width="{width}" stroke-linecap="round" stroke-linejoin="round"'


def stroke(color, width):
    return (f'fill="none" stroke="{color}" stroke-width="{width}" '
            f'stroke-linecap="round" stroke-linejoin="round"')


# ---------------------------------------------------------------- glyphs
# Each glyph draws into a 16-unit box at the origin; callers translate and scale.

def g_magnifier(c):
    return f'<circle cx="7" cy="7" r="4.5" {stroke(c, 2)}/><path d="M10.5 10.5 L14 14" {stroke(c, 2)}/>'


def g_rescan(c):
    return (f'<path d="M13 8 A5 5 0 1 1 11.5 4.4" {stroke(c, 2)}/>'
            f'<path d="M12 1.5 V5 H8.5" {stroke(c, 2)}/>')


def g_stop(c):
    return f'<rect x="3" y="3" width="10" height="10" rx="2" fill="{c}"/>'


def g_cross(c):
    return f'<path d="M4 4 L12 12 M12 4 L4 12" {stroke(c, 2)}/>'


def g_trash(c):
    return (f'<path d="M2 4 H14 M6 4 V2 H10 V4" {stroke(c, 2)}/>'
            f'<path d="M3.5 4 L4.5 14 H11.5 L12.5 4" {stroke(c, 2)}/>'
            f'<path d="M8 7 V11" {stroke(c, 1.5)}/>')


def g_back(c):
    return f'<path d="M10 3 L5 8 L10 13" {stroke(c, 2)}/>'


def g_log(c):
    return (f'<rect x="2" y="2" width="12" height="12" rx="2" {stroke(c, 2)}/>'
            f'<path d="M5 6 H11 M5 10 H9" {stroke(c, 1.5)}/>')


def g_send(c):
    return (f'<path d="M2 8 H10 M7 5 L10 8 L7 11" {stroke(c, 2)}/>'
            f'<path d="M13 3 V13" {stroke(c, 2)}/>')


def g_check(c, width=2):
    return f'<path d="M3.5 8.5 L6.5 11.5 L12.5 4.5" {stroke(c, width)}/>'


# ---------------------------------------------------------------- pane buttons
# Pills 32 units high, the width of the button's frame, label and glyph drawn in.
# Normal: a light surface; Selected: the accent (the default buttons show it at
# rest, so it reads as "the next step").

CHAR_WIDTH = {"i": .34, "l": .34, "j": .34, "f": .44, "t": .48, "r": .5, " ": .35, "I": .37,
              "m": 1.04, "w": .93, "W": 1.1, "M": .99}


def label_width(text, size):
    return sum(CHAR_WIDTH.get(ch, .78 if ch.isupper() else .69) for ch in text) * size


def pane_button(name, width, label, glyph, selected, glyph_color=None):
    fill = "url(#body)"
    defs = grad("body", ACCENT_TOP, ACCENT_BOTTOM) if selected else grad("body", SURFACE_TOP, SURFACE_BOTTOM)
    edge = ACCENT_EDGE if selected else LINE
    text = "#ffffff" if selected else INK
    gc = glyph_color or text
    if selected and glyph_color:
        gc = "#ffffff"
    body = (f'  <rect x="0.5" y="1.5" width="{width - 1}" height="29" rx="7" fill="#000000" opacity="0.08"/>\n'
            f'  <rect x="0.5" y="0.5" width="{width - 1}" height="29" rx="7" fill="{fill}" stroke="{edge}"/>\n')
    if selected:
        body += f'  <path d="M7.5 1.5 H{width - 7.5}" stroke="#ffffff" stroke-opacity="0.35"/>\n'
    if label:
        size = 12
        tw = label_width(label, size)
        total = 16 + 6 + tw
        start = (width - total) / 2
        gx = round(start)
        cx = start + 22 + tw / 2
        body += f'  <g transform="translate({gx} 7)">{glyph(gc)}</g>\n'
        body += (f'  <text x="{cx:.1f}" y="19.5" text-anchor="middle" font-family="{FONT}" font-weight="bold" '
                 f'font-size="{size}" fill="{text}">{label}</text>\n')
    else:
        body += f'  <g transform="translate({(width - 16) // 2} 7)">{glyph(gc)}</g>\n'
    state = "selected" if selected else "normal"
    write(name, svg(width, 32, f"Pane button {label or name}, {state}.", body, defs))


PANE_BUTTONS = [
    ("Scan", 104, "Scan", g_magnifier, None),
    ("Rescan", 112, "Rescan", g_rescan, None),
    ("Stop", 32, "", g_stop, RED),
    ("Cancel", 105, "Cancel", g_cross, None),
    ("Erase", 94, "Erase", g_trash, None),
    ("Back", 90, "Back", g_back, None),
    ("ViewLog", 134, "View Log", g_log, None),
    ("SendToUninstaller", 207, "Send to Uninstaller", g_send, None),
]

# ---------------------------------------------------------------- toolbar items
# 32 × 32 line glyphs; the selected form is drawn in the accent with a tinted fill.


def tb_uninstall(c, tint):
    return (f'<path d="M6 9 H26 M12 9 V6 H20 V9" {stroke(c, 2)}/>'
            f'<path d="M8.5 9 L10 27 H22 L23.5 9 Z" {tint} {line(c, 2)}/>'
            f'<path d="M14 14 V22 M18 14 V22" {stroke(c, 2)}/>')


def tb_apps(c, tint):
    out = ""
    for x, y in ((5, 5), (18, 5), (5, 18), (18, 18)):
        out += f'<rect x="{x}" y="{y}" width="9" height="9" rx="2.5" {tint} {line(c, 2)}/>'
    return out


def tb_leftovers(c, tint):
    return (f'<path d="M7 4 H17 L23 10 V21" fill="none" {line(c, 2)}/>'
            f'<path d="M7 4 V28 H15" fill="none" {line(c, 2)} stroke-dasharray="0.1 4"/>'
            f'<path d="M17 4 V10 H23" {stroke(c, 2)}/>'
            f'<circle cx="21" cy="21" r="5" {tint} {line(c, 2)}/>'
            f'<path d="M24.5 24.5 L28 28" {stroke(c, 2)}/>')


def tb_unsupported(c, tint):
    # the tile and the sign stay apart, so nothing has to be painted out
    return (f'<rect x="3" y="3" width="15" height="15" rx="4" {tint} {line(c, 2)}/>'
            f'<circle cx="23" cy="23" r="6.5" fill="none" {line(c, 2)}/>'
            f'<path d="M18.5 27.5 L27.5 18.5" {stroke(c, 2)}/>')


def tb_general(c, tint):
    teeth = ""
    for i in range(8):
        a = math.radians(i * 45)
        x1, y1 = 16 + 8.5 * math.cos(a), 16 + 8.5 * math.sin(a)
        x2, y2 = 16 + 12 * math.cos(a), 16 + 12 * math.sin(a)
        teeth += f"M{x1:.2f} {y1:.2f} L{x2:.2f} {y2:.2f} "
    return (f'<path d="{teeth}" {stroke(c, 3)}/>'
            f'<circle cx="16" cy="16" r="8.5" {tint} {line(c, 2)}/>'
            f'<circle cx="16" cy="16" r="3" {stroke(c, 2)}/>')


TOOLBAR = [("Uninstall", tb_uninstall), ("Apps", tb_apps), ("Leftovers", tb_leftovers),
           ("Unsupported", tb_unsupported), ("General", tb_general)]

# ---------------------------------------------------------------- small pictures


def checkbox(name, checked, dark):
    if dark:
        off = f'<rect x="1.5" y="1.5" width="13" height="13" rx="3.5" fill="#262b33" stroke="#8b95a3"/>'
    else:
        off = f'<rect x="1.5" y="1.5" width="13" height="13" rx="3.5" fill="url(#box)" stroke="#98a3b2"/>'
    on = (f'<rect x="1" y="1" width="14" height="14" rx="4" fill="url(#on)"/>'
          f'<rect x="1.5" y="1.5" width="13" height="13" rx="3.5" fill="none" stroke="{ACCENT_EDGE}" '
          f'stroke-opacity="{0.0 if dark else 0.6}"/>' + g_check("#ffffff", 2))
    defs = grad("box", "#ffffff", "#f1f3f6") + grad("on", ACCENT_TOP, ACCENT_BOTTOM)
    state = "checked" if checked else "unchecked"
    where = "dark" if dark else "light"
    write(name, svg(16, 16, f"Check box of the {where} lists, {state}.", "  " + (on if checked else off) + "\n",
                    defs))


def mini_tile(name, comment, top, bottom, glyph):
    defs = grad("t", top, bottom)
    body = (f'  <rect x="0.5" y="0.5" width="15" height="15" rx="4" fill="url(#t)"/>\n'
            f'  <rect x="1" y="1" width="14" height="14" rx="3.5" fill="none" stroke="#000000" stroke-opacity="0.12"/>\n'
            f"  {glyph}\n")
    write(name, svg(16, 16, comment, body, defs))


def hero_tile(name, size, comment, top, bottom, glyph):
    # a rounded tile like the application icon's, glyph drawn on a 64 grid
    s = size / 64
    defs = grad("t", top, bottom)
    body = (f'  <g transform="scale({s})">\n'
            f'  <rect x="3" y="4" width="58" height="58" rx="14" fill="#000000" opacity="0.12"/>\n'
            f'  <rect x="3" y="3" width="58" height="58" rx="14" fill="url(#t)"/>\n'
            f'  <rect x="3.5" y="3.5" width="57" height="57" rx="13.5" fill="none" stroke="#000000" stroke-opacity="0.18"/>\n'
            f"  {glyph}\n  </g>\n")
    write(name, svg(size, size, comment, body, defs))


def main():
    for key, width, label, glyph, gcolor in PANE_BUTTONS:
        pane_button(f"picToolband{key}Normal", width, label, glyph, False, gcolor)
        pane_button(f"picToolband{key}Selected", width, label, glyph, True, gcolor)

    for key, glyph in TOOLBAR:
        write(f"picToolbar{key}Normal", svg(32, 32, f"Toolbar item {key}, normal.",
                                            f"  {glyph(INK_SOFT, NO_FILL)}\n"))
        write(f"picToolbar{key}Selected", svg(32, 32, f"Toolbar item {key}, selected.",
                                              f"  {glyph(ACCENT, TINT_FILL)}\n"))

    checkbox("picFlatCheckboxOn", True, False)
    checkbox("picFlatCheckboxOff", False, False)
    checkbox("imgDarkCheckboxCheckedNormal", True, True)
    checkbox("imgDarkCheckboxUnCheckedNormal", False, True)

    w = "#ffffff"
    mini_tile("imgMiniIconPath", "Found-item kind: a path in the file system (a folder).", ACCENT_TOP, ACCENT_BOTTOM,
              f'<path d="M3.5 5 V11.5 H12.5 V6.5 H8 L6.5 5 Z" fill="{w}" stroke="{w}" stroke-width="1" '
              f'stroke-linejoin="round"/>')
    mini_tile("imgMiniIconPrefs", "Found-item kind: a preference key (switches).", VIOLET_TOP, VIOLET_BOTTOM,
              f'<path d="M4 5.5 H12 M4 10.5 H12" {stroke(w, 1)}/>'
              f'<circle cx="10" cy="5.5" r="1.8" fill="{w}"/><circle cx="6" cy="10.5" r="1.8" fill="{w}"/>')
    mini_tile("imgMiniIconExternalScript", "Found-item kind: an external script (a page of code).", AMBER,
              "#d9861a",
              f'<path d="M6.5 5 L4 8 L6.5 11 M9.5 5 L12 8 L9.5 11" {stroke(w, 1.5)}/>')
    mini_tile("imgMiniIconCustomCommand", "Found-item kind: a custom command (a prompt).", SLATE_TOP, SLATE_BOTTOM,
              f'<path d="M4 5 L7 8 L4 11" {stroke(w, 1.5)}/><path d="M8.5 11.5 H12" {stroke(w, 1.5)}/>')

    write("picModernInfo16px", svg(16, 16, "Information, beside explanatory labels.",
                                   f'  <circle cx="8" cy="8" r="7.5" fill="url(#t)"/>\n'
                                   f'  <circle cx="8" cy="4.5" r="1.25" fill="#ffffff"/>\n'
                                   f'  <path d="M8 7.5 V12" {stroke("#ffffff", 2)}/>\n',
                                   grad("t", ACCENT_TOP, ACCENT_BOTTOM)))
    write("picModernAlert16px", svg(16, 16, "Alert, beside explanatory labels.",
                                    f'  <path d="M8 1.5 L15 14.5 H1 Z" fill="{AMBER}" stroke="{AMBER}" '
                                    f'stroke-width="1.5" stroke-linejoin="round"/>\n'
                                    f'  <path d="M8 6 V9.5" {stroke(INK, 2)}/>\n'
                                    f'  <circle cx="8" cy="12.25" r="1.1" fill="{INK}"/>\n'))
    dots = "".join(f'<rect x="{x}" y="{y}" width="2" height="2" rx="0.5" fill="#8d97a5"/>'
                   for x in (1, 4, 7) for y in (1, 4, 7))
    write("picBorderlessResizer", svg(10, 10, "Grip of a splitter handle.", f"  {dots}\n"))

    # drop zone
    def drop(name, selected):
        edge = ACCENT if selected else "#aab4c2"
        fill = ACCENT_TINT if selected else "#ffffff"
        fill_op = "1" if selected else "0.55"
        tile_top, tile_bottom = (ACCENT_TOP, ACCENT_BOTTOM) if selected else ("#c9d1dc", "#a6b0bf")
        arrow = ACCENT if selected else "#8e99a8"
        body = (f'  <rect x="10" y="10" width="236" height="236" rx="32" fill="{fill}" fill-opacity="{fill_op}" '
                f'stroke="{edge}" stroke-width="4" stroke-dasharray="16 10" stroke-linecap="round"/>\n'
                f'  <path d="M128 46 V96 M108 78 L128 98 L148 78" {stroke(arrow, 8)}/>\n'
                f'  <rect x="84" y="114" width="88" height="88" rx="22" fill="url(#t)"/>\n'
                + "".join(f'  <rect x="{x}" y="{y}" width="24" height="24" rx="6" fill="#ffffff" opacity="{o}"/>\n'
                          for x, y, o in ((100, 130, .95), (132, 130, .8), (100, 162, .8), (132, 162, .65))))
        state = "selected (a drag hovers)" if selected else "normal"
        write(name, svg(256, 256, f"Drop zone for applications, {state}.", body, grad("t", tile_top, tile_bottom)))

    drop("picDropHere", False)
    drop("picDropHereSelected", True)

    write("picErasureComplete", svg(256, 256, "The erase has finished.",
                                    '  <circle cx="128" cy="132" r="92" fill="#000000" opacity="0.08"/>\n'
                                    '  <circle cx="128" cy="128" r="92" fill="url(#t)"/>\n'
                                    '  <circle cx="128" cy="128" r="91" fill="none" stroke="#000000" '
                                    'stroke-opacity="0.15" stroke-width="2"/>\n'
                                    f'  <path d="M84 130 L114 160 L174 96" {stroke("#ffffff", 16)}/>\n',
                                    grad("t", GREEN_TOP, GREEN_BOTTOM)))
    # The same disc for an erase that did not do all it was asked: amber with an
    # exclamation mark when some items are left, red with a cross when none went.
    write("picErasureIncomplete", svg(256, 256, "The erase has ended with items left.",
                                      '  <circle cx="128" cy="132" r="92" fill="#000000" opacity="0.08"/>\n'
                                      '  <circle cx="128" cy="128" r="92" fill="url(#t)"/>\n'
                                      '  <circle cx="128" cy="128" r="91" fill="none" stroke="#000000" '
                                      'stroke-opacity="0.15" stroke-width="2"/>\n'
                                      f'  <path d="M128 78 L128 138" {stroke("#ffffff", 18)}/>\n'
                                      '  <circle cx="128" cy="174" r="11" fill="#ffffff"/>\n',
                                      grad("t", "#f7bb4d", "#e08e12")))
    write("picErasureFailed", svg(256, 256, "The erase has ended without erasing anything.",
                                  '  <circle cx="128" cy="132" r="92" fill="#000000" opacity="0.08"/>\n'
                                  '  <circle cx="128" cy="128" r="92" fill="url(#t)"/>\n'
                                  '  <circle cx="128" cy="128" r="91" fill="none" stroke="#000000" '
                                  'stroke-opacity="0.15" stroke-width="2"/>\n'
                                  f'  <path d="M96 96 L160 160 M160 96 L96 160" {stroke("#ffffff", 16)}/>\n',
                                  grad("t", RED_TOP, RED_BOTTOM)))

    bug = (f'<ellipse cx="32" cy="36" rx="11" ry="14" fill="#ffffff"/>'
           f'<circle cx="32" cy="19" r="6.5" fill="#ffffff"/><path d="M28 13 L25 9 M36 13 L39 9" {stroke("#ffffff", 3)}/>'
           f'<path d="M21 30 L13 26 M21 38 H12 M22 45 L14 50 M43 30 L51 26 M43 38 H52 M42 45 L50 50" '
           f'{stroke("#ffffff", 4)}/><path d="M32 24 V49" {stroke(ACCENT_BOTTOM, 3)}/>')
    hero_tile("picReportABug", 64, "Report a problem (a bug).", ACCENT_TOP, ACCENT_BOTTOM, bug)
    hero_tile("picBugReporterContactUs64px", 64, "Contact the maker (a speech bubble).", TEAL_TOP, TEAL_BOTTOM,
              f'<path d="M16 18 H48 A4 4 0 0 1 52 22 V38 A4 4 0 0 1 48 42 H30 L21 50 V42 H16 A4 4 0 0 1 12 38 '
              f'V22 A4 4 0 0 1 16 18 Z" fill="#ffffff"/>'
              f'<path d="M21 27 H43 M21 34 H36" {stroke(TEAL_BOTTOM, 4)}/>')
    hero_tile("picBugReporterSendLogs64px", 64, "Send the logs (a page going up).", VIOLET_TOP, VIOLET_BOTTOM,
              f'<path d="M18 12 H38 L48 22 V52 H18 Z" fill="#ffffff" stroke="#ffffff" stroke-width="2" '
              f'stroke-linejoin="round"/><path d="M38 12 V22 H48" fill="#e5ddf7" stroke="#ffffff" stroke-width="2" '
              f'stroke-linejoin="round"/>'
              f'<path d="M33 46 V28 M25 35 L33 27 L41 35" {stroke(VIOLET_BOTTOM, 4)}/>')
    hero_tile("picBugReporterCrashed64px", 64, "The application quit unexpectedly (a broken tile).", RED_TOP,
              RED_BOTTOM,
              f'<path d="M16 16 H30 L26 30 L34 34 L29 48 H16 Z" fill="#ffffff"/>'
              f'<path d="M36 16 H48 V48 H34 L39 35 L31 31 Z" fill="#ffffff" opacity="0.85"/>')
    write("picReportReceived128px", svg(128, 128, "The report has arrived (a letter with a check).",
                                        '  <rect x="10" y="28" width="108" height="76" rx="12" fill="#000000" '
                                        'opacity="0.10" transform="translate(0 3)"/>\n'
                                        '  <rect x="10" y="28" width="108" height="76" rx="12" fill="url(#p)"/>\n'
                                        f'  <path d="M16 36 L64 72 L112 36" {stroke("#c2cad6", 4)}/>\n'
                                        '  <rect x="10.5" y="28.5" width="107" height="75" rx="11.5" fill="none" '
                                        'stroke="#aeb8c6"/>\n'
                                        '  <circle cx="98" cy="94" r="24" fill="url(#g)" stroke="#ffffff" '
                                        'stroke-width="4"/>\n'
                                        f'  <path d="M87 95 L95 103 L110 86" {stroke("#ffffff", 6)}/>\n',
                                        grad("p", "#ffffff", "#e9edf2") + grad("g", GREEN_TOP, GREEN_BOTTOM)))

    # busy circle: one source, turned by the build for each frame; it has to look
    # the same after half a turn, hence two arcs opposite each other.
    r = 40
    arcs = ""
    for start in (0, 180):
        a0, a1 = math.radians(start - 90), math.radians(start - 90 + 110)
        x0, y0 = 48 + r * math.cos(a0), 48 + r * math.sin(a0)
        x1, y1 = 48 + r * math.cos(a1), 48 + r * math.sin(a1)
        arcs += (f'  <path d="M{x0:.3f} {y0:.3f} A{r} {r} 0 0 1 {x1:.3f} {y1:.3f}" '
                 f'{stroke(ACCENT, 8)}/>\n')
    write("picBusyAnimated", svg(96, 96, "Busy circle: the track and two arcs, turned per frame.",
                                 f'  <circle cx="48" cy="48" r="{r}" fill="none" stroke="#8a95a5" '
                                 f'stroke-opacity="0.25" stroke-width="8"/>\n' + arcs), BUSY)


if __name__ == "__main__":
    main()
