"""An SFTP server gone wrong, run by sshd in place of its own: every folder it is asked to read
never ends, each READDIR answered with more entries and never with the end.

Usage: endless_sftp.py (speaks SFTP version 3 on its standard input and output, as sshd's
subsystems do). Each entry carries a long "ls -l" line, so the listing grows fast while its
entries stay few.
"""
import struct
import sys

INIT, VERSION = 1, 2
CLOSE, LSTAT, OPENDIR, READDIR, STAT, REALPATH = 4, 7, 11, 12, 17, 16
STATUS, HANDLE, NAME, ATTRS = 101, 102, 104, 105
OK, OP_UNSUPPORTED = 0, 8
ATTR_PERMISSIONS = 0x4
FOLDER_MODE = 0o040755


def string(data):
    return struct.pack(">I", len(data)) + data


def read_exactly(stream, count):
    data = b""
    while len(data) < count:
        chunk = stream.read(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def main():
    stdin, stdout = sys.stdin.buffer, sys.stdout.buffer

    def send(kind, body):
        stdout.write(struct.pack(">IB", len(body) + 1, kind) + body)
        stdout.flush()

    long_line = b"-rw-r--r--    1 root     root            0 Jan  1 00:00 " + b"x" * 8000
    batch = b"".join(string(b"f%02d" % i) + string(long_line) + struct.pack(">I", 0)
                     for i in range(25))
    while True:
        header = read_exactly(stdin, 4)
        if header is None:
            return
        (length,) = struct.unpack(">I", header)
        body = read_exactly(stdin, length)
        if body is None:
            return
        kind = body[0]
        if kind == INIT:
            send(VERSION, struct.pack(">I", 3))
            continue
        (request,) = struct.unpack(">I", body[1:5])
        rest = body[5:]
        if kind == REALPATH:
            (size,) = struct.unpack(">I", rest[:4])
            path = rest[4:4 + size]
            path = b"/" if path in (b"", b".") else b"/" + path.strip(b"/")
            send(NAME, struct.pack(">II", request, 1) + string(path) + string(b"") +
                 struct.pack(">I", 0))
        elif kind in (STAT, LSTAT):
            send(ATTRS, struct.pack(">III", request, ATTR_PERMISSIONS, FOLDER_MODE))
        elif kind == OPENDIR:
            send(HANDLE, struct.pack(">I", request) + string(b"endless"))
        elif kind == READDIR:
            send(NAME, struct.pack(">II", request, 25) + batch)
        elif kind == CLOSE:
            send(STATUS, struct.pack(">II", request, OK) + string(b"") + string(b""))
        else:
            send(STATUS, struct.pack(">II", request, OP_UNSUPPORTED) + string(b"unsupported") +
                 string(b""))


if __name__ == "__main__":
    main()
