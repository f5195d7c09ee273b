#!/usr/bin/env python3
"""Independent model of the key derivation, used to obtain the pinned values
in key_cache_test.cpp. It shares no code with the C++ implementation: a plain
SHA-1 written from the standard, whose feeding step can leave the message
schedule words W[64..79] in whole blocks taken straight from the caller's
buffer (the unprotected mode), checked against hashlib.

Usage: derive_reference.py PASSWORD [SALT_HEX] [--unprotected]
"""
import hashlib
import struct
import sys

MASK = 0xFFFFFFFF


def rol(x, n):
    return ((x << n) | (x >> (32 - n))) & MASK


class Sha1:
    def __init__(self, protect):
        self.h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0]
        self.bits = 0
        self.buf = bytearray()
        self.protect = protect

    def copy(self):
        c = Sha1(self.protect)
        c.h, c.bits, c.buf = list(self.h), self.bits, bytearray(self.buf)
        return c

    def _compress(self, block):
        w = list(struct.unpack(">16I", bytes(block)))
        for t in range(16, 80):
            w.append(rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1))
        a, b, c, d, e = self.h
        for t in range(80):
            if t < 20:
                f, k = (b & c) | (~b & d), 0x5A827999
            elif t < 40:
                f, k = b ^ c ^ d, 0x6ED9EBA1
            elif t < 60:
                f, k = (b & c) | (b & d) | (c & d), 0x8F1BBCDC
            else:
                f, k = b ^ c ^ d, 0xCA62C1D6
            a, b, c, d, e = (rol(a, 5) + f + e + k + w[t]) & MASK, a, rol(b, 30), c, d
        self.h = [(x + y) & MASK for x, y in zip(self.h, (a, b, c, d, e))]
        return struct.pack("<16I", *w[64:80])

    def update(self, data):
        """data is a bytearray; unprotected feeds rewrite whole blocks of it."""
        n = len(data)
        self.bits += 8 * n
        i = 0
        if len(self.buf) + n > 63:
            i = 64 - len(self.buf)
            self._compress(self.buf + data[:i])
            self.buf = bytearray()
            while i + 63 < n:
                after = self._compress(data[i:i + 64])
                if not self.protect:
                    data[i:i + 64] = after
                i += 64
        self.buf += data[i:]

    def digest(self):
        c = self.copy()
        pad = bytearray(b"\x80" + b"\0" * ((55 - len(c.buf)) % 64)) + struct.pack(">Q", c.bits)
        c.update(pad)
        assert not c.buf
        return struct.pack(">5I", *c.h)


def derive(password, salt, protect):
    p = bytearray(password.encode("utf-16-le")) + bytearray(salt or b"")
    s = Sha1(protect)
    iv = bytearray()
    for i in range(0x40000):
        s.update(p)
        s.update(bytearray([i & 0xFF, (i >> 8) & 0xFF, (i >> 16) & 0xFF]))
        if i % 0x4000 == 0:
            iv.append(s.digest()[19])
    d = s.digest()
    key = b"".join(d[4 * w:4 * w + 4][::-1] for w in range(4))
    return key, bytes(iv)


def self_check():
    for text in (b"", b"abc", b"a" * 1000, bytes(range(256)) * 3):
        s = Sha1(True)
        s.update(bytearray(text))
        assert s.digest() == hashlib.sha1(text).digest()


if __name__ == "__main__":
    self_check()
    args = [a for a in sys.argv[1:] if a != "--unprotected"]
    salt = bytes.fromhex(args[1]) if len(args) > 1 else None
    key, iv = derive(args[0], salt, "--unprotected" not in sys.argv)
    print("key", key.hex())
    print("iv ", iv.hex())
