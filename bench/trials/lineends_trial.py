#!/usr/bin/env python3
"""lorewick-convert gives the same HTML for a note whatever its line ends: every
Markdown document Debian installs under /usr/share/doc (the Node.js pages aside,
plain and compressed), in all seven languages, with LF, CR LF and CR line ends.

The Markdown languages, BBCode and Zephyl convert each document as it is written;
Textile and Wikitext convert it as pandoc writes it in those languages (skipped,
saying so, without pandoc). The Markdown languages write each character of an
e-mail address as itself or as a decimal or hexadecimal reference, drawn at random
in every run: outputs are compared with every numeric character reference read as
its character. Prints the count of equal and different outputs, and each
difference's document and language.

    bench/trials/lineends_trial.py [--convert build/bin/lorewick-convert] [--jobs 1]
"""

import argparse
import concurrent.futures
import gzip
import os
import re
import shutil
import subprocess
import sys

LANGUAGES = ["markdown", "markdownextra", "multimarkdown", "textile", "wikitext", "bbcode",
             "zephyl"]
# The languages pandoc writes the document in first.
PANDOC_WRITERS = {"textile": "textile", "wikitext": "mediawiki"}


def documents():
    found = []
    for folder, _, files in os.walk("/usr/share/doc"):
        if folder.startswith("/usr/share/doc/nodejs"):
            continue
        for name in files:
            if name.endswith(".md") or name.endswith(".md.gz"):
                found.append(os.path.join(folder, name))
    return sorted(found)


def read(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as file:
        return file.read()


def with_line_ends(note, ending):
    # The note with every line end of whatever kind as `ending`.
    lines = note.replace(b"\r\n", b"\n").replace(b"\r", b"\n")
    return lines.replace(b"\n", ending)


NUMERIC_REFERENCE = re.compile(rb"&#(?:[xX]([0-9a-fA-F]+)|([0-9]+));")


def without_drawn_references(html):
    # Every numeric character reference as its character (UTF-8).
    return NUMERIC_REFERENCE.sub(
        lambda m: chr(int(m.group(1), 16) if m.group(1) else int(m.group(2))).encode(),
        html)


def convert(program, language, note):
    done = subprocess.run([program, language], input=note, capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def note_in(language, markdown):
    writer = PANDOC_WRITERS.get(language)
    if writer is None:
        return markdown
    done = subprocess.run(["pandoc", "-f", "gfm", "-t", writer], input=markdown,
                          capture_output=True, timeout=300)
    return done.stdout if done.returncode == 0 else None


def check(program, path, language):
    note = note_in(language, with_line_ends(read(path), b"\n"))
    if note is None:
        return path, language, "no note (pandoc failed)"
    outputs = {name: convert(program, language, with_line_ends(note, ending))
               for name, ending in (("LF", b"\n"), ("CR LF", b"\r\n"), ("CR", b"\r"))}
    failed = [name for name, (status, _, _) in outputs.items() if status != 0]
    if failed:
        return path, language, "failed with " + ", ".join(failed) + ": " + \
            outputs[failed[0]][2].decode(errors="replace").strip()
    lf = without_drawn_references(outputs["LF"][1])
    differing = [name for name in ("CR LF", "CR")
                 if without_drawn_references(outputs[name][1]) != lf]
    if differing:
        return path, language, "differs with " + ", ".join(differing)
    return path, language, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--convert", default="build/bin/lorewick-convert")
    parser.add_argument("--jobs", type=int, default=1)
    options = parser.parse_args()
    languages = [language for language in LANGUAGES
                 if language not in PANDOC_WRITERS or shutil.which("pandoc")]
    for skipped in sorted(set(LANGUAGES) - set(languages)):
        print(f"{skipped}: skipped, no pandoc to write the documents in it")
    paths = documents()
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        results = list(pool.map(lambda job: check(options.convert, *job),
                                [(path, language) for language in languages
                                 for path in paths]))
    problems = [result for result in results if result[2] is not None]
    for path, language, problem in problems:
        print(f"{language}\t{path}\t{problem}")
    print(f"{len(paths)} documents, {len(languages)} languages: "
          f"{len(results) - len(problems)} equal with LF, CR LF and CR, "
          f"{len(problems)} not")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
