"""What a route answers: a status, headers and a body held in memory or lying in a file."""

import json
import os


class FileRange:
    """length bytes of the file at path, from offset on; sent with sendfile."""

    def __init__(self, path, offset, length):
        self.path = path
        self.offset = offset
        self.length = length

    def chunks(self, size=65536):
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            left = self.length
            while left > 0:
                piece = f.read(min(size, left))
                if not piece:
                    return
                left -= len(piece)
                yield piece


class Reply:
    def __init__(self, status=200, body=b"", content_type=None, headers=None):
        self.status = status
        self.headers = list(headers or [])
        self.body = body
        # The JSON value behind a JSON body, for the faults that spoil it.
        self.json_value = None
        if content_type:
            self.headers.append(("Content-Type", content_type))

    @classmethod
    def json(cls, value, status=200, headers=None):
        reply = cls(status, json.dumps(value).encode(), "application/json", headers)
        reply.json_value = value
        return reply

    @classmethod
    def error(cls, status, error, description):
        return cls.json({"error": error, "error_description": description}, status)

    @classmethod
    def redirect(cls, location, status=302):
        return cls(status, headers=[("Location", location)])

    @classmethod
    def html(cls, text, status=200):
        return cls(status, text.encode(), "text/html; charset=utf-8")

    def body_length(self):
        if isinstance(self.body, FileRange):
            return self.body.length
        return len(self.body)

    def body_offset(self):
        """Where the body starts within the whole resource."""
        return self.body.offset if isinstance(self.body, FileRange) else 0

    def body_chunks(self):
        if isinstance(self.body, FileRange):
            yield from self.body.chunks()
        elif self.body:
            yield self.body


def content_type_of(path):
    return "application/json" if path.endswith(".json") else "application/octet-stream"


def file_size(path):
    return os.stat(path).st_size
