#!/usr/bin/python3
"""The peer of pop3fetch in Python's standard library: every message of a POP3 mailbox to
OUT/N.eml, each line ended by CR LF.

    poplibfetch.py HOST PORT USER PASS OUT
"""

import os
import poplib
import sys


def main():
    host, port, user, password, out = sys.argv[1:6]
    box = poplib.POP3(host, int(port))
    box.user(user)
    box.pass_(password)
    count, _ = box.stat()
    for n in range(1, count + 1):
        _, lines, _ = box.retr(n)
        with open(os.path.join(out, "%d.eml" % n), "wb") as f:
            f.write(b"\r\n".join(lines) + b"\r\n")
    box.quit()


if __name__ == "__main__":
    main()
