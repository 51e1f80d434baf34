#!/usr/bin/env python3
"""Writes seed inputs for fuzz_evboard_replies into the folder given: a
board that answers each exchange well, after a reply for another device, and
with a wrong check byte before a good one."""

import pathlib
import sys

VERSION, WRITE, READ = 0, 1, 2


def header(last, number=0x3307):
    return bytes([0xAA, number >> 8, number & 0xFF, last])


def read_reply(data, check=None):
    return header(0x05) + data + bytes([sum(data) & 0xFF if check is None else check])


def seed(exchange, frame_length, image_length, replies):
    return bytes([exchange, frame_length, image_length]) + replies


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    data = bytes(range(1, 9))
    seeds = {
        "version": seed(VERSION, 0, 0, header(0x12)),
        "version_other_device": seed(VERSION, 0, 0, header(0x12, 0x3308) + header(0x34)),
        "write": seed(WRITE, 8, 4, header(0x03)),
        "read": seed(READ, 8, 16, read_reply(data)),
        "read_bad_check": seed(READ, 8, 4, read_reply(data, 0) + read_reply(data)),
    }
    for name, content in seeds.items():
        (folder / ("seed_" + name)).write_bytes(content)


if __name__ == "__main__":
    main()
