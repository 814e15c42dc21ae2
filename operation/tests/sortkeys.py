#!/usr/bin/env python3
# Expected sort keys of registry descriptions, computed apart from the code:
# the text in code page 1251, bytes as signed values, the weighted sum with
# truncating modulo, plus 1000 times the number part.
import sys


def truncating_mod(a, b):
    r = abs(a) % b
    return -r if a < 0 else r


def sort_key(text):
    data = text.encode("cp1251")
    total = 0
    for i, byte in enumerate(data, 1):
        c = byte - 256 if byte > 127 else byte
        total += (i % 7) * truncating_mod(c, 7)
    digits = ""
    for byte in data:
        ch = chr(byte) if byte < 128 else "\x80"
        if ch.isdigit():
            digits += ch
        elif digits:
            break
        elif ch == "/":
            digits = "9999"
            break
    return total + 1000 * (int(digits) if digits else 0)


for text in sys.argv[1:] or ["3/1 Южная", "12 Северная", "/Запад", "Без цифр", "Ёлка 5", "",
                             "5 Магистраль АА", "5 Магистраль БА"]:
    print(f'{{"{text}", {sort_key(text)}}},')
