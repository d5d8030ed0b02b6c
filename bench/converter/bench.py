#!/usr/bin/env python3
"""Speed and memory of pellucine-convert beside cp, cat and other converters. See README.md."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
BIG_FILES = 2
SMALL_SIZE = 128
# The batch: this many 128 x 128 files, half in each of two folders.
BATCH_FILES = 2000
# "A few MiB" above the decoded image, for the memory target.
FEW_MIB = 8
# The Debian Python, whose python3-pil the Pillow peer needs (another python3 may come first in PATH).
DEBIAN_PYTHON = "/usr/bin/python3"


def log(message):
    print(message, file=sys.stderr, flush=True)


def apt_install(packages):
    command = ["apt-get", "install", "-y", "--no-install-recommends", *packages]
    if os.geteuid() != 0:
        command.insert(0, "sudo")
    log("installing " + " ".join(packages))
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    if subprocess.run(command, env=env).returncode != 0:
        update = ["apt-get", "update"] if os.geteuid() == 0 else ["sudo", "apt-get", "update"]
        subprocess.run(update, env=env, check=True)
        subprocess.run(command, env=env, check=True)


def imagemagick():
    # Debian's own binary name first, so a wrapper script called `convert` earlier in PATH is not what
    # gets timed.
    for name in ("convert-im6.q16", "magick", "convert"):
        path = shutil.which(name)
        if path:
            version = subprocess.run([path, "-version"], capture_output=True, text=True).stdout
            if "ImageMagick" in version:
                return path
    return None


def have_pillow():
    return (
        Path(DEBIAN_PYTHON).exists()
        and subprocess.run([DEBIAN_PYTHON, "-c", "import PIL"], capture_output=True).returncode == 0
    )


def ensure_tools():
    missing = []
    if not imagemagick():
        missing.append("imagemagick")
    if not have_pillow():
        missing.append("python3-pil")
    if not Path("/usr/bin/time").exists():
        missing.append("time")
    if not shutil.which("tiffcmp"):
        missing.append("libtiff-tools")
    if not shutil.which("zstd"):
        missing.append("zstd")
    if not shutil.which("gm"):
        missing.append("graphicsmagick")
    for tool, package in (("cmake", "cmake"), ("ninja", "ninja-build")):
        if not shutil.which(tool):
            missing.append(package)
    if missing:
        apt_install(missing)


def build_converter(build_dir, static=False):
    """The converter as the package links it (Debian's shared libtiff and codecs), or linked statically."""
    if not (build_dir / "build.ninja").exists():
        subprocess.run(
            ["cmake", "-S", str(REPO), "-B", str(build_dir), "-G", "Ninja", "-DPELLUCINE_CONVERTER_ONLY=ON",
             "-DCMAKE_BUILD_TYPE=Release", f"-DPELLUCINE_STATIC_CONVERTER={'ON' if static else 'OFF'}"],
            check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build_dir), "-j1", "--target", "pellucine-convert"], check=True,
                   stdout=subprocess.DEVNULL)
    return build_dir / "bin" / "pellucine-convert"


def generate_inputs(magick, folder, size):
    """Two big 32-bit images, uncompressed and run-length, and small crops of the first, all made by
    ImageMagick from a 1024 x 1024 tile. Half of the tile is flat colour (runs), half fractal noise (literal
    packets); its alpha channel is a vertical ramp, so it is neither empty nor constant."""
    big = [folder / f"big{i}.tga" for i in range(BIG_FILES)]
    big_rle = [folder / f"big{i}-rle.tga" for i in range(BIG_FILES)]
    small_dir = folder / "small"
    if all(p.exists() for p in big + big_rle) and small_dir.is_dir():
        return big, big_rle, sorted(small_dir.glob("*.tga"))
    tiles = [make_tile(magick, folder, i) for i in range(BIG_FILES)]
    for tile, raw, rle in zip(tiles, big, big_rle):
        log(f"generating {raw.name} and {rle.name} ({size}x{size})")
        # Tiled by a point-sampled identity distortion over the whole area: ImageMagick's tile: coder
        # drops the alpha channel, and appending copies outgrows its default resource limits.
        subprocess.run([magick, str(tile), "-set", "option:distort:viewport", f"{size}x{size}+0+0",
                        "-virtual-pixel", "tile", "-filter", "point", "-distort", "SRT", "0", "+repage",
                        "-depth", "8", "-compress", "None", str(raw)], check=True)
        subprocess.run([magick, str(raw), "-compress", "RLE", str(rle)], check=True)
    log(f"generating {SMALL_SIZE}x{SMALL_SIZE} crops")
    small_dir.mkdir(exist_ok=True)
    make_crops(magick, tiles[0], 20, 25, small_dir / "s%03d.tga")
    return big, big_rle, sorted(small_dir.glob("*.tga"))


def make_tile(magick, folder, i):
    """The 1024 x 1024 picture the inputs are made of; kept in the inputs folder."""
    tile = folder / f"tile{i}.png"
    if tile.exists():
        return tile
    t = 1024
    subprocess.run(
        [magick, "-seed", str(17 + i), "-size", f"{t}x{t}", "plasma:fractal",
         "-fill", "#2a5d9f", "-draw", f"rectangle 0,0 {t // 2 - 1},{t - 1}",
         "-fill", "#e0c040", "-draw", f"circle {t * 3 // 4},{t // 2} {t * 3 // 4},{t * 3 // 4}",
         "(", "-size", f"{t}x{t}", "gradient:white-gray40", ")",
         "-alpha", "off", "-compose", "CopyOpacity", "-composite", str(tile)], check=True)
    return tile


def make_crops(magick, tile, across, down, pattern):
    """across x down crops of SMALL_SIZE x SMALL_SIZE from the tile repeated, as 32-bit TGAs."""
    subprocess.run(
        [magick, str(tile), "-set", "option:distort:viewport", f"{across * SMALL_SIZE}x{down * SMALL_SIZE}+0+0",
         "-virtual-pixel", "tile", "-filter", "point", "-distort", "SRT", "0", "+repage",
         "-crop", f"{SMALL_SIZE}x{SMALL_SIZE}", "+repage", "+adjoin", "-depth", "8", "-compress", "None",
         str(pattern)], check=True)


def generate_batch_tree(magick, folder):
    """BATCH_FILES crops of 128 x 128, half in batch/one and half in batch/two."""
    tree = folder / "batch"
    halves = [tree / "one", tree / "two"]
    if all(h.is_dir() for h in halves) and sum(len(list(h.glob("*.tga"))) for h in halves) == BATCH_FILES:
        return tree
    log(f"generating {BATCH_FILES} {SMALL_SIZE}x{SMALL_SIZE} crops in two folders")
    shutil.rmtree(tree, ignore_errors=True)
    for half in halves:
        half.mkdir(parents=True)
    # 40 x 50 crops of 128 x 128 make 2,000 files.
    make_crops(magick, make_tile(magick, folder, 0), 40, BATCH_FILES // 40, tree / "c%04d.tga")
    for i, crop in enumerate(sorted(tree.glob("c*.tga"))):
        crop.rename(halves[i * len(halves) // BATCH_FILES] / crop.name)
    return tree


# The realistic batch: a game's texture tree, as many files of each side (about 150 MB in all). Half of
# each size run-length encoded, half 24-bit; spread over folders two levels deep.
REAL_TREE_SIDES = ((1024, 28), (512, 70), (256, 150), (128, 250), (64, 300), (32, 202))
REAL_TREE_FOLDERS = ("ui/icons", "ui/fonts", "world/stone", "world/wood", "world/metal", "sprites",
                     "effects/flares", "effects/decals")


def generate_real_tree(magick, folder):
    """REAL_TREE_SIDES TGAs of mixed sizes, cut by Pillow from the 1024 x 1024 tile (half flat colour, half
    fractal noise, an alpha ramp): raw and run-length, 24- and 32-bit, in REAL_TREE_FOLDERS."""
    tree = folder / "real"
    count = sum(n for _, n in REAL_TREE_SIDES)
    if tree.is_dir() and len(list(tree.rglob("*.tga"))) == count:
        return tree
    log(f"generating {count} TGAs of 32x32 to 1024x1024 in {len(REAL_TREE_FOLDERS)} folders")
    shutil.rmtree(tree, ignore_errors=True)
    script = """
import sys
from pathlib import Path
from PIL import Image
tile = Image.open(sys.argv[1]).convert("RGBA")
tree = Path(sys.argv[2])
folders = sys.argv[3].split(",")
sides = [tuple(map(int, pair.split("x"))) for pair in sys.argv[4].split(",")]
for folder in folders:
    (tree / folder).mkdir(parents=True, exist_ok=True)
turns = [None, Image.Transpose.ROTATE_90, Image.Transpose.ROTATE_180, Image.Transpose.FLIP_LEFT_RIGHT]
n = 0
for side, files in sides:
    for k in range(files):
        x = (k * 97) % (1024 - side + 1)
        y = (k * 61) % (1024 - side + 1)
        image = tile.crop((x, y, x + side, y + side))
        if turns[k % 4] is not None:
            image = image.transpose(turns[k % 4])
        if (k // 2) % 2 == 1:
            image = image.convert("RGB")
        rle = k % 2 == 1
        path = tree / folders[n % len(folders)] / f"t{n:04d}-{side}.tga"
        image.save(path, format="TGA", compression="tga_rle" if rle else None)
        n += 1
"""
    subprocess.run([DEBIAN_PYTHON, "-c", script, make_tile(magick, folder, 0), tree, ",".join(REAL_TREE_FOLDERS),
                    ",".join(f"{side}x{n}" for side, n in REAL_TREE_SIDES)], check=True)
    return tree


def generate_mosaic(folder, size):
    """The compression benchmark's image: the first tile in its eight orientations, laid out so that no row
    of tiles repeats one. The big images above repeat their tile every 4 KiB along each row, which deflate
    and zstd find and LZW does not; that would measure the tiling, not the codecs."""
    mosaic = folder / "mosaic.tga"
    if mosaic.exists():
        return mosaic
    log(f"generating {mosaic.name} ({size}x{size})")
    script = """
import sys
from PIL import Image
tile = Image.open(sys.argv[1]).convert("RGBA")
size = int(sys.argv[3])
side = tile.size[0]
T = Image.Transpose
variants = [tile] + [tile.transpose(t) for t in (T.ROTATE_90, T.ROTATE_180, T.ROTATE_270, T.FLIP_LEFT_RIGHT,
                                                 T.FLIP_TOP_BOTTOM, T.TRANSPOSE, T.TRANSVERSE)]
image = Image.new("RGBA", (size, size))
for y in range(0, size, side):
    for x in range(0, size, side):
        image.paste(variants[(x // side + 3 * (y // side)) % 8], (x, y))
image.save(sys.argv[2], compression=None)
"""
    subprocess.run([DEBIAN_PYTHON, "-c", script, str(folder / "tile0.png"), str(mosaic), str(size)], check=True)
    return mosaic


def clear(folder):
    for entry in folder.iterdir():
        if entry.is_dir() and not entry.is_symlink():
            shutil.rmtree(entry)
        else:
            entry.unlink()


def timed(commands, out_dir):
    """Wall time of running the commands one after the other, each a fresh process. The output folder is
    emptied and the dirty pages written back first, so every run starts from the same state."""
    clear(out_dir)
    os.sync()
    start = time.perf_counter()
    for command in commands:
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if result.returncode != 0:
            sys.exit(f"failed: {' '.join(map(str, command))}\n{result.stderr.decode(errors='replace')}")
    return time.perf_counter() - start


def run_rounds(contenders, rounds, out_dir, peers=(), peer_rounds=None):
    """Interleaved rounds: every contender once per round, the starting one rotating. The slow peers may sit
    out the rounds after the first peer_rounds. Returns each contender's times."""
    names = list(contenders)
    times = {name: [] for name in names}
    for r in range(rounds):
        for k in range(len(names)):
            name = names[(r + k) % len(names)]
            if name in peers and peer_rounds is not None and r >= peer_rounds:
                continue
            times[name].append(timed(contenders[name](out_dir), out_dir))
        log(f"  round {r + 1}/{rounds}: " + ", ".join(f"{n} {times[n][-1]:.3f}s" for n in names
                                                       if len(times[n]) == r + 1))
    return times


def shell_loop(body, files, out_dir):
    """One shell running body once per file, as a batch converter starts one process per file."""
    script = f'for f in "$@"; do n=${{f##*/}}; {body}; done'
    return [["bash", "-c", script, "loop", *map(str, files)]]


def max_rss_kib(command):
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *map(str, command)], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"failed: {' '.join(map(str, command))}\n{result.stderr}")
    return int(result.stderr.strip().splitlines()[-1])


def verdict(ok):
    return "met" if ok else "MISSED"


def spread(values, scale=1.0, unit="s"):
    if len(values) == 1:
        return "(1 run)"
    digits = 2 if unit == "s" else 1
    low, high = min(values) * scale, max(values) * scale
    return f"({len(values)} runs, {low:.{digits}f}-{high:.{digits}f} {unit})"


def uncompressed_sections(args, ours, ours_static, magick, big, big_rle, small, out):
    """(a) to (d): uncompressed output against cp, cat and other converters. Measures, and returns what
    prints the report."""
    vips = shutil.which("vips")
    gm = shutil.which("gm")
    big_bytes = sum(f.stat().st_size for f in big)
    rle_bytes = sum(f.stat().st_size for f in big_rle)

    def per_file(make):
        return lambda o: [make(f, o / (f.stem + ".tif")) for f in big]

    def ours_cmd(f, o):
        return [ours, "-out", "tiff", "-o", o, f]

    big_contenders = {
        "ours": per_file(ours_cmd),
        "ours-rle": lambda o: [ours_cmd(f, o / (f.stem + ".tif")) for f in big_rle],
        "cp": lambda o: [["cp", f, o / f.name] for f in big],
        "pillow": lambda o: [[DEBIAN_PYTHON, "-c",
                              "import sys\nfrom PIL import Image\n"
                              "for i, o in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                              "    Image.open(i).save(o, compression=None)",
                              *[x for f in big for x in (f, o / (f.stem + ".tif"))]]],
        "imagemagick": per_file(lambda f, o: [magick, f, "-compress", "None", o]),
    }
    if vips:
        big_contenders["vips"] = per_file(lambda f, o: [vips, "copy", f, o])
    if gm:
        big_contenders["graphicsmagick"] = per_file(
            lambda f, o: [gm, "convert", f, "-compress", "None", o])

    small_contenders = {
        "ours": lambda o: shell_loop(f'"{ours}" -out tiff -o "{o}/$n.tif" "$f"', small, o),
        "ours-static": lambda o: shell_loop(f'"{ours_static}" -out tiff -o "{o}/$n.tif" "$f"', small, o),
        "cat": lambda o: shell_loop(f'cat "$f" > "{o}/$n"', small, o),
        "true": lambda o: shell_loop("/bin/true", small, o),
        "imagemagick": lambda o: shell_loop(f'"{magick}" "$f" -compress None "{o}/$n.tif"', small, o),
    }

    # Same pixels whatever the input's compression, and the same as ImageMagick reads them (it keeps
    # rows in file order and only tags the orientation, hence -auto-orient).
    clear(out)
    for f in (big[0], big_rle[0]):
        subprocess.run(ours_cmd(f, out / (f.stem + ".tif")), check=True)
    # The strips may lie in another order in the file, so the pixels are compared, not the bytes.
    if subprocess.run(["tiffcmp", out / (big[0].stem + ".tif"), out / (big_rle[0].stem + ".tif")],
                      stdout=subprocess.DEVNULL).returncode != 0:
        sys.exit("run-length and uncompressed inputs gave different pixels")
    subprocess.run(ours_cmd(small[0], out / "check.tif"), check=True)
    diff = subprocess.run([magick, small[0], "-auto-orient", out / "check.tif", "-metric", "AE",
                           "-compare", "-format", "%[distortion]", "info:"], capture_output=True, text=True)
    if diff.stdout.strip() != "0":
        sys.exit(f"our TIFF of {small[0].name} differs from ImageMagick's reading: {diff.stdout.strip()}")

    log(f"big files: {BIG_FILES} x {args.size}x{args.size} 32-bit, {args.rounds} rounds")
    peers = ("pillow", "imagemagick", "vips", "graphicsmagick")
    big_times = run_rounds(big_contenders, args.rounds, out, peers, args.peer_rounds)
    log(f"small files: {len(small)} x {SMALL_SIZE}x{SMALL_SIZE}, {args.rounds} rounds")
    small_times = run_rounds(small_contenders, args.rounds, out, peers, args.peer_rounds)

    clear(out)
    decoded_kib = args.size * args.size * 4 / 1024
    rss_raw = max_rss_kib(ours_cmd(big[0], out / "rss.tif"))
    rss_rle = max_rss_kib(ours_cmd(big_rle[0], out / "rss-rle.tif"))
    rss_small = max_rss_kib(ours_cmd(small[0], out / "rss-small.tif"))
    clear(out)

    big_median = {name: statistics.median(values) for name, values in big_times.items()}
    small_median = {name: statistics.median(values) for name, values in small_times.items()}

    def report():
        print(f"(a) {BIG_FILES} x {args.size}x{args.size} 32-bit uncompressed TGA ({big_bytes / 1e6:.0f} MB) "
              "-> uncompressed TIFF, one process per file")
        base = big_median["ours"]
        for name, seconds in big_median.items():
            if name == "ours-rle":
                continue
            note = "" if name in ("ours", "cp") else f"  ours {seconds / base:5.1f}x as fast"
            print(f"    {name:15s} {seconds:7.3f} s {spread(big_times[name]):26s}{note}".rstrip())
        cp_ratio = base / big_median["cp"]
        fastest = min((v, k) for k, v in big_median.items() if k not in ("ours", "ours-rle", "cp"))
        print(f"    ours / cp = {cp_ratio:.2f}  (target <= 1.3: {verdict(cp_ratio <= 1.3)}); "
              f"fastest peer ({fastest[1]}) / ours = {fastest[0] / base:.1f}x")
        print()
        n = len(small)
        print(f"(b) {n} x {SMALL_SIZE}x{SMALL_SIZE} 32-bit uncompressed TGA, "
              "one process per file from a shell loop")
        labels = {"true": "true (no work)", "ours": "ours (shared)", "ours-static": "ours (static)"}
        for name, seconds in small_median.items():
            print(f"    {labels.get(name, name):15s} {seconds * 1000 / n:7.2f} ms/file {n / seconds:6.0f} files/s "
                  f"{spread(small_times[name], 1000 / n, 'ms')}")
        cat_ratio = small_median["ours"] / small_median["cat"]
        static_ratio = small_median["ours-static"] / small_median["cat"]
        im_ratio = small_median["imagemagick"] / small_median["ours"]
        start_cost = (small_median["ours"] - small_median["ours-static"]) * 1000 / n
        # The packaged converter links Debian's shared libtiff so that its security updates reach it;
        # the dynamic loader's work is accepted as its price (the static build shows what it costs).
        print(f"    ours (shared) / cat = {cat_ratio:.2f}  (target <= 1.5: {verdict(cat_ratio <= 1.5)}; "
              f"the shared libraries cost {start_cost:.2f} ms a start)")
        print(f"    ours (static) / cat = {static_ratio:.2f}  (target <= 1.5: {verdict(static_ratio <= 1.5)})")
        print(f"    ours files/s / ImageMagick files/s = {im_ratio:.1f}x  "
              f"(target >= 4: {verdict(im_ratio >= 4)})")
        print()
        rle_ratio = big_median["ours-rle"] / base
        print(f"(c) the same {BIG_FILES} images run-length encoded by ImageMagick ({rle_bytes / 1e6:.0f} MB), "
              "ours")
        print(f"    run-length      {big_median['ours-rle']:7.3f} s {spread(big_times['ours-rle'])}")
        print(f"    uncompressed    {base:7.3f} s {spread(big_times['ours'])}")
        print(f"    run-length / uncompressed = {rle_ratio:.2f}  (target <= 1.5: {verdict(rle_ratio <= 1.5)})")
        print()
        print(f"(d) peak memory of ours (max RSS) against the decoded image ({decoded_kib / 1024:.0f} MiB)")
        for label, kib in (("uncompressed", rss_raw), ("run-length", rss_rle)):
            extra = (kib - decoded_kib) / 1024
            sign = "+" if extra >= 0 else "-"
            print(f"    {label:15s} {kib / 1024:7.1f} MiB = decoded {sign} {abs(extra):.1f} MiB  "
                  f"(target <= decoded + {FEW_MIB} MiB: {verdict(extra <= FEW_MIB)})")
        print(f"    {'small file':15s} {rss_small / 1024:7.1f} MiB")
        print()

    return report


# Our method, the peer it is measured against, and the targets: our time and size at most these
# multiples of the peer's (None: no size target).
COMPRESSION_TARGETS = (
    ("lzw", "ImageMagick -compress LZW", 0.4, None),
    ("deflate", "ImageMagick -compress Zip", 0.15, 1.03),
    ("zstd", "zstd -3 -T0 (raw TGA)", 1.2, 0.5),
)
SCALING_TARGET = 1.7


def compression_sections(args, ours, magick, image, out):
    """(e) and (f): compressed output against ImageMagick and zstd on one big image, and our scaling from
    one thread to two. Measures, and returns what prints the report."""
    cores = os.cpu_count() or 1
    thread_counts = sorted({1, 2, cores})

    def ours_cmd(method, threads, o):
        return [[ours, "-out", "tiff", "-c", method, "-j", str(threads), "-o", o / f"{method}-{threads}.tif",
                 image]]

    def side_by_side(method, o):
        # Two single-threaded conversions at once: the speed-up two cores allow with no sharing at all.
        one, two = (" ".join(f"'{part}'" for part in [ours, "-out", "tiff", "-c", method, "-j", "1", "-o",
                                                       o / f"{method}-{k}.tif", image]) for k in "ab")
        return [["bash", "-c", f"{one} & {two} & wait"]]

    contenders = {f"ours-{m}-j{j}": (lambda o, m=m, j=j: ours_cmd(m, j, o))
                  for m, *_ in COMPRESSION_TARGETS for j in thread_counts}
    contenders.update({f"ours-{m}-2x-j1": (lambda o, m=m: side_by_side(m, o)) for m, *_ in COMPRESSION_TARGETS})
    contenders["ImageMagick -compress LZW"] = lambda o: [[magick, image, "-compress", "LZW", o / "im-lzw.tif"]]
    contenders["ImageMagick -compress Zip"] = lambda o: [[magick, image, "-compress", "Zip", o / "im-zip.tif"]]
    contenders["zstd -3 -T0 (raw TGA)"] = lambda o: [["zstd", "-q", "-f", "-3", "-T0", image, "-o",
                                                      o / "raw.zst"]]

    # Sizes, and the pixels of every method against the uncompressed file (tiffcmp compares pixels and
    # the tags that describe them, not the compression).
    clear(out)
    subprocess.run([ours, "-out", "tiff", "-o", out / "none.tif", image], check=True)
    sizes = {}
    same_pixels = {}
    same_bytes = {}
    for method in ("lzw", "deflate", "packbits", "zstd"):
        for threads in (1, 2):
            subprocess.run(*ours_cmd(method, threads, out), check=True)
        result = out / f"{method}-2.tif"
        sizes[method] = result.stat().st_size
        same_pixels[method] = subprocess.run(["tiffcmp", out / "none.tif", result],
                                             stdout=subprocess.DEVNULL).returncode == 0
        same_bytes[method] = (out / f"{method}-1.tif").read_bytes() == result.read_bytes()
    for name, make in contenders.items():
        if not name.startswith("ours"):
            (command,) = make(out)
            subprocess.run(command, check=True)
    sizes["ImageMagick -compress LZW"] = (out / "im-lzw.tif").stat().st_size
    sizes["ImageMagick -compress Zip"] = (out / "im-zip.tif").stat().st_size
    sizes["zstd -3 -T0 (raw TGA)"] = (out / "raw.zst").stat().st_size
    clear(out)
    rss = max_rss_kib(*ours_cmd("deflate", cores, out))
    clear(out)

    log(f"compression: {image.name}, {args.rounds} rounds")
    peers = tuple(peer for _, peer, _, _ in COMPRESSION_TARGETS)
    times = run_rounds(contenders, args.rounds, out, peers, args.peer_rounds)
    median = {name: statistics.median(values) for name, values in times.items()}

    def report():
        image_mb = image.stat().st_size / 1e6
        print(f"(e) {image.name} ({image_mb:.0f} MB, {args.size}x{args.size} 32-bit) -> compressed TIFF, "
              f"ours with -j {cores} (every core)")
        all_same = all(same_pixels.values())
        for method, peer, time_target, size_target in COMPRESSION_TARGETS:
            name = f"ours-{method}-j{cores}"
            ratio = median[name] / median[peer]
            size_ratio = sizes[method] / sizes[peer]
            print(f"    {method:8s} ours {median[name]:6.3f} s {spread(times[name]):24s} "
                  f"{sizes[method] / 1e6:6.1f} MB")
            print(f"    {'':8s} peer {median[peer]:6.3f} s {spread(times[peer]):24s} "
                  f"{sizes[peer] / 1e6:6.1f} MB  {peer}")
            line = f"    {'':8s} time ours / peer = {ratio:.2f} (target <= {time_target}: " \
                   f"{verdict(ratio <= time_target)})"
            if size_target is not None:
                line += f"; size ours / peer = {size_ratio:.2f} (target <= {size_target}: " \
                        f"{verdict(size_ratio <= size_target)})"
            else:
                line += f"; size ours / peer = {size_ratio:.2f}"
            print(line)
        print("    tiffcmp against our uncompressed TIFF: " +
              ", ".join(f"{m} {'same' if same else 'DIFFERENT'}" for m, same in same_pixels.items()) +
              f" ({verdict(all_same)}); -j 1 and -j 2 files byte-identical: " +
              ", ".join(f"{m} {'yes' if same else 'NO'}" for m, same in same_bytes.items()))
        print(f"    peak memory (max RSS) of ours, deflate -j {cores}: {rss / 1024:.1f} MiB")
        print()
        print("(f) scaling: ours with -j 1 against -j 2; beside it, two -j 1 conversions run at once, the most "
              "two cores give")
        for method, *_ in COMPRESSION_TARGETS:
            one, two = median[f"ours-{method}-j1"], median[f"ours-{method}-j2"]
            ceiling = 2 * one / median[f"ours-{method}-2x-j1"]
            print(f"    {method:8s} {one:6.3f} s -> {two:6.3f} s = {one / two:.2f}x as fast  "
                  f"(target >= {SCALING_TARGET}: {verdict(one / two >= SCALING_TARGET)}); "
                  f"two at once: {ceiling:.2f}x the throughput")
        print()

    return report

class BatchCase:
    """A batch the batch form is timed on: its label, what the report calls it, its targets, and the files
    whose TIFFs are compared with ImageMagick's reading of the TGA."""

    def __init__(self, label, title, cp_target, mogrify_target, checked):
        self.label, self.title, self.cp_target, self.mogrify_target = label, title, cp_target, mogrify_target
        self.checked = checked  # tree files (relative paths, sorted) -> the ones to compare


BATCH_MEMORY_TARGET_MIB = 64
SMALL_BATCH = BatchCase(
    "(g)", lambda n, mb: f"{n} x {SMALL_SIZE}x{SMALL_SIZE} 32-bit uncompressed TGA in two folders", 3.0, 5.0,
    lambda files: files[:1])
# One file of each kind: the 1024 x 1024 ones come first, raw and run-length, 32- and 24-bit.
REAL_BATCH = BatchCase(
    "(h)", lambda n, mb: f"{n} TGAs of 32x32 to 1024x1024 ({mb:.0f} MB), raw and run-length, 24- and 32-bit, "
                         f"in {len(REAL_TREE_FOLDERS)} folders", 1.5, 10.0,
    lambda files: [f for f in files if f.endswith(("t0000-1024.tga", "t0001-1024.tga", "t0002-1024.tga",
                                                   "t0003-1024.tga"))])

# A -u re-run with nothing to convert, against find listing the same tree.
UPDATE_FIND_TARGET = 2.0
# The re-run and find take milliseconds: each round times each of them this many times.
UPDATE_RUNS_PER_ROUND = 10


def update_rerun(args, ours, tree, out):
    """(g), continued: ours -u over a tree whose outputs are all up to date, which must leave every output as
    it was, against find over the same tree, interleaved. Returns each one's times."""
    clear(out)
    subprocess.run([ours, "-out", "tiff", "-d", out / "out", tree], check=True)
    written = {p: p.stat() for p in (out / "out").rglob("*.tiff")}
    contenders = {"ours -u, all up to date": [ours, "-out", "tiff", "-u", "-d", out / "out", tree],
                  "find": ["find", tree, "-iname", "*.tga"]}
    names = list(contenders)
    times = {name: [] for name in names}
    for r in range(args.rounds * UPDATE_RUNS_PER_ROUND):
        for k in range(len(names)):
            name = names[(r + k) % len(names)]
            start = time.perf_counter()
            result = subprocess.run(contenders[name], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            times[name].append(time.perf_counter() - start)
            if result.returncode != 0 or result.stderr:
                sys.exit(f"failed: {name}\n{result.stderr.decode(errors='replace')}")
    for path, before in written.items():
        after = path.stat()
        if (after.st_ino, after.st_mtime_ns) != (before.st_ino, before.st_mtime_ns):
            sys.exit(f"-u rewrote {path}, which was up to date")
    log("  -u re-run: " + ", ".join(f"{n} {statistics.median(times[n]) * 1e3:.1f} ms" for n in names))
    clear(out)
    return times


def usage_of(command):
    """Peak memory in KiB, minor page faults and CPU seconds (user and system, every thread) of one run."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M %R %U %S", *map(str, command)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"failed: {' '.join(map(str, command))}\n{result.stderr}")
    rss, faults, user, system = result.stderr.strip().splitlines()[-1].split()
    return int(rss), int(faults), float(user) + float(system)


def batch_section(args, ours, magick, tree, out, case):
    """(g) and (h): the batch form on a tree, against cp -r of the same tree and the mogrify of ImageMagick
    and of GraphicsMagick, each one process for every file. mogrify writes beside its inputs, so it works
    on a copy of the tree made before the clock starts. Measures, and returns what prints the report."""
    mogrify = shutil.which("mogrify-im6.q16")
    gm = shutil.which("gm")
    cores = os.cpu_count() or 1

    def ours_cmd(o):
        return [ours, "-out", "tiff", "-d", o / "out", tree]

    tree_files = sorted(str(p.relative_to(tree)) for p in tree.rglob("*.tga"))
    tree_mb = sum((tree / f).stat().st_size for f in tree_files) / 1e6

    def copy_tree(o):
        shutil.copytree(tree, o / "copy")

    def on_copy(command):
        return lambda o: [*command, *(str(o / "copy" / f) for f in tree_files)]

    contenders = {"ours": (None, ours_cmd), "cp -r": (None, lambda o: ["cp", "-r", tree, o / "copy"])}
    if mogrify:
        contenders["ImageMagick mogrify"] = (copy_tree, on_copy([mogrify, "-format", "tiff"]))
    if gm:
        contenders["GraphicsMagick mogrify"] = (copy_tree, on_copy([gm, "mogrify", "-format", "tiff"]))

    # Every file converted, into the mirrored tree, with ImageMagick's reading of the pixels.
    clear(out)
    subprocess.run(ours_cmd(out), check=True)
    results = sorted(str(p.relative_to(out / "out")) for p in (out / "out").rglob("*.tiff"))
    if results != sorted(f[: -len(".tga")] + ".tiff" for f in tree_files):
        sys.exit(f"the batch wrote {len(results)} files, not the {len(tree_files)} of the mirrored tree")
    for checked in case.checked(tree_files):
        diff = subprocess.run([magick, tree / checked, "-auto-orient", out / "out" / (checked[:-4] + ".tiff"),
                               "-metric", "AE", "-compare", "-format", "%[distortion]", "info:"],
                              capture_output=True, text=True)
        if diff.stdout.strip() != "0":
            sys.exit(f"our TIFF of {checked} differs from ImageMagick's reading: {diff.stdout.strip()}")
    output_mb = sum(p.stat().st_size for p in (out / "out").rglob("*.tiff")) / 1e6
    clear(out)
    rss, faults, cpu = usage_of(ours_cmd(out))
    clear(out)
    cp_cpu = usage_of(["cp", "-r", tree, out / "copy"])[2]
    clear(out)

    log(f"batch {case.label}: {len(tree_files)} files, {args.rounds} rounds")
    names = list(contenders)
    peers = ("ImageMagick mogrify", "GraphicsMagick mogrify")
    times = {name: [] for name in names}
    for r in range(args.rounds):
        for k in range(len(names)):
            name = names[(r + k) % len(names)]
            if name in peers and args.peer_rounds is not None and r >= args.peer_rounds:
                continue
            setup, command = contenders[name]
            clear(out)
            if setup:
                setup(out)
            os.sync()
            start = time.perf_counter()
            result = subprocess.run(command(out), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            times[name].append(time.perf_counter() - start)
            if result.returncode != 0:
                sys.exit(f"failed: {name}\n{result.stderr.decode(errors='replace')}")
        log(f"  round {r + 1}/{args.rounds}: " + ", ".join(f"{n} {times[n][-1]:.3f}s" for n in names
                                                            if len(times[n]) == r + 1))
    clear(out)
    median = {name: statistics.median(values) for name, values in times.items()}
    # The -u re-run is timed on the small files' tree, where the work per file is least.
    update_times = update_rerun(args, ours, tree, out) if case is SMALL_BATCH else {}
    update_median = {name: statistics.median(values) for name, values in update_times.items()}

    def report():
        n = len(tree_files)
        base = median["ours"]
        print(f"{case.label} {case.title(n, tree_mb)} -> uncompressed TIFF ({output_mb:.0f} MB), ours as one "
              f"batch (-d OUT SRC, {cores} threads); the peers one process each")
        for name, seconds in median.items():
            note = "" if name in ("ours", "cp -r") else f"  ours {seconds / base:5.1f}x as fast"
            print(f"    {name:24s} {seconds:7.3f} s {seconds * 1e6 / n:6.0f} us/file "
                  f"{spread(times[name]):24s}{note}".rstrip())
        cp_ratio = base / median["cp -r"]
        print(f"    ours / cp -r = {cp_ratio:.2f}  (target <= {case.cp_target:g}: "
              f"{verdict(cp_ratio <= case.cp_target)})")
        if "ImageMagick mogrify" in median:
            im_ratio = median["ImageMagick mogrify"] / base
            print(f"    ImageMagick mogrify / ours = {im_ratio:.1f}x  (target >= {case.mogrify_target:g}: "
                  f"{verdict(im_ratio >= case.mogrify_target)})")
        print(f"    peak memory of ours (max RSS): {rss / 1024:.1f} MiB  (target < {BATCH_MEMORY_TARGET_MIB} MiB: "
              f"{verdict(rss / 1024 < BATCH_MEMORY_TARGET_MIB)}); minor page faults: {faults} "
              f"({faults / n:.1f} a file)")
        # On a machine busy with other work the threads do not run side by side; the CPU time shows what
        # the wall time would be with the cores free.
        print(f"    CPU time of one run (user + system): ours {cpu:.2f} s on {cores} threads, cp -r {cp_cpu:.2f} s")
        if update_median:
            print(f"    a -u re-run over the converted tree (-u -d OUT SRC, nothing to convert) against "
                  f"find SRC -iname '*.tga':")
            for name, seconds in update_median.items():
                print(f"    {name:24s} {seconds:7.4f} s {seconds * 1e6 / n:6.1f} us/file "
                      f"{spread(update_times[name], 1e3, 'ms')}")
            update_ratio = update_median["ours -u, all up to date"] / update_median["find"]
            print(f"    ours -u / find = {update_ratio:.2f}  (target <= {UPDATE_FIND_TARGET:g}: "
                  f"{verdict(update_ratio <= UPDATE_FIND_TARGET)})")
        print()

    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--rounds", type=int, default=3, help="interleaved rounds per comparison (default 3)")
    parser.add_argument("--peer-rounds", type=int,
                        help="rounds the other converters take part in (default: all); they are the slow "
                             "part")
    parser.add_argument("--size", type=int, default=8192, help="side of the big images (default 8192)")
    parser.add_argument("--small", type=int, default=500, help="number of small files (at most 500)")
    parser.add_argument("--build", type=Path, default=REPO / "build-bench",
                        help="Release build folder; the static converter of (b) is built beside it, in "
                             "the same name with -static")
    parser.add_argument("--inputs", type=Path,
                        help="keep the generated inputs in this folder and reuse them (default: a temporary "
                             "folder removed at the end)")
    parser.add_argument("--only", choices=("uncompressed", "compression", "batch", "real-batch"),
                        help="run only (a)-(d), the uncompressed output, (e)-(f), the compressed output, "
                             "(g), the batch of small files, or (h), the batch of a realistic tree")
    parser.add_argument("--compression-image", choices=("mosaic", "tiled"), default="mosaic",
                        help="the image (e) and (f) compress: the mosaic (default), or the first big image "
                             "of (a), whose rows repeat their tile every 4 KiB")
    args = parser.parse_args()

    ensure_tools()
    magick = imagemagick()
    ours = build_converter(args.build.resolve())
    ours_static = None
    if args.only in (None, "uncompressed"):
        ours_static = build_converter(args.build.resolve().with_name(args.build.name + "-static"), static=True)

    work = Path(tempfile.mkdtemp(prefix="pellucine-bench-"))
    reports = []
    try:
        inputs = args.inputs.resolve() if args.inputs else work / "in"
        inputs.mkdir(parents=True, exist_ok=True)
        big, big_rle, small = generate_inputs(magick, inputs, args.size)
        small = small[: args.small]
        out = work / "out"
        out.mkdir()
        if args.only in (None, "uncompressed"):
            reports.append(uncompressed_sections(args, ours, ours_static, magick, big, big_rle, small, out))
        if args.only in (None, "compression"):
            image = generate_mosaic(inputs, args.size) if args.compression_image == "mosaic" else big[0]
            reports.append(compression_sections(args, ours, magick, image, out))
        if args.only in (None, "batch"):
            reports.append(batch_section(args, ours, magick, generate_batch_tree(magick, inputs), out,
                                         SMALL_BATCH))
        if args.only in (None, "real-batch"):
            reports.append(batch_section(args, ours, magick, generate_real_tree(magick, inputs), out,
                                         REAL_BATCH))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"pellucine-convert benchmark: {os.cpu_count()} cores, medians of interleaved rounds")
    print()
    for report in reports:
        report()
    print("command: " + " ".join([sys.argv[0], *sys.argv[1:]]))


if __name__ == "__main__":
    main()
