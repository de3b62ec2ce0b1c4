# Writes the basis index file fixtures of the unit tests: two framed
# sequential unformatted records, little-endian 32-bit words.
import struct

def w(*v):
    return b''.join(struct.pack('<i', x) for x in v)

E = [(0, 0, 0, 1, 0, 1, 0), (1, 1, 2, 1, 0, 1, 1), (-2, 0, 2, 1, 2, 1, 1)]
el = b''.join(w(*e) for e in E)
files = {
    'truncated_record2.indx': w(4, 3, 4, 84) + el[:56],
    'truncated_header.indx': w(4) + b'\x03\x00',
    'short_record1.indx': w(2) + b'\x03\x00' + w(2) + w(84) + el + w(84),
    'framing1_mismatch.indx': w(4, 3, 8, 84) + el + w(84),
    'framing2_mismatch.indx': w(4, 3, 4, 84) + el + w(80),
    'negative_count.indx': w(4, -5, 4, 0, 0),
    'absurd_count.indx': w(4, 2000000000, 4, 28) + el[:28] + w(28),
    'count_beyond_record.indx': w(4, 3, 4, 56) + el[:56] + w(56),
    'negative_length.indx': w(4, 3, 4, -28) + el + w(-28),
    'huge_length.indx': w(4, 3, 4, 2147483647) + el + w(2147483647),
    'no_record2.indx': w(4, 3, 4),
    'zero_bytes.indx': b'',
    'empty.indx': w(4, 0, 4, 0, 0),
    'three.indx': w(4, 3, 4, 84) + el + w(84),
}
for name, data in files.items():
    with open(name, 'wb') as f:
        f.write(data)
