#!/usr/bin/env python3
"""Writes the vehicle models and the looks of the level's pieces (assets/models/) and the levels
(assets/levels/Level_<n>.json).

The game reads only the JSON files; this script is how they were made. Run it from anywhere:
    python3 tools/levelgen/levelgen.py
Levels grow in length and in hazards (from level 3 on, walls of birds with one open lane);
every level carries all six worlds. tools/difficulty measures how hard each one plays.
"""
import json
import math
import os
import random
import struct

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def part(name, shape, color, pos, scale, rot=None, shader=None, children=None):
    comp = {"type": "PrimitivePart", "shape": shape, "color": color}
    if shader:
        comp["shader"] = shader
    node = {"name": name, "position": pos, "scale": scale, "components": [comp]}
    if rot:
        node["rotation"] = rot
    if children:
        node["children"] = children
    return node


def group(name, pos, children, rot=None):
    node = {"name": name, "position": pos, "children": children}
    if rot:
        node["rotation"] = rot
    return node


def wheels(dx, z_front, z_rear, radius, width, color=(0.08, 0.08, 0.08)):
    out = []
    for name, x, z in (("WheelFL", -dx, z_front), ("WheelFR", dx, z_front), ("WheelRL", -dx, z_rear), ("WheelRR", dx, z_rear)):
        # The wheel object spins about its local X; the tyre inside is a cylinder turned onto that axis.
        out.append(group(name, [x, radius, z], [part("Tyre", "Cylinder", list(color), [0, 0, 0],
                                                     [radius * 2, width / 2, radius * 2], [0, 0, 90])]))
    return out


def model(name, children):
    return {"name": name, "children": children}


MODELS = {
    # Police car: white body, black doors band, light bar red and blue.
    "Cop": model("Cop", [
        part("Chassis", "Cube", [0.95, 0.95, 0.97], [0, 0.55, 0], [1.3, 0.5, 2.4]),
        part("Doors", "Cube", [0.08, 0.08, 0.12], [0, 0.55, 0], [1.32, 0.26, 1.1]),
        part("Cabin", "Cube", [0.15, 0.18, 0.3], [0, 1.0, -0.15], [1.1, 0.45, 1.2]),
        part("BarRed", "Cube", [1, 0.05, 0.05], [-0.25, 1.3, -0.15], [0.45, 0.15, 0.25], shader="Unlit/Color"),
        part("BarBlue", "Cube", [0.1, 0.3, 1], [0.25, 1.3, -0.15], [0.45, 0.15, 0.25], shader="Unlit/Color"),
    ] + wheels(0.62, 0.8, -0.8, 0.32, 0.28)),
    # Low open-wheel racer: red, long nose, wings, big exposed tyres.
    "F1": model("F1", [
        part("Chassis", "Cube", [0.85, 0.05, 0.05], [0, 0.35, 0], [0.6, 0.3, 2.6]),
        part("Nose", "Cube", [0.85, 0.05, 0.05], [0, 0.3, 1.5], [0.35, 0.18, 0.8]),
        part("FrontWing", "Cube", [0.1, 0.1, 0.1], [0, 0.15, 1.85], [1.6, 0.06, 0.35]),
        part("RearWing", "Cube", [0.1, 0.1, 0.1], [0, 0.85, -1.25], [1.4, 0.08, 0.4]),
        part("Helmet", "Sphere", [1, 0.85, 0.1], [0, 0.65, -0.1], [0.35, 0.35, 0.35]),
    ] + wheels(0.7, 0.95, -0.9, 0.3, 0.4)),
    # Monster truck: tall purple body on huge wheels.
    "Monster": model("Monster", [
        part("Chassis", "Cube", [0.45, 0.1, 0.6], [0, 1.35, 0], [1.5, 0.6, 2.3]),
        part("Cabin", "Cube", [0.2, 0.8, 0.3], [0, 1.85, -0.1], [1.3, 0.5, 1.2]),
        part("Axles", "Cube", [0.3, 0.3, 0.3], [0, 0.75, 0], [1.4, 0.2, 1.8]),
    ] + wheels(0.95, 0.85, -0.85, 0.7, 0.6)),
    # Pick-up: green, open bed with barrels.
    "PickUp": model("PickUp", [
        part("Chassis", "Cube", [0.2, 0.55, 0.25], [0, 0.6, 0], [1.35, 0.5, 2.6]),
        part("Cabin", "Cube", [0.2, 0.55, 0.25], [0, 1.1, 0.55], [1.3, 0.55, 1.0]),
        part("Window", "Cube", [0.6, 0.8, 0.95], [0, 1.15, 1.06], [1.1, 0.35, 0.02]),
        group("Barrels", [0, 1.05, -0.65], [
            part("Barrel1", "Cylinder", [0.85, 0.35, 0.1], [-0.3, 0, 0.2], [0.45, 0.22, 0.45]),
            part("Barrel2", "Cylinder", [0.85, 0.35, 0.1], [0.3, 0, 0.2], [0.45, 0.22, 0.45]),
            part("Barrel3", "Cylinder", [0.2, 0.3, 0.8], [0, 0, -0.35], [0.45, 0.22, 0.45]),
        ]),
    ] + wheels(0.65, 0.9, -0.85, 0.34, 0.3)),
    # Small plane: yellow fuselage, wings, tail and a propeller.
    "Plane": model("Plane", [
        part("Fuselage", "Cylinder", [1, 0.8, 0.1], [0, 1.0, 0], [0.6, 1.3, 0.6], [90, 0, 0]),
        part("Wings", "Cube", [0.95, 0.95, 0.95], [0, 1.05, 0.2], [4.0, 0.08, 0.7]),
        part("Tail", "Cube", [0.95, 0.95, 0.95], [0, 1.1, -1.15], [1.4, 0.06, 0.4]),
        part("Fin", "Cube", [0.9, 0.1, 0.1], [0, 1.45, -1.15], [0.06, 0.6, 0.4]),
        part("Propeller", "Cube", [0.2, 0.2, 0.2], [0, 1.0, 1.35], [1.2, 0.12, 0.05]),
    ]),
    # Sports car: low and wide, orange with a black spoiler.
    "Sport": model("Sport", [
        part("Chassis", "Cube", [1, 0.5, 0.05], [0, 0.45, 0], [1.45, 0.35, 2.5]),
        part("Cabin", "Cube", [0.1, 0.1, 0.12], [0, 0.78, -0.2], [1.1, 0.3, 1.0]),
        part("Spoiler", "Cube", [0.05, 0.05, 0.05], [0, 0.85, -1.15], [1.4, 0.06, 0.3]),
        part("LampL", "Cube", [1, 1, 0.8], [-0.5, 0.5, 1.26], [0.3, 0.1, 0.02], shader="Unlit/Color"),
        part("LampR", "Cube", [1, 1, 0.8], [0.5, 0.5, 1.26], [0.3, 0.1, 0.02], shader="Unlit/Color"),
    ] + wheels(0.7, 0.85, -0.85, 0.3, 0.3)),
}

def f32(x):
    """The value as the game's single-precision arithmetic holds it."""
    return struct.unpack("f", struct.pack("f", x))[0]


def finish_block(odd):
    # Slabs alternate in shade along the row; the parade parks on the markers.
    shade = f32(f32(0.55) + f32(0.08) * odd) if odd else f32(0.55)
    return group("FinishBlock", [0, 0, 0], [
        part("Slab", "Cube", [shade, f32(shade * f32(0.9)), 0.3], [0, 0.1, 0], [6.2, 0.2, 6.4]),
        group("LeftParking", [-2.0, 0.2, 0], [], rot=[0, 30, 0]),
        group("RightParking", [2.0, 0.2, 0], [], rot=[0, -30, 0]),
        group("Center", [0, 0.2, 0], []),
    ])


def pad(boost):
    # The pad's colour tells a boost from a brake; the arrows point the way the speed goes.
    d = 1 if boost else -1
    color = [0.1, 0.95, 0.4] if boost else [0.95, 0.15, 0.15]
    return group("Arrows", [0, 0.3, 0], [
        part("Pad", "Cube", color, [0, 0, 0], [1.4, 0.06, 1.4], shader="Unlit/Color"),
        part("ArrowL", "Cube", [1, 1, 1], [-0.2, 0.06, 0], [0.14, 0.05, 0.7], [0, 40 * d, 0], shader="Unlit/Color"),
        part("ArrowR", "Cube", [1, 1, 1], [0.2, 0.06, 0], [0.14, 0.05, 0.7], [0, -40 * d, 0], shader="Unlit/Color"),
    ])


# The pieces a level is built of, beside the vehicles: the game places and wires them, these
# templates are their looks. A template whose root is a plain group ("Frame", "FinishLine",
# "FinishBlock") has its children put straight on the piece.
PREFABS = {
    # The disc stands up inside a plain group: the coin's idle tweens and spin turn the group about
    # the vertical (a turn of the disc itself would lay it flat, and a flat disc shows no turn).
    "Coin": group("CoinModel", [0, 0.6, 0], [
        part("Disc", "Cylinder", [1.0, 0.82, 0.1], [0, 0, 0], [0.7, 0.06, 0.7], [90, 0, 0]),
    ]),
    "Bird": group("Model", [0, 1.1, 0], [
        part("BirdBody", "Sphere", [0.35, 0.25, 0.6], [0, 0, 0], [0.6, 0.5, 0.8]),
        part("WingL", "Cube", [0.45, 0.35, 0.75], [-0.55, 0.1, 0], [0.8, 0.06, 0.4], [0, 0, 20]),
        part("WingR", "Cube", [0.45, 0.35, 0.75], [0.55, 0.1, 0], [0.8, 0.06, 0.4], [0, 0, -20]),
    ]),
    "TrafficCone": group("Model", [0, 0, 0], [
        part("Cone", "Cylinder", [1, 0.45, 0.05], [0, 0.45, 0], [0.5, 0.45, 0.5]),
        part("Stripe", "Cylinder", [1, 1, 1], [0, 0.55, 0], [0.52, 0.08, 0.52]),
    ]),
    "BoostPad": pad(True),
    "SlowPad": pad(False),
    # Posts either side of a gate's screen.
    "GateFrame": group("Frame", [0, 0, 0], [
        part("Post", "Cube", [0.9, 0.75, 0.2], [x, 0, 0], [0.15, 3.3, 0.15]) for x in (-1.6, 1.6)
    ]),
    "FinishLine": group("FinishLine", [0, 0, 0], [
        part("Check", "Cube", [0.05, 0.05, 0.05] if k % 2 else [1, 1, 1],
             [f32(f32(-2.4) + f32(f32(1.6) * k)), 0.02, 0], [1.6, 0.04, 0.8]) for k in range(4)
    ] + [
        part("Arch", "Cube", [0.9, 0.1, 0.1], [0, 3.6, 0], [6.8, 0.4, 0.3]),
        part("ArchL", "Cube", [0.9, 0.1, 0.1], [-3.4, 1.8, 0], [0.3, 3.6, 0.3]),
        part("ArchR", "Cube", [0.9, 0.1, 0.1], [3.4, 1.8, 0], [0.3, 3.6, 0.3]),
    ]),
    "FinishBlock_0": finish_block(0),
    "FinishBlock_1": finish_block(1),
    # A world whose vehicle model is missing drives this box.
    "PlainBody": part("Body", "Cube", [0.8, 0.8, 0.8], [0, 0.5, 0], [1.2, 0.6, 2.2]),
}

# Speed, sky and ground of every world: each is told apart at a glance.
WORLDS = [
    {"world": "Cop", "speed": 11, "skyTop": [0.10, 0.14, 0.35], "skyBottom": [0.45, 0.50, 0.75],
     "ground": [0.20, 0.22, 0.28], "road": [0.12, 0.12, 0.14]},
    {"world": "F1", "speed": 14, "skyTop": [0.25, 0.55, 0.95], "skyBottom": [0.85, 0.92, 1.00],
     "ground": [0.25, 0.65, 0.25], "road": [0.30, 0.30, 0.33]},
    {"world": "Monster", "speed": 9, "skyTop": [0.55, 0.25, 0.10], "skyBottom": [0.95, 0.65, 0.35],
     "ground": [0.55, 0.38, 0.20], "road": [0.40, 0.28, 0.16]},
    {"world": "PickUp", "speed": 10, "skyTop": [0.35, 0.65, 0.85], "skyBottom": [0.95, 0.90, 0.70],
     "ground": [0.80, 0.70, 0.40], "road": [0.55, 0.48, 0.35]},
    {"world": "Plane", "speed": 12, "skyTop": [0.45, 0.75, 1.00], "skyBottom": [1.00, 1.00, 1.00],
     "ground": [0.60, 0.85, 1.00], "road": [0.80, 0.90, 1.00]},
    {"world": "Sport", "speed": 13, "skyTop": [0.55, 0.15, 0.45], "skyBottom": [1.00, 0.55, 0.35],
     "ground": [0.15, 0.15, 0.18], "road": [0.22, 0.20, 0.25]},
]


def track(length, bends, seed):
    rng = random.Random(seed)
    pts, x, z = [[0, 0, 0]], 0.0, 0.0
    step = 30.0
    n = int(length / step)
    for i in range(1, n + 1):
        z += step
        if i > 2 and bends:
            x += rng.uniform(-1, 1) * bends
        pts.append([round(x, 2), 0, round(z, 2)])
    return pts


LEVELS = 16


def difficulty(n):
    """What makes level n hard: the first two forgive everything, then walls come in.

    A wall is a run of rows of obstacles across the road with one open lane; the open lane moves
    from wall to wall. A driver who steers finds the lane, one who does not hits several obstacles
    in every row. Walls of birds lose such a driver the level within two rows; every third level
    is a breather whose walls are traffic cones, which a careless driver survives (the curve goes
    up and down, and from level 3 on every three levels hold at least one that punishes him).
    Returns (walls, rows per wall, row spacing, obstacle type, boost decay)."""
    if n <= 2:
        return 0, 0, 0.0, "Bird", 0.6
    walls = min(1 + (n - 3) // 2, 6)
    spacing = max(4.0, 6.0 - 0.15 * (n - 3))
    decay = max(0.3, 0.55 - 0.02 * (n - 3))
    if n % 3 == 0:
        return walls, 3, spacing + 2, "TrafficCone", max(decay, 0.5)
    rows = min(2 + (n - 3) // 3, 6)
    return walls, rows, spacing, "Bird", decay


# Obstacles of a row around an open lane: every lane more than 1.2 from the gap is covered, so a
# car (a 0.7 sphere against a 0.9 box: it hits within 1.15) is safe only in the gap.
GAPS = [-1.8, 1.8, 0.0]


def wall_row(gap):
    xs = []
    x = -1.9
    while x <= 1.9 + 1e-6:
        if abs(x - gap) >= 1.3:
            xs.append(round(x, 2))
        x += 0.45
    return xs


def level(n):
    rng = random.Random(100 + n)
    length = 450 + 60 * n
    gates = 3 + n // 3
    finish = length - 45
    lanes = [-1.6, -0.8, 0.0, 0.8, 1.6]
    gate_d = [round(60 + (finish - 110) * (i + 0.5) / gates) for i in range(gates)]
    walls, rows, spacing, wall_type, decay = difficulty(n)
    coins, obstacles, pads = [], [], []

    # Walls stand between gates, clear of the stretch where a driver lines up for a door.
    wall_spans = []
    if walls:
        stops = [40.0] + gate_d + [finish - 10]
        slots = []
        for a, b in zip(stops, stops[1:]):
            if b - a > rows * spacing + 60:
                slots.append((a + 30, b - 30 - rows * spacing))
        rng.shuffle(slots)
        for i, (a, b) in enumerate(sorted(slots[:walls])):
            start = rng.uniform(a, b)
            gap = GAPS[(n + i) % len(GAPS)]
            for r in range(rows):
                d = round(start + r * spacing, 1)
                for x in wall_row(gap):
                    obstacles.append({"distance": d, "x": x, "type": wall_type})
            # Coins in the open lane: the way through pays.
            coins.append({"from": round(start, 1), "to": round(start + (rows - 1) * spacing, 1), "step": 2, "x": gap})
            wall_spans.append((start - 15, start + rows * spacing + 10))

    d = 25.0
    while d < finish - 15:
        near_gate = any(abs(d - g) < 12 for g in gate_d)
        in_wall = any(a <= d <= b for a, b in wall_spans)
        if not near_gate and not in_wall:
            roll = rng.random()
            x = rng.choice(lanes)
            if roll < 0.45:
                coins.append({"from": round(d, 1), "to": round(d + 8, 1), "step": 2, "x": x})
            elif roll < 0.45 + 0.12 + 0.02 * min(n, 10):
                obstacles.append({"distance": round(d, 1), "x": x, "type": rng.choice(["TrafficCone", "TrafficCone", "Bird"])})
            elif roll < 0.80:
                pads.append({"distance": round(d, 1), "x": x,
                             "boost": rng.choice(["PosTen", "PosTwenty", "PosThirty", "NegFive", "NegTen"])})
        d += rng.uniform(14, 22) - min(n, 8)
    obstacles.sort(key=lambda o: o["distance"])
    coins.sort(key=lambda c: c.get("from", c.get("distance")))
    return {
        "name": "Level_%d" % n,
        "components": [
            {"type": "LevelBehaviour",
             "_skybox": {"shader": "Skybox/Gradient", "colors": {"_TopColor": [0.3, 0.5, 0.9], "_BottomColor": [0.9, 0.9, 1]}}},
            {"type": "LevelBuilder",
             "startWorld": ["Cop", "F1", "Monster", "PickUp", "Plane", "Sport"][(n - 1) % 6],
             "worldSpacing": 2000,
             "boostDecay": decay,
             "track": track(length, 2 + 0.5 * min(n, 8), n),
             "gates": [{"distance": g, "overrideDistance": 1.5} for g in gate_d],
             "finishDistance": finish,
             "coins": coins, "obstacles": obstacles, "pads": pads,
             "worlds": [dict(w, model="Models/" + w["world"]) for w in WORLDS]},
        ],
    }


def write(path, data):
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def main():
    import argparse
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--out", default=os.path.join(ROOT, "assets"), help="assets folder to write into")
    ap.add_argument("--what", choices=["all", "models", "levels"], default="all")
    args = ap.parse_args()
    if args.what in ("all", "models"):
        os.makedirs(os.path.join(args.out, "models"), exist_ok=True)
        for name, m in list(MODELS.items()) + list(PREFABS.items()):
            write(os.path.join(args.out, "models", name + ".json"), m)
    if args.what in ("all", "levels"):
        os.makedirs(os.path.join(args.out, "levels"), exist_ok=True)
        for n in range(1, LEVELS + 1):
            write(os.path.join(args.out, "levels", "Level_%d.json" % n), level(n))


if __name__ == "__main__":
    main()
