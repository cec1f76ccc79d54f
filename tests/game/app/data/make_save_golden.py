#!/usr/bin/env python3
"""Writes the golden save files of the save-file tests from the format's description alone.

  make_save_golden.py OUTDIR

OUTDIR/save_v6.dat   a version 6 save: three profiles (one with records and a championship
                     progress), flag lists of two packs and three score tables
OUTDIR/save_v5.dat   the same content in the version 5 layout (no language field)
OUTDIR/save_v6.layout  offsets for the tests: "scoretables N" (the score-table count) and one
                     "table_end N" per table (where its record ends)

Records are listed in the order the game's 128-bucket hash tables give: by key modulo 128, then
in insertion order. Checksums are computed here, independently of the game's code.
"""
import os
import struct
import sys

CHECKSUM_KEY = 0x5CB7E3A1


def u8(v):
    return struct.pack("<B", v)


def i8(v):
    return struct.pack("<b", v)


def u16(v):
    return struct.pack("<H", v)


def i16(v):
    return struct.pack("<h", v)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def f32(fixed):
    # 16.16 value as the IEEE single fixed / 65536.
    return struct.pack("<f", fixed / 65536.0)


def name(text):
    return b"".join(u16(ord(c)) for c in text) + u16(0)


def byte_list(values):
    return u16(len(values)) + bytes(values)


def record_key(track, kind, pack):
    low = 0 if kind == 2 else (track + 1) & 0xFF
    return (pack << 16) | ((kind & 3) << 8) | low


def bucket_order(items, key):
    return sorted(items, key=lambda item: key(item) % 128)


def pack_progress(p):
    out = u16(p["pack"]) + u32(p["points"]) + u16(p["episode"]) + u16(p["wins"])
    out += u8(p["league"]) + u8(0) + i16(p["event_track"]) + u8(p["advance"]) + u8(p["tournament_won"])
    drivers = p["drivers"]
    out += u16(len(drivers))
    out += b"".join(bytes(d["state"]) for d in drivers)
    out += b"".join(u16(d["car"]) for d in drivers)
    out += b"".join(u32(d["stunt"]) for d in drivers)
    out += byte_list(p["car_flags"]) + byte_list(p["track_flags"])
    out += u32(p["best_jump"]) + u16(p["championship_car"])
    return out


def profile(p):
    out = u8(13) + u8(p["in_use"]) + u16(p["qr_car_pack"]) + u16(p["qr_car"]) + u16(p["qr_track_pack"])
    out += u8(p["qr_track"]) + u8(p["difficulty"]) + name(p["name"]) + u16(p["current_pack"])
    records = bucket_order(p["records"], key=lambda r: r[0])
    out += u16(len(records)) + b"".join(u32(k) + u32(v) for k, v in records)
    progress = bucket_order(p["progress"], key=lambda q: q["pack"])
    out += u16(len(progress)) + b"".join(pack_progress(q) for q in progress)
    return out


def signed_byte(c):
    b = ord(c) & 0xFF
    return b - 256 if b >= 128 else b


def score_table(entries):
    out = u8(1) + u32(len(entries))
    total = 0
    for entry_name, value in entries:
        out += name(entry_name) + u32(value)
        total += sum(signed_byte(c) for c in entry_name) + value
    return out + u32((total & 0xFFFFFFFF) ^ CHECKSUM_KEY)


def flag_lists(lists):
    ordered = bucket_order(lists, key=lambda entry: entry[0])
    return u16(len(ordered)) + b"".join(u16(pack) + byte_list(values) for pack, values in ordered)


NONE = 0xFFFFFFFF

PROFILES = [
    {
        "in_use": 1, "qr_car_pack": 2, "qr_car": 0x0203, "qr_track_pack": 1, "qr_track": 4, "difficulty": 2,
        "name": "Ada Lovelace", "current_pack": 2,
        "records": [
            (record_key(4, 0, 2), 61234),
            (record_key(4, 1, 2), 190500),
            (record_key(0, 2, 2), 880),
            (record_key(0, 3, 2), 1234),
        ],
        "progress": [{
            "pack": 2, "points": 1234, "episode": 1, "wins": 3, "league": 0, "event_track": 5, "advance": 1,
            "tournament_won": 0,
            "drivers": [
                {"state": [0, 0, 0, 1, 0], "car": 0x0001, "stunt": 100},
                {"state": [1, 1, 1, 1, 1], "car": 0x0102, "stunt": 200},
                {"state": [2, 2, 2, 0, 0], "car": 0x0003, "stunt": 300},
            ],
            "car_flags": [2, 0, 1], "track_flags": [1, 1], "best_jump": 4567, "championship_car": 0x0101,
        }],
    },
    {
        "in_use": 1, "qr_car_pack": 1, "qr_car": 0, "qr_track_pack": 1, "qr_track": 0, "difficulty": 0,
        "name": "Bob", "current_pack": 1, "records": [], "progress": [],
    },
    {
        "in_use": 0, "qr_car_pack": 1, "qr_car": 0, "qr_track_pack": 1, "qr_track": 0, "difficulty": 0,
        "name": "", "current_pack": 1, "records": [], "progress": [],
    },
]

CAR_FLAGS = [(1, [2, 2, 0, 2]), (2, [])]
TRACK_FLAGS = [(1, [1, 1, 1])]
SCORE_TABLES = [
    (record_key(0, 0, 1), [("Ada Lovelace", 61000), ("Bob", 62000), ("-", NONE), ("-", NONE), ("-", NONE)]),
    (record_key(1, 1, 1), [("Bob", 180000), ("-", NONE), ("-", NONE), ("-", NONE), ("-", NONE)]),
    (record_key(0, 2, 1), [("Ada Lovelace", 900), ("Bob", 500), ("-", 0), ("-", 0), ("-", 0)]),
]


def save_file(version):
    out = u8(version) + f32(39321) + f32(16384) + f32(49152) + u8(1) + u8(0) + u8(1) + i8(0)
    if version == 6:
        out += u16(2)
    out += b"".join(profile(p) for p in PROFILES)
    out += flag_lists(CAR_FLAGS) + flag_lists(TRACK_FLAGS)
    layout = ["scoretables %d" % len(out)]
    tables = bucket_order(SCORE_TABLES, key=lambda t: t[0])
    out += u16(len(tables))
    for key, entries in tables:
        out += u32(key) + score_table(entries)
        layout.append("table_end %d" % len(out))
    return out, layout


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    v6, layout = save_file(6)
    v5, _ = save_file(5)
    for file_name, data in (("save_v6.dat", v6), ("save_v5.dat", v5)):
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "save_v6.layout"), "w") as f:
        f.write("\n".join(layout) + "\n")


if __name__ == "__main__":
    main()
