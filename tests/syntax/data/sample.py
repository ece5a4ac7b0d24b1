#!/usr/bin/env python3
"""Module docstring with 'quotes'."""
from dataclasses import dataclass


@dataclass
class Point:
    x1: float = 0x1F
    y2: float = 6.02e23

    def scaled(self, k=3.14):  # hash comment with "quotes"
        if k is None or not k:
            return Point(self.x1 * k, self.y2 * k)
        return None


flags = [0b101, 42, True, False, None, true, x2y]
path = 'C:\\temp\\new' + "it's" + 'a "b" c'
unclosed = "to the end of the line
after = lambda v: v ** 2
text = '''triple
single'''
# UNCLOSED constructs follow
doc = """never closed
print(doc)
