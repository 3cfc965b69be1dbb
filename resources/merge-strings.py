#!/usr/bin/env python3
"""Merges the per-area string tables strings/<lang>/<area>.json into one table per language, <out>/<lang>.json.

Each area owns its keys: a key defined by two areas, a value that is not a text, or a file that is not a JSON object
stops the build with the file and key named.
"""
import json
import pathlib
import sys


def strict_object(pairs):
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise ValueError(f"key '{key}' appears twice")
        seen[key] = value
    return seen


def merge(language_dir: pathlib.Path) -> dict:
    merged, owners = {}, {}
    for part in sorted(language_dir.glob("*.json")):
        try:
            table = json.loads(part.read_text(encoding="utf-8"), object_pairs_hook=strict_object)
        except ValueError as error:
            sys.exit(f"{part}: {error}")
        if not isinstance(table, dict):
            sys.exit(f"{part}: not a JSON object")
        for key, value in table.items():
            if not isinstance(value, str):
                sys.exit(f"{part}: the value of '{key}' is not a text")
            if key in owners:
                sys.exit(f"{part}: key '{key}' is already defined in {owners[key].name}")
            owners[key] = part
            merged[key] = value
    return merged


def main() -> None:
    source, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    output.mkdir(parents=True, exist_ok=True)
    for language_dir in sorted(p for p in source.iterdir() if p.is_dir()):
        target = output / f"{language_dir.name}.json"
        text = json.dumps(merge(language_dir), ensure_ascii=False, indent=1, sort_keys=True) + "\n"
        if not target.exists() or target.read_text(encoding="utf-8") != text:
            temporary = target.with_suffix(".json.tmp")
            temporary.write_text(text, encoding="utf-8")
            temporary.replace(target)


if __name__ == "__main__":
    main()
