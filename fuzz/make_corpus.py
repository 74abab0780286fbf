#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (corpus/run, corpus/layer) beside this file.

Each seed is one small case in the input format its target describes at its top.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# run_fuzzer: the call kinds in System's order, the errno table's first entries, the names.
OPEN, READ, WRITE, SEEK, TRUNCATE, CLOSE, STAT, FILE_STAT, UNLINK, LIST = range(10)
EIO, ENOSPC, EACCES, EMFILE, ENOENT = range(5)
RUN_EINTR = 23  # run_fuzzer's errno table: a signal arrives during the call
LAYER_EINTR = 14  # layer_fuzzer's errno table
A, B, SUB_C, A_UPPER, OUT, SUB_D, X, SPILL = range(8)
FILE, READ_ONLY, DIRECTORY, SYMLINK, HARDLINK, NULL_DEVICE, LARGE = range(7)

A_BI = b"DECLARE SUB Draw ()\r\nDIM SHARED x AS INTEGER\r\n' a remark\r\nCONST MAX = 10\r\n"
B_BI = b"TYPE Point\r\n  x AS INTEGER\r\nEND TYPE\r\nCOMMON SHARED p AS Point\r\nDEFINT A-Z\r\n"


def header(fault, last, high=0):
    """The four header bytes both targets begin with: the fault (call, nth, errno), then `last`;
    `high` goes into the free bits 5 to 7 of the errno byte."""
    call, nth, error = fault if fault else (0, 1, 0)
    return bytes([0x80 | call if fault else 0, nth - 1, error | high, last])


# run_fuzzer's option bits of header byte 3 beyond the first two.
MODERN, ATOMIC, CHECK, LIST, DEPFILE = 0x08, 0x10, 0x20, 0x30, 0x40
# run_fuzzer's --procedures, in header byte 2: p.bi, a.bi, x, MERGING.OK.
PROC_P, PROC_A, PROC_X, PROC_SPILL = 0x20, 0x60, 0xA0, 0xE0


def run_seed(control, sections=(), fault=None, no_control=False, line_feed=False, options=0,
             procedures=0):
    data = header(fault, (1 if no_control else 0) | (2 if line_feed else 0) | options,
                  procedures) + control
    for kind, name, content in sections:
        data += b"\n#>" + bytes([kind << 4 | name]) + content
    return data


def control(output, *includes):
    text = b"outf=" + output + b"\r\n"
    for include in includes:
        text += b"file=" + include + b"\r\n"
    return text


AB = [(FILE, A, A_BI), (FILE, B, B_BI)]


def lines(*text):
    return b"".join(line + b"\r\n" for line in text)


# Units of today's BASIC for the seeds of --modern.
MODERN_LINES = lines(b"SUB P (x)", b"  IF x THEN", b"  End If: End Sub", b"SUB Q: q = 1: END SUB",
                     b"FUNCTION\tF&", b"END\tFUNCTION", b"x = 1 ' see _", b"CONST A = 1",
                     b"y = 2 + _ ' more", b"  3", b"$INCLUDE:'b.bi'", b"DEFINE B AS LONG")
MODERN_COMMENTS = (lines(b"' Draws.", b"SUB Draw", b"END SUB", b"REM the counter", b"DIM n", b"",
                         b"' header", b"", b"' fast", b"$CHECKING:OFF", b"SUB F", b"END SUB",
                         b"CONST K = 1", b"$CHECKING:ON") +
                   lines(*[b"' a long block, line %d of it" % i for i in range(24)]) +
                   lines(b"TYPE T", b"  a AS LONG", b"END TYPE"))
MODERN_REGIONS = lines(b"$IF FAST THEN", b"$CHECKING:OFF", b"SUB B", b"END SUB", b"$ELSE", b"SUB B",
                       b"END SUB", b"$END IF", b"$IF W THEN", b"SUB P (a)", b"$ELSEIF L THEN",
                       b"SUB P (b)", b"$ELSE", b"SUB P (c)", b"$END IF", b"  x = 1", b"END SUB",
                       b"$CHECKING:OFF", b"CONST C = 1", b"", b"SUB S", b"END SUB", b"DIM d",
                       b"$IF X THEN", b"$INCLUDEONCE", b"$END IF")
MODERN_GUARDED = lines(b"$IF C_BI = UNDEFINED THEN", b"$LET C_BI = 1", b"$CHECKING:OFF",
                       b"CONST G = 1", b"SUB G", b"END SUB", b"$END IF")
MODERN_PAIR = lines(b"$INCLUDEONCE", b"' draws", b"SUB Draw", b"END SUB", b"CONST A = 1", b"DIM a",
                    b"$CHECKING:OFF", b"CONST F = 1", b"SUB Fast", b"END SUB", b"$CHECKING:ON",
                    b"FUNCTION F%: F = 1: END FUNCTION", b"$INCLUDE:'b.bi'")
MODERN_NAMES = lines(b"SUB Init", b"  $LET HAVE = 1", b"END SUB", b"$IF HAVE THEN",
                     b"DECLARE LIBRARY", b"END DECLARE", b"$END IF", b"$IF DEBUG AND HAVE THEN",
                     b"DIM log", b"$END IF", b"$LET DEBUG = 1", b"TYPE T", b"$IF DEBUG THEN",
                     b"  a AS LONG", b"$END IF", b"END TYPE")
RUN = {
    "merge": run_seed(control(b"out.bi", b"a.bi", b"b.bi"), AB),
    "missing_include": run_seed(control(b"out.bi", b"a.bi", b"missing.bi"), AB),
    "output_is_control": run_seed(control(b"incJoin.dat", b"a.bi"), AB),
    "output_is_include": run_seed(control(b"./a.bi", b"a.bi", b"b.bi"), AB),
    "stale_spill": run_seed(control(b"out.bi", b"a.bi"), AB + [(FILE, SPILL, b"stale\r\n")]),
    "hard_link_output": run_seed(control(b"out.bi", b"b.bi", b"a.bi"),
                                 AB + [(HARDLINK, OUT, bytes([A]))]),
    "symlink_include": run_seed(control(b"sub\\d.bi", b"x", b"sub/c.bi"),
                                AB + [(SYMLINK, X, b"a.bi"), (READ_ONLY, SUB_C, B_BI)]),
    "read_only_output": run_seed(control(b"out.bi", b"a.bi"), AB + [(READ_ONLY, OUT, b"old\r\n")]),
    "empty_control": run_seed(b"", AB),
    "no_control": run_seed(b"", AB, no_control=True),
    "odd_bytes": run_seed(control(b"out.bi", b"a.bi", b"A.BI"),
                          [(FILE, A, b"x\nDECLARE\x00 y\r\r\n\x1arest"),
                           (FILE, A_UPPER, b"TYPE T\r\n  f AS LONG\r\n")]),
    "console_output": run_seed(control(b"CONS:", b"a.bi"), AB),
    "write_fails": run_seed(control(b"out.bi", b"a.bi", b"b.bi"), AB, (WRITE, 3, ENOSPC)),
    "read_fails": run_seed(control(b"out.bi", b"a.bi", b"b.bi"), AB, (READ, 4, EIO)),
    "open_fails": run_seed(control(b"out.bi", b"a.bi", b"b.bi"), AB, (OPEN, 6, EACCES)),
    "line_feed_mode": run_seed(b"outf=out.bi\nfile=a.bi\nfile=b.bi\n",
                               [(FILE, A, A_BI.replace(b"\r\n", b"\n")),
                                (FILE, B, B_BI.replace(b"\r\n", b"\n"))], line_feed=True),
    "any_case": run_seed(control(b"OUT.BI", b"B.BI", b"Sub/C.bi"),
                         AB + [(FILE, OUT, b"old\r\n"), (FILE, SUB_C, A_BI)]),
    "spill_link": run_seed(control(b"out.bi", b"b.bi"), AB + [(SYMLINK, SPILL, b"a.bi")]),
    "spill_hard_link": run_seed(control(b"out.bi", b"b.bi", b"a.bi"),
                                AB + [(HARDLINK, SPILL, bytes([A]))]),
    "spill_as_include": run_seed(control(b"out.bi", b"a.bi", b".\\MERGING.OK"),
                                 AB + [(FILE, SPILL, b"mine\r\n")]),
    "large_files": run_seed(control(b"out.bi", b"a.bi", b"b.bi"),
                            [(LARGE, A, bytes([40]) + b"DECLARE SUB S ()\r\nx = 1\r\n"),
                             (LARGE, B, bytes([255]) + b"long line ")]),
    "interrupted": run_seed(control(b"out.bi", b"a.bi", b"b.bi"), AB, (READ, 3, RUN_EINTR)),
    "short_write": run_seed(control(b"out.bi", b"a.bi", b"b.bi"), AB, (WRITE, 2, 24 + 3)),
    "atomic_depfile": run_seed(control(b"out.bi", b"a.bi", b"b.bi"),
                               AB + [(FILE, OUT, b"old\r\n"), (FILE, SPILL, b"stale\r\n")],
                               options=ATOMIC | DEPFILE),
    "atomic_interrupted": run_seed(control(b"out.bi", b"a.bi", b"b.bi"),
                                   AB + [(FILE, OUT, b"old\r\n")], (READ, 3, RUN_EINTR),
                                   options=ATOMIC),
    "atomic_symlink_output": run_seed(control(b"out.bi", b"a.bi"),
                                      AB + [(SYMLINK, OUT, b"x"), (FILE, X, b"old\r\n")],
                                      options=ATOMIC),
    "check_stale": run_seed(control(b"out.bi", b"a.bi", b"b.bi"),
                            AB + [(FILE, OUT, b"old\r\n"), (FILE, SPILL, b"stale\r\n")],
                            options=CHECK),
    "list_modern": run_seed(control(b"out.bi", b"a.bi", b"sub/c.bi"),
                            AB + [(FILE, SUB_C, b"'$INCLUDE: '../b.bi'\r\nSUB S\r\nEND SUB\r\n")],
                            options=LIST | MODERN),
    "modern_lines": run_seed(control(b"out.bi", b"a.bi", b"b.bi"),
                             [(FILE, A, MODERN_LINES), (FILE, B, b"$NOPREFIX\r\nDEFINE A-Z AS LONG\r\n")],
                             options=MODERN),
    "modern_comments": run_seed(control(b"out.bi", b"a.bi"), [(FILE, A, MODERN_COMMENTS)],
                                options=MODERN),
    "modern_comments_fail": run_seed(control(b"out.bi", b"a.bi"), [(FILE, A, MODERN_COMMENTS)],
                                     fault=(OPEN, 6, EIO), options=MODERN),
    "modern_regions": run_seed(control(b"out.bi", b"a.bi", b"sub/c.bi"),
                               [(FILE, A, MODERN_REGIONS), (FILE, SUB_C, MODERN_GUARDED)],
                               options=MODERN),
    "modern_regions_interrupted": run_seed(control(b"out.bi", b"a.bi"),
                                           [(FILE, A, MODERN_REGIONS)],
                                           fault=(WRITE, 3, RUN_EINTR), options=MODERN),
    "modern_chosen_header_open": run_seed(
        control(b"out.bi", b"a.bi"),
        [(FILE, A, b"$IF W THEN\r\nSUB P (a)\r\n$ELSE\r\nDIM x\r\n$END IF\r\nEND SUB\r\n")],
        options=MODERN),
    "modern_precompiler": run_seed(control(b"out.bi", b"a.bi"), [(FILE, A, MODERN_NAMES)],
                                   options=MODERN),
    "modern_pair": run_seed(control(b"out.bi", b"a.bi") + b"proc=p.bi\r\n",
                            AB[1:] + [(FILE, A, MODERN_PAIR)], options=MODERN),
    "modern_pair_named": run_seed(control(b"out.bi", b"a.bi") + b"proc=first.bi\r\n",
                                  AB[1:] + [(FILE, A, MODERN_PAIR)], options=MODERN,
                                  procedures=PROC_P),
    "modern_pair_atomic": run_seed(control(b"out.bi", b"a.bi") + b"PROC= x \r\n",
                                   AB[1:] + [(FILE, A, MODERN_PAIR), (FILE, OUT, b"old\r\n"),
                                             (FILE, X, b"old procedures\r\n")],
                                   options=MODERN | ATOMIC | DEPFILE),
    "modern_pair_check": run_seed(control(b"out.bi", b"a.bi"),
                                  AB[1:] + [(FILE, A, MODERN_PAIR), (FILE, OUT, b"old\r\n"),
                                            (FILE, X, b"old procedures\r\n")],
                                  options=MODERN | CHECK, procedures=PROC_X),
    "modern_pair_device": run_seed(control(b"out.bi", b"a.bi") + b"proc=x\r\n",
                                   AB[1:] + [(FILE, A, MODERN_PAIR), (NULL_DEVICE, X, b"")],
                                   options=MODERN | ATOMIC),
    "modern_pair_write_fails": run_seed(control(b"out.bi", b"a.bi") + b"proc=p.bi\r\n",
                                        AB[1:] + [(FILE, A, MODERN_PAIR)], fault=(WRITE, 2, EIO),
                                        options=MODERN),
    "modern_pair_atomic_interrupted": run_seed(control(b"out.bi", b"a.bi"),
                                               AB[1:] + [(FILE, A, MODERN_PAIR),
                                                         (FILE, OUT, b"old\r\n")],
                                               fault=(CLOSE, 9, RUN_EINTR),
                                               options=MODERN | ATOMIC, procedures=PROC_P),
    "modern_pair_names_an_include": run_seed(control(b"out.bi", b"a.bi", b"b.bi"), AB,
                                             options=MODERN, procedures=PROC_A),
    "modern_pair_names_the_spill": run_seed(control(b"out.bi", b"a.bi"), AB, options=MODERN,
                                            procedures=PROC_SPILL),
    "modern_pair_section_name": run_seed(control(b"out.bi", b"a.bi") + b"proc=merging.prc\r\n",
                                         AB, options=MODERN),
    "modern_pair_included": run_seed(control(b"out.bi", b"a.bi") + b"proc=sub/d.bi\r\n",
                                     [(FILE, A, b"DIM a\r\n'$INCLUDE: 'sub/c.bi'\r\n"),
                                      (FILE, SUB_C, b"SUB C\r\nEND SUB\r\n$INCLUDE:'d.bi'\r\n")],
                                     options=MODERN),
    "proc_without_modern": run_seed(control(b"out.bi", b"a.bi") + b"proc=p.bi\r\nPROC=x\r\n", AB),
    "modern_missing_first_place": run_seed(
        control(b"out.bi", b"sub/c.bi"),
        [(FILE, SUB_C, b"'$INCLUDE: 'd.bi'\r\n$INCLUDE:'x/missing.bi'\r\n"),
         (FILE, SUB_D, b"CONST D = 1\r\n"), (DIRECTORY, X, b"")],
        options=MODERN),
}

# layer_fuzzer: operations and name indices.
(OP_OPEN, OP_READ, OP_WRITE, OP_CLOSE, OP_DELETE, OP_LENGTH, OP_EOF, OP_CLOSE_ALL, OP_READ_ALL,
 OP_WRITE_BACK, OP_PATH, OP_DEVICE, OP_SERIAL, OP_WILDCARD, OP_SIZE, OP_LINE_FEED) = range(16)
INPUT, OUTPUT, APPEND, BINARY = range(4)
N_A, N_B, N_SUB_C, N_A_UPPER, N_STAR, N_QUESTION, N_SUB_STAR, N_RO, N_SUB, N_SCRN, N_CONS = range(11)


def text(bytes_):
    return bytes([len(bytes_)]) + bytes_


def layer_seed(*operations, fault=None, capacity=0, memory=0):
    return header(fault, capacity) + bytes([memory]) + b"".join(operations)


LAYER = {
    "read_lines": layer_seed(bytes([OP_OPEN, N_A, 1, INPUT, OP_EOF, 1, OP_READ, 1, OP_READ, 1,
                                    OP_EOF, 1, OP_READ, 1, OP_CLOSE, 1])),
    "read_to_end": layer_seed(bytes([OP_READ_ALL, N_A, OP_READ_ALL, N_SUB_C])),
    "write_lines": layer_seed(bytes([OP_OPEN, N_B, 2, OUTPUT, OP_WRITE, 2]) + text(b"hello") +
                              bytes([OP_WRITE, 2]) + text(b"x\ny\rz") +
                              bytes([OP_SIZE, 2, OP_CLOSE, 2, OP_READ_ALL, N_B])),
    "write_back": layer_seed(bytes([OP_WRITE_BACK, N_B, 0, 3]) + text(b"one") + text(b"") +
                             text(b"\x00\x1a\r")),
    "append_back": layer_seed(bytes([OP_WRITE_BACK, N_A, 1, 2]) + text(b"more") + text(b"end")),
    "line_feed_mode": layer_seed(bytes([OP_LINE_FEED, 1, OP_READ_ALL, N_SUB_C, OP_WRITE_BACK, N_B, 0,
                                        2]) + text(b"a\nb") + text(b"c\r\nd")),
    "small_memory": layer_seed(bytes([OP_OPEN, N_A, 1, INPUT, OP_READ, 1, OP_READ, 1, OP_READ_ALL,
                                      N_A, OP_READ_ALL, N_SUB_C, OP_WRITE_BACK, N_B, 0, 1]) +
                               text(b"w" * 150), memory=4),
    "numbers": layer_seed(bytes([OP_OPEN, N_A, 1, INPUT, OP_OPEN, N_A, 3, INPUT, OP_OPEN, N_B, 2,
                                 OUTPUT, OP_OPEN, N_B, 4, APPEND, OP_CLOSE, 1, OP_OPEN, N_RO, 0,
                                 BINARY, OP_OPEN, N_RO, 255, BINARY, OP_CLOSE_ALL])),
    "delete": layer_seed(bytes([OP_OPEN, N_B, 1, OUTPUT, OP_CLOSE, 1, OP_DELETE, N_STAR,
                                OP_DELETE, N_SUB_STAR, OP_DELETE, N_RO, OP_DELETE, N_SUB])),
    "devices": layer_seed(bytes([OP_OPEN, N_SCRN, 1, OUTPUT, OP_WRITE, 1]) + text(b"screen") +
                          bytes([OP_OPEN, N_CONS, 2, OUTPUT, OP_WRITE, 2]) + text(b"cons") +
                          bytes([OP_OPEN, 11, 3, INPUT, OP_READ, 3, OP_OPEN, 12, 4, OUTPUT,
                                 OP_WRITE, 4]) + text(b"p" * 90) +
                          bytes([OP_OPEN, 15, 5, INPUT, OP_OPEN, 16, 6, INPUT, OP_OPEN, 17, 7,
                                 INPUT, OP_READ, 7, OP_CLOSE_ALL])),
    "paths": layer_seed(bytes([OP_PATH]) + text(b"sub/../a\\b/./c/") + bytes([OP_PATH]) +
                        text(b"/x/*.bi") + bytes([OP_PATH]) + text(b"../../../..") +
                        bytes([OP_PATH]) + text(b"a<b") + bytes([OP_DEVICE]) + text(b"lpt1:x") +
                        bytes([OP_DEVICE]) + text(b"COM3:")),
    "serial": layer_seed(bytes([OP_SERIAL]) + text(b"9600,n,8,1,LF") + bytes([OP_SERIAL]) +
                         text(b" 1200 , E ,7,1.5,cs0,cd,bin") + bytes([OP_SERIAL]) +
                         text(b"9601") + bytes([OP_SERIAL]) + text(b",,,,asc,asc")),
    "wildcards": layer_seed(bytes([OP_WILDCARD]) + text(b"a.bi") + text(b"*.bi") +
                            bytes([OP_WILDCARD]) + text(b".hidden") + text(b"*") +
                            bytes([OP_WILDCARD]) + text(b"a*b") + text(b"a\\*?") + bytes([OP_WILDCARD]) +
                            text(b"Game.BI") + text(b"*.bi")),
    "full_disk": layer_seed(bytes([OP_WRITE_BACK, N_B, 0, 2]) + text(b"x" * 200) + text(b"y" * 200),
                            capacity=6),
    "write_fails": layer_seed(bytes([OP_WRITE_BACK, N_B, 0, 2]) + text(b"x" * 250) +
                              text(b"y" * 250), fault=(WRITE, 1, EIO)),
    "interrupted": layer_seed(bytes([OP_OPEN, N_A, 1, INPUT, OP_READ, 1, OP_OPEN, N_B, 2, OUTPUT,
                                     OP_CLOSE_ALL]), fault=(READ, 1, LAYER_EINTR)),
    "close_fails": layer_seed(bytes([OP_OPEN, N_A, 1, INPUT, OP_OPEN, N_B, 2, OUTPUT, OP_WRITE, 2]) +
                              text(b"z") + bytes([OP_CLOSE_ALL]), fault=(CLOSE, 1, EIO)),
}


def write(folder, seeds):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    write("run", RUN)
    write("layer", LAYER)
