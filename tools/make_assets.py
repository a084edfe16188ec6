"""Byte-level steps of make_assets.sh: ID3 tags, ZIP comments, the icon file and the manifest."""

import pathlib
import struct
import sys

ID3_TEXT_FRAMES = (("TPE1", "Frostlark Sound Works"), ("TALB", "Quorvel Frostlark"),
                   ("TCON", "Sound Clip"))
ZIP_END_RECORD = struct.Struct("<4s4H2LH")


def fail(message):
    sys.exit(f"make_assets.py: {message}")


def syncsafe(value):
    """ID3v2 sizes keep the top bit of every byte clear."""
    return bytes((value >> shift) & 0x7F for shift in (21, 14, 7, 0))


def id3_text_frame(frame_id, text):
    body = b"\x00" + text.encode("latin-1")  # encoding 0: ISO-8859-1
    return frame_id.encode("ascii") + struct.pack(">LH", len(body), 0) + body


def tag_sound(mp3_path, out_path, size, title):
    """Prepends an ID3v2.3 tag whose zero padding brings the file to exactly size bytes."""
    audio = pathlib.Path(mp3_path).read_bytes()
    frames = b"".join(id3_text_frame(fid, text)
                      for fid, text in (("TIT2", title),) + ID3_TEXT_FRAMES)
    padding = int(size) - 10 - len(frames) - len(audio)
    if padding < 0:
        fail(f"{out_path}: audio too long by {-padding} bytes")
    body = frames + bytes(padding)
    header = b"ID3\x03\x00\x00" + syncsafe(len(body))
    pathlib.Path(out_path).write_bytes(header + body + audio)


def set_zip_comment(zip_path, size, title):
    """Fills the archive's comment (title, then blanks) so that the file has exactly size bytes."""
    path = pathlib.Path(zip_path)
    archive = path.read_bytes()
    end = archive[-ZIP_END_RECORD.size:]
    fields = ZIP_END_RECORD.unpack(end)
    if fields[0] != b"PK\x05\x06" or fields[-1] != 0:
        fail(f"{zip_path}: expected an end record without comment at the end")
    comment_size = int(size) - len(archive)
    text = title.encode("ascii") + b"\r\n"
    if not len(text) <= comment_size <= 0xFFFF:
        fail(f"{zip_path}: a comment of {comment_size} bytes cannot make it {size} bytes")
    comment = text.ljust(comment_size, b" ")
    record = ZIP_END_RECORD.pack(*fields[:-1], comment_size)
    path.write_bytes(archive[:-ZIP_END_RECORD.size] + record + comment)


def icon_image(width, rgba):
    """One BMP-style icon image: header (double height), BGRA rows bottom-up, then the AND mask."""
    row_bytes = width * 4
    rows = [rgba[y * row_bytes:(y + 1) * row_bytes] for y in range(width)]
    pixels = b"".join(bytes(row[i + c] for i in range(0, row_bytes, 4) for c in (2, 1, 0, 3))
                      for row in reversed(rows))
    mask_stride = (width + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = 0
        for x in range(width):
            bits = bits << 1 | (row[x * 4 + 3] == 0)  # 1: transparent
        mask += (bits << (mask_stride * 8 - width)).to_bytes(mask_stride, "big")
    header = struct.pack("<LllHHLLllLL", 40, width, 2 * width, 1, 32, 0, len(pixels) + len(mask),
                         0, 0, 0, 0)
    return header + pixels + mask


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_icon_image(width, png):
    """A PNG icon image is the PNG file as it stands: 8-bit RGBA (colour type 6) of that size."""
    ihdr = png[8:33]
    if not png.startswith(PNG_SIGNATURE) or ihdr[4:8] != b"IHDR":
        fail(f"not a PNG file for the {width}-pixel image")
    if struct.unpack(">2L2B", ihdr[8:18]) != (width, width, 8, 6):
        fail(f"the PNG for the {width}-pixel image is not {width}x{width} 8-bit RGBA")
    return png


def write_icon(out_path, *sized_files):
    """Writes an .ico from images given as WIDTH:PATH (square): a PNG file is stored as it
    stands, anything else is read as raw RGBA and stored BMP-style."""
    images = []
    for item in sized_files:
        width, path = item.split(":", 1)
        data = pathlib.Path(path).read_bytes()
        if data.startswith(PNG_SIGNATURE):
            images.append((int(width), png_icon_image(int(width), data)))
            continue
        if len(data) != int(width) ** 2 * 4:
            fail(f"{path}: not {width}x{width} RGBA")
        images.append((int(width), icon_image(int(width), data)))
    offset = 6 + 16 * len(images)
    directory = struct.pack("<3H", 0, 1, len(images))
    for width, data in images:
        side = width % 256  # the directory writes 256 as 0
        directory += struct.pack("<4B2H2L", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    pathlib.Path(out_path).write_bytes(directory + b"".join(data for _, data in images))


def write_manifest(pack_dir):
    """Skins, then sounds, each sorted by upper-cased name, every line ended by CR LF."""
    pack = pathlib.Path(pack_dir)

    def group(folder, pattern):
        return sorted((p.name for p in (pack / folder).glob(pattern)),
                      key=lambda name: name.upper().encode("ascii"))

    lines = group("skins", "*.zip") + group("sounds", "*.mp3")
    (pack / "contents").write_bytes(b"".join(line.encode("ascii") + b"\r\n" for line in lines))


COMMANDS = {"id3": tag_sound, "zipcomment": set_zip_comment, "ico": write_icon,
            "manifest": write_manifest}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in COMMANDS:
        fail("usage: make_assets.py {" + ",".join(COMMANDS) + "} ARGS...")
    COMMANDS[sys.argv[1]](*sys.argv[2:])
