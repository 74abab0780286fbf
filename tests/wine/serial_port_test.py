#!/usr/bin/env python3
"""incjoin.exe under wine on a serial port: COM2 led to a pseudo-terminal of this test.

The wine prefix of the build maps COM2 onto build/windows/wine-ports/com2; for the time of the
test that name is a link to the pseudo-terminal, so the port the tool opens is the one read and
written here, never one of the machine's. Two runs: the merge written to COM2 (with an LF after
each CR), and a merge that reads an include file from COM2 up to its end-of-file byte.

Usage: serial_port_test.py WINE BUILD_DIR
"""
import os
import select
import subprocess
import sys
import tempfile
import time
import tty

HEADER = (b"'\r\n' COM2:9600,N,8,1,LF\r\n' This BI File was automatically composed by:\r\n"
          b"'   incJoin.exe,  by Quorvath\r\n'\r\n\r\n")


def run(wine, build, directory, master, typed=b""):
    """Runs the tool in `directory`; returns its status, standard output and what the port got."""
    env = dict(os.environ, WINEPREFIX=os.path.join(build, "wine-prefix"), WINEDEBUG="-all")
    tool = subprocess.Popen([wine, os.path.join(build, "incjoin.exe")], cwd=directory, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    received = b""
    deadline = time.time() + 60
    typed_at = time.time() + 1.0
    while time.time() < deadline:
        if typed and time.time() >= typed_at:
            os.write(master, typed)
            typed = b""
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            received += os.read(master, 4096)
        elif tool.poll() is not None and not typed:
            break
    output, errors = tool.communicate(timeout=30)
    return tool.returncode, output, errors, received


def main():
    wine, build = sys.argv[1], sys.argv[2]
    master, slave = os.openpty()
    tty.setraw(master)
    port = os.path.join(build, "wine-ports", "com2")
    if os.path.lexists(port):
        os.remove(port)
    os.symlink(os.ttyname(slave), port)
    failures = []
    try:
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "incJoin.dat"), "wb") as f:
                f.write(b"outf=COM2:9600,N,8,1,LF\r\nfile=a.bi\r\n")
            with open(os.path.join(directory, "a.bi"), "wb") as f:
                f.write(b"DECLARE SUB A ()\r\nDIM x\r\n")
            status, output, errors, received = run(wine, build, directory, master)
            expected = HEADER + b"DECLARE SUB A ()\r\n\r\nDIM x\r\n"
            if status != 0 or received != expected:
                failures.append("output to COM2: status %d, port got %r, expected %r; %r %r"
                                % (status, received, expected, output, errors))

        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "incJoin.dat"), "wb") as f:
                f.write(b"outf=out.bi\r\nfile=COM2:9600,N,8,1\r\n")
            status, output, errors, _ = run(wine, build, directory, master,
                                            typed=b"CONST B = 2\rDIM y\r\x1a")
            merged = b""
            if os.path.exists(os.path.join(directory, "out.bi")):
                with open(os.path.join(directory, "out.bi"), "rb") as f:
                    merged = f.read()
            expected = (b"'\r\n' out.bi\r\n' This BI File was automatically composed by:\r\n"
                        b"'   incJoin.exe,  by Quorvath\r\n'\r\n\r\nCONST B = 2\r\n\r\nDIM y\r\n")
            if status != 0 or merged != expected:
                failures.append("include from COM2: status %d, out.bi %r, expected %r; %r %r"
                                % (status, merged, expected, output, errors))
    finally:
        os.remove(port)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
