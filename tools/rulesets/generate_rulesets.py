#!/usr/bin/env python3
"""Compiles the rule-set source lists in sources/ into the engine's binary rule-set
format (version 1) under resources/rules/.

File layout: "SRS", the version byte 1, then one zlib stream holding a uvarint rule
count and the rules. A geosite list becomes one default rule with a domain item (a
succinct trie over reversed domains, as the engine's domain matcher stores it); a geoip
list becomes one default rule with an ip_cidr item (sorted, merged address ranges).

Run it after editing a list:  tools/rulesets/generate_rulesets.py
"""

import ipaddress
import pathlib
import struct
import sys
import zlib

HERE = pathlib.Path(__file__).resolve().parent
SOURCES = HERE / "sources"
OUTPUT = HERE.parent.parent / "resources" / "rules"

MAGIC = b"SRS"
VERSION = 1
RULE_DEFAULT = 0
ITEM_DOMAIN = 2
ITEM_IP_CIDR = 6
ITEM_FINAL = 0xFF
PREFIX_LABEL = 0x0D  # marks "any subdomain of what came before"
TAGS = ["geosite-cn", "geosite-geolocation-cn", "geosite-geolocation-!cn", "geoip-cn"]


def uvarint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def read_list(path):
    entries = []
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            entries.append(line)
    if not entries:
        sys.exit(f"{path}: empty list")
    return entries


def set_bit(words, index, value):
    while (index >> 6) >= len(words):
        words.append(0)
    words[index >> 6] |= value << (index & 63)


def succinct_trie(keys):
    """Level-order trie: a 1-terminated run of 0 bits per node (one 0 per child label),
    the child labels, and a bit per node that ends a key."""
    leaves, bitmap, labels = [], [], bytearray()
    label_index = 0
    queue = [(0, len(keys), 0)]
    i = 0
    while i < len(queue):
        start, end, column = queue[i]
        if column == len(keys[start]):
            start += 1
            set_bit(leaves, i, 1)
        j = start
        while j < end:
            first = j
            while j < end and keys[j][column] == keys[first][column]:
                j += 1
            queue.append((first, j, column + 1))
            labels.append(keys[first][column])
            set_bit(bitmap, label_index, 0)
            label_index += 1
        set_bit(bitmap, label_index, 1)
        label_index += 1
        i += 1
    return leaves, bitmap, bytes(labels)


def domain_matcher(entries):
    keys, seen = [], set()

    def add(key):
        if key not in seen:
            seen.add(key)
            keys.append(key)

    for entry in entries:
        if entry.startswith("full:"):
            add(entry[5:].lower().encode()[::-1])
            continue
        domain = entry.lower()
        if domain.startswith("."):
            add(domain.encode()[::-1] + bytes([PREFIX_LABEL]))
        else:
            add(domain.encode()[::-1])
            add(("." + domain).encode()[::-1] + bytes([PREFIX_LABEL]))
    keys.sort()
    leaves, bitmap, labels = succinct_trie(keys)
    out = bytearray([1])
    out += uvarint(len(leaves)) + b"".join(struct.pack(">Q", w) for w in leaves)
    out += uvarint(len(bitmap)) + b"".join(struct.pack(">Q", w) for w in bitmap)
    out += uvarint(len(labels)) + labels
    return bytes(out)


def ip_set(entries):
    ranges = []
    for entry in entries:
        network = ipaddress.ip_network(entry, strict=True)
        ranges.append((network.version, int(network.network_address), int(network.broadcast_address)))
    ranges.sort()
    merged = []
    for version, first, last in ranges:
        if merged and merged[-1][0] == version and first <= merged[-1][2] + 1:
            merged[-1] = (version, merged[-1][1], max(merged[-1][2], last))
        else:
            merged.append((version, first, last))
    out = bytearray([1]) + struct.pack(">Q", len(merged))
    for version, first, last in merged:
        width = 4 if version == 4 else 16
        for value in (first, last):
            raw = value.to_bytes(width, "big")
            out += uvarint(len(raw)) + raw
    return bytes(out)


def rule_set(tag, entries):
    if tag.startswith("geoip-"):
        item = bytes([ITEM_IP_CIDR]) + ip_set(entries)
    else:
        item = bytes([ITEM_DOMAIN]) + domain_matcher(entries)
    rule = bytes([RULE_DEFAULT]) + item + bytes([ITEM_FINAL, 0])
    body = uvarint(1) + rule
    return MAGIC + bytes([VERSION]) + zlib.compress(body, 9)


def main():
    OUTPUT.mkdir(parents=True, exist_ok=True)
    for tag in TAGS:
        data = rule_set(tag, read_list(SOURCES / f"{tag}.txt"))
        (OUTPUT / f"{tag}.srs").write_bytes(data)
        print(f"{tag}.srs: {len(data)} bytes")


if __name__ == "__main__":
    main()
