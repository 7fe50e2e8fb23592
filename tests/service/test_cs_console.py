#!/usr/bin/env python3
"""The operator console takes every form its help writes: each usage line of its docstring, with
its placeholders filled in, parses to what the line means."""

import contextlib
import importlib.machinery
import importlib.util
import io
import os
import re
import sys
import unittest

CONSOLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "cs_console")


def load_console():
    loader = importlib.machinery.SourceFileLoader("cs_console", CONSOLE)
    module_spec = importlib.util.spec_from_loader("cs_console", loader)
    module = importlib.util.module_from_spec(module_spec)
    loader.exec_module(module)
    return module


console = load_console()

# What each placeholder of the usage lines stands for here.
FILLED = {
    "PHONE": "13800000000",
    "TITLE": "账单提醒",
    "TEXT": "您好，已收到",
    "FILE": "/tmp/media.bin",
    "URL": "https://example.invalid/a",
    "TYPE": "ledger",
    "JSON": '{"id": 7}',
    "N": "12",
}

# Every usage line of the help (brackets of optional parts dropped, repeats written once), the
# arguments it stands for, and what the parse must hold.
CASES = [
    ("notify PHONE --title TITLE --content TEXT --image FILE --video FILE --link URL TEXT "
     "--biz-type TYPE --biz-target JSON",
     {"command": "notify", "phone": FILLED["PHONE"], "title": FILLED["TITLE"], "content": FILLED["TEXT"],
      "image": [FILLED["FILE"]], "video": [FILLED["FILE"]], "link": [[FILLED["URL"], FILLED["TEXT"]]],
      "biz_type": FILLED["TYPE"], "biz_target": FILLED["JSON"]}),
    ("notify PHONE --title TITLE --content TEXT",
     {"command": "notify", "phone": FILLED["PHONE"], "image": None, "video": None, "link": None}),
    ("list", {"command": "list"}),
    ("show PHONE", {"command": "show", "phone": FILLED["PHONE"]}),
    ("reply PHONE TEXT", {"command": "reply", "phone": FILLED["PHONE"], "text": FILLED["TEXT"], "image": None}),
    ("reply PHONE --image FILE TEXT",
     {"command": "reply", "phone": FILLED["PHONE"], "image": FILLED["FILE"], "text": FILLED["TEXT"]}),
    ("reply PHONE --image FILE", {"command": "reply", "image": FILLED["FILE"], "text": None}),
    ("reply PHONE TEXT --image FILE", {"command": "reply", "image": FILLED["FILE"], "text": FILLED["TEXT"]}),
    ("reply PHONE --voice FILE --duration N",
     {"command": "reply", "voice": FILLED["FILE"], "duration": 12, "text": None}),
    ("reply PHONE --video FILE", {"command": "reply", "video": FILLED["FILE"], "text": None}),
]


def argv_of(line):
    """The arguments of a usage line: its words with placeholders filled in (a filled value stays
    one argument even with spaces inside)."""
    return [FILLED.get(word, word) for word in line.split()]


def usage_lines():
    """The usage lines of the console's help, continuation lines joined, optional parts unbracketed
    and "..." repeats dropped."""
    lines = []
    for raw in console.__doc__.splitlines():
        text = raw.strip()
        if text.startswith("scripts/cs_console "):
            lines.append(text[len("scripts/cs_console "):])
        elif lines and text.startswith("[") and raw.startswith("      "):
            lines[-1] += " " + text
    return [" ".join(re.sub(r"[\[\]]|\.\.\.", " ", line).split()) for line in lines]


class CsConsoleArguments(unittest.TestCase):
    def test_every_usage_line_parses_to_what_it_means(self):
        for line, expected in CASES:
            with self.subTest(line=line):
                args = console.parse_arguments(argv_of(line))
                for key, value in expected.items():
                    self.assertEqual(getattr(args, key), value, key)

    def test_the_cases_cover_every_usage_line_of_the_help(self):
        covered = {line for line, _ in CASES}
        for line in usage_lines():
            with self.subTest(line=line):
                self.assertIn(line, covered)

    def test_what_the_help_does_not_write_is_still_refused(self):
        for line in ["reply PHONE TEXT TEXT", "reply PHONE --image FILE TEXT TEXT", "show PHONE TEXT",
                     "reply PHONE --image FILE --voice FILE", "list --title TITLE"]:
            with self.subTest(line=line):
                with contextlib.redirect_stderr(io.StringIO()), self.assertRaises(SystemExit):
                    console.parse_arguments(argv_of(line))


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
