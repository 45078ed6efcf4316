#!/usr/bin/env python3
"""Draws the stickers, the file-type icons and the loading picture of res/
as SVG and renders them with rsvg-convert (and ImageMagick for the GIF).
Run after changing a drawing; the pictures are committed."""
import math
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.join(HERE, '..', 'res')
FONT = "Noto Sans CJK SC, sans-serif"

# What each sticker says: short replies a service desk sends.
WORDS = ["好的", "谢谢", "收到", "稍等", "在的", "抱歉", "加油", "晚安"]
# (eyes, mouth) per sticker, in the order of WORDS.
MOODS = [("open", "smile"), ("closed", "grin"), ("open", "o"), ("wink", "smile"),
         ("open", "grin"), ("sad", "frown"), ("closed", "grin"), ("sleep", "small")]


def eyes(kind, cx, cy, gap, r):
    out = []
    for side in (-1, 1):
        x = cx + side * gap
        if kind == "open" or (kind == "wink" and side < 0):
            out.append(f'<circle cx="{x}" cy="{cy}" r="{r}" fill="#2b2b2b"/>'
                       f'<circle cx="{x + r * 0.35}" cy="{cy - r * 0.35}" r="{r * 0.35}" fill="#fff"/>')
        elif kind in ("closed", "wink"):
            out.append(f'<path d="M{x - r} {cy + 1} Q{x} {cy - r * 1.4} {x + r} {cy + 1}" '
                       f'stroke="#2b2b2b" stroke-width="3" fill="none" stroke-linecap="round"/>')
        elif kind == "sad":
            out.append(f'<circle cx="{x}" cy="{cy}" r="{r * 0.8}" fill="#2b2b2b"/>'
                       f'<path d="M{x - r * 1.4} {cy - r * 1.8} L{x + r} {cy - r * 1.2 - side * r * 0.6}" '
                       f'stroke="#2b2b2b" stroke-width="2.5" stroke-linecap="round"/>')
        elif kind == "sleep":
            out.append(f'<path d="M{x - r} {cy} Q{x} {cy + r * 1.2} {x + r} {cy}" '
                       f'stroke="#2b2b2b" stroke-width="3" fill="none" stroke-linecap="round"/>')
    return "".join(out)


def mouth(kind, cx, cy):
    if kind == "smile":
        return f'<path d="M{cx - 9} {cy} Q{cx} {cy + 9} {cx + 9} {cy}" stroke="#2b2b2b" stroke-width="3" fill="none" stroke-linecap="round"/>'
    if kind == "grin":
        return f'<path d="M{cx - 11} {cy - 2} Q{cx} {cy + 16} {cx + 11} {cy - 2} Z" fill="#c0392b"/>'
    if kind == "o":
        return f'<ellipse cx="{cx}" cy="{cy + 3}" rx="5" ry="7" fill="#2b2b2b"/>'
    if kind == "frown":
        return f'<path d="M{cx - 8} {cy + 6} Q{cx} {cy - 3} {cx + 8} {cy + 6}" stroke="#2b2b2b" stroke-width="3" fill="none" stroke-linecap="round"/>'
    return f'<path d="M{cx - 5} {cy + 2} L{cx + 5} {cy + 2}" stroke="#2b2b2b" stroke-width="3" stroke-linecap="round"/>'


def cheeks(cx, cy, gap):
    return "".join(f'<ellipse cx="{cx + s * gap}" cy="{cy}" rx="6" ry="4" fill="#ff8fa3" opacity="0.7"/>' for s in (-1, 1))


def caption(word, colour):
    return (f'<rect x="18" y="92" width="84" height="24" rx="12" fill="{colour}"/>'
            f'<text x="60" y="110" font-family="{FONT}" font-size="15" font-weight="bold" fill="#fff" '
            f'text-anchor="middle">{word}</text>')


def cat(i):
    fur = ["#f4a942", "#9aa3ad", "#f4a942", "#e0c097", "#9aa3ad", "#e0c097", "#f4a942", "#9aa3ad"][i]
    e, m = MOODS[i]
    head = (f'<path d="M26 40 L30 12 L50 30 Z" fill="{fur}"/><path d="M94 40 L90 12 L70 30 Z" fill="{fur}"/>'
            f'<path d="M33 34 L34 21 L44 30 Z" fill="#ffc2cc"/><path d="M87 34 L86 21 L76 30 Z" fill="#ffc2cc"/>'
            f'<ellipse cx="60" cy="55" rx="38" ry="32" fill="{fur}"/>')
    whiskers = "".join(f'<path d="M{60 + s * 20} {62 + d} L{60 + s * 38} {58 + d * 2}" stroke="#6b4a2b" stroke-width="1.5"/>'
                       for s in (-1, 1) for d in (0, 5))
    return head + eyes(e, 60, 50, 14, 5) + cheeks(60, 62, 22) + mouth(m, 60, 64) + whiskers + caption(WORDS[i], "#f08a24")


def rabbit(i):
    fur = ["#ffffff", "#f3e6d8", "#ffffff", "#f3e6d8", "#ffffff", "#f3e6d8", "#ffffff", "#f3e6d8"][i]
    e, m = MOODS[i]
    tilt = [0, 8, -6, 10, 0, -12, 6, 14][i]
    ears = (f'<g transform="rotate({-tilt} 44 40)"><ellipse cx="44" cy="20" rx="10" ry="24" fill="{fur}" stroke="#d8c8b8" stroke-width="2"/>'
            f'<ellipse cx="44" cy="22" rx="5" ry="16" fill="#ffc2cc"/></g>'
            f'<g transform="rotate({tilt} 76 40)"><ellipse cx="76" cy="20" rx="10" ry="24" fill="{fur}" stroke="#d8c8b8" stroke-width="2"/>'
            f'<ellipse cx="76" cy="22" rx="5" ry="16" fill="#ffc2cc"/></g>')
    head = f'<ellipse cx="60" cy="60" rx="34" ry="29" fill="{fur}" stroke="#d8c8b8" stroke-width="2"/>'
    return ears + head + eyes(e, 60, 55, 13, 5) + cheeks(60, 67, 21) + mouth(m, 60, 68) + caption(WORDS[i], "#e8608a")


def star(i):
    colour = ["#ffd23f", "#ffb627", "#ffd23f", "#ffe066", "#ffb627", "#ffd23f", "#ffe066", "#ffb627"][i]
    e, m = MOODS[i]
    points = []
    for k in range(10):
        r = 46 if k % 2 == 0 else 21
        a = -math.pi / 2 + k * math.pi / 5
        points.append(f"{60 + r * math.cos(a):.1f},{54 + r * math.sin(a):.1f}")
    body = (f'<polygon points="{" ".join(points)}" fill="{colour}" stroke="#e0a100" stroke-width="3" '
            f'stroke-linejoin="round"/>')
    sparkle = f'<circle cx="{22 + i * 3}" cy="18" r="3" fill="#8fd3ff"/><circle cx="100" cy="{24 + i}" r="2.5" fill="#8fd3ff"/>'
    return body + sparkle + eyes(e, 60, 53, 10, 4) + cheeks(60, 63, 16) + mouth(m, 60, 63) + caption(WORDS[i], "#3d8bfd")


def svg(body, size=120):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">'
            f'{body}</svg>')


def render(svg_text, out, tmp, width=None):
    src = os.path.join(tmp, "x.svg")
    with open(src, "w") as f:
        f.write(svg_text)
    args = ["rsvg-convert", src, "-o", out]
    if width:
        args[1:1] = ["-w", str(width), "-h", str(width)]
    subprocess.run(args, check=True)


# File-type icons: a page with a folded corner, a coloured band and the type.
ICONS = {
    "file_doc": ("#2b579a", "DOC"), "file_ppt": ("#d24726", "PPT"), "file_excel": ("#217346", "XLS"),
    "file_mp3": ("#8e44ad", "MP3"), "file_html": ("#e67e22", "HTML"), "file_txt": ("#5d6d7e", "TXT"),
    "file_pdf": ("#c0392b", "PDF"), "file_zip": ("#b7950b", "ZIP"), "file_rar": ("#7d3c98", "RAR"),
    "file_default": ("#95a5a6", ""),
}


def icon(colour, label):
    page = ('<path d="M14 4 H40 L52 16 V60 H14 Z" fill="#ffffff" stroke="#c8ced6" stroke-width="2" stroke-linejoin="round"/>'
            '<path d="M40 4 V16 H52" fill="#e9edf2" stroke="#c8ced6" stroke-width="2" stroke-linejoin="round"/>')
    lines = "".join(f'<rect x="20" y="{y}" width="26" height="3" rx="1.5" fill="#dfe4ea"/>' for y in (20, 27))
    band = f'<rect x="8" y="36" width="42" height="18" rx="3" fill="{colour}"/>'
    text = (f'<text x="29" y="49.5" font-family="DejaVu Sans, sans-serif" font-size="{11 if len(label) < 4 else 9}" '
            f'font-weight="bold" fill="#fff" text-anchor="middle">{label}</text>') if label else \
        '<rect x="18" y="43" width="22" height="4" rx="2" fill="#fff"/>'
    return svg(page + lines + band + text, 64)


def loading_frame(k, frames):
    dots = []
    for j in range(frames):
        a = 2 * math.pi * j / frames - math.pi / 2
        age = (k - j) % frames
        opacity = max(0.15, 1 - age / frames)
        dots.append(f'<circle cx="{16 + 10 * math.cos(a):.2f}" cy="{16 + 10 * math.sin(a):.2f}" r="3" '
                    f'fill="#3d8bfd" opacity="{opacity:.2f}"/>')
    return svg('<rect width="32" height="32" fill="#ffffff"/>' + "".join(dots), 32)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        for name, draw in (("ajmd", cat), ("lt", rabbit), ("xxy", star)):
            folder = os.path.join(RES, "stickers", name)
            os.makedirs(folder, exist_ok=True)
            for i in range(len(WORDS)):
                render(svg(draw(i)), os.path.join(folder, f"{name}{i + 1:03d}.png"), tmp)
        icons = os.path.join(RES, "icons")
        os.makedirs(icons, exist_ok=True)
        for name, (colour, label) in ICONS.items():
            render(icon(colour, label), os.path.join(icons, name + ".png"), tmp)
        frames = []
        for k in range(8):
            out = os.path.join(tmp, f"f{k}.png")
            render(loading_frame(k, 8), out, tmp)
            frames.append(out)
        subprocess.run(["convert", "-delay", "10", "-loop", "0", *frames, os.path.join(icons, "loading.gif")],
                       check=True)


if __name__ == "__main__":
    main()
