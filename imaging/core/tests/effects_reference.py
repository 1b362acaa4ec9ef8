#!/usr/bin/env python3
"""Expected pixels of the Stroke and Drop Shadow tests, worked out from the model in
docs/effects-model.md with plain Python arithmetic, independently of the engine's code.
Prints the rows the tests pin. Run: python3 effects_reference.py"""
import math


def to_byte(v):
    return int(math.floor(min(255.0, v * 255 + 0.5)))


def opacity_byte(percent):
    return int(math.floor(percent * 255 / 100 + 0.5))


# --- fixtures -----------------------------------------------------------------------------
def square(w, h, x0, y0, side, colour=(255, 255, 255)):
    return [[(colour + (255,)) if x0 <= x < x0 + side and y0 <= y < y0 + side else (0, 0, 0, 0)
             for x in range(w)] for y in range(h)]


def soft_disc(w, h, cx, cy, radius, colour=(255, 255, 255)):
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            a = int(math.floor(max(0.0, min(1.0, radius + 0.5 - d)) * 255 + 0.5))
            row.append(colour + (a,) if a else (0, 0, 0, 0))
        rows.append(row)
    return rows


def frame(w, h, x0, y0, side, hole_x, hole_y, hole, colour=(255, 255, 255)):
    rows = square(w, h, x0, y0, side, colour)
    for y in range(hole_y, hole_y + hole):
        for x in range(hole_x, hole_x + hole):
            rows[y][x] = (0, 0, 0, 0)
    return rows


# --- stroke -------------------------------------------------------------------------------
def grow(field, w, h, r, outside):
    """max over q of field(q) * clamp(r + 0.5 - dist(centre p, square q), 0, 1)"""
    reach = int(math.ceil(r + 1)) - 1
    out = [[0.0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            best = 0.0
            for dy in range(-reach, reach + 1):
                for dx in range(-reach, reach + 1):
                    qx, qy = x + dx, y + dy
                    v = field[qy][qx] if 0 <= qx < w and 0 <= qy < h else outside
                    ex, ey = max(abs(dx) - 0.5, 0.0), max(abs(dy) - 0.5, 0.0)
                    wgt = max(0.0, min(1.0, r + 0.5 - math.hypot(ex, ey)))
                    best = max(best, v * wgt)
            out[y][x] = best
    return out


def stroke_parts(img, position, size):
    h, w = len(img), len(img[0])
    alpha = [[p[3] / 255 for p in row] for row in img]
    behind = [[0] * w for _ in range(h)]
    recolour = [[0] * w for _ in range(h)]
    r = size if position != 'centre' else size / 2
    if position in ('outside', 'centre'):
        g = grow(alpha, w, h, r, 0.0)
        for y in range(h):
            for x in range(w):
                a = alpha[y][x]
                if a < 1:
                    behind[y][x] = to_byte(max(0.0, min(1.0, (g[y][x] - a) / (1 - a))))
    if position in ('inside', 'centre'):
        inv = [[1 - a for a in row] for row in alpha]
        g = grow(inv, w, h, r, 1.0)
        for y in range(h):
            for x in range(w):
                a = alpha[y][x]
                if a > 0:
                    recolour[y][x] = to_byte(max(0.0, min(1.0, (a - (1 - g[y][x])) / a)))
    return behind, recolour


def render_stroke(img, position, size, colour, opacity):
    behind, recolour = stroke_parts(img, position, size)
    o = opacity_byte(opacity) / 255
    out = []
    for y, row in enumerate(img):
        line = []
        for x, (r, g, b, a8) in enumerate(row):
            # premultiplied, over a transparent canvas: the band, then the (recoloured) layer
            s = behind[y][x] * o / 255
            P = [s * c / 255 for c in colour]
            A = s
            t = recolour[y][x] * o / 255
            a = a8 / 255
            src = [(c + (sc - c) * t) / 255 for c, sc in zip((r, g, b), colour)]
            P = [a * c + (1 - a) * p for c, p in zip(src, P)]
            A = a + (1 - a) * A
            line.append(unpremultiply(P, A))
        out.append(line)
    return out


def unpremultiply(P, A):
    a = to_byte(A)
    if a == 0:
        return (255, 255, 255, 0)
    return tuple(to_byte(p / A) for p in P) + (a,)


# --- drop shadow --------------------------------------------------------------------------
def gaussian(radius):
    sigma = 0.3 * radius + 0.3
    half = 3 * int(math.ceil(sigma))
    ws = [math.exp(-(i * i) / (2 * sigma * sigma)) for i in range(-half, half + 1)]
    total = sum(ws)
    return [v / total for v in ws], half


def shadow_mask(img, size, dx, dy, knock_out=True):
    h, w = len(img), len(img[0])
    ws, half = gaussian(size)
    A = [[p[3] for p in row] for row in img]
    at = lambda x, y: A[y][x] if 0 <= x < w and 0 <= y < h else 0
    rows = {}
    for y in range(-half, h + half):
        rows[y] = [sum(ws[j] * at(x + j - half, y) for j in range(len(ws))) for x in range(-half, w + half)]
    blurred = {}
    for y in range(-half, h + half):
        for x in range(-half, w + half):
            s = sum(ws[j] * rows.get(y + j - half, [0] * (w + 2 * half))[x + half] for j in range(len(ws)))
            m = int(min(255.0, s + 0.5))
            # linear contour sampled at whole percents (contour anti-aliasing off), times the
            # edge fade, in 1/256ths
            level = int(math.floor(math.floor(m / 2.55) * 2.55 + 0.5))
            fade = 11 * m if m <= 20 else 242 if m == 21 else 253 if m == 22 else 255
            blurred[(x, y)] = (fade * level) >> 8
    out = [[0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            m = blurred.get((x - dx, y - dy), 0)
            if knock_out:
                m = (m * (255 - A[y][x]) + 127) // 255
            out[y][x] = m
    return out


def offset(angle, distance):
    rad = angle * math.pi / 180
    rnd = lambda v: int(math.copysign(math.floor(abs(v) + 0.5), v))
    return -rnd(distance * math.cos(rad)), rnd(distance * math.sin(rad))


def render_shadow(img, backdrop, colour, opacity, angle, distance, size, mode):
    dx, dy = offset(angle, distance)
    mask = shadow_mask(img, size, dx, dy)
    o = opacity_byte(opacity) / 255
    C = [c / 255 for c in colour]
    out = []
    for y, row in enumerate(img):
        line = []
        for x, (r, g, b, a8) in enumerate(row):
            if backdrop:
                P, A = [c / 255 for c in backdrop], 1.0
            else:
                P, A = [0.0, 0.0, 0.0], 0.0
            s = mask[y][x] * o / 255
            if mode == 'multiply':
                P = [s * c * (1 - A + p) + (1 - s) * p for c, p in zip(C, P)]
            else:
                P = [s * c + (1 - s) * p for c, p in zip(C, P)]
            A = s + (1 - s) * A
            a = a8 / 255
            P = [a * c / 255 + (1 - a) * p for c, p in zip((r, g, b), P)]
            A = a + (1 - a) * A
            line.append(unpremultiply(P, A))
        out.append(line)
    return out


def show(name, image, rows, columns):
    print(name)
    for y in rows:
        print('  row', y, ', '.join('{%d, %d, %d, %d}' % image[y][x] for x in columns))


if __name__ == '__main__':
    red = (200, 0, 0)
    sq = square(12, 12, 4, 4, 4, red)
    for position, size in (('outside', 2), ('inside', 1), ('centre', 2), ('centre', 1)):
        show('square stroke %s %d' % (position, size), render_stroke(sq, position, size, (0, 0, 255), 100),
             [5, 3, 2, 1], range(0, 12))
    disc = soft_disc(14, 14, 7, 7, 3.5, red)
    show('disc alpha', disc, [7], range(0, 14))
    show('disc stroke outside 2 at 50%', render_stroke(disc, 'outside', 2, (0, 0, 255), 50), [7, 2], range(0, 14))
    show('disc stroke inside 2', render_stroke(disc, 'inside', 2, (0, 0, 255), 100), [7], range(0, 14))
    show('disc on 24 x 24 stroke outside 6', render_stroke(soft_disc(24, 24, 12, 12, 3.5, red), 'outside', 6, (0, 0, 255), 100),
         [12, 3], range(0, 24))
    ring = frame(14, 14, 3, 3, 8, 6, 6, 2, red)
    show('frame stroke inside 1', render_stroke(ring, 'inside', 1, (0, 0, 255), 100), [3, 4, 5, 6], range(0, 14))
    show('frame stroke outside 1', render_stroke(ring, 'outside', 1, (0, 0, 255), 100), [6], range(0, 14))
    print('offsets', offset(120, 5), offset(90, 3), offset(0, 4), offset(-45, 10))
    sq = square(16, 16, 4, 4, 6, red)
    show('shadow size 0, 90 deg, 3 px, multiply over nothing', render_shadow(sq, None, (0, 0, 0), 100, 90, 3, 0, 'multiply'),
         [7, 10, 11, 12, 13], [7])
    show('shadow size 2, 120 deg, 4 px, 75%, over grey', render_shadow(sq, (128, 128, 128), (255, 0, 0), 75, 120, 4, 2, 'multiply'),
         [9, 12], range(0, 16))
    show('same, normal', render_shadow(sq, (128, 128, 128), (255, 0, 0), 75, 120, 4, 2, 'normal'), [12], range(0, 16))
    ring = frame(16, 16, 3, 3, 8, 6, 6, 2, red)
    show('frame shadow size 0, 0 deg (light from the right), 1 px', render_shadow(ring, None, (0, 0, 0), 100, 0, 1, 0, 'multiply'),
         [6, 7], range(0, 16))
