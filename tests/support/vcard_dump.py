#!/usr/bin/python3
"""Reads a vCard file with python3-vobject (an independent reader) and prints
each card's properties as JSON: name -> list of {value, types, group}."""
import json
import sys

import vobject


def plain(v):
    if isinstance(v, vobject.vcard.Name):
        return {"family": v.family, "given": v.given}
    if isinstance(v, vobject.vcard.Address):
        return {"box": v.box, "extended": v.extended, "street": v.street, "city": v.city,
                "region": v.region, "code": v.code, "country": v.country}
    if isinstance(v, (list, tuple)):
        return [plain(x) for x in v]
    return v


cards = []
with open(sys.argv[1], encoding="utf-8") as f:
    for card in vobject.readComponents(f.read()):
        out = {}
        for child in card.getChildren():
            types = []
            for t in child.params.get("TYPE", []):
                types += [x.upper() for x in t.split(",")]
            out.setdefault(child.name.upper(), []).append(
                {"value": plain(child.value), "types": types, "group": child.group or ""})
        cards.append(out)
print(json.dumps(cards, ensure_ascii=False))
