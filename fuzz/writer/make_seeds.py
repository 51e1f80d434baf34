#!/usr/bin/env python3
"""Writes seed inputs for fuzz_writer_replies into the folder given: the
answers a well-behaved writer sends for the harness's sequence of operations,
so the fuzzer starts from sessions that reach every operation."""

import pathlib
import struct
import sys


def frame(kind, payload=b""):
    return kind + struct.pack("<H", len(payload)) + payload


TAKEN = frame(b"K")


def reply(*head):
    return frame(b"D", bytes(head) + bytes(8 - len(head)))


def handshake():
    return TAKEN + reply(0x40)


def result(data):
    return TAKEN + reply(0x41, sum(data) & 0xFF, (sum(data) >> 8) & 0xFF)


def write_block(data):
    pieces = (len(data) + 63) // 64
    return TAKEN + handshake() + TAKEN * pieces + result(data)


def read_block(data):
    return TAKEN + handshake() + frame(b"D", data) + result(data)


def session(direct, read_length, busy_rounds):
    block = bytes((i * 7 + 1) & 0xFF for i in range(130))
    info = reply(0x31, 0, 0, 0x23, 0x01, 0x3C, 0x5A)
    out = TAKEN + info + TAKEN + info             # firmware version, identity
    out += TAKEN + reply(0)                       # status
    out += write_block(block)                     # user data, 130 bytes
    out += read_block(bytes(range(read_length)))  # block read
    burn = TAKEN + handshake() + (TAKEN + reply(0xFF)) * busy_rounds + TAKEN + reply(0)
    out += burn                                   # burn
    out += TAKEN + handshake()                    # standalone start
    out += read_block(b"\x12\x34")                # chip id
    if direct:
        out += write_block(block[:100])           # program data goes with the program command
    else:
        out += write_block(block[:100]) + burn    # download, then burn
    out += read_block(bytes(64))                  # chip
    return out


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    seeds = {
        "download-model": bytes([0, 2]) + session(False, 4, 1),
        "direct-model": bytes([1, 3]) + session(True, 6, 2),
        "not-a-writer": bytes([2, 0]) + (TAKEN + reply(0x31, 0, 0, 1, 0, 0x3C, 0x5A)) * 2 + TAKEN + reply(0),
    }
    for name, content in seeds.items():
        (folder / name).write_bytes(content)


if __name__ == "__main__":
    main()
