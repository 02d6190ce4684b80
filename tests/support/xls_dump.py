"""Dumps an .xls workbook as JSON, read with xlrd (an independent reader).

Usage: xls_dump.py FILE
Output: {"problems": [...], "codepage", "sheets": [{"name", "nrows", "ncols", "merged": [[r0, r1, c0, c1]...],
          "widths": {col: width in 1/256 characters}, "defcolwidth",
          "rows": [{col: [type, value]}...]}]}
"problems" lists faults in the lookup records that readers may use but xlrd
ignores (EXTSST, INDEX, DBCELL).
types: "n" number, "d" date (value "YYYY-MM-DD"), "s" text; empty cells are left out.
"""
import json
import struct
import sys

import xlrd
from xlrd import compdoc


def index_problems(path):
    """Checks EXTSST against the SST, and INDEX/DBCELL against the cells."""
    data = open(path, 'rb').read()
    doc = compdoc.CompDoc(data, logfile=sys.stderr)
    mem, base, size = doc.locate_named_stream('Workbook')
    wb = mem[base:base + size]
    problems = []
    recs = []
    pos = 0
    while pos + 4 <= len(wb):
        rid, length = struct.unpack_from('<HH', wb, pos)
        recs.append((pos, rid, length))
        pos += 4 + length
        if rid == 0x000A:  # globals end
            break
    i = [k for k, r in enumerate(recs) if r[1] == 0x00FC][0]
    segs = [recs[i]]
    i += 1
    while recs[i][1] == 0x003C:
        segs.append(recs[i])
        i += 1
    ext = recs[i]
    if ext[1] != 0x00FF:
        return ['no EXTSST after the SST']
    unique = struct.unpack_from('<i', wb, segs[0][0] + 8)[0]
    starts = []
    si, p = 0, segs[0][0] + 12
    end = segs[0][0] + 4 + segs[0][2]
    for _ in range(unique):
        if p >= end:
            si += 1
            p = segs[si][0] + 4
            end = p + segs[si][2]
        starts.append((p, p - segs[si][0]))
        cch, flags = struct.unpack_from('<HB', wb, p)
        p += 3
        width = 2 if flags & 1 else 1
        left = cch
        while True:
            n = min(left, (end - p) // width)
            p += n * width
            left -= n
            if left == 0:
                break
            si += 1
            p = segs[si][0] + 4
            end = p + segs[si][2]
            width = 2 if wb[p] & 1 else 1
            p += 1
    dsst = struct.unpack_from('<H', wb, ext[0] + 4)[0]
    buckets = (ext[2] - 2) // 8
    if dsst < 8 or buckets != (unique + dsst - 1) // dsst:
        problems.append('EXTSST: %d buckets of %d for %d strings' % (buckets, dsst, unique))
    for b in range(min(buckets, (unique + dsst - 1) // dsst)):
        ib, cb, _ = struct.unpack_from('<IHH', wb, ext[0] + 6 + 8 * b)
        if (ib, cb) != starts[b * dsst]:
            problems.append('EXTSST bucket %d: %r, string at %r' % (b, (ib, cb), starts[b * dsst]))
    for (p, rid, _) in recs:
        if rid != 0x0085:
            continue
        bof = struct.unpack_from('<I', wb, p + 4)[0]
        at = bof + 4 + struct.unpack_from('<H', wb, bof + 2)[0]
        rid, length = struct.unpack_from('<HH', wb, at)
        if rid != 0x020B:
            problems.append('sheet at %d: no INDEX' % bof)
            continue
        ibxf = struct.unpack_from('<I', wb, at + 16)[0]
        if struct.unpack_from('<H', wb, ibxf)[0] != 0x0055:
            problems.append('INDEX: no DEFCOLWIDTH at %d' % ibxf)
        for b in range((length - 16) // 4):
            db = struct.unpack_from('<I', wb, at + 20 + 4 * b)[0]
            rid, dlen = struct.unpack_from('<HH', wb, db)
            if rid != 0x00D7:
                problems.append('INDEX: no DBCELL at %d' % db)
                continue
            first_row = db - struct.unpack_from('<I', wb, db + 4)[0]
            cp = first_row + 20
            for k, off in enumerate(struct.unpack_from('<%dH' % ((dlen - 4) // 2), wb, db + 8)):
                cp += off
                rid, _, row = struct.unpack_from('<HHH', wb, first_row + 20 * k)
                cid, _, crow = struct.unpack_from('<HHH', wb, cp)
                if rid != 0x0208 or cid not in (0x00FD, 0x0204, 0x027E, 0x0203) or crow != row:
                    problems.append('DBCELL at %d: row %d does not lead to its first cell' % (db, k))
    return problems


def main():
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True, on_demand=True)
    sheets = []
    for index in range(book.nsheets):
        sheet = book.sheet_by_index(index)
        rows = []
        for r in range(sheet.nrows):
            cells = {}
            for c, cell in enumerate(sheet.row(r)):
                if cell.ctype == xlrd.XL_CELL_EMPTY or cell.ctype == xlrd.XL_CELL_BLANK:
                    continue
                if cell.ctype == xlrd.XL_CELL_NUMBER:
                    cells[c] = ["n", cell.value]
                elif cell.ctype == xlrd.XL_CELL_DATE:
                    y, m, d, _, _, _ = xlrd.xldate_as_tuple(cell.value, book.datemode)
                    cells[c] = ["d", "%04d-%02d-%02d" % (y, m, d)]
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    cells[c] = ["s", cell.value]
                else:
                    cells[c] = ["?", repr(cell.value)]
            rows.append(cells)
        sheets.append({
            "name": sheet.name,
            "nrows": sheet.nrows,
            "ncols": sheet.ncols,
            "merged": [list(m) for m in sheet.merged_cells],
            "widths": {c: info.width for c, info in sheet.colinfo_map.items()},
            "defcolwidth": sheet.defcolwidth,
            "rows": rows,
        })
        book.unload_sheet(index)
    json.dump({"sheets": sheets, "codepage": book.codepage, "problems": index_problems(sys.argv[1])},
              sys.stdout)


main()
