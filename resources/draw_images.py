#!/usr/bin/env python3
"""Draws the program's images into resources/images/.

Run by hand after changing a drawing (needs Pillow: apt-get install python3-pil);
the output is committed, so the build itself never runs this script. The icons
come in every size a desktop's icon theme asks for (16 to 256 pixels); the
window embeds the small ones, the install puts all of them in the theme, and
the Windows program carries them in app.ico.
The window's pictures also come drawn at twice the density (name@2x.ext, as Qt
names them), for screens scaled above 100 %; the plain ones stay as they were.

    python3 resources/draw_images.py [--sheet contact-sheet.png]

Everything is drawn at SS times the final size on a grid of final pixels and
box-filtered down, so edges are antialiased while the shapes stay aligned to
whole pixels where that matters (key rows, the screen frame).
"""

import argparse
import io
import os
import struct

from PIL import Image, ImageChops, ImageDraw

SS = 8  # supersampling factor
OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")


# --- small drawing helpers (coordinates in drawing units, floats allowed) ----

class Layer:
    """An RGBA image at SS times the size given in final pixels.

    Drawing coordinates are in units of `scale` final pixels, so one drawing
    made for a small picture also serves a large icon (scale 3 draws the big
    handset on a 256 pixel icon). At scale 1 a unit is one final pixel.
    """

    def __init__(self, w, h, bg=(0, 0, 0, 0), scale=1):
        self.w, self.h = w, h
        self.scale = scale
        self.k = SS * scale  # supersampled pixels per drawing unit
        self.img = Image.new("RGBA", (w * SS, h * SS), bg)

    def _box(self, x0, y0, x1, y1):
        k = self.k
        return [round(x0 * k), round(y0 * k), round(x1 * k) - 1, round(y1 * k) - 1]

    def mask(self, x0, y0, x1, y1, radius=0.0, ellipse=False):
        m = Image.new("L", self.img.size, 0)
        d = ImageDraw.Draw(m)
        box = self._box(x0, y0, x1, y1)
        if ellipse:
            d.ellipse(box, fill=255)
        elif radius > 0:
            d.rounded_rectangle(box, radius=round(radius * self.k), fill=255)
        else:
            d.rectangle(box, fill=255)
        return m

    def fill(self, mask, top, bottom=None, y0=0.0, y1=None, alpha=255):
        """Paints through mask with a vertical gradient from top (at y0) to bottom (at y1)."""
        bottom = bottom or top
        y1 = self.h / self.scale if y1 is None else y1
        paint = vertical_gradient(self.img.size, top, bottom, y0 * self.k, y1 * self.k)
        if alpha != 255:
            mask = mask.point(lambda v: v * alpha // 255)
        self.img.paste(paint, (0, 0), mask)

    def shape(self, x0, y0, x1, y1, top, bottom=None, radius=0.0, ellipse=False, alpha=255):
        self.fill(self.mask(x0, y0, x1, y1, radius, ellipse), top, bottom, y0, y1, alpha)

    def final(self):
        return self.img.resize((self.w, self.h), Image.BOX)


def vertical_gradient(size, top, bottom, y0, y1):
    w, h = size
    col = Image.new("RGB", (1, h))
    px = col.load()
    span = max(1.0, y1 - y0)
    for y in range(h):
        t = min(1.0, max(0.0, (y + 0.5 - y0) / span))
        px[0, y] = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
    return col.resize((w, h), Image.NEAREST)


def radial_ball(layer, cx, cy, r):
    """A small glossy trackball: dark rim, pearl body, bright highlight up-left."""
    layer.shape(cx - r, cy - r, cx + r, cy + r, (30, 32, 36), ellipse=True)
    ri = r * 0.78
    layer.shape(cx - ri, cy - ri, cx + ri, cy + ri, (226, 230, 236), (128, 136, 148), ellipse=True)
    rh = r * 0.34
    hx, hy = cx - r * 0.22, cy - r * 0.26
    layer.shape(hx - rh, hy - rh, hx + rh, hy + rh, (255, 255, 255), ellipse=True, alpha=230)


# --- the handset ---------------------------------------------------------------

def draw_phone(layer, x0, y0, x1, y1, detail):
    """Draws a dark handset with a screen, a trackball row and a keyboard.

    detail is one of "full" (the big picture, and the icons from 128 up),
    "icon64", "icon48", "icon32", "icon24", "icon16"; smaller sizes drop the
    parts that would only turn into noise.
    """
    w, h = x1 - x0, y1 - y0
    radius = {"full": 6, "icon64": 5.5, "icon48": 5, "icon32": 3.5, "icon24": 2.5,
              "icon16": 2}[detail]

    # Body: a light rim, then the dark shell with a soft top-to-bottom shade.
    rim = 1.0 if detail != "icon16" else 0.75
    layer.shape(x0, y0, x1, y1, (150, 156, 166), (70, 74, 82), radius=radius)
    layer.shape(x0 + rim, y0 + rim, x1 - rim, y1 - rim, (64, 68, 76), (24, 25, 29),
                radius=max(0.5, radius - rim))
    # A faint sheen down the left side of the shell.
    if detail in ("full", "icon64", "icon48"):
        layer.shape(x0 + rim + 1, y0 + radius, x0 + rim + 2.5, y1 - radius,
                    (255, 255, 255), alpha=22)

    if detail == "full":
        scr = (x0 + 5, y0 + 7, x1 - 5, y0 + 36)
        nav = (x0 + 3, y0 + 38, x1 - 3, y0 + 45)
        kb = (x0 + 5, y0 + 48, x0 + 37, y0 + 76)
        rows, cols = 4, 8
    elif detail == "icon64":
        scr = (x0 + 5, y0 + 6, x1 - 5, y0 + 27)
        nav = (x0 + 3, y0 + 29, x1 - 3, y0 + 35)
        kb = (x0 + 5, y0 + 38, x1 - 5, y1 - 4)
        rows, cols = 4, 4
    elif detail == "icon48":
        scr = (x0 + 4, y0 + 5, x1 - 4, y0 + 20)
        nav = (x0 + 3, y0 + 22, x1 - 3, y0 + 26)
        kb = (x0 + 4, y0 + 28, x1 - 4, y1 - 3)
        rows, cols = 4, 5
    elif detail == "icon32":
        scr = (x0 + 3, y0 + 3, x1 - 3, y0 + 14)
        nav = None
        kb = (x0 + 3, y0 + 16, x1 - 3, y1 - 2)
        rows, cols = 3, 4
    elif detail == "icon24":
        scr = (x0 + 2, y0 + 2, x1 - 2, y0 + 10)
        nav = None
        kb = (x0 + 3, y0 + 12, x1 - 2, y1 - 1)
        rows, cols = 3, 3
    else:  # icon16
        scr = (x0 + 2, y0 + 2, x1 - 2, y0 + 8)
        nav = None
        kb = (x0 + 2, y0 + 10, x1 - 2, y1 - 2)
        rows, cols = 2, 3

    # Earpiece slot above the screen.
    if detail in ("full", "icon64", "icon48"):
        cx = (x0 + x1) / 2
        ey = y0 + (3.0 if detail == "full" else 2.5)
        layer.shape(cx - 4, ey, cx + 4, ey + 1, (8, 8, 10), radius=0.5)
        layer.shape(cx - 4, ey + 1, cx + 4, ey + 1.6, (255, 255, 255), alpha=40)
        # Notification light.
        layer.shape(x1 - 6.5, ey, x1 - 5, ey + 1.5, (90, 230, 110), (40, 160, 60), ellipse=True)

    draw_screen(layer, *scr, detail)
    if nav:
        draw_nav_row(layer, *nav, detail)
    draw_keyboard(layer, *kb, rows, cols, detail)


def draw_screen(layer, x0, y0, x1, y1, detail):
    small = detail in ("icon24", "icon16")
    # Black glass frame, then the lit display.
    layer.shape(x0, y0, x1, y1, (6, 6, 8), radius=0.8 if not small else 0.4)
    b = 1.0 if detail != "icon16" else 0.75
    sx0, sy0, sx1, sy1 = x0 + b, y0 + b, x1 - b, y1 - b
    layer.shape(sx0, sy0, sx1, sy1, (96, 170, 240), (20, 62, 140))

    if detail == "full":
        # Status bar, then two rows of application icons and a highlighted one.
        layer.shape(sx0, sy0, sx1, sy0 + 3, (16, 30, 60), (30, 50, 90))
        layer.shape(sx0 + 1, sy0 + 1, sx0 + 8, sy0 + 2, (230, 240, 255), alpha=200)  # clock
        for i in range(4):  # signal bars
            bx = sx1 - 6 + i * 1.25
            layer.shape(bx, sy0 + 2.2 - i * 0.4, bx + 0.8, sy0 + 2.4, (230, 240, 255), alpha=220)
        colors = [((255, 214, 90), (222, 150, 20)), ((120, 220, 120), (30, 150, 50)),
                  ((255, 130, 110), (200, 50, 40)), ((170, 200, 255), (80, 110, 200)),
                  ((250, 250, 250), (170, 180, 195)), ((210, 150, 255), (130, 60, 200))]
        iw = sx1 - sx0
        size, gap = 5, (iw - 3 * 5) / 4
        for r in range(2):
            for c in range(3):
                ix = sx0 + gap + c * (size + gap)
                iy = sy0 + 6 + r * 8
                if r == 0 and c == 0:  # selection frame around the first icon
                    layer.shape(ix - 1, iy - 1, ix + size + 1, iy + size + 1, (255, 255, 255),
                                radius=1, alpha=110)
                top, bot = colors[r * 3 + c]
                layer.shape(ix, iy, ix + size, iy + size, top, bot, radius=1.2)
        # Dock line at the bottom of the display.
        layer.shape(sx0, sy1 - 3, sx1, sy1, (10, 26, 60), alpha=150)
    elif detail in ("icon64", "icon48"):
        iw = sx1 - sx0
        size = 5 if detail == "icon64" else 3
        gap = (iw - 3 * size) / 4
        layer.shape(sx0, sy0, sx1, sy0 + 2, (16, 30, 60), alpha=200)
        for r in range(2):
            for c in range(3):
                ix = sx0 + gap + c * (size + gap)
                iy = sy0 + 4 + r * (size + 2)
                layer.shape(ix, iy, ix + size, iy + size, (240, 246, 255), (170, 195, 230),
                            radius=0.6)
    elif detail == "icon32":
        layer.shape(sx0 + 2, sy0 + 2, sx1 - 2, sy0 + 3, (235, 245, 255), alpha=170)
        layer.shape(sx0 + 2, sy0 + 5, sx1 - 5, sy0 + 6, (235, 245, 255), alpha=120)

    # Glass reflection over the upper left of the display.
    g = Image.new("L", layer.img.size, 0)
    k = layer.k
    ImageDraw.Draw(g).polygon(
        [(sx0 * k, sy0 * k), (sx1 * k, sy0 * k),
         (sx1 * k, (sy0 + (sy1 - sy0) * 0.18) * k), (sx0 * k, (sy0 + (sy1 - sy0) * 0.62) * k)],
        fill=255)
    g = ImageChops.multiply(g, layer.mask(sx0, sy0, sx1, sy1))
    layer.fill(g, (255, 255, 255), alpha=40 if detail == "full" else 55)


def draw_nav_row(layer, x0, y0, x1, y1, detail):
    h = y1 - y0
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    layer.shape(x0, y0, x1, y1, (44, 47, 53), (20, 21, 24), radius=h / 2)
    if detail == "full":
        kw = 5.5
        keys = [(x0 + 1.5, (70, 200, 90)), (x0 + 1.5 + kw + 1, (200, 205, 212)),
                (x1 - 1.5 - 2 * kw - 1, (200, 205, 212)), (x1 - 1.5 - kw, (235, 80, 70))]
        for kx, col in keys:
            layer.shape(kx, cy - 1.0, kx + kw, cy + 0.5, col, alpha=235, radius=0.5)
        radial_ball(layer, cx, cy, 2.9)
    elif detail == "icon64":
        layer.shape(x0 + 2.5, cy - 0.5, x0 + 8.5, cy + 0.5, (70, 200, 90))
        layer.shape(x1 - 8.5, cy - 0.5, x1 - 2.5, cy + 0.5, (235, 80, 70))
        radial_ball(layer, cx, cy, 2.4)
    else:
        layer.shape(x0 + 2, cy - 0.5, x0 + 6, cy + 0.5, (70, 200, 90))
        layer.shape(x1 - 6, cy - 0.5, x1 - 2, cy + 0.5, (235, 80, 70))
        radial_ball(layer, cx, cy, 1.8)


def draw_keyboard(layer, x0, y0, x1, y1, rows, cols, detail):
    """Silver keys on the dark shell; the big picture's bottom row has a space bar.

    Each box is a whole number of pixels per key in both directions (the last
    gap included), so every key edge falls on a pixel edge and stays crisp.
    """
    pitch_x = (x1 - x0) / cols
    pitch_y = (y1 - y0) / rows
    gap = 1.0
    radius = 0.9 if detail == "full" else 0.5
    top, bottom = (240, 242, 246), (150, 156, 166)
    for r in range(rows):
        ky0 = y0 + r * pitch_y
        ky1 = ky0 + pitch_y - gap
        if detail == "full" and r == rows - 1:
            # Bottom row: two side keys around a space bar.
            spans = [(0, 2), (2, 6), (6, 8)]
        else:
            spans = [(c, c + 1) for c in range(cols)]
        for c0, c1 in spans:
            kx0 = x0 + c0 * pitch_x
            kx1 = x0 + c1 * pitch_x - gap
            layer.shape(kx0, ky0, kx1, ky1, top, bottom, radius=radius)
            if detail == "full":
                # A dark label dot gives each key a printed look at 1:1.
                mx, my = (kx0 + kx1) / 2, (ky0 + ky1) / 2
                if c1 - c0 == 1:
                    layer.shape(mx - 0.6, my - 0.6, mx + 0.6, my + 0.6, (60, 64, 72), alpha=150)


# --- the images ----------------------------------------------------------------

def header(scale=1):
    """29 x 45 grey strip: 242 at the top shading evenly to 230 in row 43, row 44 at 218.

    At a larger scale each row becomes `scale` rows, the shade taken at each row's centre."""
    img = Image.new("L", (29 * scale, 45 * scale))
    px = img.load()
    for y, v in enumerate(header_expected_rows(scale)):
        for x in range(29 * scale):
            px[x, y] = v
    return img


def header_expected_rows(scale=1):
    rows = []
    for y in range(45 * scale):
        at = max(0.0, (y + 0.5) / scale - 0.5)  # the row's centre in 1x rows
        rows.append(218 if y >= 44 * scale else round(242 - 12 * at / 43))
    return rows


HANDSET_W, HANDSET_H = 53, 124
PHONE_BOX = (6, 2, 47, 84)  # x0, y0, x1, y1 of the phone inside handset.jpg


def handset(scale=1):
    w, h = HANDSET_W * scale, HANDSET_H * scale
    layer = Layer(w, h, scale=scale)
    draw_phone(layer, *PHONE_BOX, "full")
    phone = layer.final()

    # Mirrored reflection under the phone, fading into the white page.
    y_floor = PHONE_BOX[3] * scale
    gap = scale
    reflect = phone.crop((0, 0, w, y_floor)).transpose(Image.FLIP_TOP_BOTTOM)
    room = h - y_floor - gap
    reflect = reflect.crop((0, 0, w, room))
    fade = Image.new("L", (1, room))
    for y in range(room):
        t = y / (room - 1)
        fade.putpixel((0, y), round(255 * 0.28 * (1 - t) ** 1.6))
    fade = fade.resize((w, room))
    reflect.putalpha(ImageChops.multiply(reflect.getchannel("A"), fade))

    out = Image.new("RGBA", (w, h), (255, 255, 255, 255))
    out.alpha_composite(reflect, (0, y_floor + gap))
    out.alpha_composite(phone)
    return out.convert("RGB")


# The phone rectangle inside each square icon, in drawing units, and the final
# pixels per unit. From 128 up the icon is the big handset drawing, 41 x 82
# units, scaled; its left and top edges fall on whole pixels.
ICON_BOXES = {
    256: (22, 5 / 3, 63, 5 / 3 + 82, "full", 3),
    128: (22, 4 / 3, 63, 4 / 3 + 82, "full", 1.5),
    64: (13, 1, 51, 63, "icon64", 1),
    48: (10, 1, 38, 47, "icon48", 1),
    32: (7, 1, 25, 31, "icon32", 1),
    24: (5, 1, 19, 23, "icon24", 1),
    16: (3, 0, 13, 16, "icon16", 1),
}
ICON_SIZES = tuple(sorted(ICON_BOXES, reverse=True))


def icon(size):
    x0, y0, x1, y1, detail, scale = ICON_BOXES[size]
    layer = Layer(size, size, scale=scale)
    draw_phone(layer, x0, y0, x1, y1, detail)
    return layer.final()


def link_icon(scale=1):
    """16 x 16 green rounded square with a white arrow pointing down."""
    size = 16 * scale
    layer = Layer(size, size, scale=scale)
    layer.shape(0.5, 0.5, 15.5, 15.5, (40, 120, 40), (22, 84, 24), radius=3)
    layer.shape(1.5, 1.5, 14.5, 14.5, (120, 205, 100), (48, 150, 50), radius=2.2)
    # Gloss on the upper half.
    layer.shape(2, 2, 14, 7.5, (255, 255, 255), radius=1.8, alpha=55)
    # The arrow: a shaft and a head, white with a slight drop shadow.
    def arrow(dx, dy, color, alpha):
        m = Image.new("L", layer.img.size, 0)
        d = ImageDraw.Draw(m)
        s = layer.k
        d.rectangle([round((6.5 + dx) * s), round((3.5 + dy) * s),
                     round((9.5 + dx) * s) - 1, round((8.5 + dy) * s) - 1], fill=255)
        d.polygon([((3.5 + dx) * s, (8 + dy) * s), ((12.5 + dx) * s, (8 + dy) * s),
                   ((8 + dx) * s, (12.8 + dy) * s)], fill=255)
        layer.fill(m, color, alpha=alpha)
    arrow(0, 0.6, (20, 80, 20), 110)
    arrow(0, 0, (255, 255, 255), 255)
    rgba = layer.final()

    # GIF has one-bit transparency: pixels mostly covered are matted onto the
    # white window colour, the rest (the rounded corners) become transparent.
    alpha = rgba.getchannel("A")
    white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
    flat = Image.alpha_composite(white, rgba).convert("RGB")
    pal = flat.quantize(colors=255, method=Image.MEDIANCUT, dither=Image.Dither.NONE)
    transparent_index = 255
    palette = pal.getpalette()[: 255 * 3]
    palette += [255, 0, 255]
    pal.putpalette(palette)
    px, ap = pal.load(), alpha.load()
    for y in range(size):
        for x in range(size):
            if ap[x, y] < 96:
                px[x, y] = transparent_index
    pal.info["transparency"] = transparent_index
    return pal


def write_ico(path, images):
    """Writes a Windows icon file: small sizes as 32-bit bitmaps, which every Windows reads, and
    256 pixels as PNG, as Windows Vista and later expect it."""
    entries, blobs = [], []
    for im in images:
        w, h = im.size
        if w >= 256:
            buf = io.BytesIO()
            im.save(buf, "PNG", optimize=True)
            blob = buf.getvalue()
        else:
            rgba = im.convert("RGBA")
            px = rgba.load()
            rows = []
            for y in range(h - 1, -1, -1):  # bottom-up
                rows.append(b"".join(bytes((px[x, y][2], px[x, y][1], px[x, y][0], px[x, y][3]))
                                     for x in range(w)))
            mask_stride = ((w + 31) // 32) * 4
            mask = bytes(mask_stride * h)  # the alpha channel decides; the AND mask is all clear
            info = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, len(mask) + 4 * w * h,
                               0, 0, 0, 0)
            blob = info + b"".join(rows) + mask
        entries.append((w, h, blob))
        blobs.append(blob)
    offset = 6 + 16 * len(entries)
    out = struct.pack("<HHH", 0, 1, len(entries))
    for w, h, blob in entries:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(out + b"".join(blobs))


def save_all(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    paths = {}

    def path(name):
        paths[name] = os.path.join(out_dir, name)
        return paths[name]

    header().save(path("header.jpg"), quality=100, subsampling=0, optimize=True)
    handset().save(path("handset.jpg"), quality=95, subsampling=0, optimize=True)
    link = link_icon()
    link.save(path("link.gif"), transparency=link.info["transparency"], optimize=False)
    icons = {size: icon(size) for size in ICON_SIZES}
    for size in ICON_SIZES:
        icons[size].save(path(f"icon-{size}.png"), optimize=True)
    # The Windows program's icon, in the sizes the Windows shell asks for.
    write_ico(path("app.ico"), [icons[n] for n in (16, 24, 32, 48, 64, 256)])
    header(2).save(path("header@2x.jpg"), quality=100, subsampling=0, optimize=True)
    handset(2).save(path("handset@2x.jpg"), quality=95, subsampling=0, optimize=True)
    link2 = link_icon(2)
    link2.save(path("link@2x.gif"), transparency=link2.info["transparency"], optimize=False)
    return paths


def verify(paths):
    """Decodes what was written and checks the sizes and the header's grey rows."""
    sizes = {"header.jpg": (29, 45), "handset.jpg": (HANDSET_W, HANDSET_H),
             "link.gif": (16, 16), "header@2x.jpg": (58, 90),
             "handset@2x.jpg": (2 * HANDSET_W, 2 * HANDSET_H), "link@2x.gif": (32, 32)}
    sizes.update({f"icon-{n}.png": (n, n) for n in ICON_SIZES})
    for name, size in sizes.items():
        with Image.open(paths[name]) as im:
            assert im.size == size, (name, im.size)
    for name, scale in (("header.jpg", 1), ("header@2x.jpg", 2)):
        with Image.open(paths[name]) as im:
            rgb = im.convert("RGB")
            want = header_expected_rows(scale)
            for y in range(rgb.height):
                for x in range(rgb.width):
                    r, g, b = rgb.getpixel((x, y))
                    assert r == g == b == want[y], (name, x, y, (r, g, b), want[y])


def contact_sheet(paths, out):
    """Every image at 1:1 on white and on the header grey, then 4x, for a look by eye."""
    imgs = [Image.open(paths[n]).convert("RGBA") for n in
            ("handset.jpg", "header.jpg", "link.gif", *(f"icon-{n}.png" for n in ICON_SIZES))]
    pad = 8
    w1 = sum(i.width for i in imgs) + pad * (len(imgs) + 1)
    h1 = max(i.height for i in imgs) + 2 * pad
    sheet = Image.new("RGBA", (max(w1 * 4, w1 * 2), h1 * 2 + h1 * 4), (255, 255, 255, 255))
    x = pad
    for i in imgs:
        sheet.alpha_composite(i, (x, pad))
        grey = Image.new("RGBA", i.size, (236, 236, 236, 255))
        grey.alpha_composite(i)
        sheet.alpha_composite(grey, (x, h1 + pad))
        x += i.width + pad
    zoom = sheet.crop((0, 0, w1, h1)).resize((w1 * 4, h1 * 4), Image.NEAREST)
    sheet.alpha_composite(zoom, (0, h1 * 2))
    sheet.convert("RGB").save(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sheet", help="also write a contact sheet PNG to this path")
    ap.add_argument("--out", default=OUT_DIR, help="output folder (default: resources/images)")
    args = ap.parse_args()
    paths = save_all(args.out)
    verify(paths)
    if args.sheet:
        contact_sheet(paths, args.sheet)
    print("wrote", ", ".join(sorted(os.path.basename(p) for p in paths.values())))


if __name__ == "__main__":
    main()
