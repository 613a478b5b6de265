#!/usr/bin/env python3
"""Prints the number of nodes and of requested files in a CodeGeneratorRequest.

Reads the message's own framing and follows two pointers (the root struct,
then its lists `nodes` and `requestedFiles`); far pointers are followed too.

Usage: count_nodes.py REQUEST_FILE   ->  prints "NODES FILES"
"""
import struct
import sys


class Message:
    def __init__(self, data: bytes):
        count = struct.unpack_from("<I", data, 0)[0] + 1
        sizes = struct.unpack_from(f"<{count}I", data, 4)
        start = (4 + 4 * count + 7) // 8 * 8
        self.segments = []
        for size in sizes:
            self.segments.append(data[start:start + size * 8])
            start += size * 8
        if start > len(data):
            raise ValueError("truncated message")

    def word(self, segment: int, index: int) -> int:
        return struct.unpack_from("<Q", self.segments[segment], index * 8)[0]

    def follow(self, segment: int, index: int):
        """Returns (segment, target index, pointer word) of the pointer at index."""
        pointer = self.word(segment, index)
        if pointer & 3 == 2:  # far
            double = (pointer >> 2) & 1
            pad_index = (pointer >> 3) & 0x1FFFFFFF
            pad_segment = pointer >> 32
            if not double:
                return self.follow(pad_segment, pad_index)
            landing = self.word(pad_segment, pad_index)
            tag = self.word(pad_segment, pad_index + 1)
            return landing >> 32, (landing >> 3) & 0x1FFFFFFF, tag
        offset = (pointer >> 2) & 0x3FFFFFFF
        if offset & 0x20000000:
            offset -= 0x40000000
        return segment, index + 1 + offset, pointer

    def list_length(self, segment: int, index: int) -> int:
        if self.word(segment, index) == 0:
            return 0
        seg, target, pointer = self.follow(segment, index)
        if pointer & 3 != 1:
            raise ValueError("expected a list pointer")
        if (pointer >> 32) & 7 == 7:  # composite: the tag word holds the count
            return (self.word(seg, target) >> 2) & 0x3FFFFFFF
        return pointer >> 35


def count(path: str):
    with open(path, "rb") as f:
        message = Message(f.read())
    seg, root, pointer = message.follow(0, 0)
    data_words = (pointer >> 32) & 0xFFFF
    pointers = root + data_words
    return message.list_length(seg, pointers), message.list_length(seg, pointers + 1)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    nodes, files = count(sys.argv[1])
    print(nodes, files)
