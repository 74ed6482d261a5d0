#!/usr/bin/env python3
"""Keeps the hub headers out of files that only want a name from them, and every
stored or exchanged name defined once.

    python3 scripts/check-includes.py [SOURCE_ROOT]
    python3 scripts/check-includes.py --self-test

Fails (exit status 1, one line per fault) when
- a file under src/ includes a hub header (HUBS below) without being listed as
  one of the files that really use the hub's class;
- any file (src/, tests/, bench/) includes a hub header and never names the
  hub's class outside comments and strings: it wanted a notification name, a
  constant or a signal's owner, which live in the small headers of each layer
  (library/librarysettings.h, editor/editornotifications.h, editor/editorsettings.h,
  documents/stylesheetchoice.h, shared/helprequest.h, ...);
- a listed file no longer includes its hub (the list is kept exact);
- the same name-like string ("ClearLTResults", "defaultFileExtensionForEntries")
  is defined as a constant in two places under src/: a notification name, a
  setting key or a drag type must have one definition, in the lowest layer that
  uses it, or the two copies can drift apart. Values that are equal by chance and
  mean different things are listed in COINCIDENCES, with the reason;
- the folders inside a layer (src/library/notes, src/library/notelist, ...) include
  each other in a circle: a folder may include only folders that never include it
  back, directly or through others, so that they can be read and changed in one
  order. The files at a layer's top (src/library/librarysettings.h) belong to
  no folder and may be included from any;
- a file under src/ reads a file some other way than through the bounded reader
  (platform/regularfile.h, and platform/window/imagefile.h for pictures): a QFile
  opened for reading by name, QFile::copy, a stream or fopen, a POSIX open for
  reading, a picture, PDF or archive loaded by name, a settings object. A note, a
  package's part, an attachment, a table, a settings or word-list file may be a FIFO
  (whose open waits for a writer for good), a device or a link to an endless file,
  and only that reader refuses them. The reads that are fine (our own resources,
  files the program itself just wrote, the system's files) are listed in
  ALLOWED_READS, each with its reason, and the list is kept exact.

Needs no build: it reads the sources only.
"""

import os
import re
import shutil
import sys
import tempfile

# Hub header -> (its class, the files under src/ that may include it). A file
# belongs here only when it uses the class itself, not a name defined beside it.
HUBS = {
    "library/windows/mainwindow.h": (
        "MainWindow",
        {
            "src/library/windows/mainwindow.cpp",
            "src/app/main.cpp",
            "src/shell/appdelegate.cpp",
        },
    ),
    "shell/appdelegate.h": (
        "AppDelegate",
        {
            "src/shell/appdelegate.cpp",
            "src/app/main.cpp",
        },
    ),
}

# Name-like values that two constants may share because they mean different
# things, with the reason.
COINCIDENCES = {
    "multimarkdown": "the MultiMarkdown program's file name (multimarkdownpanemodel.h) "
    "and the converter id stored in the settings (conversiondriver.cpp)",
}

# Reads of files that need not go through the bounded reader: (file under src/, a
# piece of the reading line, why it is fine). A line matches when it contains the
# piece; an entry that matches no read is a fault, so the list stays exact.
ALLOWED_READS = [
    # Our own files.
    ("src/platform/stringstable.cpp", "file.open(QIODevice::ReadOnly)",
     "the program's string tables, from its own resources"),
    ("src/shared/quickhelp.cpp", "file.open(QIODevice::ReadOnly)",
     "the program's quick help, from its own resources (and size-checked)"),
    ("src/library/notebooks/notebookspane.cpp", "QImage image(filePath_ + QLatin1Char('/') + name)",
     "the built-in notebook icons, from the program's own resources"),
    ("src/library/notebooks/notebookspane.cpp", "setImage(QImage(path))",
     "one of the built-in notebook icons, from the program's own resources"),
    ("src/library/notes/notefileoperations.cpp", "copy.open(QIODevice::ReadWrite)",
     "only stamps the date on the copy this program has just written"),
    ("src/library/quicknotes/quicknotesfile.cpp", "::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)",
     "the quick-notes list needs its own descriptor for the lock; it is opened without "
     "waiting, checked to be regular and read to a bound, as the bounded reader does"),
    # The system's files.
    ("src/platform/memoryallocator.cpp", "std::ifstream setting(",
     "a kernel setting under /sys"),
    ("src/platform/processusage.cpp", "::open(path.constData(), O_RDONLY | O_CLOEXEC)",
     "this process's own figures under /proc/self"),
    ("src/platform/fileflags.cpp", "O_RDONLY | O_NONBLOCK | O_CLOEXEC",
     "opened without waiting only to ask for the file's flags; nothing is read"),
    ("src/editor/spellchecker.cpp", "std::make_unique<Hunspell>(",
     "the system's dictionaries under /usr/share/hunspell"),
    # Reads of what this program wrote itself, or with checks and bounds of their own.
    ("src/documents/documentexporter.cpp", "treeFile.open(QIODevice::ReadOnly)",
     "pandoc's tree, which this export has just had written into its own work folder"),
    ("src/documents/documentexporter.cpp", "QTextDocument::loadResource(type, QUrl::fromLocalFile(file))",
     "only files of the export's own copy of the attachments, which holds regular files "
     "of a bounded size alone"),
    ("src/library/preview/previewview.cpp", "::open(QFile::encodeName(path).constData(),",
     "regularFileText opens without waiting, refuses links and non-regular files and "
     "reads to a bound"),
    ("src/library/attachments/attachmentpreviewpanel.cpp",
     "player_->setSource(QUrl::fromLocalFile(path_))",
     "the player reads the file in threads of its own, once RegularFile::open has found "
     "a regular file there"),
]

SCANNED_FOLDERS = ("src", "tests", "bench")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)

# A string constant: `constexpr char name[] = "..."`, `const char *name = "..."`,
# `const QString name = QStringLiteral("...")`, `constexpr auto name = "..."` and
# the like, also split over lines.
CONSTANT = re.compile(
    r"\b(?:constexpr|const)\s+(?:inline\s+)?"
    r"(?:char|char16_t|auto|QString|QLatin1String|QLatin1StringView|QStringView|"
    r"QByteArray|std::string_view)"
    r"(?:\s+const)?\s*\*?\s*(?:const\s+)?"
    r"(\w+)\s*(?:\[\s*\d*\s*\])?\s*=\s*"
    r"(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QByteArrayLiteral)\s*\(\s*)?"
    r'(?:u8|u)?"((?:[^"\\\n]|\\.)*)"\s*\)?\s*[;,)]'
)
NAME_LIKE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]{2,}$")


def strip_comments(text, blank_strings=False):
    """The text with comments (and, if asked, the contents of string and character
    literals) replaced by spaces; line breaks are kept, so offsets keep their line."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            # A raw string: R"delim( ... )delim"
            open_paren = text.find("(", i + 2)
            if open_paren < 0:
                out.append(c)
                i += 1
                continue
            delim = text[i + 2 : open_paren]
            end = text.find(")" + delim + '"', open_paren)
            end = n if end < 0 else end + len(delim) + 2
            body = text[i:end]
            if blank_strings:
                body = "".join(ch if ch == "\n" else " " for ch in body)
            out.append(body)
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            if blank_strings:
                out.append(c + " " * max(0, j - i - 2) + (c if j - i >= 2 else ""))
            else:
                out.append(text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def source_files(root, folders):
    for folder in folders:
        base = os.path.join(root, folder)
        for directory, subdirs, files in os.walk(base):
            subdirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(directory, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/"), path


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def check_hubs(root, hubs):
    faults = []
    included_by = {hub: set() for hub in hubs}
    for rel, path in source_files(root, SCANNED_FOLDERS):
        text = read(path)
        code = strip_comments(text)
        for hub in set(INCLUDE.findall(code)) & set(hubs):
            cls, allowed = hubs[hub]
            if rel == "src/" + hub:
                continue
            included_by[hub].add(rel)
            if rel.startswith("src/") and rel not in allowed:
                faults.append(
                    f"{rel}: includes {hub}, which only the files that use {cls} "
                    f"may include (scripts/check-includes.py lists them); take "
                    f"notification names and constants from their layer's small header"
                )
                continue
            body = INCLUDE.sub("", strip_comments(text, blank_strings=True))
            if not re.search(r"\b" + re.escape(cls) + r"\b", body):
                faults.append(
                    f"{rel}: includes {hub} but never uses {cls}; include the "
                    f"header that defines the name it needs instead"
                )
    for hub, (cls, allowed) in sorted(hubs.items()):
        for rel in sorted(allowed - included_by[hub]):
            if os.path.exists(os.path.join(root, rel)):
                faults.append(
                    f"{rel}: listed as a user of {hub} but does not include it; "
                    f"drop it from the list in scripts/check-includes.py"
                )
    return faults


def check_constants(root, coincidences):
    definitions = {}
    for rel, path in source_files(root, ("src",)):
        code = strip_comments(read(path))
        for match in CONSTANT.finditer(code):
            value = match.group(2)
            if not NAME_LIKE.match(value) or value in coincidences:
                continue
            line = code.count("\n", 0, match.start()) + 1
            definitions.setdefault(value, []).append(f"{rel}:{line} ({match.group(1)})")
    faults = []
    for value, places in sorted(definitions.items()):
        if len(places) > 1:
            faults.append(
                f'"{value}" is defined as a constant {len(places)} times: '
                + ", ".join(places)
                + "; keep one definition, in the lowest layer that uses it"
            )
    return faults


def folder_graph(root):
    """{layer: {folder: {included folder: [an example "file -> include"]}}} for the
    folders directly below each layer under src/."""
    graph = {}
    for rel, path in source_files(root, ("src",)):
        parts = rel.split("/")
        if len(parts) < 4:
            continue
        layer, folder = parts[1], parts[2]
        for include in INCLUDE.findall(strip_comments(read(path))):
            target = include.split("/")
            if len(target) < 3 or target[0] != layer or target[1] == folder:
                continue
            edges = graph.setdefault(layer, {}).setdefault(folder, {})
            edges.setdefault(target[1], []).append(f"{rel} -> {include}")
    return graph


def check_folder_cycles(root):
    """One fault per circle of folders inside a layer, naming one include per step."""
    faults = []
    for layer, edges in sorted(folder_graph(root).items()):
        # Tarjan's strongly connected components: a component of more than one
        # folder is a circle.
        index, low, stack, on_stack, components = {}, {}, [], set(), []

        def visit(node):
            index[node] = low[node] = len(index)
            stack.append(node)
            on_stack.add(node)
            for nxt in sorted(edges.get(node, {})):
                if nxt not in index:
                    visit(nxt)
                    low[node] = min(low[node], low[nxt])
                elif nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    components.append(sorted(component))

        for node in sorted(edges):
            if node not in index:
                visit(node)
        for component in components:
            steps = [
                f"{a} -> {b} ({edges[a][b][0]})"
                for a in component
                for b in sorted(edges.get(a, {}))
                if b in component
            ]
            faults.append(
                f"src/{layer}: the folders {', '.join(component)} include each other in a "
                f"circle: " + "; ".join(steps) + "; move the file that closes the circle "
                f"so that the folders include each other one way only"
            )
    return faults


def call_arguments(code, open_paren):
    """The text between the parenthesis at `open_paren` and its partner."""
    depth = 0
    for i in range(open_paren, len(code)):
        if code[i] == "(":
            depth += 1
        elif code[i] == ")":
            depth -= 1
            if depth == 0:
                return code[open_paren + 1 : i]
    return code[open_paren + 1 :]


def top_level_commas(arguments):
    depth = 0
    count = 0
    for c in arguments:
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            count += 1
    return count


# The bounded reader itself: the one place that opens files for reading as it likes.
READER_FILES = {"src/platform/regularfile.cpp"}
QFILE_DECLARED = re.compile(r"\bQFile\s*\*?\s*(\w+)\s*[({;=]|\b(\w+)\s*=\s*new\s+QFile\b")
POSIX_OPEN = re.compile(r"(?<![\w.>])::open(?:at)?(?:64)?\s*\(")
PICTURE = re.compile(r"\bQ(?:Image|Pixmap)\s*(?:\w+\s*)?\(")
IMAGE_READER = re.compile(r"\bQImageReader\s*(?:\w+\s*)?\(\s*(?!\)|&)")
LOAD_BY_NAME = re.compile(r"(?:\.|->)\s*load\s*\(\s*(?!\)|std::memory_order)")
OTHER_READS = [
    (re.compile(r"\bQFile::copy\s*\("), "copies (reads) a file by name"),
    (re.compile(r"\bstd::(?:i|)fstream\b"), "reads a file through a stream"),
    (re.compile(r"\b(?:fopen|freopen)\s*\("), "opens a file with fopen"),
    (re.compile(r"\barchive_read_open_filename\s*\("), "opens an archive by name"),
    (re.compile(r"\bQSettings\b\s*(?:\w+\s*)?[({]"), "reads a settings file by name"),
    (re.compile(r"\bHunspell>\s*\(|\bnew\s+Hunspell\b"), "loads dictionaries by name"),
    (re.compile(r"\bloadResource\s*\([^;]*fromLocalFile"), "loads a file into a document"),
    (re.compile(r"\bsetSource\s*\(\s*QUrl::fromLocalFile"), "plays a file by name"),
]


def first_argument(arguments):
    depth = 0
    for i, c in enumerate(arguments):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            return arguments[:i]
    return arguments


def file_reads(code):
    """(offset, what) for each read of a file by name in `code` (comments and
    strings blanked). A QFile opened on a descriptor reads what that descriptor's own
    open (checked here too) opened; a program handed RegularFile::pathOfOpened reads
    the file the bounded reader checked."""
    found = []
    names = {a or b for a, b in QFILE_DECLARED.findall(code)}
    for name in sorted(names):
        for match in re.finditer(r"\b" + re.escape(name) + r"\s*(?:\.|->)\s*open\s*\(", code):
            arguments = call_arguments(code, match.end() - 1)
            if re.search(r"Read(?:Only|Write)\b", first_argument(arguments)):
                found.append((match.start(), "opens a QFile for reading by name"))
    for match in POSIX_OPEN.finditer(code):
        arguments = call_arguments(code, match.end() - 1)
        if re.search(r"\bO_(?:RDONLY|RDWR)\b", arguments) and "O_DIRECTORY" not in arguments:
            found.append((match.start(), "opens a file for reading"))
    for match in PICTURE.finditer(code):
        arguments = call_arguments(code, match.end() - 1).strip()
        if arguments and top_level_commas(arguments) == 0 and not re.search(
            r"size\b|^\d|^const\b|^\w+\s*&", arguments, re.I
        ):
            found.append((match.start(), "loads a picture by name"))
    for match in IMAGE_READER.finditer(code):
        found.append((match.start(), "decodes a picture by name"))
    if re.search(r"\bQ(?:PdfDocument|Image|Pixmap)\b", code):
        for match in LOAD_BY_NAME.finditer(code):
            found.append((match.start(), "loads a picture or document by name"))
    for pattern, what in OTHER_READS:
        for match in pattern.finditer(code):
            found.append((match.start(), what))
    checked = []
    for offset, what in sorted(set(found)):
        paren = code.find("(", offset)
        if paren >= 0 and "RegularFile::pathOfOpened" in call_arguments(code, paren):
            continue
        checked.append((offset, what))
    return checked


def check_reads(root, allowed, listing=None):
    faults = []
    used = set()
    for rel, path in source_files(root, ("src",)):
        if rel in READER_FILES:
            continue
        text = read(path)
        code = strip_comments(text, blank_strings=True)
        lines = text.split("\n")
        for offset, what in file_reads(code):
            number = code.count("\n", 0, offset) + 1
            line = lines[number - 1].strip()
            # A call may begin on the line before the one that holds its name.
            context = line if number < 2 else lines[number - 2].strip() + " " + line
            match = next(
                (i for i, (file, piece, _) in enumerate(allowed)
                 if file == rel and (piece in line or piece in context)),
                None,
            )
            if listing is not None:
                listing.append(f"{rel}:{number}: {what}: {line}"
                               + (f"  [allowed: {allowed[match][2]}]" if match is not None else ""))
            if match is not None:
                used.add(match)
                continue
            faults.append(
                f"{rel}:{number}: {what} ({line}); read it through platform/regularfile.h "
                f"(or platform/window/imagefile.h), or list it with its reason in "
                f"ALLOWED_READS of scripts/check-includes.py"
            )
    for i, (file, piece, _) in enumerate(allowed):
        if i not in used:
            faults.append(
                f"{file}: ALLOWED_READS lists a read of \"{piece}\" that is not there any "
                f"more; drop it from the list in scripts/check-includes.py"
            )
    return faults


def check(root, hubs=HUBS, coincidences=COINCIDENCES, allowed_reads=ALLOWED_READS):
    return (
        check_hubs(root, hubs)
        + check_constants(root, coincidences)
        + check_folder_cycles(root)
        + check_reads(root, allowed_reads)
    )


def self_test():
    """Runs the checks on small made-up trees: each fault is found, a clean tree passes."""

    def tree(folder, files):
        for rel, text in files.items():
            path = os.path.join(folder, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return folder

    hubs = {
        "library/windows/mainwindow.h": ("MainWindow", {"src/library/windows/mainwindow.cpp", "src/app/main.cpp"}),
        "shell/appdelegate.h": ("AppDelegate", {"src/shell/appdelegate.cpp", "src/app/main.cpp"}),
    }
    coincidences = {"multimarkdown": "a program's name and a converter id"}
    hub = "#pragma once\nclass MainWindow {};\n"
    delegate = "#pragma once\nclass AppDelegate {};\n"
    clean = {
        "src/library/windows/mainwindow.h": hub,
        "src/library/windows/mainwindow.cpp": '#include "library/windows/mainwindow.h"\nMainWindow w;\n',
        "src/shell/appdelegate.h": delegate,
        "src/shell/appdelegate.cpp": '#include "shell/appdelegate.h"\nAppDelegate d;\n',
        "src/app/main.cpp": '#include "library/windows/mainwindow.h"\n#include "shell/appdelegate.h"\n'
        "MainWindow w; AppDelegate d;\n",
        "src/library/librarynotifications.h": 'inline constexpr char Saved[] = "Saved";\n',
        "src/library/poster.cpp": '#include "library/librarynotifications.h"\n'
        '// "Saved" is posted here; constexpr char Saved[] = "Saved"; in a comment is no definition\n'
        'const char *text = "constexpr char Saved[] = \\"Saved\\";";\n',
        "tests/library/window_test.cpp": '#include "library/windows/mainwindow.h"\nMainWindow *w;\n',
    }
    cases = [
        ("a clean tree", {}, []),
        (
            "a library file including the window for a name",
            {"src/library/poster.cpp": '#include "library/windows/mainwindow.h"\nconst char *n = Saved;\n'},
            ["src/library/poster.cpp: includes library/windows/mainwindow.h, which only"],
        ),
        (
            "a test including the delegate for a name",
            {"tests/shell/hotkey_test.cpp": '#include "shell/appdelegate.h"\n'
             '// AppDelegate answers it\nauto n = "AppDelegate";\n'},
            ["tests/shell/hotkey_test.cpp: includes shell/appdelegate.h but never uses AppDelegate"],
        ),
        (
            "a listed file that dropped its include",
            {"src/app/main.cpp": '#include "shell/appdelegate.h"\nAppDelegate d;\n'},
            ["src/app/main.cpp: listed as a user of library/windows/mainwindow.h"],
        ),
        (
            "a name defined twice, once over two lines",
            {"src/shell/prefs.h": "struct P {\n    static constexpr char Saved[] =\n        \"Saved\";\n};\n"},
            ['"Saved" is defined as a constant 2 times: src/library/librarynotifications.h:1 (Saved), '
             "src/shell/prefs.h:2 (Saved)"],
        ),
        (
            "a setting key defined twice as a QString",
            {
                "src/documents/a.cpp": 'const QString key = QStringLiteral("defaultKey");\n',
                "src/library/b.cpp": 'static const QString other = QStringLiteral("defaultKey");\n',
            },
            ['"defaultKey" is defined as a constant 2 times'],
        ),
        (
            "a known coincidence",
            {
                "src/markup/a.h": 'inline constexpr char programName[] = "multimarkdown";\n',
                "src/markup/b.cpp": 'constexpr char multimarkdownId[] = "multimarkdown";\n',
            },
            [],
        ),
        (
            "two folders of a layer that include each other",
            {
                "src/library/notes/note.h": "#pragma once\n",
                "src/library/notes/session.cpp": '#include "library/notelist/model.h"\n',
                "src/library/notelist/model.h": "#pragma once\n",
                "src/library/notelist/model.cpp": '#include "library/notes/note.h"\n',
            },
            ["src/library: the folders notelist, notes include each other in a circle: "
             "notelist -> notes (src/library/notelist/model.cpp -> library/notes/note.h); "
             "notes -> notelist (src/library/notes/session.cpp -> library/notelist/model.h)"],
        ),
        (
            "a circle through three folders, and one only named in a comment",
            {
                "src/library/a/a.h": '#include "library/b/b.h"\n',
                "src/library/b/b.h": '#include "library/c/c.h"\n',
                "src/library/c/c.h": '// not #include "library/b/b.h"\n#include "library/a/a.h"\n',
            },
            ["src/library: the folders a, b, c include each other in a circle"],
        ),
        (
            "folders in one order, and the layer's top included from both ways",
            {
                "src/library/notelist/model.h": '#include "library/librarynotifications.h"\n',
                "src/library/notes/session.cpp": '#include "library/notelist/model.h"\n',
                "src/library/libraryhelpers.h": '#include "library/notes/session.h"\n',
                "src/editor/lines/a.h": '#include "library/notes/x.h"\n',
            },
            [],
        ),
    ]
    allowed_reads = [
        ("src/platform/strings.cpp", "table.open(QIODevice::ReadOnly)", "our own resources"),
    ]
    clean["src/platform/strings.cpp"] = (
        "QString tables(const QString &path)\n{\n    QFile table(path);\n"
        "    if (!table.open(QIODevice::ReadOnly))\n        return {};\n"
        "    return QString::fromUtf8(table.readAll());\n}\n"
    )
    clean["src/library/notes/reader.cpp"] = (
        '#include "platform/regularfile.h"\n'
        "QByteArray note(const QString &path)\n{\n"
        "    // not QFile file(path); file.open(QIODevice::ReadOnly) any more\n"
        '    const char *hint = "QFile f(p); f.open(QIODevice::ReadOnly)";\n'
        "    QFile out(path + \".copy\");\n    out.open(QIODevice::WriteOnly);\n"
        "    QFile in;\n    in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);\n"
        "    QPixmap blank(size);\n    QImage canvas(16, 24);\n"
        "    document.load(RegularFile::pathOfOpened(fd));\n"
        "    const int folder = ::open(name, O_RDONLY | O_DIRECTORY);\n"
        "    return RegularFile::readWhole(path).bytes;\n}\n"
    )
    cases += [
        (
            "a note read with a QFile by name, over two lines",
            {"src/documents/export.cpp": "QString text(const QString &path)\n{\n"
             "    QFile file(path);\n    if (!file.open(\n            QIODevice::ReadOnly))\n"
             "        return {};\n    return file.readAll();\n}\n"},
            ["src/documents/export.cpp:4: opens a QFile for reading by name"],
        ),
        (
            "reads by POSIX open, stream, copy, picture, reader and archive",
            {"src/library/notebooks/icon.cpp":
             "int a = ::open(path, O_RDONLY | O_CLOEXEC);\n"
             "std::ifstream in(path);\n"
             "QFile::copy(from, to);\n"
             "QImage icon(folder + name);\n"
             "QImageReader reader(path);\n"
             "pdf->load(path);\n"
             "archive_read_open_filename(a, name, 1 << 16);\n"},
            ["src/library/notebooks/icon.cpp:1: opens a file for reading",
             "src/library/notebooks/icon.cpp:2: reads a file through a stream",
             "src/library/notebooks/icon.cpp:3: copies (reads) a file by name",
             "src/library/notebooks/icon.cpp:4: loads a picture by name",
             "src/library/notebooks/icon.cpp:5: decodes a picture by name",
             "src/library/notebooks/icon.cpp:6: loads a picture or document by name",
             "src/library/notebooks/icon.cpp:7: opens an archive by name"],
        ),
        (
            "an allowed read that went",
            {"src/platform/strings.cpp": '#include "platform/regularfile.h"\n'},
            ['src/platform/strings.cpp: ALLOWED_READS lists a read of "table.open('],
        ),
        (
            "the allowed piece in another file allows nothing there",
            {"src/shell/tray.cpp": "QFile table(p);\nbool ok = table.open(QIODevice::ReadOnly);\n"},
            ["src/shell/tray.cpp:2: opens a QFile for reading by name"],
        ),
        (
            "the bounded reader itself opens as it likes",
            {"src/platform/regularfile.cpp": "int fd = ::open(name, O_RDONLY | O_NONBLOCK);\n"},
            [],
        ),
    ]
    failed = 0
    for title, changes, expected in cases:
        files = dict(clean)
        files.update(changes)
        folder = tempfile.mkdtemp(prefix="check-includes-")
        try:
            faults = check(tree(folder, files), hubs, coincidences, allowed_reads)
        finally:
            shutil.rmtree(folder)
        missing = [e for e in expected if not any(f.startswith(e) for f in faults)]
        if missing or len(faults) != len(expected):
            failed += 1
            print(f"self-test '{title}': expected {expected}, got {faults}")
    print("self-test: " + ("failed" if failed else f"{len(cases)} cases passed"))
    return 1 if failed else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    if len(argv) > 1 and argv[1] == "--list-reads":
        # Every read of a file by name that the check sees, with the reason of the
        # allowed ones.
        root = argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(__file__), "..")
        listing = []
        check_reads(os.path.abspath(root), ALLOWED_READS, listing)
        print("\n".join(listing))
        return 0
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-includes: {len(faults)} fault(s)")
        return 1
    print("check-includes: hub headers, constants and folders are in order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
