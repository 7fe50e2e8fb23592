#!/usr/bin/env python3
"""Writes the customer-service picture as an SVG source: a white headset with its microphone on the
app's teal, in a square with rounded corners (the chat and the share card round or clip it further).

Run once by hand; the PNG beside it is made from it with
    rsvg-convert -w 256 -h 256 customer_service.svg -o customer_service.png
"""

TEAL = "#00796B"
TEAL_LIGHT = "#26A69A"
MOSS = "#2E7D4F"
WHITE = "#FFFFFF"


def headset():
    parts = [
        # Background: teal, a lighter glow towards the top left.
        '<defs><linearGradient id="bg" x1="0" y1="0" x2="1" y2="1">'
        f'<stop offset="0" stop-color="{TEAL_LIGHT}"/><stop offset="1" stop-color="{TEAL}"/>'
        '</linearGradient></defs>',
        '<rect width="256" height="256" rx="56" fill="url(#bg)"/>',
        # The band over the head.
        f'<path d="M 60 140 L 60 124 A 68 68 0 0 1 196 124 L 196 140" stroke="{WHITE}" stroke-width="16" '
        'fill="none" stroke-linecap="round"/>',
        # The two ear cups.
        f'<rect x="40" y="122" width="40" height="64" rx="18" fill="{WHITE}"/>',
        f'<rect x="176" y="122" width="40" height="64" rx="18" fill="{WHITE}"/>',
        # The microphone arm from the right cup to the mouth, and the microphone.
        f'<path d="M 196 182 C 196 206 176 214 150 214" stroke="{WHITE}" stroke-width="10" fill="none" '
        'stroke-linecap="round"/>',
        f'<rect x="114" y="202" width="40" height="24" rx="12" fill="{WHITE}"/>',
        # A small moss leaf on the band: the app's own mark.
        f'<path d="M 128 50 C 118 62 118 76 128 86 C 138 76 138 62 128 50 Z" fill="{MOSS}" '
        f'stroke="{WHITE}" stroke-width="4"/>',
    ]
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">'
            + "".join(parts) + "</svg>\n")


if __name__ == "__main__":
    with open("customer_service.svg", "w", encoding="utf-8") as out:
        out.write(headset())
