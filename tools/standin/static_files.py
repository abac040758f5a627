"""Files of a folder served as they lie: HEAD and GET with one byte range."""

import email.utils
import os
import re
from stat import S_ISREG

from replies import FileRange, Reply, content_type_of

RANGE = re.compile(r"^bytes=(\d*)-(\d*)$")


def resolve(root, url_path):
    """The path below root that a URL path names, or None for paths that climb out."""
    relative = url_path.lstrip("/")
    full = os.path.normpath(os.path.join(root, relative))
    return full if relative and full.startswith(root + os.sep) else None


def byte_range(header, size):
    """(first, last) of a single-range header, "unsatisfiable", or None to send the whole file."""
    match = RANGE.match(header.strip()) if header else None
    if not match or (not match.group(1) and not match.group(2)):
        return None
    first, last = match.group(1), match.group(2)
    if not first:
        # bytes=-N: the last N bytes.
        count = int(last)
        if count == 0:
            return "unsatisfiable"
        return max(0, size - count), size - 1
    first = int(first)
    last = min(int(last), size - 1) if last else size - 1
    if first >= size or first > last:
        return "unsatisfiable"
    return first, last


def serve(root, url_path, request_headers, ignore_range=False):
    full = resolve(root, url_path)
    try:
        stat = os.stat(full) if full else None
    except OSError:
        stat = None
    if stat is None or not S_ISREG(stat.st_mode):
        return Reply.json({"error": "not found"}, 404)
    size = stat.st_size
    headers = [("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True)),
               ("Accept-Ranges", "bytes")]
    wanted = None if ignore_range else byte_range(request_headers.get("Range"), size)
    if wanted == "unsatisfiable":
        headers.append(("Content-Range", "bytes */%d" % size))
        return Reply(416, b"", None, headers)
    if wanted is None:
        return Reply(200, FileRange(full, 0, size), content_type_of(full), headers)
    first, last = wanted
    headers.append(("Content-Range", "bytes %d-%d/%d" % (first, last, size)))
    return Reply(206, FileRange(full, first, last - first + 1), content_type_of(full), headers)
