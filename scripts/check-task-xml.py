#!/usr/bin/env python3
"""Checks the form of the Task Scheduler definition of kalvoran-check.

  scripts/check-task-xml.py TASK.xml SERVICE [PROGRAM]

TASK.xml must be what schtasks /Create /XML reads (UTF-16 with a byte-order
mark, well-formed, in Task Scheduler's namespace), run the installed
kalvoran-check (PROGRAM, default the one in C:\\Program Files\\Kalvoran;
an installed copy names the folder it went into) every five minutes,
indefinitely, as an account that needs no stored password, into
windows_exporter's textfile folder, with the same options and defaults as
SERVICE's ExecStart (the Linux systemd unit).
Prints what it checked; exits 1 with the reason at the first fault.
"""
import re
import shlex
import sys
import xml.etree.ElementTree as ET

NS = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}
PROGRAM = r"C:\Program Files\Kalvoran\kalvoran-check.exe"
TEXTFILE = r"C:\Program Files\windows_exporter\textfile_inputs\kalvoran.prom"
# LocalSystem, LocalService, NetworkService: accounts without a password.
PASSWORDLESS_SIDS = {"S-1-5-18", "S-1-5-19", "S-1-5-20"}


def fail(reason):
    print(f"check-task-xml: {reason}", file=sys.stderr)
    sys.exit(1)


def windows_words(text):
    """Splits a command line as Windows programs do where no backslash
    stands before a quote: blanks separate, double quotes group."""
    lexer = shlex.shlex(text, posix=True)
    lexer.whitespace_split = True
    lexer.escape = ""
    lexer.quotes = '"'
    lexer.commenters = ""
    return list(lexer)


def service_command(service):
    """ExecStart's options with the defaults of its Environment= lines
    put in for ${...}."""
    text = open(service, encoding="utf-8").read()
    defaults = dict(re.findall(r"^Environment=(\w+)=(.*)$", text, re.M))
    exec_start = re.search(r"^ExecStart=\S+ (.*)$", text, re.M).group(1)
    words = []
    for word in exec_start.split():
        name = re.fullmatch(r"\$\{(\w+)\}", word)
        words.append(defaults[name.group(1)] if name else word)
    return words


def one(root, path):
    found = root.findall(path, NS)
    if len(found) != 1:
        fail(f"{path}: {len(found)} elements, wanted one")
    return found[0]


def check_encoding(raw):
    if not raw.startswith(b"\xff\xfe"):
        fail("not UTF-16 little-endian with a byte-order mark, which schtasks /XML expects")
    text = raw[2:].decode("utf-16-le")
    if not text.startswith('<?xml version="1.0" encoding="UTF-16"?>'):
        fail("the XML declaration does not say UTF-16")
    if re.search(r"(?<!\r)\n", text):
        fail("a line ends without CR LF")


def check_schedule(root):
    triggers = one(root, "t:Triggers")
    intervals = [r.findtext("t:Interval", namespaces=NS) for r in triggers.iter(f"{{{NS['t']}}}Repetition")]
    if intervals != ["PT5M"]:
        fail(f"repetition intervals {intervals}, wanted one of PT5M")
    repetition = next(triggers.iter(f"{{{NS['t']}}}Repetition"))
    if repetition.find("t:Duration", NS) is not None:
        fail("the repetition has a Duration: it would stop")
    if one(root, "t:Settings/t:MultipleInstancesPolicy").text != "IgnoreNew":
        fail("a slow run would be joined by another on the same ports")
    if one(root, "t:Settings/t:StartWhenAvailable").text != "true":
        fail("a run missed while the PC was off would not start")
    print("every five minutes (PT5M, no end), one run at a time, missed runs started when possible")


def check_principal(root):
    principal = one(root, "t:Principals/t:Principal")
    logon = principal.findtext("t:LogonType", namespaces=NS)
    user = principal.findtext("t:UserId", namespaces=NS)
    if logon in ("Password", "InteractiveToken", "InteractiveTokenOrPassword"):
        fail(f"LogonType {logon}: needs a stored password or a logged-on user")
    if user not in PASSWORDLESS_SIDS and logon not in ("S4U", "ServiceAccount"):
        fail(f"UserId {user}: not a service account that runs without anyone logged on")
    context = one(root, "t:Actions").get("Context")
    if context != principal.get("id"):
        fail(f"the actions run in context {context}, not the principal {principal.get('id')}")
    print(f"runs as {user} whether or not a user is logged on, no stored password")


def check_action(root, service, program):
    command = one(root, "t:Actions/t:Exec/t:Command").text
    if windows_words(command) != [program]:
        fail(f"Command {command}: wanted the installed {program}")
    arguments = windows_words(one(root, "t:Actions/t:Exec/t:Arguments").text)
    wanted = service_command(service)
    output = arguments.index("--output") + 1 if "--output" in arguments else None
    if output is None or arguments[output] != TEXTFILE:
        fail(f"--output does not name {TEXTFILE}")
    linux_output = wanted.index("--output") + 1
    if arguments[:output] + arguments[output + 1 :] != wanted[:linux_output] + wanted[linux_output + 1 :]:
        fail(f"arguments {arguments} differ from the systemd unit's {wanted} but for --output")
    if not one(root, "t:Actions/t:Exec/t:WorkingDirectory").text:
        fail("no working folder for the debug logs")
    print(f"runs {program} {' '.join(arguments)}")


def main():
    if len(sys.argv) not in (3, 4):
        fail("usage: check-task-xml.py TASK.xml SERVICE [PROGRAM]")
    raw = open(sys.argv[1], "rb").read()
    check_encoding(raw)
    try:
        root = ET.fromstring(raw)
    except ET.ParseError as error:
        fail(f"does not parse: {error}")
    if root.tag != f"{{{NS['t']}}}Task":
        fail(f"root element {root.tag}, wanted Task in {NS['t']}")
    check_schedule(root)
    check_principal(root)
    check_action(root, sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else PROGRAM)
    print(f"{sys.argv[1]}: UTF-16, well-formed, the form schtasks /Create /XML takes")


main()
