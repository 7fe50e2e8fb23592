#!/usr/bin/env python3
"""Writes the pet's pictures as SVG sources: the egg, and four stages for each of the five skins.

Run once by hand; the PNG files beside them are made from these with
    for f in *.svg; do rsvg-convert -w 256 -h 256 "$f" -o "${f%.svg}.png"; done
"""

SKINS = {
    # body, belly, cheek, accent
    "default": ("#7FCB8F", "#E8F7EA", "#F7A8B8", "#43A047"),
    "forest": ("#5FAE6B", "#E3F1D9", "#F4A7A0", "#2E7D32"),
    "starry": ("#9C8ADE", "#EEEAFB", "#F6B0D0", "#FFB300"),
    "ocean": ("#5BC0E8", "#E3F6FC", "#F7B2B8", "#0288D1"),
    "coin": ("#F6C445", "#FFF6D6", "#F4A08C", "#F57F17"),
}


def accent(skin, colour, stage, top):
    """A mark of the skin on the creature's head (whose top is at `top`), larger as it grows."""
    s = 0.7 + 0.15 * stage
    if skin == "default":
        return (f'<g transform="translate(128 {top}) scale({s})"><path d="M0 10 C -4 -6 -18 -12 -26 -8 '
                f'C -20 2 -10 8 0 10 Z" fill="{colour}"/><path d="M0 10 C 4 -6 18 -12 26 -8 C 20 2 10 8 0 10 Z" '
                f'fill="#66BB6A"/><rect x="-2" y="8" width="4" height="14" rx="2" fill="{colour}"/></g>')
    if skin == "forest":
        return (f'<g transform="translate(128 {top}) scale({s})"><path d="M0 -26 L 18 6 L -18 6 Z" fill="{colour}"/>'
                f'<path d="M0 -12 L 22 20 L -22 20 Z" fill="#388E3C"/><rect x="-3" y="20" width="6" height="8" '
                f'fill="#795548"/></g>')
    if skin == "starry":
        return (f'<g transform="translate(128 {top}) scale({s})"><path d="M0 -22 L 6 -7 L 22 -7 L 9 3 L 14 19 '
                f'L 0 9 L -14 19 L -9 3 L -22 -7 L -6 -7 Z" fill="{colour}"/></g>')
    if skin == "ocean":
        return (f'<g transform="translate(128 {top}) scale({s})"><path d="M -24 6 C -16 -8 -8 -8 0 4 C 8 -8 16 -8 24 6" '
                f'stroke="{colour}" stroke-width="6" fill="none" stroke-linecap="round"/>'
                f'<circle cx="-6" cy="-12" r="5" fill="#B3E5FC"/><circle cx="8" cy="-18" r="3.5" fill="#B3E5FC"/></g>')
    return (f'<g transform="translate(128 {top}) scale({s})"><circle r="18" fill="{colour}"/><circle r="12" '
            f'fill="#FFD54F"/><text x="0" y="6" font-size="16" text-anchor="middle" fill="{colour}" '
            f'font-family="sans-serif" font-weight="bold">¥</text></g>')


def creature(skin, stage):
    body, belly, cheek, mark = SKINS[skin]
    # Grows wider and taller with the stage; later stages get arms, feet and a tail.
    rx = 56 + 8 * stage
    ry = 52 + 9 * stage
    cy = 150 - 4 * stage
    parts = [f'<ellipse cx="128" cy="{cy + ry - 6}" rx="{rx * 0.8:.0f}" ry="10" fill="#000" opacity="0.10"/>']
    if stage >= 3:
        parts.append(f'<path d="M {128 + rx - 10} {cy + 20} q 34 -6 30 -36" stroke="{body}" stroke-width="12" '
                     f'fill="none" stroke-linecap="round"/>')
    if stage >= 2:
        parts.append(f'<ellipse cx="{128 - rx + 4}" cy="{cy + 10}" rx="12" ry="18" fill="{body}" '
                     f'transform="rotate(25 {128 - rx + 4} {cy + 10})"/>')
        parts.append(f'<ellipse cx="{128 + rx - 4}" cy="{cy + 10}" rx="12" ry="18" fill="{body}" '
                     f'transform="rotate(-25 {128 + rx - 4} {cy + 10})"/>')
    parts.append(f'<ellipse cx="128" cy="{cy}" rx="{rx}" ry="{ry}" fill="{body}"/>')
    parts.append(f'<ellipse cx="128" cy="{cy + ry * 0.35:.0f}" rx="{rx * 0.6:.0f}" ry="{ry * 0.5:.0f}" fill="{belly}"/>')
    if stage >= 2:
        parts.append(f'<ellipse cx="{128 - rx * 0.45:.0f}" cy="{cy + ry - 4}" rx="14" ry="8" fill="{body}"/>')
        parts.append(f'<ellipse cx="{128 + rx * 0.45:.0f}" cy="{cy + ry - 4}" rx="14" ry="8" fill="{body}"/>')
    eye_y = cy - ry * 0.2
    for dx in (-0.35, 0.35):
        x = 128 + rx * dx
        parts.append(f'<ellipse cx="{x:.0f}" cy="{eye_y:.0f}" rx="8" ry="10" fill="#263238"/>')
        parts.append(f'<circle cx="{x + 3:.0f}" cy="{eye_y - 4:.0f}" r="3" fill="#FFF"/>')
        parts.append(f'<ellipse cx="{128 + rx * dx * 1.5:.0f}" cy="{eye_y + 18:.0f}" rx="9" ry="5" fill="{cheek}" '
                     f'opacity="0.8"/>')
    parts.append(f'<path d="M 118 {eye_y + 16:.0f} q 10 10 20 0" stroke="#263238" stroke-width="4" fill="none" '
                 f'stroke-linecap="round"/>')
    if stage >= 4:
        parts.append(f'<path d="M 100 {cy - ry + 2} L 108 {cy - ry - 18} L 118 {cy - ry - 4} L 128 {cy - ry - 22} '
                     f'L 138 {cy - ry - 4} L 148 {cy - ry - 18} L 156 {cy - ry + 2} Z" fill="#FFCA28" '
                     f'stroke="#F9A825" stroke-width="2"/>')
    else:
        parts.append(accent(skin, mark, stage, round(cy - ry + 2)))
    return parts


def svg(parts):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">'
            + "".join(parts) + "</svg>\n")


def egg():
    return svg([
        '<ellipse cx="128" cy="214" rx="58" ry="10" fill="#000" opacity="0.10"/>',
        '<path d="M128 40 C 76 40 58 130 62 160 C 66 198 96 214 128 214 C 160 214 190 198 194 160 '
        'C 198 130 180 40 128 40 Z" fill="#FFF8E1" stroke="#FFD180" stroke-width="4"/>',
        '<circle cx="104" cy="118" r="10" fill="#A5D6A7"/><circle cx="150" cy="92" r="7" fill="#80DEEA"/>',
        '<circle cx="152" cy="160" r="12" fill="#FFCC80"/><circle cx="98" cy="176" r="6" fill="#CE93D8"/>',
        '<path d="M 88 80 q 10 -22 30 -28" stroke="#FFFFFF" stroke-width="8" fill="none" stroke-linecap="round" '
        'opacity="0.8"/>',
    ])


if __name__ == "__main__":
    with open("pet_stage_0.svg", "w") as f:
        f.write(egg())
    for skin in SKINS:
        for stage in range(1, 5):
            with open(f"pet_{skin}_{stage}.svg", "w") as f:
                f.write(svg(creature(skin, stage)))
