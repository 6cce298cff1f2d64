"""Paths, the seed and small helpers shared by the media generators."""

import json
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
WWW = os.path.join(ROOT, "www")
ICONS = os.path.join(ROOT, "icons")
FONTS = os.path.join(WWW, "assets", "fonts")

# One seed, that of the clip list, for every random choice of the generators, so that a
# rerun gives the same files.
def clip_list():
    with open(os.path.join(HERE, "clips.json"), encoding="utf-8") as f:
        return json.load(f)


SEED = clip_list()["seed"]

BRAND_RED = "#d4202e"
DARK_RED = "#1c1617"


def rng(*salt):
    """A random source of its own for each named piece, independent of the order of work."""
    return random.Random(":".join([str(SEED)] + [str(s) for s in salt]))


def run(*args, **kwargs):
    """Runs a tool and fails loudly, with its own output, when it fails."""
    result = subprocess.run(list(args), capture_output=True, **kwargs)
    if result.returncode != 0:
        sys.stderr.write(result.stderr.decode(errors="replace"))
        raise SystemExit(f"make-media: {args[0]} failed ({result.returncode})")
    return result.stdout


def ensure_dir(path):
    os.makedirs(path, exist_ok=True)
    return path


def write_bytes(path, data):
    ensure_dir(os.path.dirname(path))
    with open(path, "wb") as f:
        f.write(data)


def copy_bytes(src, dst):
    with open(src, "rb") as f:
        write_bytes(dst, f.read())
