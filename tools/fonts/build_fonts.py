#!/usr/bin/python3
"""Regenerates the typefaces under data/fonts/ from pinned npm packages.

    tools/fonts/build_fonts.py [output folder]      (default: data/fonts next to this script's repository)

Needs the npm client and Debian's python3-fonttools and python3-brotli. The build never runs this: its output is
committed, so building and testing need no network.

The packages cannot be used as shipped: the woff2 files of both Stack Sans families carry the family name of
their lightest weight ("... ExtraLight"), the woff files put weights 500 and 600 in families of their own, and
each weight is split into a latin and a latin-extended file. For each weight we merge the two woff2 subsets into
one TrueType file and rewrite its names, so every weight of a face registers under one family name. The Lucide
icon font is already a TrueType file named "lucide" and is copied as it is.
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

from fontTools.merge import Merger, Options
from fontTools.ttLib import TTFont

# Exact versions and the integrity the registry publishes for their tarballs; a changed tarball fails the check.
PINS = [
    ("@fontsource/stack-sans-text", "5.3.0",
     "sha512-W885MTDKFy1lIndZyLBlee8uHMMAAAFp/m83kwAU7+NaxMhpFTg9ysWmo3HaO/orc5fahNAjbN6jUzZzCSccpA=="),
    ("@fontsource/stack-sans-headline", "5.3.0",
     "sha512-1E0mYY9vxyopZuafybZk0nSx9M6MwY01LfOruQ2trzC4hnEncTeY/IYQOqbLL8ijXZH8xWx1yJKUm/rSSLM1NA=="),
    ("lucide-static", "1.87.0",
     "sha512-PqBn/aXv1MQLE18HqRO9iBzaH7nehke0Yu9B1Js/PFv0penav2j7LcyHr7lf30ssB1cNjW13OkuYmFfOwYGj+g=="),
]

WEIGHTS = {400: "Regular", 500: "Medium", 600: "SemiBold", 700: "Bold"}
FACES = {
    # family name, file prefix, npm package, file stem inside the package
    "Stack Sans Text": ("StackSansText", "@fontsource/stack-sans-text", "stack-sans-text"),
    "Stack Sans Headline": ("StackSansHeadline", "@fontsource/stack-sans-headline", "stack-sans-headline"),
}
# Tables the merger cannot combine and Qt does not read.
DROPPED_TABLES = ["STAT"]


def fetch(package, version, workdir):
    """Downloads one package with the npm client and unpacks it; returns (package folder, integrity)."""
    out = subprocess.run(
        ["npm", "pack", "--json", "--pack-destination", workdir, f"{package}@{version}"],
        check=True,
        capture_output=True,
        text=True,
        cwd=workdir,
    )
    info = json.loads(out.stdout)[0]
    folder = os.path.join(workdir, info["filename"].removesuffix(".tgz"))
    with tarfile.open(os.path.join(workdir, info["filename"])) as tar:
        tar.extractall(folder)
    return os.path.join(folder, "package"), info["integrity"]


def set_names(font, family, weight):
    """Gives a merged weight one family name, its style name and matching weight flags."""
    style = WEIGHTS[weight]
    postscript = f"{family.replace(' ', '')}-{style}"
    names = font["name"]
    version = names.getDebugName(5) or "Version 1.0"
    copyright_ = names.getDebugName(0) or ""
    licence = names.getDebugName(13) or ""
    licence_url = names.getDebugName(14) or ""
    names.names = []
    for name_id, text in (
        (0, copyright_),
        (1, family),
        (2, style),
        (3, f"{version};{postscript}"),
        (4, f"{family} {style}" if style != "Regular" else family),
        (5, version),
        (6, postscript),
        (13, licence),
        (14, licence_url),
    ):
        if text:
            names.setName(text, name_id, 3, 1, 0x409)
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    # Bits 0 (italic), 5 (bold) and 6 (regular) describe the style; keep the others (such as typo metrics).
    os2.fsSelection &= ~((1 << 0) | (1 << 5) | (1 << 6))
    os2.fsSelection |= (1 << 5) if weight == 700 else (1 << 6) if weight == 400 else 0
    font["head"].macStyle = 1 if weight == 700 else 0


def merge_weight(package, stem, weight, workdir):
    """Merges the latin and latin-extended subsets of one weight into one TrueType font."""
    parts = []
    for subset in ("latin", "latin-ext"):
        font = TTFont(os.path.join(package, "files", f"{stem}-{subset}-{weight}-normal.woff2"))
        font.flavor = None
        for table in DROPPED_TABLES:
            if table in font:
                del font[table]
        path = os.path.join(workdir, f"{stem}-{subset}-{weight}.ttf")
        font.recalcTimestamp = False
        font.save(path)
        parts.append((path, font["head"].created, font["head"].modified))
    merged = Merger(options=Options(drop_tables=DROPPED_TABLES)).merge([p for p, _, _ in parts])
    # The same inputs give the same bytes: the timestamps come from the packages, not from today.
    merged["head"].created = min(c for _, c, _ in parts)
    merged["head"].modified = max(m for _, _, m in parts)
    return merged


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "data", "fonts")
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="tesra-fonts-") as workdir:
        packages = {}
        for package, version, pinned in PINS:
            folder, integrity = fetch(package, version, workdir)
            if integrity != pinned:
                sys.exit(f"{package}@{version}: integrity {integrity} is not the pinned {pinned}")
            packages[package] = folder
        written = []
        for family, (prefix, package, stem) in FACES.items():
            for weight, style in WEIGHTS.items():
                font = merge_weight(packages[package], stem, weight, workdir)
                set_names(font, family, weight)
                font.recalcTimestamp = False
                path = os.path.join(out, f"{prefix}-{style}.ttf")
                font.save(path)
                written.append(path)
        shutil.copyfile(os.path.join(packages["@fontsource/stack-sans-text"], "LICENSE"),
                        os.path.join(out, "OFL-StackSans.txt"))
        shutil.copyfile(os.path.join(packages["lucide-static"], "font", "lucide.ttf"), os.path.join(out, "lucide.ttf"))
        shutil.copyfile(os.path.join(packages["lucide-static"], "LICENSE"), os.path.join(out, "LICENSE-lucide.txt"))
        written.append(os.path.join(out, "lucide.ttf"))
    for path in written:
        print(f"{sha256(path)}  {os.path.basename(path)}")


if __name__ == "__main__":
    main()
